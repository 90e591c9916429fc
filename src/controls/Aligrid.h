#pragma once
// TStringAlignGrid: the string grid of the dialogs. Cells are addressed as the component library
// does, Cells(col, row) with row 0 the fixed header row; data rows run from 1 to RowCount - 1.
//
// Each column has a cell kind (plain text, text with an in-cell lookup button, a choice from a
// list, a check box with two values), an alignment, a hint for its cells, a font and a text list.
// Single cells and rows may carry a hint, a font and a text list of their own (cell before row
// before column). Fonts are made on first use, so a part that never asked for one paints with the
// grid's font.
//
// Events (kt::Handler properties):
//   OnEditButtonClick  sender = grid, x = column, y = row: the lookup button of the current cell
//                      was pressed (the cell's text is in Cells already)
//   OnSelectCell       sender = grid, x = column, y = row: the current cell moved there
//   OnSetEditText      sender = grid, x = column, y = row, value = text: a cell got a new value
//                      from the user (editor, list choice, check box)
// plus the standard control events (OnKeyDown ... raised after the form's key preview).
//
// Enter moves one column right; from the last column to the first column of the next row,
// adding a row below the last one. Space toggles a check-box cell.
#include "controls/KtControl.h"

#include <QStringList>
#include <QTableWidget>

class TStrings;
class TFont;
class TStringAlignGrid;
class QStyledItemDelegate;

namespace Aligrid {
Q_NAMESPACE
enum TCellKind { ckText, ckEditButton, ckPickList, ckCheckBox };
Q_ENUM_NS(TCellKind)
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)
} // namespace Aligrid

// What a cell, a row or a column may carry besides its text.
class TAlignGridPart : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(TFont* Font READ Font)
    Q_PROPERTY(TStrings* List READ List)
public:
    explicit TAlignGridPart(TStringAlignGrid* grid);
    QString Hint() const { return hint_; }
    void SetHint(const QString& h) { hint_ = h; }
    // Made on first use from the grid's font.
    TFont* Font();
    bool HasFont() const { return font_ != nullptr; }
    TStrings* List();
    bool HasList() const { return list_ != nullptr; }

protected:
    TStringAlignGrid* grid_;

private:
    QString hint_;
    TFont* font_ = nullptr;
    TStrings* list_ = nullptr;
};

class TAlignGridColumn : public TAlignGridPart {
    Q_OBJECT
    Q_PROPERTY(int Index READ Index)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(Aligrid::TCellKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(Aligrid::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(QString CheckedValue READ CheckedValue WRITE SetCheckedValue)
    Q_PROPERTY(QString UncheckedValue READ UncheckedValue WRITE SetUncheckedValue)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    TAlignGridColumn(TStringAlignGrid* grid, int index);
    int Index() const { return index_; }
    QString Caption() const;            // the header cell, Cells(Index, 0)
    void SetCaption(const QString& c);
    int Width() const;
    void SetWidth(int w);
    Aligrid::TCellKind Kind() const { return kind_; }
    void SetKind(Aligrid::TCellKind k);
    Aligrid::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(Aligrid::TAlignment a);
    QString CheckedValue() const { return checked_; }
    void SetCheckedValue(const QString& v) { checked_ = v; }
    QString UncheckedValue() const { return unchecked_; }
    void SetUncheckedValue(const QString& v) { unchecked_ = v; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }

private:
    friend class TStringAlignGrid;
    int index_;
    Aligrid::TCellKind kind_ = Aligrid::ckText;
    Aligrid::TAlignment alignment_ = Aligrid::taLeftJustify;
    QString checked_ = QStringLiteral("Y");
    QString unchecked_ = QStringLiteral("N");
    bool readOnly_ = false;
};

// The columns as a collection (Count, Item(n)), as language files walk them.
class TAlignGridColumns : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    explicit TAlignGridColumns(TStringAlignGrid* grid);
    int Count() const;
    Q_INVOKABLE QObject* Item(int n) const;

private:
    TStringAlignGrid* grid_;
};

class TStringAlignGrid : public kt::Widget<QTableWidget> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
    Q_PROPERTY(int FixedCols READ FixedCols)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(int Col READ Col WRITE SetCol)
    Q_PROPERTY(int Row READ Row WRITE SetRow)
    Q_PROPERTY(bool Editing READ Editing WRITE SetEditing)
    Q_PROPERTY(bool AlwaysShowEditor READ AlwaysShowEditor WRITE SetAlwaysShowEditor)
    Q_PROPERTY(bool RowSelect READ RowSelect WRITE SetRowSelect)
    Q_PROPERTY(bool RangeSelect READ RangeSelect WRITE SetRangeSelect)
    Q_PROPERTY(bool ColSizing READ ColSizing WRITE SetColSizing)
    Q_PROPERTY(QObject* Columns READ Columns)
    Q_PROPERTY(kt::Handler OnEditButtonClick MEMBER FOnEditButtonClick)
    Q_PROPERTY(kt::Handler OnSelectCell MEMBER FOnSelectCell)
    Q_PROPERTY(kt::Handler OnSetEditText MEMBER FOnSetEditText)
public:
    explicit TStringAlignGrid(QWidget* parent = nullptr);
    ~TStringAlignGrid() override;

