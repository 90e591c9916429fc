#include "lang/CodeConverter.h"

#include "controls/Aligrid.h"
#include "controls/KtClasses.h"
#include "controls/KtControl.h"
#include "controls/KtForm.h"
#include "controls/KtListView.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "platform/CodePage.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QToolTip>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// The property's type without pointer and class qualifier ("TComboBox::TComboBoxStyle" and
// "TFont*" compare as TComboBoxStyle and TFont).
QString TypeName(const kt::PropRef& p) {
    QString t = QString::fromLatin1(p.prop.typeName());
    t.remove(u'*');
    t = t.trimmed();
    if (const int colons = t.lastIndexOf(u"::"_s); colons >= 0) t = t.mid(colons + 2);
    return t;
}

bool HasTyped(const QObject* c, const QString& name, const QString& type) {
    const kt::PropRef p = kt::FindProperty(c, name);
    return p && TypeName(p).compare(type, Qt::CaseInsensitive) == 0;
}

TFont* ScreenFont(QPointer<TFont>& slot) {
    // Owned by the application, so nothing outlives it.
    if (!slot) {
        slot = new TFont();
        if (qApp) slot->setParent(qApp);
    }
    return slot.data();
}

QPointer<TFont> g_iconFont, g_hintFont, g_menuFont;

} // namespace

TCodeConverter::TCodeConverter(QObject* owner, kt::TDesignType designType, const std::string& libraryName)
    : QObject(owner), designType_(designType) {
    auto take = [this](const kt::THelmswayIni& ini) {
        systemCodePage_ = QString::fromStdString(ini.SystemCodePage());
        uiCodePage_ = QString::fromStdString(ini.UICodePage());
        dbCodePage_ = QString::fromStdString(ini.DBCodePage());
        uiMode_ = ini.UIConvertMode();
        dbMode_ = ini.DBConvertMode();
    };
    if (designType_ == kt::dtServer)
        take(kt::THelmswayIniS());
    else
        take(kt::THelmswayIniC());
    // With cmNone the library is never loaded, so a missing one costs nothing.
    if (uiMode_ != kt::cmNone) translator_ = std::make_unique<TTranslator>(libraryName);
}

TCodeConverter::~TCodeConverter() = default;

TFont* TCodeConverter::ScreenIconFont() {
    return ScreenFont(g_iconFont);
}
TFont* TCodeConverter::ScreenHintFont() {
    return ScreenFont(g_hintFont);
}
TFont* TCodeConverter::ScreenMenuFont() {
    return ScreenFont(g_menuFont);
}

int TCodeConverter::reverse(int mode) {
    if (mode == kt::cmGBToBig5) return kt::cmBig5ToGB;
    if (mode == kt::cmBig5ToGB) return kt::cmGBToBig5;
    return kt::cmNone;
}

// ---- values ----------------------------------------------------------------------------------

kt::Variant TCodeConverter::convertScalar(int direction, const kt::Variant& value) const {
    const auto convert = [&](const std::string& utf8) {
        return direction == kt::cmBig5ToGB ? translator_->ToGB(utf8) : translator_->ToBig5(utf8);
    };
    if (value.type() == kt::VarType::ByteString) {
        const int from = direction == kt::cmBig5ToGB ? 950 : 936;
        const int to = direction == kt::cmBig5ToGB ? 936 : 950;
        return kt::Variant::FromBytes(kt::EncodeCP(convert(kt::DecodeCP(value.bytes(), from)), to));
    }
    return kt::Variant(convert(value.toString()));
}

kt::Variant TCodeConverter::ConvertValue(int direction, const kt::Variant& value) const {
    kt::Variant result = value.deref();
    if ((direction != kt::cmBig5ToGB && direction != kt::cmGBToBig5) || !translator_ ||
        result.isEmptyOrNull())
        return result;
    if (result.isArray() && result.dimCount() == 1) {
        for (int32_t i = result.lowBound(1); i <= result.highBound(1); ++i) {
            const kt::Variant element = result.at(i).deref();
            result.at(i) =
                element.isArray() ? ConvertValue(direction, element) : convertScalar(direction, element);
        }
        return result;
    }
    if (result.isArray() && result.dimCount() == 2) {
        for (int32_t i = result.lowBound(1); i <= result.highBound(1); ++i)
            for (int32_t j = result.lowBound(2); j <= result.highBound(2); ++j)
                result.at(i, j) = ConvertValue(direction, result.at(i, j));
        return result;
    }
    return convertScalar(direction, result);
}

