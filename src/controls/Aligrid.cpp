/*
 * Provides a string grid on QTableWidget with at most one fixed caption row, shown as the
 * horizontal header. Each column has a kind: text, pick list, edit button or check box. Grid row
 * numbers count the fixed row, while model rows are the grid row minus fixedRows_; item,
 * SelectCell, Row and CellAt convert between them. AlignGridDelegate makes the editor for each
 * column kind and paints check boxes. It writes edits back through userSetCell, so FOnSetEditText
 * fires only on a real change. Hint, font and list settings live in parts created on demand for a
 * cell, a row or a column, and lookups try cell, then row, then column.
 */
#include "controls/Aligrid.h"

#include "controls/KtClasses.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

// Item data role that holds a part's QObject* in cell items and vertical header items.
constexpr int kPartRole = Qt::UserRole + 1;

// The text editor of a lookup cell: the button sits inside the edit at its right end and never
// takes the focus, so typing and the button's click work on the same editor.
class ButtonLineEdit : public QLineEdit {
public:
    // The connection's context is the grid, so it ends when the grid is destroyed. The QPointer
    // check also guards a grid already on its way out.
    ButtonLineEdit(QWidget* parent, TStringAlignGrid* grid) : QLineEdit(parent), button_(new QToolButton(this)) {
        setObjectName(u"CellEditor"_s);
        button_->setObjectName(u"EditButton"_s);
        button_->setText(u"..."_s);
        button_->setFocusPolicy(Qt::NoFocus);
        button_->setCursor(Qt::ArrowCursor);
        QPointer<TStringAlignGrid> g(grid);
        QObject::connect(button_, &QToolButton::clicked, grid, [g] {
            if (g) g->EditButtonClick();
        });
    }

protected:
    // The button is at most 18 px wide: height 22 gives 18, and height 12 gives 12. The right text
    // margin keeps typed text out from under the button.
    void resizeEvent(QResizeEvent* e) override {
        QLineEdit::resizeEvent(e);
        const int w = qMin(height(), 18);
        button_->setGeometry(width() - w, 0, w, height());
        setTextMargins(0, 0, w, 0);
    }

private:
    QToolButton* button_;
};

