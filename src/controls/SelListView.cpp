// The select panel's list: the view over the list model, its Items and Columns objects, column
// sizing, selection and the mouse events it relays.
#include "controls/SelectPnl.h"

#include "controls/KtHub.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>

using namespace Qt::StringLiterals;

// ---- Items and Columns ------------------------------------------------------------------------

TSelListItems::TSelListItems(TSelListView* view) : QObject(view), view_(view) {}
// The count is the view's row count; every row index below is checked against it.
int TSelListItems::Count() const { return view_->RowCount(); }
QString TSelListItems::Caption(int row) const { return view_->Caption(row); }

// Out-of-range rows are ignored. Only the first value (the caption) is replaced. The row is
// written back through SetRowTexts, so the Changing handler can still veto the edit and Change
// fires afterwards.
void TSelListItems::SetCaption(int row, const QString& caption) {
    if (row < 0 || row >= Count()) return;
    QStringList values = view_->Model()->rowValues(row);
    values[0] = caption;
    view_->SetRowTexts(row, values);
}

QStringList TSelListItems::SubItems(int row) const { return view_->SubItems(row); }

// The stored caption is kept and the given sub-items follow it. An empty list leaves a row that
// holds only its caption.
void TSelListItems::SetSubItems(int row, const QStringList& subItems) {
    if (row < 0 || row >= Count()) return;
    view_->SetRowTexts(row, QStringList{view_->Caption(row)} + subItems);
}

bool TSelListItems::Selected(int row) const { return view_->Selected(row); }
void TSelListItems::SetSelected(int row, bool on) { view_->SetSelected(row, on); }
bool TSelListItems::Add(const QStringList& values) { return view_->AddRow(values); }
// A single row is deleted through the same path as a multi-row delete, wrapped as a one-element
// list.
void TSelListItems::Delete(int row) { view_->DeleteRows({row}); }
void TSelListItems::Clear() { view_->ClearRows(); }

TSelListColumns::TSelListColumns(TSelListView* view) : QObject(view), view_(view) {}
int TSelListColumns::Count() const { return view_->ColumnCount(); }
QString TSelListColumns::Caption(int column) const { return view_->ColumnCaption(column); }
void TSelListColumns::SetCaption(int column, const QString& caption) { view_->SetColumnCaption(column, caption); }
int TSelListColumns::Width(int column) const { return view_->ColumnWidth(column); }
void TSelListColumns::SetWidth(int column, int width) { view_->SetColumnWidth(column, width); }
void TSelListColumns::Add(const QString& caption) { view_->AddColumn(caption); }
// Columns are cleared by assigning an empty caption list.
void TSelListColumns::Clear() { view_->SetColumnCaptions({}); }

// ---- TSelListView -------------------------------------------------------------------------------

TSelListView::TSelListView(QWidget* parent)
    : kt::Widget<QTreeView>(parent), model_(new kt::selpnl::TSelListModel(this)),
      items_(new TSelListItems(this)), columns_(new TSelListColumns(this)) {
    // The view acts as a flat, read-only list: no tree decoration, whole-row extended selection
    // and no edit triggers. Sorting is left to the model, not the view.
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    header()->setVisible(false);
    // Headers stay clickable while hidden, so once they are shown a click reaches the panel's
    // ColumnHeaderClicked through the connection below.
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setDefaultSectionSize(50);
    SetCursor(kt::crHandPoint);
    viewport()->setCursor(kt::CursorShape(kt::crHandPoint));
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The owning panel clears panel_ in its destructor, so the check stops a late click from
        // reaching a destroyed panel.
        if (panel_) panel_->ColumnHeaderClicked(column);
    });
    setColorRole(QPalette::Base);
    initColor(kt::clWindow);
}

TSelListView::~TSelListView() = default;

