// The string grid of the dialogs, driven by mouse and keys through a form.
#include "LookupForm.h"
#include "TestSupport.h"

#include "controls/Aligrid.h"
#include "controls/KtClasses.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using controlstest::activate;

namespace {

// A form with a grid of the four cell kinds: lookup text, text, list choice, check box.
struct GridForm {
    TKtForm* form = nullptr;
    TStringAlignGrid* grid = nullptr;
    TEdit* after = nullptr;
    // Column and row (a.x, a.y) of each edit-button event, and the cell's text at that moment.
    QList<QPoint> buttonClicks;
    QStringList textsAtClick;

    // Four columns, one fixed header row and two data rows (1 and 2), editors always shown; the
    // tab order puts `after` right behind the grid so tests can see whether focus left it.
    GridForm() {
        form = kt::CreateForm<TKtForm>();
        form->resize(460, 240);
        grid = form->Create<TStringAlignGrid>(form, u"grid"_s);
        grid->SetBounds(5, 5, 440, 180);
        grid->SetColCount(4);
        grid->SetFixedRows(1);
        grid->SetRowCount(3);
        grid->SetDefaultRowHeight(18);
        grid->SetEditing(true);
        grid->SetAlwaysShowEditor(true);
        grid->SetTabOrder(0);
        const QStringList headers{u"编号"_s, u"名称"_s, u"类型"_s, u"消息"_s};
        for (int c = 0; c < 4; ++c) {
            grid->SetCells(c, 0, headers[c]);
            grid->Column(c)->SetWidth(90);
        }
        // Column 0 has an edit button, column 1 plain text, column 2 a pick list of 甲 and 乙,
        // column 3 a check box.
        grid->Column(0)->SetKind(Aligrid::ckEditButton);
        grid->Column(2)->SetKind(Aligrid::ckPickList);
        grid->Column(2)->List()->Assign(QStringList{u"甲"_s, u"乙"_s});
        grid->Column(3)->SetKind(Aligrid::ckCheckBox);
        after = form->Create<TEdit>(form, u"after"_s);
        after->SetBounds(5, 200, 100, 21);
        after->SetTabOrder(1);
        // The default handler only records; a test may replace it.
        grid->FOnEditButtonClick = kt::Handler([this](kt::EventArgs& a) {
            buttonClicks.append(QPoint(a.x, a.y));
            textsAtClick.append(grid->Cells(a.x, a.y));
        });
    }
    ~GridForm() { form->Destroy(); }

    void clickCell(int col, int row) {
        // Clicks the centre of the cell's rectangle, in viewport coordinates.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(col, row).center());
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
        // Keys go to whatever has focus, normally the cell editor; a failed ASSERT ends only this
        // helper, not the test.
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, k, m);
    }
    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    // The persistent editor of the current cell; null for check-box cells.
    QWidget* editor() const { return grid->indexWidget(grid->currentIndex()); }
};