    int ColCount() const { return columnCount(); }
    void SetColCount(int n);
    int RowCount() const { return rowCount() + fixedRows_; }
    // Never fewer rows than the fixed ones plus one.
    void SetRowCount(int n);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int n); // 0 or 1
    int FixedCols() const { return 0; }
    int DefaultRowHeight() const { return rowHeight_; }
    void SetDefaultRowHeight(int h);
    int DefaultColWidth() const { return colWidth_; }
    void SetDefaultColWidth(int w);
    int Col() const;
    void SetCol(int c);
    int Row() const; // the current data row (>= FixedRows)
    void SetRow(int r);
    // Makes (col, row) current; false when outside the data cells.
    bool SelectCell(int col, int row);
    bool Editing() const { return editing_; }
    void SetEditing(bool on);
    bool AlwaysShowEditor() const { return alwaysShowEditor_; }
    void SetAlwaysShowEditor(bool on);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool on);
    bool RangeSelect() const { return rangeSelect_; }
    void SetRangeSelect(bool on);
    bool ColSizing() const { return colSizing_; }
    void SetColSizing(bool on);
    QObject* Columns() const { return columnsObject_; }

    // ---- cells ----
    Q_INVOKABLE QString Cells(int col, int row) const; // "" outside
    Q_INVOKABLE void SetCells(int col, int row, const QString& text);
    // A check-box cell reads its checked value when it holds it, otherwise its unchecked value;
    // other cells read their text.
    QString CellValue(int col, int row) const;
    QStringList RowTexts(int row) const;
    void SetRowTexts(int row, const QStringList& texts);
    void ClearRow(int row);

    TAlignGridColumn* Column(int col) const; // nullptr outside
    // Parts of single cells and rows; made on request when `create` is set, else nullptr when
    // the cell or row has none. Cells of the fixed row have none: their parts are the column's.
    TAlignGridPart* CellPart(int col, int row, bool create);
    TAlignGridPart* RowPart(int row, bool create);
    Q_INVOKABLE QString CellHint(int col, int row) const;  // the cell's own hint
    Q_INVOKABLE void SetCellHint(int col, int row, const QString& hint);
    // What shows over the cell: its own hint, else its row's, else its column's.
    QString HintOf(int col, int row) const;
    // Font and list in effect for a cell (cell, row, column; nullptr when none has one).
    TFont* FontOf(int col, int row) const;
    TStrings* ListOf(int col, int row) const;
    Aligrid::TCellKind KindOf(int col) const;

    // ---- rows ----
    // Inserts an empty data row before `row` (RowCount appends); returns its index.
    Q_INVOKABLE int InsertRow(int row);
    // Deletes a data row; rows below move up. The last data row is emptied instead.
    Q_INVOKABLE void DeleteRow(int row);

    // ---- editing ----
    // Writes the open editor's text into its cell and closes it.
    void CommitEditor();
    // Opens the editor of the current cell when editing is on (no editor for check boxes).
    void ShowEditor();
    bool EditorOpen() const;
    // The edit button of the current cell: commits and raises OnEditButtonClick.
    void EditButtonClick();
    // The Enter move: one column right; from the last column to the first of the next row, a
    // row being added below the last one.
    void MoveOnEnter();
    // The rectangle of a cell in the viewport's coordinates (row 0: the header's).
    QRect CellRect(int col, int row) const;
    // Column and row at a point of the viewport; (-1, -1) outside the cells.
    QPoint CellAt(const QPoint& viewportPos) const;

    // Called by the layer after the form's key preview.
    void KeyDown(kt::EventArgs& a) override;

    kt::Handler FOnEditButtonClick, FOnSelectCell, FOnSetEditText;

protected:
    bool viewportEvent(QEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    friend class TAlignGridColumn;
    friend class AlignGridDelegate;
    QTableWidgetItem* item(int col, int row, bool create);
    void syncColumns();
    void applyEditTriggers();
    void applySelection();
    void userSetCell(int col, int row, const QString& text);
    void toggleCheck(int col, int row);
    void releaseRowParts(int dataRow);

    QList<TAlignGridColumn*> columns_;
    TAlignGridColumns* columnsObject_;
    QStyledItemDelegate* delegate_;
    int fixedRows_ = 1;
    int rowHeight_ = 24;
    int colWidth_ = 64;
    bool editing_ = false;
    bool alwaysShowEditor_ = false;
    bool rowSelect_ = false;
    bool rangeSelect_ = false;
    bool colSizing_ = false;
    bool inSelect_ = false;
};