kt::Variant TCodeConverter::ToUIText(const kt::Variant& v) const {
    return ConvertValue(uiMode_, v);
}
kt::Variant TCodeConverter::DBToUIText(const kt::Variant& v) const {
    return ConvertValue(dbMode_, v);
}

kt::Variant TCodeConverter::FromUIText(const kt::Variant& v) const {
    try {
        return ConvertValue(reverse(uiMode_), v);
    } catch (const std::exception&) {
        return v;
    }
}

kt::Variant TCodeConverter::UIToDBText(const kt::Variant& v) const {
    try {
        return ConvertValue(reverse(dbMode_), v);
    } catch (const std::exception&) {
        return v;
    }
}

QString TCodeConverter::ConvertText(int direction, const QString& text) const {
    if ((direction != kt::cmBig5ToGB && direction != kt::cmGBToBig5) || !translator_ || text.isEmpty())
        return text;
    const std::string utf8 = text.toStdString();
    return QString::fromStdString(direction == kt::cmBig5ToGB ? translator_->ToGB(utf8)
                                                              : translator_->ToBig5(utf8));
}

QString TCodeConverter::ToUIText(const QString& t) const {
    return ConvertText(uiMode_, t);
}
QString TCodeConverter::DBToUIText(const QString& t) const {
    return ConvertText(dbMode_, t);
}

QString TCodeConverter::FromUIText(const QString& t) const {
    try {
        return ConvertText(reverse(uiMode_), t);
    } catch (const std::exception&) {
        return t;
    }
}

QString TCodeConverter::UIToDBText(const QString& t) const {
    try {
        return ConvertText(reverse(dbMode_), t);
    } catch (const std::exception&) {
        return t;
    }
}

// ---- forms -----------------------------------------------------------------------------------

QString TCodeConverter::formText(int direction, const QString& text) const {
    // A form shows what it has rather than fail in the middle of being shown.
    try {
        return ConvertText(direction, text);
    } catch (const TranslatorError&) {
        return text;
    }
}

void TCodeConverter::ConvertForm(QWidget* form, bool includeTreesAndGrids) {
    if (!translator_ || !form) return;
    // The system draws the window frame in its own code page.
    if (systemCodePage_ == u"950"_s) form->setWindowTitle(formText(kt::cmGBToBig5, form->windowTitle()));
    for (const QString& name : {u"Hint"_s, u"ButtonHint"_s}) {
        const kt::PropRef p = kt::FindProperty(form, name);
        if (!p || p.kind != kt::PropKind::Text) continue;
        const QString old = kt::GetStrPropByName(form, name);
        if (const QString now = formText(uiMode_, old); now != old) kt::SetStrPropByName(form, name, now);
    }
    for (TFont* f : {ScreenIconFont(), ScreenHintFont(), ScreenMenuFont()})
        ApplyCodePageFont(uiMode_, f);
    // The hint window takes the new font only when it is made again.
    QToolTip::hideText();
    QToolTip::setFont(ScreenHintFont()->ToQFont());
    QApplication::setFont(ScreenMenuFont()->ToQFont(), "QMenu");
    if (uiMode_ == kt::cmNone) return;
    for (QObject* c : kt::Components(form)) {
        if (!c) continue;
        convertProperties(c);
        convertClass(c, includeTreesAndGrids);
    }
    convertMenus(form);
}

