// The lookup window: the request of F2GetData, scripted answers, and the real dialogs driven
// under the offscreen platform.
#include "LookupDialogs.h"
#include "MantleFixture.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <functional>

using namespace mantletest;
using kt::Variant;

namespace {
// Each call makes a new manager on the shared demo database. Interactive defaults to false here,
// so no dialog opens and an unscripted request comes back cancelled.
Variant lookupWindow(bool interactive = false) {
    const Variant w = kt::GetProp(kt::mantle::CreateManager(DemoDb()), "Com_F2Window");
    kt::SetProp(w, "Interactive", Variant(interactive));
    return w;
}

// F2GetData takes the whole 18-value request as its only argument.
Variant f2(const Variant& w, const Variant& request) { return kt::Invoke(w, "F2GetData", {request}); }

// Collects the first value of each reply row, which is the code these tests compare.
std::vector<std::string> firstColumn(const Variant& reply) {
    std::vector<std::string> out;
    if (!reply.isArray()) return out;
    for (const Variant& row : reply.elements()) out.push_back(row[0].toString());
    return out;
}

// Runs `act` on the dialog named `name` once it is shown (inside its modal loop).
void whenShown(const char* name, std::function<void(QWidget*)> act) {
    // The dialog runs its own modal loop, so the caller is blocked until it closes. A 10 ms timer
    // polls the top-level widgets instead, and it stops and deletes itself on the first match so
    // act runs once.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QString::fromUtf8(name) && w->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(w);
                return;
            }
        }
    });
    timer->start();
}