// taLeftJustify and any value not listed align left. Every case is vertically centred.
Qt::Alignment qtAlignment(Aligrid::TAlignment a) {
    switch (a) {
    case Aligrid::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case Aligrid::taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    case Aligrid::taLeftJustify: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

// ---- the cell delegate ------------------------------------------------------------------------

class AlignGridDelegate : public QStyledItemDelegate {
public:
    explicit AlignGridDelegate(TStringAlignGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // Adds the fixed row back: model row 0 is grid row 1 when the caption row is shown.
    int gridRow(const QModelIndex& i) const { return i.row() + grid_->FixedRows(); }

    // Returns no editor when the grid is not editing, the column is missing or read-only, or it is
    // a check box. Check boxes are toggled by editorEvent and KeyDown instead. The pick list is
    // not editable, so only its listed items can be chosen.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int col = index.column();
        const TAlignGridColumn* column = grid_->Column(col);
        if (!grid_->Editing() || !column || column->ReadOnly()) return nullptr;
        switch (column->Kind()) {
        case Aligrid::ckCheckBox: return nullptr;
        case Aligrid::ckPickList: {
            auto* combo = new QComboBox(parent);
            combo->setObjectName(u"CellEditor"_s);
            combo->setEditable(false);
            if (TStrings* list = grid_->ListOf(col, gridRow(index))) combo->addItems(list->ToList());
            return combo;
        }
        case Aligrid::ckEditButton: return new ButtonLineEdit(parent, grid_);
        case Aligrid::ckText: break;
        }
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(u"CellEditor"_s);
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // Text not in the list gives index -1, which setModelData then ignores.
            combo->setCurrentIndex(combo->findText(text));
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            // Skipping an unchanged text keeps the editor's cursor and undo history, for example
            // after EditButtonClick refreshes it.
            if (edit->text() != text) edit->setText(text);
        }
    }

    // Bypasses the model and goes through userSetCell, which raises FOnSetEditText.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // A list choice that was never chosen leaves the cell as it is.
            if (combo->currentIndex() < 0) return;
            text = combo->currentText();
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            text = edit->text();
        } else {
            return;
        }
        grid_->userSetCell(index.column(), gridRow(index), text);
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const int col = index.column();
        // Uses the first font found for the cell, then the row, then the column; with none, the
        // view's font stays.
        if (TFont* f = grid_->FontOf(col, gridRow(index))) option->font = f->ToQFont();
        if (const TAlignGridColumn* c = grid_->Column(col)) option->displayAlignment = qtAlignment(c->Alignment());
    }

    // For check box columns, the cell background is drawn with its text cleared and a centred box
    // on top. The box shows as checked only when the text equals CheckedValue exactly.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (grid_->KindOf(index.column()) != Aligrid::ckCheckBox) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        QStyle* style = grid_->style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, grid_);
        QStyleOptionButton box;
        box.rect = checkRect(option.rect);
        box.state = QStyle::State_Enabled;
        const TAlignGridColumn* c = grid_->Column(index.column());
        box.state |= (c && index.data().toString() == c->CheckedValue()) ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, grid_);
    }

    // A left-button release inside the cell toggles the box, but only while editing and on a
    // writable column. Returning true keeps the base delegate from handling the click too.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (grid_->KindOf(index.column()) == Aligrid::ckCheckBox && event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            const TAlignGridColumn* c = grid_->Column(index.column());
            if (me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint()) && grid_->Editing() &&
                c && !c->ReadOnly()) {
                grid_->toggleCheck(index.column(), gridRow(index));
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    // The box side is at most 13 px and 2 px less than the cell's shorter side. An 80x16 cell
    // gives 13, and an 80x10 cell gives 8.
    static QRect checkRect(const QRect& cell) {
        const int s = qMin(13, qMin(cell.width(), cell.height()) - 2);
        return QRect(cell.center().x() - s / 2, cell.center().y() - s / 2, s, s);
    }

private:
    TStringAlignGrid* grid_;
};

// ---- parts and columns ------------------------------------------------------------------------

TAlignGridPart::TAlignGridPart(TStringAlignGrid* grid) : QObject(grid), grid_(grid) {}

// Created on first use as a copy of the grid's font. Any later change repaints the viewport.
TFont* TAlignGridPart::Font() {
    if (!font_) {
        font_ = new TFont();
        font_->setParent(this);
        font_->Assign(grid_->Font());
        QPointer<TStringAlignGrid> g(grid_);
        font_->SetOnChange(kt::Handler([g](kt::EventArgs&) {
            if (g) g->viewport()->update();
        }));
    }
    return font_;
}

TStrings* TAlignGridPart::List() {
    if (!list_) list_ = new TStrings(this);
    return list_;
}

// index_ is fixed when the column object is made; syncColumns keeps it equal to the column's
// position.
TAlignGridColumn::TAlignGridColumn(TStringAlignGrid* grid, int index) : TAlignGridPart(grid), index_(index) {}

QString TAlignGridColumn::Caption() const { return grid_->Cells(index_, 0); }
// Reuses an existing header item so that its data stays.
void TAlignGridColumn::SetCaption(const QString& c) {
    if (QTableWidgetItem* h = grid_->horizontalHeaderItem(index_)) h->setText(c);
    else grid_->setHorizontalHeaderItem(index_, new QTableWidgetItem(c));
}
int TAlignGridColumn::Width() const { return grid_->columnWidth(index_); }
// Negative widths clamp to 0.
void TAlignGridColumn::SetWidth(int w) { grid_->setColumnWidth(index_, qMax(0, w)); }
// Repaints because the delegate reads kind and alignment while painting.
void TAlignGridColumn::SetKind(Aligrid::TCellKind k) {
    kind_ = k;
    grid_->viewport()->update();
}
void TAlignGridColumn::SetAlignment(Aligrid::TAlignment a) {
    alignment_ = a;
    grid_->viewport()->update();
}