void TCodeConverter::convertProperties(QObject* c) {
    for (const QString& name : {u"Font"_s, u"TitleFont"_s})
        if (HasTyped(c, name, u"TFont"_s))
            ApplyCodePageFont(uiMode_, qobject_cast<TFont*>(kt::GetObjectPropByName(c, name)));

    auto* combo = qobject_cast<TComboBox*>(c);
    for (const QString& name : {u"Caption"_s, u"Hint"_s, u"ButtonHint"_s, u"Text"_s}) {
        const kt::PropRef p = kt::FindProperty(c, name);
        if (!p || p.kind != kt::PropKind::Text || !p.prop.isWritable()) continue;
        const QString old = kt::GetStrPropByName(c, name);
        if (old.isEmpty()) continue;
        const QString now = formText(uiMode_, old);
        if (now == old) continue;
        const int index = combo ? combo->ItemIndex() : -1;
        kt::SetStrPropByName(c, name, now);
        // The list still holds the source texts: a converted text must not move the selection.
        if (combo && combo->ItemIndex() != index) {
            combo->SetItemIndex(index);
            if (index < 0) combo->SetText(now);
        }
    }

    if (HasTyped(c, u"Items"_s, u"TStrings"_s))
        if (auto* items = qobject_cast<TStrings*>(kt::GetObjectPropByName(c, u"Items"_s));
            items && items->Count() > 0) {
            const int index = combo ? combo->ItemIndex() : -1;
            items->SetText(formText(uiMode_, items->Text()));
            if (combo) combo->SetItemIndex(index);
        }
    if (HasTyped(c, u"Lines"_s, u"TStrings"_s))
        if (auto* lines = qobject_cast<TStrings*>(kt::GetObjectPropByName(c, u"Lines"_s));
            lines && lines->Count() > 0)
            lines->SetText(formText(uiMode_, lines->Text()));

    if (HasTyped(c, u"Style"_s, u"TComboBoxStyle"_s)) {
        const QString style = kt::GetPropText(c, u"Style"_s);
        const QString to = style == u"csDropDown"_s       ? u"csOwnerDrawVariable"_s
                           : style == u"csDropDownList"_s ? u"csOwnerDrawFixed"_s
                                                          : QString();
        if (!to.isEmpty()) {
            const bool hasIndex = kt::HasProperty(c, u"ItemIndex"_s);
            const int index = hasIndex ? kt::GetOrdPropByName(c, u"ItemIndex"_s) : -1;
            kt::SetProp(c, u"Style"_s, to);
            if (hasIndex && kt::GetOrdPropByName(c, u"ItemIndex"_s) != index)
                kt::SetOrdPropByName(c, u"ItemIndex"_s, index);
        }
    } else if (HasTyped(c, u"Style"_s, u"TListBoxStyle"_s)) {
        if (kt::GetPropText(c, u"Style"_s) == u"lbStandard"_s)
            kt::SetProp(c, u"Style"_s, u"lbOwnerDrawFixed"_s);
    }

    if (HasTyped(c, u"Panels"_s, u"TStatusPanels"_s))
        if (QObject* panels = kt::GetObjectPropByName(c, u"Panels"_s);
            panels && panels->metaObject()->indexOfMethod("Text(int)") >= 0 &&
            panels->metaObject()->indexOfMethod("SetText(int,QString)") >= 0) {
            const int count = kt::GetOrdPropByName(panels, u"Count"_s);
            for (int i = 0; i < count; ++i) {
                QString text;
                QMetaObject::invokeMethod(panels, "Text", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
                if (const QString now = formText(uiMode_, text); now != text)
                    QMetaObject::invokeMethod(panels, "SetText", Q_ARG(int, i), Q_ARG(QString, now));
            }
        }
}

void TCodeConverter::convertClass(QObject* c, bool includeTreesAndGrids) {
    if (uiMode_ != kt::cmBig5ToGB && uiMode_ != kt::cmGBToBig5) return;
    const auto lines = [this](const QStringList& in) {
        QStringList out;
        for (const QString& s : in)
            out.append(formText(uiMode_, s));
        return out;
    };
    if (auto* list = qobject_cast<TListView*>(c)) {
        QList<TListView::Column> columns;
        bool captions = false;
        for (int i = 0; i < list->ColumnCount(); ++i) {
            captions = captions || !list->ColumnCaption(i).isEmpty();
            columns.append({formText(uiMode_, list->ColumnCaption(i)), list->ColumnAlignment(i)});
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
            for (int s = 0; s + 1 < list->ColumnCount(); ++s)
                subs.append(formText(uiMode_, list->SubItem(i, s)));
            items.append({formText(uiMode_, list->Caption(i)), subs, list->ImageIndex(i)});
            if (i == selected) selectedCaption = items.last().caption;
        }
        if (items.isEmpty()) return;
        // Captions are kept in the byte order of the code page: the items go in again.
        list->BeginUpdate();
        list->Clear();
        for (const Item& it : items)
            list->AddItem(it.caption, it.subItems, it.image);
        if (selected >= 0) list->SetItemIndex(list->IndexOfCaption(selectedCaption));
        list->EndUpdate();
        return;
    }
    if (auto* panel = qobject_cast<TSelectPanel*>(c)) {
        TStrings words;
        words.Assign(lines(panel->ChildHints()->ToList()));
        panel->SetChildHints(&words);
        words.Assign(lines(panel->BeginWords()->ToList()));
        panel->SetBeginWords(&words);
        words.Assign(lines(panel->FinalWords()->ToList()));
        panel->SetFinalWords(&words);
        panel->SetHintWord(formText(uiMode_, panel->HintWord()));
        TSelListView* view = panel->ListView;
        for (int col = 0; col < view->ColumnCount(); ++col)
            view->SetColumnCaption(col, formText(uiMode_, view->ColumnCaption(col)));
        for (int row = 0; row < view->RowCount(); ++row)
            view->Model()->setRowValues(row, lines(view->Model()->rowValues(row)));
        return;
    }
    if (auto* grid = qobject_cast<TStringAlignGrid*>(c)) {
        if (includeTreesAndGrids) convertGrid(grid);
        return;
    }
    if (auto* combo = qobject_cast<TComboBox*>(c)) {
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
void TCodeConverter::convertGrid(TStringAlignGrid* grid) {
    const auto part = [this](TAlignGridPart* p) {
        if (!p) return;
        p->SetHint(formText(uiMode_, p->Hint()));
        if (p->HasFont()) ApplyCodePageFont(uiMode_, p->Font());
        if (p->HasList()) {
            QStringList lines;
            for (const QString& s : p->List()->ToList())
                lines.append(formText(uiMode_, s));
            p->List()->Assign(lines);
        }
    };
    for (int col = 0; col < grid->ColCount(); ++col)
        part(grid->Column(col));
    for (int row = 0; row < grid->RowCount(); ++row) {
        part(grid->RowPart(row, false));
        for (int col = 0; col < grid->ColCount(); ++col) {
            if (const QString text = grid->Cells(col, row); !text.isEmpty())
                grid->SetCells(col, row, formText(uiMode_, text));
            part(grid->CellPart(col, row, false));
        }
    }
}

// Menus are Qt menus held by the form rather than components: their items take the captions'
// conversion, and every menu draws with the screen's menu font (the owner drawing).
void TCodeConverter::convertMenus(QWidget* form) {
    QSet<QAction*> done;
    for (QMenu* menu : form->findChildren<QMenu*>()) {
        menu->setFont(ScreenMenuFont()->ToQFont());
        for (QAction* a : menu->actions()) {
            if (done.contains(a)) continue;
            done.insert(a);
            if (!a->text().isEmpty()) a->setText(formText(uiMode_, a->text()));
        }
    }
}

int TCodeConverter::CodePageFontCharset(int mode) {
    return mode == kt::cmGBToBig5 ? kt::CHINESEBIG5_CHARSET : kt::GB2312_CHARSET;
}

void TCodeConverter::ApplyCodePageFont(int mode, TFont* font) {
    if (!font) return;
    font->SetName(u"SimSun"_s);
    font->SetCharset(CodePageFontCharset(mode));
}

int TCodeConverter::ConvertedMessageDlg(const QString& text, kt::DialogType type, unsigned buttons) {
    if (text.isEmpty()) return 0;
    QString shown = text;
    if (uiCodePage_ == u"936"_s || systemCodePage_ == u"936"_s) shown += u"      "_s;
    kt::DialogRequest req;
    req.text = shown.toStdString();
    req.type = type;
    req.buttons = buttons;
    req.fontFamily = "SimSun";
    req.charset = CodePageFontCharset(uiMode_);
    QWidget* form = nullptr;
    for (QObject* o = parent(); o; o = o->parent())
        if (o->isWidgetType()) {
            form = static_cast<QWidget*>(o)->window();
            break;
        }
    if (form) {
        if (form->isMinimized()) form->showNormal();
        req.caption = form->windowTitle().toStdString();
        req.owner = form;
    }
    return kt::Dialogs().ShowMessage(req);
}
