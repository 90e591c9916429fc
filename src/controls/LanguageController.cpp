#include "controls/LanguageController.h"

#include "controls/Aligrid.h"
#include "controls/KtControl.h"
#include "controls/KtListView.h"
#include "controls/KtProps.h"
#include "controls/SelectPnl.h"

#include <QAction>
#include <QFile>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

namespace {

// "base_n" -> (base, n); n = -1 when there is no "_" or no number after it.
constexpr int kMaxPaddedLine = 9999;

std::pair<QString, int> splitIndex(const QString& seg) {
    const int us = seg.indexOf(u'_');
    if (us < 0) return {seg, -1};
    bool ok = false;
    const int n = seg.mid(us + 1).toInt(&ok);
    return {seg.left(us), ok ? n : -1};
}

// Where a walk has arrived: an object, or element `index` of a list view, a collection or a
// tree view that has no object of its own.
struct Target {
    enum Kind { Object, ListColumn, ListItem, TreeNode } kind = Object;
    QObject* object = nullptr;
    int index = -1;
};

bool isBase(const QString& base, const char16_t* name) {
    return base.compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

// A collection is an object with a Count property and an invokable Item(int) giving the
// element object; this is how the platform exposes its collection properties.
QObject* collectionItem(QObject* o, int n) {
    const QMetaObject* m = o->metaObject();
    if (m->indexOfMethod("Item(int)") < 0 || m->indexOfProperty("Count") < 0) return nullptr;
    if (n >= o->property("Count").toInt()) return nullptr;
    QObject* item = nullptr;
    if (!QMetaObject::invokeMethod(o, "Item", Qt::DirectConnection, Q_RETURN_ARG(QObject*, item), Q_ARG(int, n)))
        return nullptr;
    return item;
}

QTreeWidgetItem* treeNode(QTreeWidget* tree, int n) {
    int i = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++i)
        if (i == n) return *it;
    return nullptr;
}

// One "Items_n"/"Columns_n" step; false stops the walk.
bool stepIndexed(Target& t, const QString& base, int n) {
    const bool items = isBase(base, u"Items");
    if (t.kind != Target::Object) return false;
    if (QObject* item = collectionItem(t.object, n)) {
        t.object = item;
        return true;
    }
    if (auto* grid = qobject_cast<TStringAlignGrid*>(t.object)) {
        // A grid's column is an object of its own (Caption is its header cell, Width ...).
        if (items || !grid->Column(n)) return false;
        t.object = grid->Column(n);
        return true;
    }
    if (auto* lv = qobject_cast<TListView*>(t.object)) {
        if (n >= (items ? lv->Count() : lv->ColumnCount())) return false;
        t = {items ? Target::ListItem : Target::ListColumn, lv, n};
        return true;
    }
    if (auto* sl = qobject_cast<TSelListView*>(t.object)) {
        if (n >= (items ? sl->RowCount() : sl->ColumnCount())) return false;
        t = {items ? Target::ListItem : Target::ListColumn, sl, n};
        return true;
    }
    if (auto* si = qobject_cast<TSelListItems*>(t.object)) {
        if (!items || n >= si->Count()) return false;
        t = {Target::ListItem, si->parent(), n};
        return true;
    }
    if (auto* sc = qobject_cast<TSelListColumns*>(t.object)) {
        if (items || n >= sc->Count()) return false;
        t = {Target::ListColumn, sc->parent(), n};
        return true;
    }
    if (qobject_cast<TStrings*>(t.object)) return true; // list items stay: the last segment sets the line
    if (auto* tree = qobject_cast<QTreeWidget*>(t.object)) {
        if (!items || !treeNode(tree, n)) return false;
        t = {Target::TreeNode, tree, n};
        return true;
    }
    QObject* next = kt::GetObjectPropByName(t.object, base);
    if (!next) return false;
    t.object = next;
    return true;
}

void setListColumn(QObject* view, int n, const QString& base, const QString& text) {
    if (auto* lv = qobject_cast<TListView*>(view)) {
        if (isBase(base, u"Caption")) {
            QList<TListView::Column> cols;
            for (int c = 0; c < lv->ColumnCount(); ++c)
                cols.append({c == n ? text : lv->ColumnCaption(c), lv->ColumnAlignment(c)});
            lv->SetColumns(cols);
        }
    } else if (auto* sl = qobject_cast<TSelListView*>(view)) {
        if (isBase(base, u"Caption")) sl->SetColumnCaption(n, text);
        else if (isBase(base, u"Width")) {
            bool ok = false;
            const int w = text.trimmed().toInt(&ok);
            if (ok) sl->SetColumnWidth(n, w);
        }
    }
}

void setListItem(QObject* view, int n, const QString& base, const QString& text) {
    if (!isBase(base, u"Caption")) return; // rows have no other settable values here
    if (auto* lv = qobject_cast<TListView*>(view)) {
        // A translated caption is no user edit: the edit handler must not veto or react to it.
        const kt::Handler saved = lv->FOnEdited;
        lv->FOnEdited = kt::Handler();
        lv->EditCaption(n, text);
        lv->FOnEdited = saved;
    } else if (auto* sl = qobject_cast<TSelListView*>(view)) {
        sl->Items()->SetCaption(n, text);
    }
}

void applyAttribute(QObject* component, const QString& name, const QString& text) {
    Target t{Target::Object, component, -1};
    QStringList segs = name.split(u'.');
    const QString last = segs.takeLast().trimmed();
    for (const QString& raw : segs) {
        const QString seg = raw.trimmed();
        if (!seg.contains(u'_')) {
            if (t.kind != Target::Object) return;
            QObject* next = kt::GetObjectPropByName(t.object, seg);
            if (!next) return; // nothing to walk into: nothing is set
            t.object = next;
            continue;
        }
        const auto [base, n] = splitIndex(seg);
        if (n < 0 || !(isBase(base, u"Items") || isBase(base, u"Columns"))) {
            // The walk ends here; the value goes to property `base` of the current target.
            if (t.kind == Target::Object) kt::TrySetPropertyPath(t.object, base, text);
            return;
        }
        if (!stepIndexed(t, base, n)) return;
    }
    auto [base, n] = splitIndex(last);
    if (n < 0) base = last;
    if (t.kind == Target::Object && t.object == component && n >= 0) {
        QObject* held = kt::GetObjectPropByName(component, base);
        if (!held) return;
        t.object = held;
    }
    switch (t.kind) {
    case Target::ListColumn: setListColumn(t.object, t.index, base, text); return;
    case Target::ListItem: setListItem(t.object, t.index, base, text); return;
    case Target::TreeNode:
        if (QTreeWidgetItem* node = treeNode(static_cast<QTreeWidget*>(t.object), t.index))
            if (isBase(base, u"Text")) node->setText(0, text);
        return;
    case Target::Object: break;
    }
    if (auto* list = qobject_cast<TStrings*>(t.object)) {
        if (n < 0) {
            kt::TrySetPropertyPath(list, base, text);
            return;
        }
        // Padding is for the few lines a form's list lacks, not for an index typed by mistake
        // (Items_50000000 would add fifty million lines).
        if (n > kMaxPaddedLine) return;
        list->BeginUpdate();
        while (list->Count() <= n) list->Add(QString());
        list->SetStrings(n, text);
        list->EndUpdate();
        return;
    }
    if (auto* action = qobject_cast<QAction*>(t.object)) {
        // Menu items are Qt actions here: their caption and hint have Qt's names.
        if (isBase(base, u"Caption")) action->setText(text);
        else if (isBase(base, u"Hint")) action->setToolTip(text);
        else kt::TrySetPropertyPath(action, base, text);
        return;
    }
    kt::TrySetPropertyPath(t.object, base, text);
}

} // namespace