// Shows the tool tip a hover over a cell asks for; "" when none shows.
QString hoverHint(TStringAlignGrid* grid, int col, int row) {
    // Hides any earlier tip and waits up to 3 seconds for it to vanish, so an old tip is not read
    // as the new one.
    QToolTip::hideText();
    QElapsedTimer t;
    t.start();
    while (QToolTip::isVisible() && t.elapsed() < 3000) QTest::qWait(20);
    const QPoint at = grid->CellRect(col, row).center();
    // A tool-tip help event at the cell centre, as a hover would send.
    QHelpEvent e(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &e);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

TEST(StringAlignGrid, TypingAndEnterWalkTheCellsAndAddARowAtTheEnd) {
    GridForm g;
    activate(g.form);
    g.clickCell(1, 1);
    ASSERT_EQ(g.grid->Col(), 1);
    ASSERT_EQ(g.grid->Row(), 1);
    ASSERT_NE(g.editor(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), g.editor());
    GridForm::type(u"abc"_s);
    // Return commits the typing and moves one column to the right.
    GridForm::key(Qt::Key_Return);
    EXPECT_EQ(g.grid->Cells(1, 1), u"abc"_s);
    EXPECT_EQ(g.grid->Col(), 2);
    EXPECT_EQ(g.grid->Row(), 1);
    // From the last column to the first of the next row.
    g.grid->SelectCell(3, 1);
    // From column 3 of row 1, Return wraps to column 0 of row 2 without adding a row.
    GridForm::key(Qt::Key_Return);
    EXPECT_EQ(g.grid->Col(), 0);
    EXPECT_EQ(g.grid->Row(), 2);
    EXPECT_EQ(g.grid->RowCount(), 3);
    // In the last row a new row is added.
    g.grid->SelectCell(3, 2);
    // Return at the last cell of the last row appends row 3: RowCount goes from 3 to 4.
    GridForm::key(Qt::Key_Return);
    EXPECT_EQ(g.grid->RowCount(), 4);
    EXPECT_EQ(g.grid->Row(), 3);
    EXPECT_EQ(g.grid->Col(), 0);
    EXPECT_EQ(g.grid->RowTexts(3), QStringList(4, QString()));
    // The key stayed in the grid: the focus did not move on.
    EXPECT_FALSE(g.after->hasFocus());
}

TEST(StringAlignGrid, CheckBoxCellsToggleByMouseAndSpace) {
    GridForm g;
    activate(g.form);
    // An empty check cell reads "N" through CellValue but "" through Cells.
    EXPECT_EQ(g.grid->CellValue(3, 1), u"N"_s); // untouched reads unchecked
    EXPECT_EQ(g.grid->Cells(3, 1), QString());
    int changes = 0;
    g.grid->FOnSetEditText = kt::Handler([&](kt::EventArgs& a) {
        ++changes;
        EXPECT_EQ(a.x, 3);
        EXPECT_EQ(a.y, 1);
    });
    g.clickCell(3, 1);
    EXPECT_EQ(g.grid->Cells(3, 1), u"Y"_s);
    EXPECT_EQ(g.editor(), nullptr); // a check box has no editor
    // Waits past the double-click interval so the second click is not taken as a double click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    g.clickCell(3, 1);
    EXPECT_EQ(g.grid->Cells(3, 1), u"N"_s);
    GridForm::key(Qt::Key_Space);
    EXPECT_EQ(g.grid->Cells(3, 1), u"Y"_s);
    // Two clicks and one Space, each raising the event once.
    EXPECT_EQ(changes, 3);
    // Not editing: nothing toggles.
    g.grid->SetEditing(false);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    g.clickCell(3, 1);
    GridForm::key(Qt::Key_Space);
    EXPECT_EQ(g.grid->Cells(3, 1), u"Y"_s);
}

TEST(StringAlignGrid, ListCellsChooseFromTheirList) {
    GridForm g;
    activate(g.form);
    g.clickCell(2, 1);
    auto* combo = qobject_cast<QComboBox*>(g.editor());
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), u"乙"_s);
    combo->setFocus();
    // Two Down presses end on the second item, 乙.
    GridForm::key(Qt::Key_Down);
    GridForm::key(Qt::Key_Down);
    GridForm::key(Qt::Key_Return);
    EXPECT_EQ(g.grid->Cells(2, 1), u"乙"_s);
    // Return commits the choice and moves to column 3.
    EXPECT_EQ(g.grid->Col(), 3);
}

TEST(StringAlignGrid, EditButtonRaisesItsEventWithTheTypedText) {
    GridForm g;
    activate(g.form);
    // Replaces the recording handler and also writes into the row, to check that the editor shows
    // what the handler stored.
    g.grid->FOnEditButtonClick = kt::Handler([&](kt::EventArgs& a) {
        g.buttonClicks.append(QPoint(a.x, a.y));
        g.textsAtClick.append(g.grid->Cells(a.x, a.y));
        g.grid->SetCells(0, a.y, u"LIWEI"_s);
        g.grid->SetCells(1, a.y, u"李伟"_s);
    });
    g.clickCell(0, 2);
    QWidget* ed = g.editor();
    ASSERT_NE(ed, nullptr);
    auto* button = ed->findChild<QToolButton*>(u"EditButton"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    GridForm::type(u"li"_s);
    // The button raises FOnEditButtonClick with the cell's column and row in a.x and a.y.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(g.buttonClicks.size(), 1);
    EXPECT_EQ(g.buttonClicks[0], QPoint(0, 2));
    EXPECT_EQ(g.textsAtClick[0], u"li"_s); // the typing reached the cell before the event
    EXPECT_EQ(g.grid->Cells(1, 2), u"李伟"_s);
    // The editor shows what the handler put into the cell.
    auto* line = qobject_cast<QLineEdit*>(g.editor());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), u"LIWEI"_s);
}

TEST(StringAlignGrid, HintsOfCellsRowsAndColumns) {
    GridForm g;
    activate(g.form);
    g.grid->Column(0)->SetHint(u"[F2]查询"_s);
    g.grid->SetCellHint(1, 2, u"单格"_s);
    g.grid->RowPart(1, true)->SetHint(u"第一行"_s);
    // Column 0 has a column hint, cell (1,2) a cell hint and row 1 a row hint; cell (2,2) has none
    // of them.
    EXPECT_EQ(hoverHint(g.grid, 0, 2), u"[F2]查询"_s);
    EXPECT_EQ(hoverHint(g.grid, 1, 2), u"单格"_s);
    EXPECT_EQ(hoverHint(g.grid, 2, 1), u"第一行"_s);
    EXPECT_EQ(hoverHint(g.grid, 2, 2), QString());
    // With ShowHint off no hint shows, even where one is set.
    g.grid->SetShowHint(false);
    EXPECT_EQ(hoverHint(g.grid, 0, 2), QString());
}

