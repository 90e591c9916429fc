// The select panel's rules without a window: geometry, words, sort order and the row model.
#include "controls/SelectPnl.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;
using namespace kt::selpnl;

// Each case runs LayoutOneRow on a 30 high row with 12 wide labels; the expected edit width is w /
// 2 - 1, the row top is (30 - 24) / 2 = 3, and each next item starts 2 to the right of the
// previous one.
TEST(SelectPnlGeometry, OneRowRange) {
    struct Case {
        int width;
        bool canOpenWin;
        int endLabelBefore;
        QRect beginEdit, endEdit;
        QPoint endLabel, beginButton, endButton;
    } cases[] = {
        // w = 348-2-12-23-12-23-8 = 268 -> edits 133 wide; buttons right of each edit.
        {348, true, 12, {15, 3, 133, 24}, {189, 3, 133, 24}, {175, 3}, {150, 3}, {324, 3}},
        // odd rest: w = 269, still 133
        {349, true, 12, {15, 3, 133, 24}, {189, 3, 133, 24}, {175, 3}, {150, 3}, {324, 3}},
        // the end label's width before its caption changes is what splits the row
        {348, true, 24, {15, 3, 127, 24}, {183, 3, 127, 24}, {169, 3}, {144, 3}, {312, 3}},
        // without buttons: w = 348-2-12-12-4 = 318 -> 158
        {348, false, 12, {15, 3, 158, 24}, {191, 3, 158, 24}, {177, 3}, {0, 0}, {0, 0}},
        // too narrow: the division truncates towards zero, as the layout always did
        {50, true, 12, {15, 3, -16, 24}, {40, 3, -16, 24}, {26, 3}, {1, 3}, {26, 3}},
    };
    // The beginLabel position is the same (2, 3) in every case.
    for (const Case& c : cases) {
        RangeMetrics m;
        m.width = c.width;
        m.height = 30;
        m.beginLabel = QSize(12, 13);
        // Only the end label's width before its caption change enters the width sum: with 24 the
        // sum is 348 - 2 - 12 - 23 - 24 - 23 - 8 = 256, so the edits are 256 / 2 - 1 = 127, while
        // the end edit is still placed after the new 12-wide label (169 + 12 + 2 = 183).
        m.endLabelBefore = QSize(c.endLabelBefore, 13);
        m.endLabel = QSize(12, 13);
        m.canOpenWin = c.canOpenWin;
        const RangeGeometry g = LayoutOneRow(m);
        // The trace tags a failure with the width, canOpenWin and label width of the case.
        SCOPED_TRACE(testing::Message() << c.width << " " << c.canOpenWin << " " << c.endLabelBefore);
        EXPECT_EQ(g.beginLabel, QPoint(2, 3));
        EXPECT_EQ(g.beginEdit, c.beginEdit);
        EXPECT_EQ(g.endLabel, c.endLabel);
        EXPECT_EQ(g.endEdit, c.endEdit);
        // The button points are checked only when buttons exist; the zeros in the cases without
        // buttons are never compared.
        if (c.canOpenWin) {
            EXPECT_EQ(g.beginButton, c.beginButton);
            EXPECT_EQ(g.endButton, c.endButton);
        }
    }
}

// In two rows both rows are 24 high with a gap of 4 between them, so the end row starts at 4 + 24
// + 4 = 32; the edit starts at 2 + 12 + 2 = 16 and is 348 - 16 - 23 - 2 = 307 wide, with the
// button 1 past it at 324.
TEST(SelectPnlGeometry, TwoRowRange) {
    RangeMetrics m;
    m.width = 348;
    m.height = 60;
    m.beginLabel = QSize(12, 13);
    m.endLabel = QSize(12, 13);
    RangeGeometry g = LayoutTwoRow(m); // a = (60-48)/3 = 4
    EXPECT_EQ(g.beginLabel, QPoint(2, 4));
    EXPECT_EQ(g.beginEdit, QRect(16, 4, 307, 24));
    EXPECT_EQ(g.beginButton, QPoint(324, 4));
    EXPECT_EQ(g.endLabel, QPoint(2, 32));
    EXPECT_EQ(g.endEdit, QRect(16, 32, 307, 24));
    EXPECT_EQ(g.endButton, QPoint(324, 32));
    // Without buttons the edits run to the right edge: 348 - 16 = 332.
    m.canOpenWin = false;
    g = LayoutTwoRow(m);
    EXPECT_EQ(g.beginEdit, QRect(16, 4, 332, 24));
    EXPECT_EQ(g.endEdit, QRect(16, 32, 332, 24));
}