TAlignGridColumns::TAlignGridColumns(TStringAlignGrid* grid) : QObject(grid), grid_(grid) {}
int TAlignGridColumns::Count() const { return grid_->ColCount(); }
QObject* TAlignGridColumns::Item(int n) const { return grid_->Column(n); }

// ---- the grid ---------------------------------------------------------------------------------

TStringAlignGrid::TStringAlignGrid(QWidget* parent)
    : kt::Widget<QTableWidget>(parent), columnsObject_(new TAlignGridColumns(this)),
      delegate_(new AlignGridDelegate(this)) {
    columnsObject_->setObjectName(u"Columns"_s);
    initColor(kt::clWindow);
    resize(320, 120);
    setItemDelegate(delegate_);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(8);
    horizontalHeader()->setMinimumSectionSize(4);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTabKeyNavigation(false);
    setWordWrap(false);
    SetDefaultRowHeight(rowHeight_);
    SetColCount(5);
    SetRowCount(5);
    SetColSizing(false);
    applySelection();
    applyEditTriggers();
}

TStringAlignGrid::~TStringAlignGrid() = default;

// Keeps one column object for each model column, removing and adding at the end. New ones get an
// empty header item, so header reads and writes find one, and the default width.
void TStringAlignGrid::syncColumns() {
    while (columns_.size() > columnCount()) delete columns_.takeLast();
    while (columns_.size() < columnCount()) {
        const int c = int(columns_.size());
        columns_.append(new TAlignGridColumn(this, c));
        if (!horizontalHeaderItem(c)) setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
        setColumnWidth(c, colWidth_);
    }
}

// Keeps at least one column.
void TStringAlignGrid::SetColCount(int n) {
    setColumnCount(qMax(1, n));
    syncColumns();
}

// n counts grid rows with the fixed row, and at least one data row is kept. With fixedRows_ = 1, n
// = 5 gives 4 data rows. Parts of rows being dropped are deleted first.
void TStringAlignGrid::SetRowCount(int n) {
    const int data = qMax(1, n - fixedRows_);
    for (int r = data; r < rowCount(); ++r) releaseRowParts(r);
    setRowCount(data);
}

// Clamps to 0 or 1. It keeps the total grid row count, so one data row is added or dropped.
void TStringAlignGrid::SetFixedRows(int n) {
    n = qBound(0, n, 1);
    if (n == fixedRows_) return;
    const int total = RowCount();
    fixedRows_ = n;
    horizontalHeader()->setVisible(n > 0);
    SetRowCount(total);
}

// Row height is at least 8. The header is one pixel taller than a row.
void TStringAlignGrid::SetDefaultRowHeight(int h) {
    rowHeight_ = qMax(8, h);
    verticalHeader()->setDefaultSectionSize(rowHeight_);
    for (int r = 0; r < rowCount(); ++r) setRowHeight(r, rowHeight_);
    horizontalHeader()->setFixedHeight(rowHeight_ + 1);
}

void TStringAlignGrid::SetDefaultColWidth(int w) {
    colWidth_ = qMax(0, w);
    for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, colWidth_);
}

// Gives 0 when no cell is current.
int TStringAlignGrid::Col() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

// Gives the first data row when no cell is current.
int TStringAlignGrid::Row() const {
    const QModelIndex i = currentIndex();
    return (i.isValid() ? i.row() : 0) + fixedRows_;
}

void TStringAlignGrid::SetCol(int c) { SelectCell(c, Row()); }
void TStringAlignGrid::SetRow(int r) { SelectCell(Col(), r); }

