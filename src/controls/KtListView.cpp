/*
 * Shows sorted items with sub-items either in a QListView (icon, small icon and list styles) or a
 * QTreeView (details style). Both views share one QStandardItemModel and one selection model, so
 * switching style only changes which view is visible. Captions live in column 0 and sub-items in
 * the following columns. New and renamed items are placed by a linear scan with lessThan, which
 * compares captions after encoding them in the sort code page. In-place edits never write the
 * model directly: the delegate queues a call to EditCaption, which asks OnEdited and then re-sorts
 * the row.
 */
#include "controls/KtListView.h"

#include "platform/CodePage.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// The edited text goes through TListView::EditCaption (the OnEdited answer decides the caption).
// It runs after the editor has closed: the handler may show dialogs and the item may move.
class CaptionDelegate : public QStyledItemDelegate {
public:
    explicit CaptionDelegate(TListView* list) : QStyledItemDelegate(list), list_(list) {}
    // The model is deliberately left untouched here; the caption only changes later, through
    // EditCaption.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* e = qobject_cast<QLineEdit*>(editor);
        if (!e) return;
        // A persistent index follows the row if it moves or is removed before the queued call
        // runs, and the QPointer drops the call if the list is destroyed first.
        const QPersistentModelIndex at(index);
        const QString text = e->text();
        QPointer<TListView> list(list_);
        QMetaObject::invokeMethod(
            list_,
            [list, at, text] {
                // The row is read when the call runs, not when editing ended, so it is the item's
                // current position.
                if (list && at.isValid()) list->EditCaption(at.row(), text);
            },
            Qt::QueuedConnection);
    }

private:
    TListView* list_;
};

// Holds the item's image index on the first cell; ImageIndex reads it back, with -1 when the row
// does not exist.
constexpr int kImageRole = Qt::UserRole + 1;

} // namespace

TListView::TListView(QWidget* parent)
    : kt::Widget<QFrame>(parent), model_(new QStandardItemModel(0, 1, this)), icons_(new QListView(this)),
      details_(new QTreeView(this)) {
    resize(121, 97);
    setFrameShape(QFrame::NoFrame);
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(icons_), static_cast<QAbstractItemView*>(details_)}) {
        v->setModel(model_);
        // Each view gets its own delegate, and both route edits back to this list.
        v->setItemDelegate(new CaptionDelegate(this));
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        // Editing starts only from the edit key or a click on an already selected item, never on a
        // double-click, which fires evDblClick instead.
        v->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QAbstractItemView::doubleClicked, this, [this] { fire(kt::evDblClick); });
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& p) {
            // Without a popup menu set, a right-click does nothing.
            if (popup_) popup_->popup(v->viewport()->mapToGlobal(p));
        });
    }
    // One selection for both views, so a style change keeps the chosen item.
    details_->setSelectionModel(icons_->selectionModel());
    // With Adjust and wrapping, the icon views re-lay their items whenever the frame is resized.
    icons_->setResizeMode(QListView::Adjust);
    icons_->setWrapping(true);
    details_->setRootIsDecorated(false);
    details_->setItemsExpandable(false);
    details_->setAllColumnsShowFocus(true);
    details_->header()->setSectionsMovable(false);
    // Runs once so that the default style's view is visible and receives focus from the start.
    applyStyle();
}

void TListView::SetViewStyle(TViewStyle s) {
    if (s == style_) return;
    style_ = s;
    applyStyle();
}