// LayoutPanel decides where the inputs go and which of the range and list parts are laid out, for
// each style; its second argument picks the two-row range for sp_Range.
TEST(SelectPnlGeometry, PanelsPerStyle) {
    PanelMetrics m;
    m.width = 353;
    m.height = 45;
    m.captionHeight = 15;
    m.hintWidth = 48;
    m.hintHeight = 15;
    m.style = sp_Range;
    PanelGeometry g = LayoutPanel(m, false);
    EXPECT_FALSE(g.choiceShown);
    EXPECT_EQ(g.choiceBox.size(), QSize(72, 17));
    EXPECT_EQ(g.inputs, QRect(2, 18, 348, 24));
    EXPECT_TRUE(g.rangeInFront);
    EXPECT_TRUE(g.layoutRange);
    EXPECT_FALSE(g.twoRowRange);
    EXPECT_FALSE(g.layoutList);
    EXPECT_TRUE(LayoutPanel(m, true).twoRowRange);

    // In list style the inputs keep the same rectangle, but only the list is laid out and the
    // range is not in front.
    m.style = sp_Discrete;
    g = LayoutPanel(m, false);
    EXPECT_EQ(g.inputs, QRect(2, 18, 348, 24));
    EXPECT_FALSE(g.rangeInFront);
    EXPECT_FALSE(g.layoutRange);
    EXPECT_TRUE(g.layoutList);

    // For the user-choice style the choice box is shown under the caption, and both parts are laid
    // out so either can come to the front.
    m.style = sp_UserChoice;
    m.width = 200;
    m.height = 105;
    g = LayoutPanel(m, false);
    EXPECT_TRUE(g.choiceShown);
    EXPECT_EQ(g.choiceBox, QRect(16, 16, 72, 17));
    EXPECT_EQ(g.inputs, QRect(2, 33, 196, 70));
    EXPECT_TRUE(g.rangeInFront);
    EXPECT_TRUE(g.layoutRange && g.twoRowRange && g.layoutList); // always two rows here
    m.userChoice = false;
    // With userChoice off the list, not the range, is in front.
    EXPECT_FALSE(LayoutPanel(m, false).rangeInFront);
}

// The list view leaves 2 pixels and a 23-wide button column: 196 - 23 - 3 = 170; the three buttons
// stack from the top every 23 pixels at x 172.
TEST(SelectPnlGeometry, List) {
    const ListGeometry g = LayoutList(QSize(196, 70), 0, QSize(23, 23), QSize(23, 23));
    EXPECT_EQ(g.listView, QRect(0, 0, 170, 70));
    EXPECT_EQ(g.listButton, QPoint(172, 0));
    EXPECT_EQ(g.deleteButton, QPoint(172, 23));
    EXPECT_EQ(g.clearButton, QPoint(172, 46));
}