// Returns false for a fixed row or any cell out of range. Clear drops the previous selection, and
// Rows selects the whole row in row-select mode.
bool TStringAlignGrid::SelectCell(int col, int row) {
    if (col < 0 || col >= ColCount() || row < fixedRows_ || row >= RowCount()) return false;
    const QModelIndex i = model()->index(row - fixedRows_, col);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Clear | QItemSelectionModel::Select;
    if (rowSelect_) flags |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(i, flags);
    scrollTo(i);
    return true;
}

void TStringAlignGrid::SetEditing(bool on) {
    editing_ = on;
    applyEditTriggers();
}

void TStringAlignGrid::SetAlwaysShowEditor(bool on) {
    alwaysShowEditor_ = on;
    applyEditTriggers();
}

// Leaving edit mode commits and closes an open editor. CurrentChanged opens an editor on every
// move when alwaysShowEditor_ is set.
void TStringAlignGrid::applyEditTriggers() {
    if (!editing_) {
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        CommitEditor();
        return;
    }
    QAbstractItemView::EditTriggers t = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked;
    if (alwaysShowEditor_) t |= QAbstractItemView::CurrentChanged;
    setEditTriggers(t);
}

void TStringAlignGrid::SetRowSelect(bool on) {
    rowSelect_ = on;
    applySelection();
}

void TStringAlignGrid::SetRangeSelect(bool on) {
    rangeSelect_ = on;
    applySelection();
}