// Only the view for the current style stays visible. The list view's mode, flow and icon size are
// set per style.
void TListView::applyStyle() {
    const bool report = style_ == vsReport;
    icons_->setVisible(!report);
    details_->setVisible(report);
    switch (style_) {
    case vsIcon:
        icons_->setViewMode(QListView::IconMode);
        icons_->setFlow(QListView::LeftToRight);
        icons_->setIconSize(QSize(32, 32));
        // Static movement stops icons from being dragged out of their sorted order.
        icons_->setMovement(QListView::Static);
        break;
    case vsSmallIcon:
        icons_->setViewMode(QListView::ListMode);
        icons_->setFlow(QListView::LeftToRight);
        icons_->setIconSize(QSize(16, 16));
        break;
    case vsList:
        icons_->setViewMode(QListView::ListMode);
        icons_->setFlow(QListView::TopToBottom);
        icons_->setIconSize(QSize(16, 16));
        break;
    // The details view needs only its columns refitted; the list view keeps its previous settings
    // while hidden.
    case vsReport: fitColumns(); break;
    }
    // Re-applied after the mode and flow changes above so that items wrap in every list style.
    icons_->setWrapping(true);
    QAbstractItemView* v = CurrentView();
    // Focus given to the frame goes on to the visible view, and the frame adopts that view's focus
    // policy.
    setFocusProxy(v);
    setFocusPolicy(v->focusPolicy());
}

QAbstractItemView* TListView::CurrentView() const {
    return style_ == vsReport ? static_cast<QAbstractItemView*>(details_) : static_cast<QAbstractItemView*>(icons_);
}

// Only column 0 is ever editable; sub-item cells are created read-only. Existing rows are updated
// here, and AddItem applies readOnly_ to new rows.
void TListView::SetReadOnly(bool on) {
    readOnly_ = on;
    for (int r = 0; r < model_->rowCount(); ++r)
        if (QStandardItem* it = model_->item(r, 0)) it->setEditable(!on);
}

// Both views cover the whole frame; the hidden one simply is not drawn.
void TListView::resizeEvent(QResizeEvent* e) {
    kt::Widget<QFrame>::resizeEvent(e);
    icons_->setGeometry(rect());
    details_->setGeometry(rect());
}

// ---- columns ---------------------------------------------------------------------------------

void TListView::SetColumns(const QList<Column>& columns) {
    // At least one column is kept because captions live in column 0, even when the list passed in
    // is empty.
    model_->setColumnCount(qMax(1, int(columns.size())));
    for (int c = 0; c < columns.size(); ++c) {
        auto* h = new QStandardItem(columns[c].caption);
        // Header items keep the alignment so that ColumnAlignment and later AddItem calls can read
        // it back. AlignVCenter is always added.
        h->setTextAlignment(columns[c].alignment | Qt::AlignVCenter);
        model_->setHorizontalHeaderItem(c, h);
        for (int r = 0; r < model_->rowCount(); ++r)
            if (QStandardItem* it = model_->item(r, c)) it->setTextAlignment(columns[c].alignment | Qt::AlignVCenter);
    }
    fitColumns();
}

int TListView::ColumnCount() const { return model_->columnCount(); }

QString TListView::ColumnCaption(int i) const {
    const QStandardItem* h = model_->horizontalHeaderItem(i);
    return h ? h->text() : QString();
}

Qt::Alignment TListView::ColumnAlignment(int i) const {
    const QStandardItem* h = model_->horizontalHeaderItem(i);
    // Only the horizontal bits are returned, removing the AlignVCenter that SetColumns adds; a
    // column without a header item reports left alignment.
    return h ? (h->textAlignment() & Qt::AlignHorizontal_Mask) : Qt::AlignLeft;
}

int TListView::ColumnWidth(int i) const { return details_->columnWidth(i); }

void TListView::fitColumns() {
    // Skipped inside BeginUpdate/EndUpdate; the outermost EndUpdate refits once.
    if (updating_) return;
    for (int c = 0; c < model_->columnCount(); ++c) details_->resizeColumnToContents(c);
}

// ---- items -----------------------------------------------------------------------------------

int TListView::Count() const { return model_->rowCount(); }

QString TListView::Caption(int i) const {
    const QStandardItem* it = model_->item(i, 0);
    return it ? it->text() : QString();
}

// sub 0 is the first sub-item, in model column 1.
QString TListView::SubItem(int i, int sub) const {
    const QStandardItem* it = model_->item(i, sub + 1);
    return it ? it->text() : QString();
}

int TListView::ImageIndex(int i) const {
    const QStandardItem* it = model_->item(i, 0);
    return it ? it->data(kImageRole).toInt() : -1;
}