TEST(StringAlignGrid, RowsAreInsertedAndDeletedWithWhatTheyCarry) {
    GridForm g;
    g.grid->SetRowTexts(1, {u"A"_s, u"a"_s});
    g.grid->SetRowTexts(2, {u"B"_s, u"b"_s});
    g.grid->SetCellHint(1, 2, u"b 的提示"_s);
    // InsertRow returns the new row's index; B and its hint move down to row 3.
    EXPECT_EQ(g.grid->InsertRow(2), 2);
    EXPECT_EQ(g.grid->RowCount(), 4);
    EXPECT_EQ(g.grid->Cells(0, 2), QString());
    EXPECT_EQ(g.grid->Cells(0, 3), u"B"_s);
    EXPECT_EQ(g.grid->CellHint(1, 3), u"b 的提示"_s);
    // Deleting row 1 removes A and moves the empty row and B up to rows 1 and 2.
    g.grid->DeleteRow(1);
    EXPECT_EQ(g.grid->RowCount(), 3);
    EXPECT_EQ(g.grid->Cells(0, 2), u"B"_s);
    EXPECT_EQ(g.grid->CellHint(1, 2), u"b 的提示"_s);
    // The first call removes the empty row, leaving B alone in row 1; the second empties that last
    // data row.
    g.grid->DeleteRow(1);
    g.grid->DeleteRow(1);
    // The last data row is emptied, never removed.
    EXPECT_EQ(g.grid->RowCount(), 2);
    EXPECT_EQ(g.grid->RowTexts(1), QStringList(4, QString()));
    // The header row is no data row.
    g.grid->DeleteRow(0);
    EXPECT_EQ(g.grid->Cells(0, 0), u"编号"_s);
}

TEST(StringAlignGrid, PublishedPropertiesByName) {
    GridForm g;
    TStringAlignGrid* grid = g.grid;
    // Property names are matched regardless of case: "rowcount" sets RowCount.
    EXPECT_TRUE(kt::SetProp(grid, u"rowcount"_s, 6));
    EXPECT_EQ(grid->RowCount(), 6);
    EXPECT_EQ(kt::GetProp(grid, u"ColCount"_s).toInt(), 4);
    EXPECT_EQ(kt::GetPropText(grid, u"Editing"_s), u"True"_s);
    // The text "20" is converted, and the default height reaches header row 0 as well.
    EXPECT_TRUE(kt::SetProp(grid, u"DefaultRowHeight"_s, u"20"_s));
    EXPECT_EQ(grid->rowHeight(0), 20);
    EXPECT_EQ(kt::FindProperty(grid, u"OnEditButtonClick"_s).kind, kt::PropKind::Event);
    EXPECT_EQ(kt::FindProperty(grid, u"Columns"_s).kind, kt::PropKind::Object);
    QObject* columns = kt::GetObjectPropByName(grid, u"Columns"_s);
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(kt::GetProp(columns, u"Count"_s).toInt(), 4);
    QObject* col1 = grid->Column(1);
    EXPECT_TRUE(kt::SetProp(col1, u"Caption"_s, u"Name"_s));
    EXPECT_EQ(grid->Cells(1, 0), u"Name"_s);
    // Enumerations are set by the identifier text of their value.
    EXPECT_TRUE(kt::SetProp(col1, u"Kind"_s, u"ckCheckBox"_s));
    EXPECT_EQ(grid->KindOf(1), Aligrid::ckCheckBox);
    EXPECT_EQ(kt::GetPropText(grid->Column(0), u"Kind"_s), u"ckEditButton"_s);
    EXPECT_TRUE(kt::SetProp(col1, u"Width"_s, 77));
    EXPECT_EQ(grid->columnWidth(1), 77);
    // Dotted paths reach sub-objects; the column's font applies to its cells.
    kt::SetPropertyPath(col1, u"Font.Size"_s, 12);
    EXPECT_EQ(grid->FontOf(1, 1)->Size(), 12);
    // The CommaText "x,y,z" gives a list of 3 entries.
    kt::SetPropertyPath(grid->Column(2), u"List.CommaText"_s, u"x,y,z"_s);
    EXPECT_EQ(grid->ListOf(2, 1)->Count(), 3);
    // An unknown name is refused with false.
    EXPECT_FALSE(kt::SetProp(grid, u"NoSuchProperty"_s, 1));
}