// Because ASSERT_NE is used in a void helper, a missing button only returns from click. The test's
// later checks still run.
void click(QWidget* dialog, const char* button) {
    auto* b = dialog->findChild<QPushButton*>(QString::fromUtf8(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}
} // namespace

// An empty filter keeps every row, and the filter matches a substring of any column without regard
// to case. " wc- " is trimmed and matches WC-SMT1 and WC-DIP but not SZ-CNC. The result is row
// indexes.
TEST(LookupRows, FilterMatchesAnyColumnIgnoringCase) {
    const std::vector<kt::mantle::TextRow> rows = {{"WC-SMT1", "SMT 贴片一线"}, {"WC-DIP", "DIP 插件线"}, {"SZ-CNC", "CNC 加工中心"}};
    EXPECT_EQ(kt::mantle::FilterRows(rows, ""), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(kt::mantle::FilterRows(rows, "smt"), (std::vector<size_t>{0}));
    EXPECT_EQ(kt::mantle::FilterRows(rows, "加工"), (std::vector<size_t>{2}));
    EXPECT_EQ(kt::mantle::FilterRows(rows, " wc- "), (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(kt::mantle::FilterRows(rows, "none").empty());
}

struct ScriptCase {
    const char* name;
    const char* key;
    std::vector<const char*> params;
    bool multi;
    const char* filter;
    const char* answer;
    std::vector<std::string> codes; // first column of the reply rows; empty = Empty reply
};

class LookupScript : public ::testing::TestWithParam<ScriptCase> {};

// One answer is queued for each request. The reply is compared by first column, or must be Empty
// when no codes are expected.
TEST_P(LookupScript, AnswersWithoutADialog) {
    const ScriptCase c = GetParam();
    const Variant w = lookupWindow();
    kt::Invoke(w, "AddAnswer", {Variant(c.answer)});
    std::vector<Variant> p;
    for (const char* x : c.params) p.emplace_back(x);
    const Variant reply = f2(w, LookupRequest(c.name, c.key, Variant::ArrayOf(p), c.multi, c.filter));
    if (c.codes.empty()) {
        EXPECT_TRUE(reply.isEmpty()) << reply.debugString();
        return;
    }
    EXPECT_EQ(firstColumn(reply), c.codes);
}

// These cases cover key:, first, ok, cancel, all, filter: and row: answers. "all" returns every
// filtered row when multi is set and only the first otherwise. The request's own filter is applied
// before "first". An unknown key, an out-of-range row or nothing left after filtering gives Empty.
INSTANTIATE_TEST_SUITE_P(
    Lookups, LookupScript,
    ::testing::Values(ScriptCase{"CMSMB", "01", {""}, false, "", "key:02", {"02"}},
                      ScriptCase{"CMSMB", "01", {""}, false, "苏州", "first", {"02"}},
                      ScriptCase{"cmsmb", "01", {""}, false, "", "ok", {"01"}},
                      ScriptCase{"CMSMB", "01", {""}, false, "", "cancel", {}},
                      ScriptCase{"CMSMB", "01", {""}, false, "nothing matches", "first", {}},
                      ScriptCase{"CMSMD", "02", {"01"}, true, "", "all", {"WC-ASSY", "WC-DIP", "WC-SMT1", "WC-SMT2", "WC-TEST"}},
                      ScriptCase{"CMSMD", "02", {"01"}, false, "", "all", {"WC-ASSY"}},
                      ScriptCase{"CMSMD", "02", {"01"}, true, "smt", "all", {"WC-SMT1", "WC-SMT2"}},
                      ScriptCase{"CMSMD", "04", {}, true, "", "key:SZ-CNC,DG-OUT", {"SZ-CNC", "DG-OUT"}},
                      ScriptCase{"CMSMD", "04", {}, false, "", "filter:喷涂", {"SZ-PAINT"}},
                      ScriptCase{"CMSMD", "04", {}, false, "", "row:2", {"SZ-PACK"}},
                      ScriptCase{"CMSMD", "04", {}, false, "", "row:99", {}},
                      ScriptCase{"CMSMS", "01", {"2"}, false, "", "row:1", {"002"}},
                      ScriptCase{"KTQMA", "04", {}, false, "", "key:LIWEI", {"LIWEI"}},
                      ScriptCase{"KTQMA", "04", {}, false, "", "key:OLDUSER", {}}));

// A single string is split at ";" and its answers are used in order. Each reply row holds every
// column of its table. After three requests the queue is empty, even though the DEMO02 request
// found no factory 01.
TEST(LookupWindow, RowsCarryTheColumnsOfTheirLookup) {
    const Variant w = lookupWindow();
    kt::SetProp(w, "Answers", Variant("key:002; key:LIWEI; key:01"));
    const Variant sign = f2(w, LookupRequest("CMSMS", "01", Variant::ArrayOf({Variant("2")}), false, ""));
    EXPECT_EQ(Texts(sign[0]), (std::vector<std::string>{"002", "两级签核", "经办：", "主管：", ""}));
    const Variant user = f2(w, LookupRequest("KTQMA", "04", Variant(), false, ""));
    EXPECT_EQ(Texts(user[0]), (std::vector<std::string>{"LIWEI", "李伟", "13900001001", "liwei@demo.example"}));
    // The factories of another database.
    const Variant other = f2(w, LookupRequest("CMSMB", "01", Variant::ArrayOf({Variant("")}), false, "", "DEMO02"));
    EXPECT_TRUE(other.isEmpty()) << "factory 01 belongs to SDTest60 only";
    EXPECT_EQ(kt::GetProp(w, "Answers").elementCount(), 0);
}

// A literal array answer is returned as given, whatever the table or filter. History keeps one
// entry per call: method, table, key, parameters, multi flag and filter, with how it was answered
// at [7].
TEST(LookupWindow, LiteralAnswersAndTheHistory) {
    const Variant w = lookupWindow();
    const Variant literal = Variant::ArrayOf({Variant::ArrayOf({Variant("X1"), Variant("given")})});
    kt::SetProp(w, "Answers", Variant::ArrayOf({literal}));
    EXPECT_EQ(firstColumn(f2(w, LookupRequest("CMSMD", "02", Variant::ArrayOf({Variant("02")}), true, "CNC"))),
              std::vector<std::string>{"X1"});
    // Without an answer and without a person: cancelled.
    EXPECT_TRUE(f2(w, LookupRequest("CMSMB", "01", Variant::ArrayOf({Variant("")}), false, "")).isEmpty());

    const Variant history = kt::GetProp(w, "History");
    ASSERT_EQ(history.elementCount(), 2);
    EXPECT_EQ(history[0][0].toString(), "F2GetData");
    EXPECT_EQ(history[0][1].toString(), "CMSMD");
    EXPECT_EQ(history[0][2].toString(), "02");
    EXPECT_EQ(Texts(history[0][3]), std::vector<std::string>{"02"});
    EXPECT_TRUE(history[0][4].toBool());
    EXPECT_EQ(history[0][5].toString(), "CNC");
    EXPECT_EQ(history[0][7].toString(), "script");
    EXPECT_EQ(history[1][7].toString(), "cancelled: not interactive");
    kt::Invoke(w, "ClearHistory");
    EXPECT_EQ(kt::GetProp(w, "History").elementCount(), 0);
}

// Each of these raises: a request that is not an array, a first element that is not a pair, an
// unknown table, CMSMD 02 without its factory parameter, an unknown answer, and a date answer to a
// lookup.
TEST(LookupWindow, BadRequestsRaise) {
    const Variant w = lookupWindow();
    EXPECT_THROW(f2(w, Variant("CMSMB")), kt::AutoError);
    Variant noPair = LookupRequest("CMSMB", "01", Variant(), false, "");
    noPair[0] = Variant("CMSMB");
    EXPECT_THROW(f2(w, noPair), kt::AutoError);
    EXPECT_THROW(f2(w, LookupRequest("NOSUCH", "01", Variant(), false, "")), kt::AutoError);
    EXPECT_THROW(f2(w, LookupRequest("CMSMD", "02", Variant(), false, "")), kt::AutoError) << "needs the factory";
    kt::Invoke(w, "AddAnswer", {Variant("bogus")});
    EXPECT_THROW(f2(w, LookupRequest("CMSMB", "01", Variant(), false, "")), kt::AutoError);
    kt::Invoke(w, "AddAnswer", {Variant("date:20240101")});
    EXPECT_THROW(f2(w, LookupRequest("CMSMB", "01", Variant(), false, "")), kt::AutoError);
}

// The argument is an array {flag, given date, database}. A "date:" answer replaces the given day
// and "ok" keeps it. "cancel" gives "". "ok" on the invalid "2024" gives today. An impossible date
// or a key answer raises.
TEST(LookupWindow, DatePickerAnswers) {
    const Variant w = lookupWindow();
    auto day = [&](const char* answer, const char* given) {
        kt::Invoke(w, "AddAnswer", {Variant(answer)});
        return kt::Invoke(w, "ShowInputDay", {Variant::ArrayOf({Variant(false), Variant(given), Variant("SDTest60")})})
            .toString();
    };
    EXPECT_EQ(day("date:20240131", "20230101"), "20240131");
    EXPECT_EQ(day("ok", "20240229"), "20240229");
    EXPECT_EQ(day("cancel", "20240229"), "");
    EXPECT_EQ(day("ok", "2024"), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString());
    EXPECT_THROW(day("date:20230229", ""), kt::AutoError);
    EXPECT_THROW(day("key:01", ""), kt::AutoError);
    // Not interactive and nothing scripted: no date.
    EXPECT_EQ(kt::Invoke(w, "ShowInputDay", {Variant::ArrayOf({Variant(true), Variant("20240101"), Variant("")})}).toString(),
              "");
}

// For user 796 the first phrase is that user's own. For LIWEI a different phrase comes first.
TEST(LookupWindow, PhrasesOfTheUserComeFirst) {
    const Variant w = lookupWindow();
    kt::Invoke(w, "AddAnswer", {Variant("first")});
    Variant user("796"), db("SDTest60");
    std::vector<Variant> args{Variant::Ref(user), Variant::Ref(db), Variant(0)};
    EXPECT_EQ(kt::Invoke(w, "GetPhrase", args).toString(), "测试用片语");
    kt::Invoke(w, "AddAnswer", {Variant("first")});
    Variant other("LIWEI");
    std::vector<Variant> args2{Variant::Ref(other), Variant::Ref(db), Variant(0)};
    EXPECT_EQ(kt::Invoke(w, "GetPhrase", args2).toString(), "本表仅供内部参考");
}

// KT_F2_ANSWERS fills the answer queue and KT_NONINTERACTIVE turns Interactive off. Both are set
// before the manager is created, and the EnvVar objects restore them when the test ends.
TEST(LookupWindow, AnswersComeFromTheEnvironment) {
    EnvVar answers("KT_F2_ANSWERS", "key:DG01;date:20240315");
    EnvVar batch("KT_NONINTERACTIVE", "1");
    const Variant w = kt::GetProp(kt::mantle::CreateManager(DemoDb()), "Com_F2Window");
    EXPECT_FALSE(kt::GetProp(w, "Interactive").toBool());
    EXPECT_EQ(firstColumn(f2(w, LookupRequest("CMSMB", "01", Variant(), false, ""))), std::vector<std::string>{"DG01"});
    EXPECT_EQ(kt::Invoke(w, "ShowInputDay", {Variant::ArrayOf({Variant(false), Variant(""), Variant("")})}).toString(),
              "20240315");
}

// --- the real dialogs -----------------------------------------------------------------------

TEST(LookupDialog, FilterSelectAndAccept) {
    // The request's filter "WC" appears in the filter box. Typing another filter narrows the grid
    // to one row before OK is clicked.
    const Variant w = lookupWindow(true);
    whenShown("frmLookup", [](QWidget* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("工作中心信息查询"));
        auto* filter = dlg->findChild<QLineEdit*>(QStringLiteral("edFilter"));
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->text(), QStringLiteral("WC"));
        filter->setText(QString::fromUtf8("插件"));
        auto* grid = dlg->findChild<QTableView*>(QStringLiteral("grdResult"));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->model()->rowCount(), 1);
        click(dlg, "btnOk");
    });
    const Variant reply = f2(w, LookupRequest("CMSMD", "02", Variant::ArrayOf({Variant("01")}), false, "WC"));
    EXPECT_EQ(firstColumn(reply), std::vector<std::string>{"WC-DIP"});
    EXPECT_EQ(kt::GetProp(w, "History")[0][7].toString(), "dialog");
}

// CMSMD 04 shows ten rows with the first already selected. Adding rows 3 and 5 gives three codes.
TEST(LookupDialog, MultiSelectReturnsEverySelectedRow) {
    const Variant w = lookupWindow(true);
    whenShown("frmLookup", [](QWidget* dlg) {
        auto* grid = dlg->findChild<QTableView*>(QStringLiteral("grdResult"));
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->model()->rowCount(), 10);
        grid->selectionModel()->select(grid->model()->index(3, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        grid->selectionModel()->select(grid->model()->index(5, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        click(dlg, "btnOk");
    });
    const Variant reply = f2(w, LookupRequest("CMSMD", "04", Variant(), true, ""));
    // The first row starts selected; rows 3 and 5 were added.
    EXPECT_EQ(firstColumn(reply), (std::vector<std::string>{"DG-OUT", "SZ-PAINT", "WC-ASSY"}));
}

// Cancel in the real dialog gives the same Empty reply as a scripted cancel.
TEST(LookupDialog, CancelGivesEmpty) {
    const Variant w = lookupWindow(true);
    whenShown("frmLookup", [](QWidget* dlg) { click(dlg, "btnCancel"); });
    EXPECT_TRUE(f2(w, LookupRequest("KTQMA", "04", Variant(), false, "")).isEmpty());
}

// The given day is preselected, and the era label shows the Minguo year, 2024 − 1911 = 113. The
// second call shows the dialog again because the window is interactive, and Cancel gives "".
TEST(LookupDialog, DatePickerReturnsTheChosenDay) {
    const Variant w = lookupWindow(true);
    whenShown("frmInputDay", [](QWidget* dlg) {
        auto* cal = dlg->findChild<QCalendarWidget*>(QStringLiteral("calDate"));
        ASSERT_NE(cal, nullptr);
        EXPECT_EQ(cal->selectedDate(), QDate(2024, 2, 29));
        cal->setSelectedDate(QDate(2024, 3, 5));
        EXPECT_TRUE(dlg->findChild<QWidget*>(QStringLiteral("lblEra"))->property("text").toString().contains(
            QString::fromUtf8("民国 113 年")));
        click(dlg, "btnOk");
    });
    EXPECT_EQ(kt::Invoke(w, "ShowInputDay", {Variant::ArrayOf({Variant(true), Variant("20240229"), Variant("")})}).toString(),
              "20240305");
    whenShown("frmInputDay", [](QWidget* dlg) { click(dlg, "btnCancel"); });
    EXPECT_EQ(kt::Invoke(w, "ShowInputDay", {Variant::ArrayOf({Variant(false), Variant("20240229"), Variant("")})}).toString(),
              "");
}
