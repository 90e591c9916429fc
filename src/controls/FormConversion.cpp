/*
 * Converts the visible texts of a form between code pages through a TCodeConverter and moves fonts
 * to the code page's face and charset. ConvertFormTexts builds a FormTexts for the converter's
 * interface mode and walks the form in order. First come the title, the form hints and the three
 * shared screen fonts, then every component's fonts innermost first. Next come each component's
 * text properties and class-specific contents, and last the Qt menus. Combo and list boxes are
 * switched to owner-drawn styles, with selections kept across each change.
 */
#include "controls/FormConversion.h"

#include "controls/Aligrid.h"
#include "controls/KtClasses.h"
#include "controls/KtControl.h"
#include "controls/KtIdents.h"
#include "controls/KtListView.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "lang/CodeConverter.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QToolTip>
#include <QWidget>

#include <string_view>

using namespace Qt::StringLiterals;

namespace kt {

namespace {

// Whether property `name` of c has the type given; the type is compared without pointer and
// class qualifier ("TComboBox::TComboBoxStyle" and "TFont*" compare as TComboBoxStyle and TFont).
bool HasTyped(const QObject* c, const QString& name, std::string_view type) {
    const PropRef p = FindProperty(c, name);
    if (!p) return false;
    // Trailing '*' and spaces go first, then everything up to the last '::', then leading spaces.
    // The length check keeps a prefix from matching.
    std::string_view t(p.prop.typeName());
    while (!t.empty() && (t.back() == '*' || t.back() == ' ')) t.remove_suffix(1);
    if (const size_t colons = t.rfind("::"); colons != std::string_view::npos) t.remove_prefix(colons + 2);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    return t.size() == type.size() && qstrnicmp(t.data(), type.data(), t.size()) == 0;
}

TFont* ScreenFont(QPointer<TFont>& slot) {
    // Owned by the application, so nothing outlives it.
    if (!slot) {
        // The QPointer slot becomes null if the font is deleted, so the next call creates a fresh
        // one.
        slot = new TFont();
        if (qApp) slot->setParent(qApp);
    }
    return slot.data();
}

// One slot per screen font, filled on first use by the Screen*Font functions.
QPointer<TFont> g_iconFont, g_hintFont, g_menuFont;

// One conversion of one form in the interface mode of its converter.
class FormTexts {
public:
    // The mode is read once, so a whole conversion uses a single mode.
    explicit FormTexts(const TCodeConverter& conv) : conv_(conv), mode_(conv.UIConvertMode()) {}
    void convertForm(QWidget* form, bool includeTreesAndGrids);

private:
    QString shown(int direction, const QString& t) const { return conv_.FormText(direction, t); }
    void convertFonts(QObject* c);
    void convertProperties(QObject* c);
    void convertClass(QObject* c, bool includeTreesAndGrids);
    void convertMenus(QWidget* form);
    void convertGrid(TStringAlignGrid* grid);
    const TCodeConverter& conv_;
    const int mode_;
};

void FormTexts::convertForm(QWidget* form, bool includeTreesAndGrids) {
    // The system draws the window frame in its own code page.
    if (conv_.SystemCodePage() == u"950"_s) form->setWindowTitle(shown(cmGBToBig5, form->windowTitle()));
    for (const QString& name : {u"Hint"_s, u"ButtonHint"_s}) {
        const PropRef p = FindProperty(form, name);
        // Only text-kind properties are converted, and each is written only when the conversion
        // changes it.
        if (!p || p.kind != PropKind::Text) continue;
        const QString old = GetStrPropByName(form, name);
        if (const QString now = shown(mode_, old); now != old) SetStrPropByName(form, name, now);
    }
    // The three screen fonts are switched before the cmNone check, so they change in every mode.
    for (TFont* f : {ScreenIconFont(), ScreenHintFont(), ScreenMenuFont()})
        ApplyCodePageFont(mode_, f);
    // The hint window takes the new font only when it is made again.
    QToolTip::hideText();
    QToolTip::setFont(ScreenHintFont()->ToQFont());
    // Menus get the menu font through the application's per-class font for QMenu.
    QApplication::setFont(ScreenMenuFont()->ToQFont(), "QMenu");
    if (mode_ == cmNone) return;
    const QList<QObject*> components = Components(form);
    // Fonts first, the innermost controls before their containers (components come in creation
    // order): a container's new font then stops at children whose fonts are set already,
    // instead of being handed down through the whole tree once per container.
    for (auto c = components.crbegin(); c != components.crend(); ++c)
        if (*c) convertFonts(*c);
    for (QObject* c : components) {
        if (!c) continue;
        convertProperties(c);
        convertClass(c, includeTreesAndGrids);
    }
    convertMenus(form);
}

void FormTexts::convertFonts(QObject* c) {
    // Only properties whose type is TFont are touched; a property merely named Font with another
    // type is left alone.
    for (const QString& name : {u"Font"_s, u"TitleFont"_s})
        if (HasTyped(c, name, "TFont"))
            ApplyCodePageFont(mode_, qobject_cast<TFont*>(GetObjectPropByName(c, name)));
}

void FormTexts::convertProperties(QObject* c) {
    auto* combo = qobject_cast<TComboBox*>(c);
    for (const QString& name : {u"Caption"_s, u"Hint"_s, u"ButtonHint"_s, u"Text"_s}) {
        const PropRef p = FindProperty(c, name);
        // Read-only, empty and unchanged texts are skipped.
        if (!p || p.kind != PropKind::Text || !p.prop.isWritable()) continue;
        const QString old = GetStrPropByName(c, name);
        if (old.isEmpty()) continue;
        const QString now = shown(mode_, old);
        if (now == old) continue;
        // The index is taken before the write. If the write moved it, it is put back, and with no
        // selection (-1) the converted text is written again after the reset.
        const int index = combo ? combo->ItemIndex() : -1;
        SetStrPropByName(c, name, now);
        // The list still holds the source texts: a converted text must not move the selection.
        if (combo && combo->ItemIndex() != index) {
            combo->SetItemIndex(index);
            if (index < 0) combo->SetText(now);
        }
    }

    if (HasTyped(c, u"Items"_s, "TStrings"))
        if (auto* items = qobject_cast<TStrings*>(GetObjectPropByName(c, u"Items"_s));
            items && items->Count() > 0) {
            const int index = combo ? combo->ItemIndex() : -1;
            // The whole list is converted as one text, and a combo's selection is put back
            // afterwards.
            items->SetText(shown(mode_, items->Text()));
            if (combo) combo->SetItemIndex(index);
        }
    if (HasTyped(c, u"Lines"_s, "TStrings"))
        if (auto* lines = qobject_cast<TStrings*>(GetObjectPropByName(c, u"Lines"_s));
            lines && lines->Count() > 0)
            lines->SetText(shown(mode_, lines->Text()));

    if (HasTyped(c, u"Style"_s, "TComboBoxStyle")) {
        const QString style = GetPropText(c, u"Style"_s);
        // Any other combo style maps to an empty name and is left alone. Where an ItemIndex
        // property exists, a selection changed by the style switch is restored.
        const QString to = style == u"csDropDown"_s       ? u"csOwnerDrawVariable"_s
                           : style == u"csDropDownList"_s ? u"csOwnerDrawFixed"_s
                                                          : QString();
        if (!to.isEmpty()) {
            const bool hasIndex = HasProperty(c, u"ItemIndex"_s);
            const int index = hasIndex ? GetOrdPropByName(c, u"ItemIndex"_s) : -1;
            SetProp(c, u"Style"_s, to);
            if (hasIndex && GetOrdPropByName(c, u"ItemIndex"_s) != index)
                SetOrdPropByName(c, u"ItemIndex"_s, index);
        }
    } else if (HasTyped(c, u"Style"_s, "TListBoxStyle")) {
        if (GetPropText(c, u"Style"_s) == u"lbStandard"_s)
            SetProp(c, u"Style"_s, u"lbOwnerDrawFixed"_s);
    }

    if (HasTyped(c, u"Panels"_s, "TStatusPanels"))
        if (QObject* panels = GetObjectPropByName(c, u"Panels"_s);
            panels && panels->metaObject()->indexOfMethod("Text(int)") >= 0 &&
            panels->metaObject()->indexOfMethod("SetText(int,QString)") >= 0) {
            const int count = GetOrdPropByName(panels, u"Count"_s);
            for (int i = 0; i < count; ++i) {
                QString text;
                QMetaObject::invokeMethod(panels, "Text", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
                if (const QString now = shown(mode_, text); now != text)
                    QMetaObject::invokeMethod(panels, "SetText", Q_ARG(int, i), Q_ARG(QString, now));
            }
        }
}

void FormTexts::convertClass(QObject* c, bool includeTreesAndGrids) {
    // Only the Big5-to-GB and GB-to-Big5 modes rebuild class contents; any other mode leaves list
    // views, panels, grids and combos as they are.
    if (mode_ != cmBig5ToGB && mode_ != cmGBToBig5) return;
    const auto lines = [this](const QStringList& in) {
        QStringList out;
        for (const QString& s : in)
            out.append(shown(mode_, s));
        return out;
    };
    if (auto* list = qobject_cast<TListView*>(c)) {
        QList<TListView::Column> columns;
        bool captions = false;
        // Column captions are replaced only when at least one of them is non-empty.
        for (int i = 0; i < list->ColumnCount(); ++i) {
            captions = captions || !list->ColumnCaption(i).isEmpty();
            columns.append({shown(mode_, list->ColumnCaption(i)), list->ColumnAlignment(i)});
        }
        if (captions) list->SetColumns(columns);
        struct Item {
            QString caption;
            QStringList subItems;
            int image;
        };
        QList<Item> items;
        const int selected = list->ItemIndex();
        QString selectedCaption;
        for (int i = 0; i < list->Count(); ++i) {
            QStringList subs;
            // There is one sub-item fewer than there are columns, since the first column shows the
            // caption.
            for (int s = 0; s + 1 < list->ColumnCount(); ++s)
                subs.append(shown(mode_, list->SubItem(i, s)));
            items.append({shown(mode_, list->Caption(i)), subs, list->ImageIndex(i)});
            if (i == selected) selectedCaption = items.last().caption;
        }
        // An empty list is left untouched, before any update bracket is opened.
        if (items.isEmpty()) return;
        // Captions are kept in the byte order of the code page: the items go in again.
        list->BeginUpdate();
        list->Clear();
        for (const Item& it : items)
            list->AddItem(it.caption, it.subItems, it.image);
        // The selection is found again by its converted caption rather than restored by index.
        if (selected >= 0) list->SetItemIndex(list->IndexOfCaption(selectedCaption));
        list->EndUpdate();
        return;
    }
    if (auto* panel = qobject_cast<TSelectPanel*>(c)) {
        // One TStrings is refilled for each of the three word lists before it is handed over.
        TStrings words;
        words.Assign(lines(panel->ChildHints()->ToList()));
        panel->SetChildHints(&words);
        words.Assign(lines(panel->BeginWords()->ToList()));
        panel->SetBeginWords(&words);
        words.Assign(lines(panel->FinalWords()->ToList()));
        panel->SetFinalWords(&words);
        panel->SetHintWord(shown(mode_, panel->HintWord()));
        TSelListView* view = panel->ListView;
        for (int col = 0; col < view->ColumnCount(); ++col)
            view->SetColumnCaption(col, shown(mode_, view->ColumnCaption(col)));
        // Row values are converted cell by cell through the panel view's model.
        for (int row = 0; row < view->RowCount(); ++row)
            view->Model()->setRowValues(row, lines(view->Model()->rowValues(row)));
        return;
    }
    if (auto* grid = qobject_cast<TStringAlignGrid*>(c)) {
        // Grids are converted only on request; otherwise they are skipped, and no later branch
        // applies to them.
        if (includeTreesAndGrids) convertGrid(grid);
        return;
    }
    if (auto* combo = qobject_cast<TComboBox*>(c)) {
        // Simple combos keep their style. Others are forced to owner-drawn fixed, their selection
        // is restored, and a list with items but no selection gets its first item selected.
        if (combo->Style() == TComboBox::csSimple) return;
        const int index = combo->ItemIndex();
        combo->SetStyle(TComboBox::csOwnerDrawFixed);
        if (combo->ItemIndex() != index) combo->SetItemIndex(index);
        if (combo->ItemIndex() < 0 && combo->Items()->Count() > 0) combo->SetItemIndex(0);
        return;
    }
}

// Every cell text (header row included) and hint, and what cells, rows and columns carry: their
// fonts and their text lists.
void FormTexts::convertGrid(TStringAlignGrid* grid) {
    const auto part = [this](TAlignGridPart* p) {
        // Null parts are skipped, and a part's font and list are touched only when it has them.
        if (!p) return;
        p->SetHint(shown(mode_, p->Hint()));
        if (p->HasFont()) ApplyCodePageFont(mode_, p->Font());
        if (p->HasList()) {
            QStringList lines;
            for (const QString& s : p->List()->ToList())
                lines.append(shown(mode_, s));
            p->List()->Assign(lines);
        }
    };
    for (int col = 0; col < grid->ColCount(); ++col)
        part(grid->Column(col));
    // Cells are visited row by row, with each row's own part before its cells. Empty cell texts
    // are not converted.
    for (int row = 0; row < grid->RowCount(); ++row) {
        part(grid->RowPart(row, false));
        for (int col = 0; col < grid->ColCount(); ++col) {
            if (const QString text = grid->Cells(col, row); !text.isEmpty())
                grid->SetCells(col, row, shown(mode_, text));
            part(grid->CellPart(col, row, false));
        }
    }
}

// Menus are Qt menus held by the form rather than components: their items take the captions'
// conversion, and every menu draws with the screen's menu font (the owner drawing).
void FormTexts::convertMenus(QWidget* form) {
    // An action shared by several menus is converted only once.
    QSet<QAction*> done;
    for (QMenu* menu : form->findChildren<QMenu*>()) {
        menu->setFont(ScreenMenuFont()->ToQFont());
        for (QAction* a : menu->actions()) {
            if (done.contains(a)) continue;
            done.insert(a);
            if (!a->text().isEmpty()) a->setText(shown(mode_, a->text()));
        }
    }
}

} // namespace

void ConvertFormTexts(const TCodeConverter& converter, QWidget* form, bool includeTreesAndGrids) {
    // Nothing happens without a translator or a form.
    if (!converter.HasTranslator() || !form) return;
    FormTexts(converter).convertForm(form, includeTreesAndGrids);
}

TFont* ScreenIconFont() {
    return ScreenFont(g_iconFont);
}
TFont* ScreenHintFont() {
    return ScreenFont(g_hintFont);
}
TFont* ScreenMenuFont() {
    return ScreenFont(g_menuFont);
}

int CodePageFontCharset(int mode) {
    // Only cmGBToBig5 gives the Big5 charset; every other mode gives GB2312.
    return mode == cmGBToBig5 ? CHINESEBIG5_CHARSET : GB2312_CHARSET;
}

void ApplyCodePageFont(int mode, TFont* font) {
    // A null font is ignored; otherwise the face and charset are set for the mode.
    if (!font) return;
    font->SetName(u"SimSun"_s);
    font->SetCharset(CodePageFontCharset(mode));
}

int ConvertedMessageDlg(const TCodeConverter& converter, const QString& text, DialogType type, unsigned buttons) {
    // Empty text shows no box and returns 0.
    if (text.isEmpty()) return 0;
    QString shown = text;
    // When either the interface or the system code page is 936, six spaces are appended to the
    // text.
    if (converter.UICodePage() == u"936"_s || converter.SystemCodePage() == u"936"_s) shown += u"      "_s;
    DialogRequest req;
    req.text = shown.toStdString();
    req.type = type;
    req.buttons = buttons;
    req.fontFamily = "SimSun";
    req.charset = CodePageFontCharset(converter.UIConvertMode());
    QWidget* form = nullptr;
    // The box's owner is the window of the converter's first widget ancestor. A minimized window
    // is restored and lends its title as the caption.
    for (QObject* o = converter.parent(); o; o = o->parent())
        if (o->isWidgetType()) {
            form = static_cast<QWidget*>(o)->window();
            break;
        }
    if (form) {
        if (form->isMinimized()) form->showNormal();
        req.caption = form->windowTitle().toStdString();
        req.owner = form;
    }
    return Dialogs().ShowMessage(req);
}

} // namespace kt