bool TSelListView::AddRow(const QStringList& values) {
    // An empty row is refused. Missing columns are created first with generated captions. For
    // example, one column and three values add "Data2" and "Data3". A model exception turns into
    // false instead of propagating.
    if (values.isEmpty()) return false;
    try {
        while (ColumnCount() < values.size()) AddColumn(u"Data"_s + QString::number(ColumnCount() + 1));
        model_->appendRow(values);
        if (columnsAutoSize_) SizeColumns();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TSelListView::ClearRows() { model_->clearRows(); }

QStringList TSelListView::SubItems(int row) const {
    QStringList values = model_->rowValues(row);
    // The first value is the caption; what remains are the sub-items. A row with no values gives
    // an empty list.
    if (!values.isEmpty()) values.removeFirst();
    return values;
}

void TSelListView::SetRowTexts(int row, const QStringList& values) {
    // A bad row or an empty list is dropped silently, before any event fires.
    if (row < 0 || row >= RowCount() || values.isEmpty()) return;
    kt::EventArgs a;
    a.sender = this;
    a.x = row;
    a.value = u"ctText"_s;
    // The Changing handler gets the row in x and "ctText" as the kind. Clearing accept leaves the
    // model untouched, and no Change event follows.
    fire(kt::evChanging, a);
    if (!a.accept) return;
    model_->setRowValues(row, values);
    kt::EventArgs b;
    b.sender = this;
    b.x = row;
    b.value = u"ctText"_s;
    fire(kt::evChange, b);
}

bool TSelListView::Selected(int row) const {
    // The range is checked first, so the selection model is never asked about a row that does not
    // exist.
    return row >= 0 && row < RowCount() && selectionModel()->isRowSelected(row, QModelIndex());
}

void TSelListView::SetSelected(int row, bool on) {
    if (row < 0 || row >= RowCount()) return;
    // The Rows flag selects or deselects the whole row. Other selected rows are left as they are.
    selectionModel()->select(model_->index(row, 0), (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                         QItemSelectionModel::Rows);
}

QList<int> TSelListView::SelectedRows() const {
    QList<int> rows;
    // The selection ranges are flattened into single row numbers.
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) rows.append(r);
    // The rows are sorted and duplicates are dropped. For example, ranges 3–4, 1–1 and 4–4 give
    // [1, 3, 4].
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TSelListView::DeleteRows(const QList<int>& rows) {
    // The model takes the row numbers as a std::vector.
    model_->removeRowsAt(std::vector<int>(rows.begin(), rows.end()));
}

QString TSelListView::ColumnCaption(int column) const {
    // An out-of-range column gives an empty caption instead of an error.
    return column >= 0 && column < ColumnCount() ? model_->columnCaptions().at(column) : QString();
}

void TSelListView::SetColumnCaption(int column, const QString& caption) { model_->setColumnCaption(column, caption); }

int TSelListView::ColumnWidth(int column) const {
    return column >= 0 && column < ColumnCount() ? header()->sectionSize(column) : 0;
}

void TSelListView::SetColumnWidth(int column, int width) {
    // Negative widths are clamped to 0. Columns out of range are ignored.
    if (column >= 0 && column < ColumnCount()) header()->resizeSection(column, std::max(0, width));
}

void TSelListView::AddColumn(const QString& caption) {
    model_->addColumn(caption);
    // A new column is as wide as its caption until the rows size it.
    SetColumnWidth(ColumnCount() - 1, model_->columnTextLength(ColumnCount() - 1) * fontMetrics().horizontalAdvance(u'W'));
}

void TSelListView::SetColumnCaptions(const QStringList& captions) {
    model_->setColumnCaptions(captions);
    for (int c = 0; c < ColumnCount(); ++c) {
        // Sized to its contents: the widest of the header caption and the texts in pixels.
        const QFontMetrics fm(font());
        // Each column's width is the widest of its caption and its cell texts in pixels, plus 12.
        // For example, a 40 px caption and a longest cell of 70 px give 82.
        int width = fm.horizontalAdvance(captions.at(c)) + 12;
        for (int r = 0; r < RowCount(); ++r) width = std::max(width, fm.horizontalAdvance(model_->text(r, c)) + 12);
        SetColumnWidth(c, width);
    }
}

int TSelListView::TextMargin() const {
    // The view draws a cell's text inset by the focus frame margin (and one pixel) on both sides.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
}

void TSelListView::SizeColumns() {
    // Widths are counted in 'W' advances, the widest common glyph, so any text of that length
    // fits.
    const int w = fontMetrics().horizontalAdvance(u'W');
    for (int c = 0; c < ColumnCount(); ++c) {
        // Room for the longest text, and for the cell's own margins, so no text is cut short.
        const int width = model_->columnTextLength(c) * w + TextMargin();
        // A section is resized only when its width differs, so adding a row does not resize
        // columns that already fit.
        if (header()->sectionSize(c) != width) header()->resizeSection(c, width);
    }
}

bool TSelListView::ShowColumnHeaders() const { return !header()->isHidden(); }
void TSelListView::SetShowColumnHeaders(bool on) { header()->setVisible(on); }

// The flag is stored, then the palette is rebuilt from it.
void TSelListView::SetHideSelection(bool on) {
    hideSelection_ = on;
    applyHideSelection();
}

void TSelListView::applyHideSelection() {
    QPalette p = palette();
    // The unmodified palette is read from this copy while p is being edited.
    const QPalette active = p;
    if (hideSelection_) {
        // When hiding, the inactive highlight takes the base and text colours, so the selection
        // vanishes while the list is unfocused.
        p.setColor(QPalette::Inactive, QPalette::Highlight, active.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, active.color(QPalette::Inactive, QPalette::Text));
    } else {
        // Otherwise the inactive colours copy the active ones, so the selection looks the same
        // with or without focus.
        p.setColor(QPalette::Inactive, QPalette::Highlight, active.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   active.color(QPalette::Active, QPalette::HighlightedText));
    }
    setPalette(p);
}

void TSelListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // The base class runs first, so the view's selection state is current before any handler sees
    // it.
    QTreeView::selectionChanged(selected, deselected);
    auto report = [this](const QItemSelection& sel, bool on) {
        QList<int> rows;
        for (const QItemSelectionRange& range : sel)
            for (int r = range.top(); r <= range.bottom(); ++r) rows.append(r);
        // Each row is reported once per call, in ascending order, even when ranges overlap.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (int r : rows) {
            kt::EventArgs a;
            a.sender = this;
            a.x = r;
            a.value = on;
            // Each row raises two events. FOnSelectItem carries the new state as a bool, then
            // evChange carries "ctState" with the row in x.
            FOnSelectItem(a);
            kt::EventArgs c;
            c.sender = this;
            c.x = r;
            c.value = u"ctState"_s;
            fire(kt::evChange, c);
        }
    };
    // Deselections are reported before selections, so handlers see a row leave before the new ones
    // arrive.
    report(deselected, false);
    report(selected, true);
}

bool TSelListView::viewportEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // A replayed drag event reaches the tree view without firing any list events. Clearing
        // pressed_ stops the coming release from counting as a click.
        if (kt::detail::IsDragReplay(e)) { // a drag took the mouse over: no click, no events
            pressed_ = false;
            return QTreeView::viewportEvent(e);
        }
        auto* me = static_cast<QMouseEvent*>(e);
        kt::detail::NoteMousePos(me->globalPosition().toPoint());
        if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            // The press belongs to the list only when the list can keep the focus: an exit
            // check elsewhere may hold it back.
            SetFocus();
            // Returning true swallows the press, so the tree view does not change the selection
            // while the focus stays elsewhere.
            if (!hasFocus()) {
                pressed_ = false;
                return true;
            }
        }
        kt::EventArgs a;
        a.sender = this;
        // The button is coded as right = 1 and middle = 2. Left, and any other button, is 0.
        a.button = me->button() == Qt::RightButton ? 1 : me->button() == Qt::MiddleButton ? 2 : 0;
        // Positions are moved from viewport to view coordinates, which differ by the header's
        // height when headers are shown.
        const QPoint p = viewport()->mapTo(this, me->position().toPoint());
        a.x = p.x();
        a.y = p.y();
        a.shift = kt::ShiftFromQt(me->modifiers(), me->buttons());
        const bool inside = viewport()->rect().contains(me->position().toPoint());
        if (e->type() == QEvent::MouseButtonPress) {
            // MouseDown fires before the tree view handles the press. Only a left press arms the
            // click and starts the automatic drag.
            fire(kt::evMouseDown, a);
            if (me->button() == Qt::LeftButton) {
                pressed_ = true;
                beginAutoDrag(me->globalPosition().toPoint());
            }
        } else if (e->type() == QEvent::MouseButtonRelease) {
            // A click needs a left press that began in this list and a release inside the
            // viewport. Releasing after dragging out of the viewport gives MouseUp but no Click.
            const bool click = pressed_ && me->button() == Qt::LeftButton && inside;
            if (me->button() == Qt::LeftButton) pressed_ = false;
            // The tree view handles the release before MouseUp and Click fire, so handlers see the
            // final selection.
            const bool r = QTreeView::viewportEvent(e);
            fire(kt::evMouseUp, a);
            if (click) Click();
            return r;
        } else if (e->type() == QEvent::MouseButtonDblClick) {
            // The double-click flag is added to the shift state the handlers receive.
            a.shift |= kt::ssDouble;
            fire(kt::evDblClick, a);
        } else {
            fire(kt::evMouseMove, a);
        }
        break;
    }
    default:
        break;
    }
    return QTreeView::viewportEvent(e);
}