TEST(SelectPnlRules, StylesWordsAndSortOrder) {
    // The range input shows for sp_Range whatever the flag is, never for sp_Discrete, and for
    // sp_UserChoice only when the flag is set.
    EXPECT_TRUE(RangeInputVisible(sp_Range, false));
    EXPECT_FALSE(RangeInputVisible(sp_Discrete, true));
    EXPECT_TRUE(RangeInputVisible(sp_UserChoice, true));
    EXPECT_FALSE(RangeInputVisible(sp_UserChoice, false));

    // Only a change between sp_Range and one of the two tall styles swaps the size, and either set
    // flag prevents it; changes between the tall styles or to the same style never swap.
    EXPECT_TRUE(StyleChangeSwapsSize(sp_Range, sp_Discrete, false, false));
    EXPECT_TRUE(StyleChangeSwapsSize(sp_UserChoice, sp_Range, false, false));
    EXPECT_FALSE(StyleChangeSwapsSize(sp_Discrete, sp_UserChoice, false, false));
    EXPECT_FALSE(StyleChangeSwapsSize(sp_Range, sp_Range, false, false));
    EXPECT_FALSE(StyleChangeSwapsSize(sp_Range, sp_Discrete, true, false));
    EXPECT_FALSE(StyleChangeSwapsSize(sp_Range, sp_Discrete, false, true));

    // WordFor reads the entry at the index; with a single entry, index 1 still yields that entry,
    // and an empty list yields an empty string.
    EXPECT_EQ(WordFor({u"起"_s, u"起始"_s}, 1), u"起始"_s);
    EXPECT_EQ(WordFor({u"起"_s}, 1), u"起"_s);
    EXPECT_EQ(WordFor({}, 0), QString());

    // The sort column comes first, then columns 0 and 1 as tie-breaks, each column once.
    EXPECT_EQ(SortColumnOrder(0), (std::vector<int>{0, 1}));
    EXPECT_EQ(SortColumnOrder(1), (std::vector<int>{1, 0}));
    EXPECT_EQ(SortColumnOrder(3), (std::vector<int>{3, 0, 1}));
}

namespace {

// The rules as written, over the whole list: append, sort stably, then walk from the last row
// up deleting a row whose caption equals the caption of the row directly above it.
struct WholeListRule {
    // Reference rows, each a list of cell texts whose first cell is the caption.
    std::vector<QStringList> rows;
    int sortColumn = 0;
    bool ascending = true;
    int rule = cd_None;
    // The collator compares case-insensitively in the current locale, as the model is expected to
    // sort.
    QCollator collator{QLocale()};
    WholeListRule() { collator.setCaseSensitivity(Qt::CaseInsensitive); }
    // A cell past the end of a row reads as an empty string, matching the model's padding.
    static QString cell(const QStringList& r, int c) { return c < r.size() ? r[c] : QString(); }
    // Columns are compared in SortColumnOrder and the first difference decides; descending only
    // negates that result, so equal rows stay equal.
    int compare(const QStringList& a, const QStringList& b) const {
        for (int c : SortColumnOrder(sortColumn))
            if (const int x = collator.compare(cell(a, c), cell(b, c))) return ascending ? x : -x;
        return 0;
    }
    // cd_CheckCase compares captions exactly, the other rule compares their upper-case forms;
    // cd_None never gets here.
    bool same(const QString& a, const QString& b) const {
        return rule == cd_CheckCase ? a == b : QLocale().toUpper(a) == QLocale().toUpper(b);
    }
    void add(const QStringList& v) {
        rows.push_back(v);
        // A stable sort keeps the earlier of two equal rows above the later one.
        std::stable_sort(rows.begin(), rows.end(), [&](auto& a, auto& b) { return compare(a, b) < 0; });
        if (rule == cd_None) return;
        // Walking from the bottom means an erase never moves a row that is still to be visited.
        for (int i = int(rows.size()) - 1; i >= 1; --i)
            if (same(rows[i][0], rows[i - 1][0])) rows.erase(rows.begin() + i);
    }
};

} // namespace