bool TListView::lessThan(const QString& a, const QString& b) const {
    // Captions are compared as encoded byte strings, not as QString, so the order follows the
    // bytes in sortCodePage_.
    return kt::EncodeCP(a.toStdString(), sortCodePage_) < kt::EncodeCP(b.toStdString(), sortCodePage_);
}

int TListView::AddItem(const QString& caption, const QStringList& subItems, int imageIndex) {
    // A row with more sub-items than there are columns widens the model first; columns are never
    // narrowed here.
    if (model_->columnCount() < subItems.size() + 1) model_->setColumnCount(int(subItems.size()) + 1);
    QList<QStandardItem*> row;
    auto* first = new QStandardItem(caption);
    first->setData(imageIndex, kImageRole);
    // Any non-negative image index gets the same standard file icon; the index itself is only
    // stored under kImageRole.
    if (imageIndex >= 0) first->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    first->setEditable(!readOnly_);
    row << first;
    for (const QString& s : subItems) {
        auto* it = new QStandardItem(s);
        it->setEditable(false);
        row << it;
    }
    for (int c = 0; c < row.size(); ++c) row[c]->setTextAlignment(ColumnAlignment(c) | Qt::AlignVCenter);
    int at = 0;
    while (at < model_->rowCount() && !lessThan(caption, Caption(at))) ++at;
    model_->insertRow(at, row);
    fitColumns();
    return at;
}

void TListView::setCaptionSorted(int i, const QString& caption) {
    // The selection is recorded before takeRow, because removing the row drops it from the shared
    // selection model.
    const bool selected = ItemIndex() == i;
    QList<QStandardItem*> row = model_->takeRow(i);
    // An out-of-range i yields an empty row and nothing changes.
    if (row.isEmpty()) return;
    row[0]->setText(caption);
    int at = 0;
    while (at < model_->rowCount() && !lessThan(caption, Caption(at))) ++at;
    model_->insertRow(at, row);
    // Restores the selection on the row at its new sorted position.
    if (selected) SetItemIndex(at);
    fitColumns();
}

// Rows are removed but the columns and their headers are kept.
void TListView::Clear() { model_->removeRows(0, model_->rowCount()); }

// Case-sensitive exact match found by a linear scan; the first of several equal captions wins.
int TListView::IndexOfCaption(const QString& caption) const {
    for (int i = 0; i < Count(); ++i)
        if (Caption(i) == caption) return i;
    return -1;
}

int TListView::ItemIndex() const {
    // Both views share this selection model and single selection is used, so at most one row is
    // selected.
    const QModelIndexList rows = icons_->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TListView::SetItemIndex(int i) {
    QItemSelectionModel* sel = icons_->selectionModel();
    if (i < 0 || i >= Count()) {
        sel->clearSelection();
        return;
    }
    // Rows selection highlights the whole line in the details view and also sets the current index
    // that keyboard navigation starts from.
    sel->setCurrentIndex(model_->index(i, 0),
                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TListView::BeginUpdate() {
    // Only the outermost BeginUpdate disables painting, so nested pairs are allowed.
    if (updating_++ == 0) setUpdatesEnabled(false);
}

void TListView::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, so the counter never goes below
    // zero.
    if (updating_ == 0) return;
    if (--updating_ == 0) {
        setUpdatesEnabled(true);
        fitColumns();
    }
}

// ---- editing ---------------------------------------------------------------------------------

bool TListView::EditItem(int i) {
    // Returns false without selecting anything when the list is read-only or i is out of range.
    if (readOnly_ || i < 0 || i >= Count()) return false;
    SetItemIndex(i);
    // The editor opens on whichever view is visible; its result comes back through
    // CaptionDelegate.
    CurrentView()->edit(model_->index(i, 0));
    return true;
}

void TListView::EditCaption(int i, const QString& text) {
    if (i < 0 || i >= Count()) return;
    kt::EventArgs a;
    a.sender = this;
    a.x = i;
    a.value = text;
    // The handler may overwrite a.value, for example with the old caption to reject the edit.
    FOnEdited(a);
    if (i >= Count()) return; // the handler reloaded the list
    const QString now = a.value.toString();
    // When the final value equals the current caption, the row is neither renamed nor moved.
    if (now != Caption(i)) setCaptionSorted(i, now);
}