// Range selection is contiguous only; without it, one cell or row is selected.
void TStringAlignGrid::applySelection() {
    setSelectionBehavior(rowSelect_ ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setSelectionMode(rangeSelect_ ? QAbstractItemView::ContiguousSelection : QAbstractItemView::SingleSelection);
}

void TStringAlignGrid::SetColSizing(bool on) {
    colSizing_ = on;
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

// ---- cells ------------------------------------------------------------------------------------

QTableWidgetItem* TStringAlignGrid::item(int col, int row, bool create) {
    if (col < 0 || col >= ColCount() || row < fixedRows_ || row >= RowCount()) return nullptr;
    QTableWidgetItem* it = QTableWidget::item(row - fixedRows_, col);
    if (!it && create) {
        it = new QTableWidgetItem();
        setItem(row - fixedRows_, col, it);
    }
    return it;
}

// Fixed-row cells read the header text; negative rows and columns out of range read empty.
QString TStringAlignGrid::Cells(int col, int row) const {
    if (col < 0 || col >= ColCount()) return {};
    if (row < fixedRows_) {
        const QTableWidgetItem* h = horizontalHeaderItem(col);
        return row >= 0 && h ? h->text() : QString();
    }
    const QTableWidgetItem* it = const_cast<TStringAlignGrid*>(this)->item(col, row, false);
    return it ? it->text() : QString();
}

// A fixed-row cell sets the column caption instead of an item.
void TStringAlignGrid::SetCells(int col, int row, const QString& text) {
    if (col < 0 || col >= ColCount() || row < 0) return;
    if (row < fixedRows_) {
        columns_[col]->SetCaption(text);
        return;
    }
    if (QTableWidgetItem* it = item(col, row, true)) it->setText(text);
}

// In check box columns, any text other than CheckedValue reads as UncheckedValue, so an empty cell
// gives UncheckedValue. The fixed row reads as plain text.
QString TStringAlignGrid::CellValue(int col, int row) const {
    const TAlignGridColumn* c = Column(col);
    const QString text = Cells(col, row);
    if (!c || c->Kind() != Aligrid::ckCheckBox || row < fixedRows_) return text;
    return text == c->CheckedValue() ? c->CheckedValue() : c->UncheckedValue();
}

QStringList TStringAlignGrid::RowTexts(int row) const {
    QStringList out;
    for (int c = 0; c < ColCount(); ++c)
        out.append(Cells(c, row));
    return out;
}

// Missing texts clear their cells, and extra texts are ignored.
void TStringAlignGrid::SetRowTexts(int row, const QStringList& texts) {
    for (int c = 0; c < ColCount(); ++c)
        SetCells(c, row, c < texts.size() ? texts[c] : QString());
}

// An empty list clears every cell of the row.
void TStringAlignGrid::ClearRow(int row) { SetRowTexts(row, {}); }

// Raises FOnSetEditText only when the text changes. x is the column and y is the grid row.
void TStringAlignGrid::userSetCell(int col, int row, const QString& text) {
    if (Cells(col, row) == text) return;
    SetCells(col, row, text);
    kt::EventArgs a;
    a.sender = this;
    a.x = col;
    a.y = row;
    a.value = text;
    FOnSetEditText(a);
}

// Goes through CellValue, so a cell with any other text becomes checked.
void TStringAlignGrid::toggleCheck(int col, int row) {
    const TAlignGridColumn* c = Column(col);
    if (!c) return;
    userSetCell(col, row, CellValue(col, row) == c->CheckedValue() ? c->UncheckedValue() : c->CheckedValue());
}

TAlignGridColumn* TStringAlignGrid::Column(int col) const {
    return col >= 0 && col < columns_.size() ? columns_[col] : nullptr;
}

// A column without a column object counts as plain text.
Aligrid::TCellKind TStringAlignGrid::KindOf(int col) const {
    const TAlignGridColumn* c = Column(col);
    return c ? c->Kind() : Aligrid::ckText;
}

// The part is stored in the cell item's data. Without create, nullptr means no cell-level
// settings.
TAlignGridPart* TStringAlignGrid::CellPart(int col, int row, bool create) {
    QTableWidgetItem* it = item(col, row, create);
    if (!it) return nullptr;
    auto* part = qobject_cast<TAlignGridPart*>(it->data(kPartRole).value<QObject*>());
    if (!part && create) {
        part = new TAlignGridPart(this);
        it->setData(kPartRole, QVariant::fromValue<QObject*>(part));
    }
    return part;
}

// Row parts live in vertical header items; the vertical header is hidden, so these items only
// carry data.
TAlignGridPart* TStringAlignGrid::RowPart(int row, bool create) {
    if (row < fixedRows_ || row >= RowCount()) return nullptr;
    QTableWidgetItem* h = verticalHeaderItem(row - fixedRows_);
    if (!h) {
        if (!create) return nullptr;
        h = new QTableWidgetItem();
        setVerticalHeaderItem(row - fixedRows_, h);
    }
    auto* part = qobject_cast<TAlignGridPart*>(h->data(kPartRole).value<QObject*>());
    if (!part && create) {
        part = new TAlignGridPart(this);
        h->setData(kPartRole, QVariant::fromValue<QObject*>(part));
    }
    return part;
}

// dataRow is a model row. Parts have the grid as parent, so rows being removed must delete theirs
// explicitly. Deleting a null pointer does nothing.
void TStringAlignGrid::releaseRowParts(int dataRow) {
    for (int c = 0; c < columnCount(); ++c)
        if (QTableWidgetItem* it = QTableWidget::item(dataRow, c))
            delete it->data(kPartRole).value<QObject*>();
    if (QTableWidgetItem* h = verticalHeaderItem(dataRow)) delete h->data(kPartRole).value<QObject*>();
}

QString TStringAlignGrid::CellHint(int col, int row) const {
    const TAlignGridPart* p = const_cast<TStringAlignGrid*>(this)->CellPart(col, row, false);
    return p ? p->Hint() : QString();
}

void TStringAlignGrid::SetCellHint(int col, int row, const QString& hint) {
    if (TAlignGridPart* p = CellPart(col, row, true)) p->SetHint(hint);
}

// Returns the first non-empty hint, looking at the cell, then the row, then the column.
QString TStringAlignGrid::HintOf(int col, int row) const {
    auto* self = const_cast<TStringAlignGrid*>(this);
    if (const TAlignGridPart* p = self->CellPart(col, row, false); p && !p->Hint().isEmpty()) return p->Hint();
    if (const TAlignGridPart* p = self->RowPart(row, false); p && !p->Hint().isEmpty()) return p->Hint();
    const TAlignGridColumn* c = Column(col);
    return c ? c->Hint() : QString();
}

// nullptr means no font was set anywhere, and the delegate keeps the view's font.
TFont* TStringAlignGrid::FontOf(int col, int row) const {
    auto* self = const_cast<TStringAlignGrid*>(this);
    if (TAlignGridPart* p = self->CellPart(col, row, false); p && p->HasFont()) return p->Font();
    if (TAlignGridPart* p = self->RowPart(row, false); p && p->HasFont()) return p->Font();
    TAlignGridColumn* c = Column(col);
    return c && c->HasFont() ? c->Font() : nullptr;
}

TStrings* TStringAlignGrid::ListOf(int col, int row) const {
    auto* self = const_cast<TStringAlignGrid*>(this);
    if (TAlignGridPart* p = self->CellPart(col, row, false); p && p->HasList()) return p->List();
    if (TAlignGridPart* p = self->RowPart(row, false); p && p->HasList()) return p->List();
    TAlignGridColumn* c = Column(col);
    return c && c->HasList() ? c->List() : nullptr;
}

// ---- rows -------------------------------------------------------------------------------------

int TStringAlignGrid::InsertRow(int row) {
    // Clamped into the data rows, so passing RowCount() appends. With one fixed row, InsertRow(0)
    // inserts at grid row 1. Returns the grid row used.
    row = qBound(fixedRows_, row, RowCount());
    insertRow(row - fixedRows_);
    setRowHeight(row - fixedRows_, rowHeight_);
    return row;
}

// The last data row is cleared rather than removed, and an open editor is refilled from it.
void TStringAlignGrid::DeleteRow(int row) {
    if (row < fixedRows_ || row >= RowCount()) return;
    if (rowCount() <= 1) {
        ClearRow(row);
        if (QWidget* ed = indexWidget(currentIndex())) delegate_->setEditorData(ed, currentIndex());
        return;
    }
    const int col = Col();
    const int current = Row();
    // An open editor belongs to the current row; its typing goes with the row that is deleted.
    if (QWidget* ed = indexWidget(currentIndex())) closeEditor(ed, QAbstractItemDelegate::NoHint);
    releaseRowParts(row - fixedRows_);
    removeRow(row - fixedRows_);
    // Keeps the column and stays on the same grid row, or on the new last row.
    SelectCell(col, qMin(current, RowCount() - 1));
}

// ---- editing ----------------------------------------------------------------------------------

bool TStringAlignGrid::EditorOpen() const { return indexWidget(currentIndex()) != nullptr; }

// Writes the editor's text through setModelData before closing it.
void TStringAlignGrid::CommitEditor() {
    if (QWidget* ed = indexWidget(currentIndex())) {
        commitData(ed);
        closeEditor(ed, QAbstractItemDelegate::NoHint);
    }
}

// Opens nothing when not editing, on check box columns or when an editor is already open.
void TStringAlignGrid::ShowEditor() {
    const QModelIndex i = currentIndex();
    if (!editing_ || !i.isValid() || KindOf(i.column()) == Aligrid::ckCheckBox || indexWidget(i)) return;
    edit(i);
}

// The editor's text is committed first so the handler reads what was typed. The QPointer catches a
// handler that destroys the grid.
void TStringAlignGrid::EditButtonClick() {
    const QModelIndex at = currentIndex();
    if (QWidget* ed = indexWidget(at)) commitData(ed);
    QPointer<TStringAlignGrid> self(this);
    kt::EventArgs a;
    a.sender = this;
    a.x = Col();
    a.y = Row();
    FOnEditButtonClick(a);
    if (!self) return;
    // The handler may have filled the row: the editor shows the cell as it is now.
    if (QWidget* ed = indexWidget(currentIndex())) delegate_->setEditorData(ed, currentIndex());
    else if (alwaysShowEditor_ && hasFocus()) ShowEditor();
}

// Steps to the next column, or at the last column to FixedCols() of the next row. With 5 columns,
// Enter at column 4 of the last row appends a row and moves down.
void TStringAlignGrid::MoveOnEnter() {
    CommitEditor();
    const int col = Col();
    const int row = Row();
    if (col < ColCount() - 1) {
        SelectCell(col + 1, row);
    } else {
        if (row >= RowCount() - 1) InsertRow(RowCount());
        SelectCell(FixedCols(), row + 1);
    }
    if (alwaysShowEditor_) ShowEditor();
}

// Only Shift, Alt and Ctrl count as modifiers here. Setting a.key to 0 keeps the key from being
// handled further.
void TStringAlignGrid::KeyDown(kt::EventArgs& a) {
    kt::ControlBase::KeyDown(a);
    if (!editing_) return;
    const unsigned mods = a.shift & (kt::ssShift | kt::ssAlt | kt::ssCtrl);
    if (a.key == kt::VK_RETURN && mods == 0) {
        a.key = 0;
        MoveOnEnter();
    } else if (a.key == kt::VK_SPACE && mods == 0 && KindOf(Col()) == Aligrid::ckCheckBox) {
        const TAlignGridColumn* c = Column(Col());
        if (c && !c->ReadOnly()) {
            a.key = 0;
            toggleCheck(Col(), Row());
        }
    }
}

// The caption cell lies in the header above the viewport, so its rectangle has a negative y in
// viewport coordinates.
QRect TStringAlignGrid::CellRect(int col, int row) const {
    if (col < 0 || col >= ColCount()) return {};
    if (row < fixedRows_) {
        const QHeaderView* h = horizontalHeader();
        return QRect(h->sectionViewportPosition(col), -h->height(), h->sectionSize(col), h->height());
    }
    if (row >= RowCount()) return {};
    return visualRect(model()->index(row - fixedRows_, col));
}

QPoint TStringAlignGrid::CellAt(const QPoint& viewportPos) const {
    const QModelIndex i = indexAt(viewportPos);
    if (!i.isValid()) return QPoint(-1, -1);
    return QPoint(i.column(), i.row() + fixedRows_);
}

// Tooltips show the cell's hint, and the cell rectangle hides the tip when the pointer leaves the
// cell. The event is always taken, so the view's own item tooltips never show.
bool TStringAlignGrid::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const QPoint cell = CellAt(he->pos());
        const QString hint = ShowHint() && cell.x() >= 0 ? HintOf(cell.x(), cell.y()) : QString();
        if (hint.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(he->globalPos(), hint, viewport(), CellRect(cell.x(), cell.y()));
        return true;
    }
    return kt::Widget<QTableWidget>::viewportEvent(e);
}

// Reports grid rows, so the first data row is 1 when the caption row is shown.
void TStringAlignGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    kt::Widget<QTableWidget>::currentChanged(current, previous);
    if (!current.isValid() || current == previous) return;
    kt::EventArgs a;
    a.sender = this;
    a.x = current.column();
    a.y = current.row() + fixedRows_;
    FOnSelectCell(a);
}

// Focus without a current cell selects the first data cell, so keyboard and editor work at once.
void TStringAlignGrid::focusInEvent(QFocusEvent* e) {
    kt::Widget<QTableWidget>::focusInEvent(e);
    if (!currentIndex().isValid() && rowCount() > 0 && columnCount() > 0) SelectCell(0, fixedRows_);
    if (alwaysShowEditor_) ShowEditor();
}