TKtLangController::TKtLangController(QObject* owner)
    : QObject(owner), exclude_(new TStrings(this)), xmlLines_(new TStrings(this)) {}

TKtLangController::~TKtLangController() = default;

void TKtLangController::SetLangPackageName(const QString& name) {
    if (name == packageName_ && !fileName_.isEmpty()) return;
    packageName_ = name;
    const QString file = kt::GetLangDir(designType_) + name + u".Lng"_s;
    if (file != fileName_) {
        fileName_ = file;
        xmlLines_->Clear();
        SetActive(false);
    }
}

bool TKtLangController::Active() const { return doc_ && doc_->Root(); }

void TKtLangController::SetActive(bool on) {
    if (on == Active()) return;
    if (on)
        open();
    else
        close();
}

void TKtLangController::open() {
    kt::EventArgs a;
    a.sender = this;
    FBeforeOpen(a);
    doc_.reset();
    QByteArray bytes;
    const QString codePage = kt::lang::InterfaceCodePage(designType_);
    if (xmlLines_->Count() > 0) {
        bytes = xmlLines_->Text().toUtf8();
    } else {
        if (fileName_.isEmpty())
            throw LanguageControllerError(QStringLiteral("Cannot Find File %1!").arg(fileName_).toStdString());
        QFile f(fileName_);
        if (!f.open(QIODevice::ReadOnly))
            throw LanguageControllerError(QStringLiteral("Cannot Find File %1!").arg(fileName_).toStdString());
        bytes = f.readAll();
    }
    QString error;
    doc_ = kt::lang::LangDocument::Parse(bytes, xmlLines_->Count() > 0 ? u"65001"_s : codePage, &error);
    if (!doc_) throw LanguageControllerError(error.toStdString());
    kt::EventArgs b;
    b.sender = this;
    FAfterOpen(b);
}

void TKtLangController::close() {
    kt::EventArgs a;
    a.sender = this;
    FBeforeClose(a);
    doc_.reset();
    kt::EventArgs b;
    b.sender = this;
    FAfterClose(b);
}

void TKtLangController::apply(QObject* component, kt::lang::LangDocument::Element element) {
    kt::EventArgs before;
    before.sender = this;
    before.target = component;
    FBeforeLoadComponent(before);
    for (const auto& [name, text] : doc_->AttributesOf(element)) applyAttribute(component, name, text);
    kt::EventArgs after;
    after.sender = this;
    after.target = component;
    FAfterLoadComponent(after);
}

void TKtLangController::LoadComponent(QObject* component) {
    if (!Active()) throw LanguageControllerError("No active LanguageController!");
    if (!component) return;
    if (component->isWidgetType() && static_cast<QWidget*>(component)->isWindow())
        if (const auto root = doc_->Root()) apply(component, root);
    loadNamed(component);
    for (QObject* c : kt::Components(component)) LoadComponent(c);
    // The form's menu items are no components in this port; named ones are translated as the
    // system translates its menu item components.
    if (component->isWidgetType() && static_cast<QWidget*>(component)->isWindow())
        for (QAction* a : component->findChildren<QAction*>())
            if (!a->objectName().isEmpty()) loadNamed(a);
}

void TKtLangController::loadNamed(QObject* component) {
    const QString name = component->objectName().trimmed();
    if (name.isEmpty()) return;
    for (const QString& e : exclude_->ToList())
        if (e.trimmed().compare(name, Qt::CaseInsensitive) == 0) return;
    if (const auto el = doc_->Find(name)) apply(component, el);
}
