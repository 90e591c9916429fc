// TfrmBaseGene: the scheme panel. The list of the user's schemes of this program (lstCondition
// over the rows of ClientDataSet1), opening, deleting and renaming a scheme, and the view styles.
// Saving is the scheduling form's (TfrmBaseOpt::btnInsertClick with the save dialog).
#include "forms/BaseGene.h"

#include "controls/KtButtons.h"
#include "controls/KtListView.h"
#include "lang/CodeConverter.h"
#include "platform/Automation.h"
#include "platform/CodePage.h"

#include <QAction>
#include <QDate>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QScopeGuard>

#include <stdexcept>

using namespace Qt::StringLiterals;
using kt::Variant;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string U(const QString& s) { return s.toStdString(); }

// This is the byte limit on a renamed scheme's name, counted in code page 936 by
// `lstConditionEdited`. A character taking two bytes counts twice, so ten of them reach the limit.
constexpr size_t kMaxNameBytes = 20;

// The hourglass while the server works.
struct WaitCursor {
    // The override cursor is pushed here and popped in the destructor, so it is restored on every
    // exit from the scope, exceptions included.
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// "YYYYMMDD" as the system's short date; a text that is no date is shown as it is.
QString ShortDate(const QString& date8) {
    const QDate d = QDate::fromString(date8.trimmed(), u"yyyyMMdd"_s);
    // A text that `QDate` cannot read as a valid yyyyMMdd date is returned exactly as received,
    // untrimmed.
    return d.isValid() ? QLocale::system().toString(d, QLocale::ShortFormat) : date8;
}

// The index of each field in LoadTable's header row (element 0); the server's order otherwise.
struct Fields {
    // The defaults are the server's column order. They stay in place when the header is not an
    // array, and for any field the header does not name.
    int name = 0, items = 1, condition = 2, date = 3, user = 4, program = 5;
    explicit Fields(const Variant& header) {
        if (!header.isArray()) return;
        int i = 0;
        for (const Variant& v : header.elements()) {
            // Names are compared trimmed and upper-cased. Unknown names still advance `i`, so
            // later columns keep their positions. For example, a header of USER_ID, NCONDITION
            // gives user=0 and name=1, while items, condition, date and program keep 1, 2, 3 and
            // 5.
            const QString f = Q(v.deref().toString()).trimmed().toUpper();
            if (f == u"NCONDITION"_s) name = i;
            else if (f == u"SCONDITION"_s) items = i;
            else if (f == u"VCONDITION"_s) condition = i;
            else if (f == u"CREATE_DATE"_s) date = i;
            else if (f == u"USER_ID"_s) user = i;
            else if (f == u"PROGRAM_CODE"_s) program = i;
            ++i;
        }
    }
};

// A negative index or one past the row's end yields an empty text instead of failing, so short
// rows leave their missing fields blank.
QString Cell(const std::vector<Variant>& row, int i) {
    return i >= 0 && i < int(row.size()) ? Q(row[size_t(i)].deref().toString()) : QString();
}

} // namespace