TEST(SelListModel, KeepsWhatTheWholeListRulesGive) {
    // A fixed seed makes every run add the same rows.
    std::mt19937 rng(7);
    const QStringList words = {u"a"_s, u"A"_s, u"b"_s, u"ab"_s, u"AB"_s, u"工作"_s, u"c"_s, QString()};
    // Every duplicate rule, sort column and direction is tried, 18 runs of 300 rows each.
    for (int rule : {cd_None, cd_CheckCase, cd_CaseInsensitive})
        for (int sortColumn : {0, 1, 2})
            for (bool ascending : {true, false}) {
                TSelListModel m;
                WholeListRule ref;
                m.setSortOrder(sortColumn, ascending);
                m.setKeepSorted(true);
                m.setDuplicateRule(rule);
                ref.sortColumn = sortColumn;
                ref.ascending = ascending;
                ref.rule = rule;
                for (int i = 0; i < 300; ++i) {
                    QStringList v;
                    // Rows carry one to three cells, so padding and the missing-cell case are
                    // exercised too.
                    const int n = 1 + int(rng() % 3);
                    for (int k = 0; k < n; ++k) v << words[int(rng() % words.size())];
                    // An empty word is allowed in later cells, but the caption is never left
                    // empty.
                    if (v[0].isEmpty()) v[0] = u"z"_s;
                    m.appendRow(v);
                    ref.add(v);
                    // For 300 rows this fires at i = 50, 147 and 244, removing the middle row of
                    // both lists.
                    if (i % 97 == 50) {
                        // A deletion can make equal captions neighbours; the next row added
                        // finds them.
                        const int at = int(ref.rows.size()) / 2;
                        m.removeRowsAt({at});
                        ref.rows.erase(ref.rows.begin() + at);
                    }
                    // Row counts are compared after every step, so the first step that diverges is
                    // reported.
                    ASSERT_EQ(m.rows(), int(ref.rows.size())) << rule << sortColumn << ascending << i;
                }
                // At the end every cell in three columns must match, an absent reference cell
                // matching the model's empty padding.
                for (int r = 0; r < m.rows(); ++r)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(m.text(r, c), WholeListRule::cell(ref.rows[r], c)) << r << " " << c;
            }
}

TEST(SelListModel, PaddingAndTextLengths) {
    TSelListModel m;
    m.addColumn(u"Data1"_s);
    // appendRow returns the new row's index.
    EXPECT_EQ(m.appendRow({u"工作中心"_s, u"x"_s, u"yy"_s}), 0);
    EXPECT_EQ(m.appendRow({u"a"_s}), 1);
    // The widest row sets the padding: three values mean two sub items, and shorter rows are
    // filled with empty strings.
    EXPECT_EQ(m.subItemCount(), 2);
    EXPECT_EQ(m.rowValues(1), (QStringList{u"a"_s, QString(), QString()}));
    // Double-byte characters count 2 each, so four of them give 8, more than the header caption's
    // 5.
    EXPECT_EQ(m.columnTextLength(0), 8); // four double-byte characters
    EXPECT_EQ(m.columnTextLength(2), 2);
    // After the removal, column 0's longest text is the header caption of 5, and column 2, which
    // has no header caption, falls to 0.
    m.removeRowsAt({0});
    EXPECT_EQ(m.columnTextLength(0), 5); // the header caption is the longest now
    EXPECT_EQ(m.columnTextLength(2), 0);
    EXPECT_EQ(m.subItemCount(), 2); // the rows left keep their padding
    m.clearRows();
    // After clearRows the next row starts the padding again from zero.
    EXPECT_EQ(m.appendRow({u"b"_s}), 0);
    EXPECT_EQ(m.subItemCount(), 0);
    // A row with no values is refused with -1.
    EXPECT_EQ(m.appendRow({}), -1);
}

TEST(SelListModel, DuplicateOfTheRowBelowGoesAndTheNewRowStays) {
    // Same caption, greater column 1: the new row sorts above the old one, which then is the
    // lower of the pair and goes.
    TSelListModel m;
    m.setKeepSorted(true);
    m.setDuplicateRule(cd_CheckCase);
    m.appendRow({u"a"_s, u"y"_s});
    m.appendRow({u"b"_s});
    // Sorting on column 0 then 1 puts the new row (caption, x) above (caption, y), so the new
    // row's index 0 comes back and the old row below it is removed.
    EXPECT_EQ(m.appendRow({u"a"_s, u"x"_s}), 0);
    ASSERT_EQ(m.rows(), 2);
    EXPECT_EQ(m.rowValues(0), (QStringList{u"a"_s, u"x"_s}));
    EXPECT_EQ(m.text(1, 0), u"b"_s);
}