// Returns the first row whose name and user match exactly and whose program matches without case,
// or -1. Names are held as database text, so callers convert list captions with `UIToDBText`
// before calling.
int TSchemeDataSet::Locate(const QString& name, const QString& user, const QString& program) const {
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].name == name && rows[i].user == user && rows[i].program.compare(program, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- the list ----------------------------------------------------------------------------------

void TfrmBaseGene::PrepareSchemeList() {
    QString name, created;
    GetLangText(u"TfrmBaseGene"_s, u"sProjectName"_s, name, true, u"方案名称"_s);
    GetLangText(u"TfrmBaseGene"_s, u"sCreateTime"_s, created, true, u"创建时间"_s);
    // The list sorts by the UI code page. The column titles come from language texts, with the
    // given defaults as fallback.
    lstCondition->SetSortCodePage(UICodePage().toInt());
    lstCondition->SetColumns({{name, Qt::AlignRight}, {created, Qt::AlignLeft}});
}

void TfrmBaseGene::FillSchemeList() {
    if (!AppServer.isObject() || !lstCondition) return;
    lstCondition->BeginUpdate();
    WaitCursor wait;
    const TListView::TViewStyle style = lstCondition->ViewStyle();
    // The guard restores the saved view style and ends the update on every exit: the early returns
    // below and the rethrown server error included. Filling itself happens in list style.
    auto restore = qScopeGuard([&] {
        lstCondition->SetViewStyle(style);
        lstCondition->EndUpdate();
    });
    lstCondition->SetViewStyle(TListView::vsList);
    // The list and `ClientDataSet1` are emptied together and appended in the same loop. Both
    // therefore hold the same schemes in the same order, with non-array rows skipped in both.
    lstCondition->Clear();
    ClientDataSet1.Clear();

    Variant request = Variant::ArrayOf({Variant(U(UserID)), Variant(U(ProgramCode))});
    Variant rows;
    try {
        rows = kt::Invoke(AppServer, "LoadTable", {Variant::Ref(request)}).deref();
    } catch (const std::exception& e) {
        // A server failure leaves as `std::runtime_error` carrying its text. `reloadSchemeList`
        // and `btnDeleteClick` catch it and show it.
        throw std::runtime_error(e.what());
    }
    // The reply must be a one-dimensional array whose first element is the header row. Anything
    // else leaves the list empty.
    if (!rows.isArray() || rows.dimCount() != 1) return;
    const std::vector<Variant> all = rows.elements();
    if (all.empty()) return;
    const Fields f(all.front().deref());
    for (size_t i = 1; i < all.size(); ++i) {
        const Variant r = all[i].deref();
        if (!r.isArray()) continue;
        const std::vector<Variant> row = r.elements();
        SchemeRow s{Cell(row, f.name), Cell(row, f.items), Cell(row, f.condition),
                    Cell(row, f.date),  Cell(row, f.user),  Cell(row, f.program)};
        ClientDataSet1.rows.append(s);
        // `ClientDataSet1` keeps the name as database text, while the list shows it converted for
        // the UI. `btnOpenClick` and the rename convert the caption back to find the row.
        const QString caption = DBToUITextSafe(s.name);
        lstCondition->AddItem(caption, {ShortDate(s.createDate)}, 0);
    }
}

void TfrmBaseGene::reloadSchemeList() {
    try {
        FillSchemeList();
    } catch (const std::exception& e) {
        ShowRaisedError(Q(e.what()));
    }
}

void TfrmBaseGene::ShowRaisedError(const QString& text) {
    RecordError(text);
    ShowMessageDlg(text, kt::DialogType::Error, kt::mbOK);
}

// Asks the server again instead of reading `ClientDataSet1`, matching name, user and program the
// same way `Locate` does. A server error is recorded and answered as "does not exist".
bool TfrmBaseGene::SchemeExists(const QString& name) {
    if (!AppServer.isObject()) return false;
    const QString dbName = KtConverter() ? KtConverter()->UIToDBText(name) : name;
    try {
        Variant request = Variant::ArrayOf({Variant(U(UserID)), Variant(U(ProgramCode))});
        const Variant rows = kt::Invoke(AppServer, "LoadTable", {Variant::Ref(request)}).deref();
        if (!rows.isArray() || rows.dimCount() != 1) return false;
        const std::vector<Variant> all = rows.elements();
        if (all.empty()) return false;
        const Fields f(all.front().deref());
        for (size_t i = 1; i < all.size(); ++i) {
            const Variant r = all[i].deref();
            if (!r.isArray()) continue;
            const std::vector<Variant> row = r.elements();
            if (Cell(row, f.name) == dbName && Cell(row, f.user) == UserID &&
                Cell(row, f.program).compare(ProgramCode, Qt::CaseInsensitive) == 0)
                return true;
        }
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
    }
    return false;
}

// ---- open, delete, rename ----------------------------------------------------------------------

void TfrmBaseGene::btnOpenClick(kt::EventArgs&) {
    const int item = lstCondition->ItemIndex();
    if (item < 0) return;
    const QString caption = lstCondition->Caption(item);
    const QString dbName = KtConverter() ? KtConverter()->UIToDBText(caption) : caption;
    // A caption that no row matches, after conversion to database text, opens nothing.
    const int row = ClientDataSet1.Locate(dbName, UserID, ProgramCode);
    if (row < 0) return;
    const SchemeRow& s = ClientDataSet1.rows[row];
    const QString values = DBToUITextSafe(s.condition);
    bool applied = false;
    {
        WaitCursor wait;
        // The wait cursor covers only the apply, so it is gone before any message below appears.
        applied = ApplyScheme(s.items, values);
    }
    // A failed apply shows a coded message. `AfterSchemeOpened` runs either way and its result is
    // not used.
    if (!applied) ShowFormattedMessage(u"R"_s, u"200235"_s, {});
    AfterSchemeOpened();
}

// Does nothing here and answers true.
bool TfrmBaseGene::AfterSchemeOpened() { return true; }

void TfrmBaseGene::btnDeleteClick(kt::EventArgs&) {
    const int item = lstCondition->ItemIndex();
    if (item < 0) return;
    const QString name = lstCondition->Caption(item);
    QString ask;
    GetLangText(u"TfrmBaseGene"_s, u"sDeleteProj"_s, ask, true, u"确实要删除此方案吗？"_s);
    // The question text is followed directly by the scheme's caption. Any answer other than Yes
    // cancels the delete.
    if (ShowMessageDlg(ask + name, kt::DialogType::Confirmation, kt::mbYes | kt::mbNo) != kt::mrYes) return;
    try {
        const QString dbName = KtConverter() ? KtConverter()->UIToDBText(name) : name;
        Variant key = Variant::ArrayOf({Variant(U(dbName)), Variant(U(UserID)), Variant(U(ProgramCode))});
        const QString reply = Q(kt::Invoke(AppServer, "DeleteConTable", {Variant::Ref(key)}).deref().toString());
        // A non-empty reply is the server's error text. Throwing it sends it through the same
        // error dialog as a failed call, and the list is reloaded only on success.
        if (!reply.isEmpty()) throw std::runtime_error(U(reply));
        FillSchemeList();
    } catch (const std::exception& e) {
        ShowRaisedError(Q(e.what()));
    }
}

void TfrmBaseGene::lstConditionEdited(kt::EventArgs& a) {
    // `a.x` is the edited item and `a.value` the new caption. Putting `old` back into `a.value`,
    // as `refuse` does, undoes the edit.
    const int item = a.x;
    const QString old = lstCondition->Caption(item);
    const QString now = a.value.toString();
    auto refuse = [&](const char* key, const QString& def) {
        QString text;
        GetLangText(u"TfrmBaseGene"_s, QString::fromLatin1(key), text, true, def);
        ShowMessageDlg(text, kt::DialogType::Error, kt::mbOK);
        a.value = old;
    };
    // The checks run in order: blank, over `kMaxNameBytes`, then the caption of another item. An
    // unchanged name passes all three and returns before any server call.
    if (now.trimmed().isEmpty()) return refuse("sProjNameEmpty", u"方案名不可空白!"_s);
    if (kt::ByteLengthCP(U(now), 936) > kMaxNameBytes) return refuse("sProjNameError", u"方案名长度不可大于20!"_s);
    for (int i = 0; i < lstCondition->Count(); ++i)
        if (i != item && lstCondition->Caption(i) == now) return refuse("sProjNameExist", u"此方案名称已经存在！"_s);
    if (now == old) return;

    const QString oldDb = KtConverter() ? KtConverter()->UIToDBText(old) : old;
    const QString newDb = KtConverter() ? KtConverter()->UIToDBText(now) : now;
    try {
        Variant from = Variant::ArrayOf({Variant(U(oldDb)), Variant(U(UserID)), Variant(U(ProgramCode))});
        Variant to = Variant::ArrayOf({Variant(U(newDb)), Variant(U(UserID)), Variant(U(ProgramCode))});
        const QString reply =
            Q(kt::Invoke(AppServer, "ChangeConName", {Variant::Ref(from), Variant::Ref(to)}).deref().toString());
        if (!reply.isEmpty()) {
            // The refusal dialog resets the caption. The thrown reply is then caught below and
            // shown as well, so a failed rename shows two dialogs.
            refuse("sFailedRename", u"更改方案名失败!"_s);
            throw std::runtime_error(U(reply));
        }
    } catch (const std::exception& e) {
        a.value = old;
        ShowRaisedError(Q(e.what()));
        return;
    }
    // The local row is renamed only after the server accepted the rename, so `Locate` keeps
    // finding it under its new caption.
    const int row = ClientDataSet1.Locate(oldDb, UserID, ProgramCode);
    if (row >= 0) ClientDataSet1.rows[row].name = newDb;
}

// ---- view styles -------------------------------------------------------------------------------

void TfrmBaseGene::ToolButton1Click(kt::EventArgs&) {
    static const char* const views[] = {"ViewIconExecute", "ViewSmallIconExecute", "ViewListExecute",
                                        "ViewReportExecute"};
    // The tag cycles through 0 to 3, for example 3 becomes (3+1)%4 = 0, the icon view. Calling by
    // name reaches these methods only if they are slots or invokable.
    ToolButton1->SetTag((ToolButton1->Tag() + 1) % 4);
    QMetaObject::invokeMethod(this, views[ToolButton1->Tag()]);
}

void TfrmBaseGene::setViewStyle(int style) {
    lstCondition->BeginUpdate();
    lstCondition->SetViewStyle(TListView::TViewStyle(style));
    lstCondition->EndUpdate();
    // `style` serves both as the view style value and as the index into `mnList`'s actions, so the
    // menu's order must follow the order of `TViewStyle`.
    mnList->actions().at(style)->setChecked(true);
}

void TfrmBaseGene::ViewIconExecute() { setViewStyle(TListView::vsIcon); }
void TfrmBaseGene::ViewSmallIconExecute() { setViewStyle(TListView::vsSmallIcon); }
void TfrmBaseGene::ViewListExecute() { setViewStyle(TListView::vsList); }
void TfrmBaseGene::ViewReportExecute() { setViewStyle(TListView::vsReport); }
