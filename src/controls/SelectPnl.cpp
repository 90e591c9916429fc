#include "controls/SelectPnl.h"

#include "controls/KtForm.h"
#include "controls/KtHub.h"
#include "lib/DateFormat.h"
#include "platform/CodePage.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kt::selpnl {

bool RangeInputVisible(int style, bool choiceChecked) {
    return style == sp_Range || (style == sp_UserChoice && choiceChecked);
}

bool StyleChangeSwapsSize(int oldStyle, int newStyle, bool useVertical, bool loading) {
    return oldStyle != newStyle && (oldStyle == sp_Range || newStyle == sp_Range) && !useVertical &&
           !loading;
}

QString WordFor(const QStringList& words, int entry) {
    if (words.isEmpty()) return QString();
    return entry < words.size() ? words.at(entry) : words.at(0);
}

PanelGeometry LayoutPanel(const PanelMetrics& m, bool useVertical) {
    PanelGeometry g;
    g.choiceBox = QRect(16, 17, m.hintWidth + 24, m.hintHeight + 2);
    switch (m.style) {
    case sp_Range:
    case sp_Discrete: {
        const int top = m.captionHeight + 3;
        g.inputs = QRect(2, top, m.width - 5, m.height - top - 3);
        g.rangeInFront = m.style == sp_Range;
        g.layoutRange = m.style == sp_Range;
        g.twoRowRange = useVertical;
        g.layoutList = m.style == sp_Discrete;
        break;
    }
    default: {
        g.choiceShown = true;
        g.choiceBox.moveTop(m.captionHeight + 1);
        const int top = g.choiceBox.top() + m.hintHeight + 2;
        g.inputs = QRect(2, top, m.width - 4, m.height - top - 2);
        g.rangeInFront = m.userChoice;
        g.layoutRange = g.twoRowRange = g.layoutList = true;
        break;
    }
    }
    return g;
}

RangeGeometry LayoutOneRow(const RangeMetrics& m) {
    RangeGeometry g;
    const int top = (m.height - m.beginEditHeight) / 2;
    g.beginLabel = QPoint(2, top);
    const int editLeft = 2 + m.beginLabel.width() + 1;
    int w, editWidth;
    if (m.canOpenWin) {
        w = m.width - 2 - m.beginLabel.width() - m.beginButtonWidth - m.endLabelBefore.width() -
            m.endButtonWidth - 8;
    } else {
        w = m.width - 2 - m.beginLabel.width() - m.endLabelBefore.width() - 4;
    }
    editWidth = w / 2 - 1;
    g.beginEdit = QRect(editLeft, top, editWidth, m.beginEditHeight);
    g.beginButton = QPoint(editLeft + editWidth + 2, top);
    const int endLabelLeft =
        m.canOpenWin ? g.beginButton.x() + m.beginButtonWidth + 2 : editLeft + editWidth + 4;
    g.endLabel = QPoint(endLabelLeft, top);
    g.endEdit = QRect(endLabelLeft + m.endLabel.width() + 2, top, editWidth, m.endEditHeight);
    g.endButton = QPoint(g.endEdit.left() + editWidth + 2, top);
    return g;
}

RangeGeometry LayoutTwoRow(const RangeMetrics& m) {
    RangeGeometry g;
    const int a = (m.height - m.beginEditHeight - m.endEditHeight) / 3;
    g.beginLabel = QPoint(2, a);
    const int editLeft = 2 + m.beginLabel.width() + 2;
    const int editWidth = m.canOpenWin ? m.width - 2 - m.beginLabel.width() - m.beginButtonWidth - 4
                                       : m.width - 2 - m.beginLabel.width() - 2;
    g.beginEdit = QRect(editLeft, a, editWidth, m.beginEditHeight);
    g.beginButton = QPoint(editLeft + editWidth + 1, a);
    const int endTop = a + a + m.beginEditHeight;
    g.endLabel = QPoint(2, endTop);
    g.endEdit = QRect(editLeft, endTop, editWidth, m.endEditHeight);
    g.endButton = QPoint(g.beginButton.x(), endTop);
    return g;
}

ListGeometry LayoutList(QSize q, int listViewLeft, QSize listButton, QSize deleteButton) {
    ListGeometry g;
    const int width = q.width() - listViewLeft - listButton.width() - 3;
    g.listView = QRect(listViewLeft, 0, width, q.height());
    g.listButton = QPoint(width + 2, 0);
    g.deleteButton = QPoint(g.listButton.x(), g.listButton.y() + listButton.height());
    g.clearButton = QPoint(g.listButton.x(), g.deleteButton.y() + deleteButton.height());
    return g;
}

std::vector<int> SortColumnOrder(int sortColumn) {
    if (sortColumn <= 0) return {0, 1};
    if (sortColumn == 1) return {1, 0};
    return {sortColumn, 0, 1};
}

} // namespace kt::selpnl

namespace kt::selpnl {

struct TSelListModel::Row {
    QStringList cells; // caption, then sub-items (not padded)
    mutable std::vector<std::optional<QCollatorSortKey>> keys;
    QString cell(int column) const { return column < cells.size() ? cells.at(column) : QString(); }
};

// Rows in blocks of at most kMaxBlock; starts_[b] is the index of block b's first row.
class RowBlocks {
public:
    using Row = TSelListModel::Row;
    using Ptr = std::unique_ptr<Row>;

    int size() const { return size_; }

    Row& at(int i) const {
        const auto [b, o] = locate(i);
        return *blocks_[b][o];
    }

    void insert(int i, Ptr row) {
        if (blocks_.empty()) {
            blocks_.emplace_back();
            starts_.push_back(0);
        }
        std::size_t b;
        std::size_t o;
        if (i >= size_) {
            b = blocks_.size() - 1;
            o = blocks_[b].size();
        } else {
            std::tie(b, o) = locate(i);
        }
        auto& block = blocks_[b];
        block.insert(block.begin() + std::ptrdiff_t(o), std::move(row));
        ++size_;
        if (block.size() > kMaxBlock) {
            std::vector<Ptr> tail(std::make_move_iterator(block.begin() + kMaxBlock / 2),
                                  std::make_move_iterator(block.end()));
            block.resize(kMaxBlock / 2);
            blocks_.insert(blocks_.begin() + std::ptrdiff_t(b) + 1, std::move(tail));
            starts_.insert(starts_.begin() + std::ptrdiff_t(b) + 1, 0);
        }
        restart(b);
    }

    Ptr take(int i) {
        const auto [b, o] = locate(i);
        auto& block = blocks_[b];
        Ptr row = std::move(block[o]);
        block.erase(block.begin() + std::ptrdiff_t(o));
        --size_;
        if (block.empty()) {
            blocks_.erase(blocks_.begin() + std::ptrdiff_t(b));
            starts_.erase(starts_.begin() + std::ptrdiff_t(b));
        }
        restart(b);
        return row;
    }

    std::vector<Ptr> takeAll() {
        std::vector<Ptr> all;
        all.reserve(std::size_t(size_));
        for (auto& block : blocks_)
            for (auto& row : block) all.push_back(std::move(row));
        clear();
        return all;
    }

    void assign(std::vector<Ptr> all) {
        clear();
        for (std::size_t i = 0; i < all.size(); i += kMaxBlock / 2) {
            const std::size_t end = std::min(all.size(), i + kMaxBlock / 2);
            starts_.push_back(int(i));
            blocks_.emplace_back(std::make_move_iterator(all.begin() + std::ptrdiff_t(i)),
                                 std::make_move_iterator(all.begin() + std::ptrdiff_t(end)));
        }
        size_ = int(all.size());
    }

    void clear() {
        blocks_.clear();
        starts_.clear();
        size_ = 0;
    }

private:
    static constexpr std::size_t kMaxBlock = 512;

    std::pair<std::size_t, std::size_t> locate(int i) const {
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), i);
        const std::size_t b = std::size_t(it - starts_.begin()) - 1;
        return {b, std::size_t(i - starts_[b])};
    }

    void restart(std::size_t from) {
        if (from > 0) --from;
        for (std::size_t b = from; b < blocks_.size(); ++b)
            starts_[b] = b == 0 ? 0 : starts_[b - 1] + int(blocks_[b - 1].size());
    }

    std::vector<std::vector<Ptr>> blocks_;
    std::vector<int> starts_;
    int size_ = 0;
};

TSelListModel::TSelListModel(QObject* parent)
    : QAbstractTableModel(parent), rows_(std::make_unique<RowBlocks>()), locale_(QLocale()),
      collator_(QLocale()), emptyKey_(QCollator(QLocale()).sortKey(QString())) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    emptyKey_ = collator_.sortKey(QString());
    // Sort keys turn each comparison into a byte comparison, but not every collation back end
    // folds case into its keys (the C locale's does not); then the collator compares directly.
    useKeys_ = collator_.sortKey(QStringLiteral("A")).compare(collator_.sortKey(QStringLiteral("a"))) == 0 &&
               collator_.compare(QStringLiteral("A"), QStringLiteral("a")) == 0;
}

TSelListModel::~TSelListModel() = default;

int TSelListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows(); }

int TSelListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns();
}

QVariant TSelListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows()) return QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return text(index.row(), index.column());
    return QVariant();
}

QVariant TSelListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns())
        return captions_.at(section);
    return QVariant();
}

void TSelListModel::addColumn(const QString& caption) {
    const int c = columns();
    beginInsertColumns(QModelIndex(), c, c);
    captions_.append(caption);
    endInsertColumns();
}

void TSelListModel::setColumnCaption(int column, const QString& caption) {
    if (column < 0 || column >= columns()) return;
    captions_[column] = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void TSelListModel::setColumnCaptions(const QStringList& captions) {
    beginResetModel();
    captions_ = captions;
    endResetModel();
}

int TSelListModel::rows() const { return rows_->size(); }

QString TSelListModel::text(int row, int column) const {
    if (row < 0 || row >= rows() || column < 0) return QString();
    return rows_->at(row).cell(column);
}

QStringList TSelListModel::rowValues(int row) const {
    if (row < 0 || row >= rows()) return QStringList();
    QStringList values = rows_->at(row).cells;
    while (values.size() < subItems_ + 1) values.append(QString());
    return values;
}

int TSelListModel::lengthOf(const QString& text) const {
    if (text.isEmpty()) return 0;
    return int(kt::ByteLengthCP(text.toStdString(), codePage_));
}

void TSelListModel::countLengths(const Row& row, int delta) {
    if (lengthCounts_.size() < std::size_t(row.cells.size())) {
        lengthCounts_.resize(std::size_t(row.cells.size()));
        maxLength_.resize(std::size_t(row.cells.size()), 0);
    }
    for (int c = 0; c < row.cells.size(); ++c) {
        const int n = lengthOf(row.cells.at(c));
        if (n == 0) continue;
        auto& counts = lengthCounts_[std::size_t(c)];
        if (counts.size() <= std::size_t(n)) counts.resize(std::size_t(n) + 1, 0);
        counts[std::size_t(n)] += delta;
        int& longest = maxLength_[std::size_t(c)];
        if (delta > 0 && n > longest) longest = n;
        while (longest > 0 && counts[std::size_t(longest)] == 0) --longest;
    }
}

void TSelListModel::rebuildLengths() {
    lengthCounts_.clear();
    maxLength_.clear();
    for (int i = 0; i < rows(); ++i) countLengths(rows_->at(i), +1);
}

int TSelListModel::columnTextLength(int column) const {
    int n = column >= 0 && column < columns() ? lengthOf(captions_.at(column)) : 0;
    if (column >= 0 && std::size_t(column) < maxLength_.size())
        n = std::max(n, maxLength_[std::size_t(column)]);
    return n;
}

void TSelListModel::setCodePage(int codePage) {
    if (codePage == codePage_) return;
    codePage_ = codePage;
    rebuildLengths();
}

const QCollatorSortKey& TSelListModel::keyOf(const Row& row, int column) const {
    if (column >= row.cells.size() || row.cells.at(column).isEmpty()) return emptyKey_;
    if (row.keys.size() <= std::size_t(column)) row.keys.resize(std::size_t(column) + 1);
    auto& key = row.keys[std::size_t(column)];
    if (!key) key.emplace(collator_.sortKey(row.cells.at(column)));
    return *key;
}

int TSelListModel::compare(const Row& a, const Row& b) const {
    for (int i = 0; i < orderCount_; ++i) {
        const int column = order_[std::size_t(i)];
        const int c = useKeys_ ? keyOf(a, column).compare(keyOf(b, column))
                               : collator_.compare(a.cell(column), b.cell(column));
        if (c != 0) return ascending_ ? c : -c;
    }
    return 0;
}

int TSelListModel::compareRows(int a, int b) const { return compare(rows_->at(a), rows_->at(b)); }

bool TSelListModel::sameCaption(const QString& a, const QString& b) const {
    if (duplicateRule_ == cd_CheckCase) return a == b;
    return locale_.toUpper(a) == locale_.toUpper(b);
}

int TSelListModel::insertPosition(const Row& row) const {
    // After the last row that does not sort after it: equal rows keep their order of adding.
    int lo = 0, hi = rows();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compare(row, rows_->at(mid)) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

int TSelListModel::appendRow(const QStringList& values) {
    if (values.isEmpty()) return -1;
    auto row = std::make_unique<Row>();
    row->cells = values;
    // Every row is padded to the longest row, the one just added included (even when the
    // duplicate rule then takes it away again).
    subItems_ = std::max(rows() == 0 ? 0 : subItems_, int(values.size()) - 1);

    if (keepSorted_ && !sorted_) sortNow();
    const int at = keepSorted_ ? insertPosition(*row) : rows();

    if (duplicateRule_ != cd_None && noDuplicates_) {
        // The list had no equal neighbours, so only the new row's neighbours can form a pair;
        // the rule keeps the upper row of a pair.
        if (at > 0 && sameCaption(rows_->at(at - 1).cells.at(0), values.at(0))) return -1;
        const bool belowSame = at < rows() && sameCaption(rows_->at(at).cells.at(0), values.at(0));
        countLengths(*row, +1);
        beginInsertRows(QModelIndex(), at, at);
        rows_->insert(at, std::move(row));
        endInsertRows();
        if (belowSame) removeOne(at + 1);
        return at;
    }
    countLengths(*row, +1);
    beginInsertRows(QModelIndex(), at, at);
    rows_->insert(at, std::move(row));
    endInsertRows();
    if (duplicateRule_ != cd_None) {
        const std::vector<int> doomed = duplicateRows();
        const bool stays = std::find(doomed.begin(), doomed.end(), at) == doomed.end();
        const int above = int(std::count_if(doomed.begin(), doomed.end(), [at](int r) { return r < at; }));
        removeRowsAt(doomed);
        noDuplicates_ = true;
        return stays ? at - above : -1;
    }
    return at;
}

void TSelListModel::setRowValues(int row, const QStringList& values) {
    if (row < 0 || row >= rows() || values.isEmpty()) return;
    Row& r = rows_->at(row);
    countLengths(r, -1);
    r.cells = values;
    r.keys.clear();
    countLengths(r, +1);
    subItems_ = std::max(subItems_, int(values.size()) - 1);
    sorted_ = false;
    noDuplicates_ = false;
    Q_EMIT dataChanged(index(row, 0), index(row, std::max(0, columns() - 1)));
}

void TSelListModel::removeOne(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    auto taken = rows_->take(row);
    countLengths(*taken, -1);
    endRemoveRows();
}

void TSelListModel::removeRowsAt(std::vector<int> list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    // From the last so the indexes still to come stay valid; neighbouring rows go in one step.
    for (std::size_t i = list.size(); i-- > 0;) {
        const int last = list[i];
        if (last < 0 || last >= rows()) continue;
        int first = last;
        while (i > 0 && list[i - 1] == first - 1) {
            --first;
            --i;
        }
        beginRemoveRows(QModelIndex(), first, last);
        for (int r = last; r >= first; --r) countLengths(*rows_->take(r), -1);
        endRemoveRows();
    }
    // Rows that were apart may now be neighbours.
    noDuplicates_ = noDuplicates_ && list.empty();
    if (rows() == 0) noDuplicates_ = true;
}

void TSelListModel::clearRows() {
    if (rows() == 0) return;
    beginResetModel();
    rows_->clear();
    subItems_ = 0;
    sorted_ = true;
    noDuplicates_ = true;
    rebuildLengths();
    endResetModel();
}

void TSelListModel::setKeepSorted(bool on) {
    if (on == keepSorted_) return;
    keepSorted_ = on;
    if (on) sortNow();
}

void TSelListModel::setSortOrder(int column, bool ascending) {
    if (column == sortColumn_ && ascending == ascending_) return;
    sortColumn_ = std::max(0, column);
    ascending_ = ascending;
    const std::vector<int> order = SortColumnOrder(sortColumn_);
    orderCount_ = int(order.size());
    std::copy(order.begin(), order.end(), order_.begin());
    sorted_ = false;
}

void TSelListModel::sortNow() {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    auto all = rows_->takeAll();
    std::vector<int> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(*all[std::size_t(a)], *all[std::size_t(b)]) < 0; });
    std::vector<int> newRowOf(all.size());
    std::vector<RowBlocks::Ptr> sortedRows;
    sortedRows.reserve(all.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newRowOf[std::size_t(order[i])] = int(i);
        sortedRows.push_back(std::move(all[std::size_t(order[i])]));
    }
    rows_->assign(std::move(sortedRows));
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& idx : from)
        to.append(idx.row() < int(newRowOf.size()) ? index(newRowOf[std::size_t(idx.row())], idx.column())
                                                    : QModelIndex());
    changePersistentIndexList(from, to);
    sorted_ = true;
    noDuplicates_ = noDuplicates_ && rows() < 2;
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TSelListModel::setDuplicateRule(int rule) {
    if (rule == duplicateRule_) return;
    duplicateRule_ = rule;
    noDuplicates_ = rows() < 2;
}

std::vector<int> TSelListModel::duplicateRows() const {
    // The walk compares each row with the one directly above it before anything moves up, so
    // deleting as it goes and deleting all marked rows at the end agree: of a run of equal
    // captions only the first row stays.
    std::vector<int> doomed;
    for (int i = rows() - 1; i >= 1; --i)
        if (sameCaption(rows_->at(i).cells.at(0), rows_->at(i - 1).cells.at(0))) doomed.push_back(i);
    return doomed;
}

void TSelListModel::removeDuplicates() {
    if (duplicateRule_ == cd_None) return;
    if (!noDuplicates_) removeRowsAt(duplicateRows());
    noDuplicates_ = true;
}

} // namespace kt::selpnl

// ---- Items and Columns ------------------------------------------------------------------------

TSelListItems::TSelListItems(TSelListView* view) : QObject(view), view_(view) {}
int TSelListItems::Count() const { return view_->RowCount(); }
QString TSelListItems::Caption(int row) const { return view_->Caption(row); }

void TSelListItems::SetCaption(int row, const QString& caption) {
    if (row < 0 || row >= Count()) return;
    QStringList values = view_->Model()->rowValues(row);
    values[0] = caption;
    view_->SetRowTexts(row, values);
}

QStringList TSelListItems::SubItems(int row) const { return view_->SubItems(row); }

void TSelListItems::SetSubItems(int row, const QStringList& subItems) {
    if (row < 0 || row >= Count()) return;
    view_->SetRowTexts(row, QStringList{view_->Caption(row)} + subItems);
}

bool TSelListItems::Selected(int row) const { return view_->Selected(row); }
void TSelListItems::SetSelected(int row, bool on) { view_->SetSelected(row, on); }
bool TSelListItems::Add(const QStringList& values) { return view_->AddRow(values); }
void TSelListItems::Delete(int row) { view_->DeleteRows({row}); }
void TSelListItems::Clear() { view_->ClearRows(); }

TSelListColumns::TSelListColumns(TSelListView* view) : QObject(view), view_(view) {}
int TSelListColumns::Count() const { return view_->ColumnCount(); }
QString TSelListColumns::Caption(int column) const { return view_->ColumnCaption(column); }
void TSelListColumns::SetCaption(int column, const QString& caption) { view_->SetColumnCaption(column, caption); }
int TSelListColumns::Width(int column) const { return view_->ColumnWidth(column); }
void TSelListColumns::SetWidth(int column, int width) { view_->SetColumnWidth(column, width); }
void TSelListColumns::Add(const QString& caption) { view_->AddColumn(caption); }
void TSelListColumns::Clear() { view_->SetColumnCaptions({}); }

// ---- TSelListView -------------------------------------------------------------------------------

TSelListView::TSelListView(QWidget* parent)
    : kt::Widget<QTreeView>(parent), model_(new kt::selpnl::TSelListModel(this)),
      items_(new TSelListItems(this)), columns_(new TSelListColumns(this)) {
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
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setDefaultSectionSize(50);
    SetCursor(kt::crHandPoint);
    viewport()->setCursor(kt::CursorShape(kt::crHandPoint));
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (panel_) panel_->ColumnHeaderClicked(column);
    });
    setColorRole(QPalette::Base);
    initColor(kt::clWindow);
}

TSelListView::~TSelListView() = default;

bool TSelListView::AddRow(const QStringList& values) {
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
    if (!values.isEmpty()) values.removeFirst();
    return values;
}

void TSelListView::SetRowTexts(int row, const QStringList& values) {
    if (row < 0 || row >= RowCount() || values.isEmpty()) return;
    kt::EventArgs a;
    a.sender = this;
    a.x = row;
    a.value = u"ctText"_s;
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
    return row >= 0 && row < RowCount() && selectionModel()->isRowSelected(row, QModelIndex());
}

void TSelListView::SetSelected(int row, bool on) {
    if (row < 0 || row >= RowCount()) return;
    selectionModel()->select(model_->index(row, 0), (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                         QItemSelectionModel::Rows);
}

QList<int> TSelListView::SelectedRows() const {
    QList<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) rows.append(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TSelListView::DeleteRows(const QList<int>& rows) {
    model_->removeRowsAt(std::vector<int>(rows.begin(), rows.end()));
}

QString TSelListView::ColumnCaption(int column) const {
    return column >= 0 && column < ColumnCount() ? model_->columnCaptions().at(column) : QString();
}

void TSelListView::SetColumnCaption(int column, const QString& caption) { model_->setColumnCaption(column, caption); }

int TSelListView::ColumnWidth(int column) const {
    return column >= 0 && column < ColumnCount() ? header()->sectionSize(column) : 0;
}

void TSelListView::SetColumnWidth(int column, int width) {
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
    const int w = fontMetrics().horizontalAdvance(u'W');
    for (int c = 0; c < ColumnCount(); ++c) {
        // Room for the longest text, and for the cell's own margins, so no text is cut short.
        const int width = model_->columnTextLength(c) * w + TextMargin();
        if (header()->sectionSize(c) != width) header()->resizeSection(c, width);
    }
}

bool TSelListView::ShowColumnHeaders() const { return !header()->isHidden(); }
void TSelListView::SetShowColumnHeaders(bool on) { header()->setVisible(on); }

void TSelListView::SetHideSelection(bool on) {
    hideSelection_ = on;
    applyHideSelection();
}

void TSelListView::applyHideSelection() {
    QPalette p = palette();
    const QPalette active = p;
    if (hideSelection_) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, active.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, active.color(QPalette::Inactive, QPalette::Text));
    } else {
        p.setColor(QPalette::Inactive, QPalette::Highlight, active.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   active.color(QPalette::Active, QPalette::HighlightedText));
    }
    setPalette(p);
}

void TSelListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    auto report = [this](const QItemSelection& sel, bool on) {
        QList<int> rows;
        for (const QItemSelectionRange& range : sel)
            for (int r = range.top(); r <= range.bottom(); ++r) rows.append(r);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (int r : rows) {
            kt::EventArgs a;
            a.sender = this;
            a.x = r;
            a.value = on;
            FOnSelectItem(a);
            kt::EventArgs c;
            c.sender = this;
            c.x = r;
            c.value = u"ctState"_s;
            fire(kt::evChange, c);
        }
    };
    report(deselected, false);
    report(selected, true);
}

bool TSelListView::viewportEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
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
            if (!hasFocus()) {
                pressed_ = false;
                return true;
            }
        }
        kt::EventArgs a;
        a.sender = this;
        a.button = me->button() == Qt::RightButton ? 1 : me->button() == Qt::MiddleButton ? 2 : 0;
        const QPoint p = viewport()->mapTo(this, me->position().toPoint());
        a.x = p.x();
        a.y = p.y();
        a.shift = kt::ShiftFromQt(me->modifiers(), me->buttons());
        const bool inside = viewport()->rect().contains(me->position().toPoint());
        if (e->type() == QEvent::MouseButtonPress) {
            fire(kt::evMouseDown, a);
            if (me->button() == Qt::LeftButton) {
                pressed_ = true;
                beginAutoDrag(me->globalPosition().toPoint());
            }
        } else if (e->type() == QEvent::MouseButtonRelease) {
            const bool click = pressed_ && me->button() == Qt::LeftButton && inside;
            if (me->button() == Qt::LeftButton) pressed_ = false;
            const bool r = QTreeView::viewportEvent(e);
            fire(kt::evMouseUp, a);
            if (click) Click();
            return r;
        } else if (e->type() == QEvent::MouseButtonDblClick) {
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

// ---- TSelMaskEdit and TSelCheckBox ------------------------------------------------------------

TSelMaskEdit::TSelMaskEdit(QWidget* parent) : TMaskEdit(parent) {}

void TSelMaskEdit::SetChangeSuppressed(bool on) {
    if (on == suppressed_) return;
    suppressed_ = on;
    // The edit raises OnChange for every change of its text; holding the handler back is what
    // keeps the panel's own rewrites silent.
    if (on) {
        held_ = OnChange();
        SetOnChange(kt::Handler());
    } else {
        if (!OnChange()) SetOnChange(held_);
        held_ = kt::Handler();
    }
}

TSelCheckBox::TSelCheckBox(QWidget* parent) : TSelCheckBoxBase(parent) {}

// ---- TSelectPanel -------------------------------------------------------------------------------

namespace {

template <class C> C* makeChild(TSelectPanel* owner, QWidget* parent, const QString& name) {
    C* c = new C(parent);
    c->setObjectName(name);
    kt::InsertComponent(owner, c);
    return c;
}

QStringList defaultChildHints() {
    return {u"用户自定输入方式"_s,     u"区间选择-起始信息"_s, u"区间选择-起始信息开窗"_s,
            u"区间选择-截止信息"_s,    u"区间选择-截止信息开窗"_s, u"多选-己选择的信息"_s,
            u"多选-信息开窗"_s,        u"多选-删除一笔信息"_s, u"多选-删除己选信息"_s};
}

} // namespace

TSelectPanel::TSelectPanel(QWidget* parent)
    : TGroupBox(parent), dateSign_(u"/"_s), beginWords_(new TStrings(this)), finalWords_(new TStrings(this)),
      hintWord_(u"区间选择"_s), childHints_(new TStrings(this)), columnCaptions_(new TStrings(this)) {
    beginWords_->Assign(QStringList{u"起"_s, u"起"_s});
    finalWords_->Assign(QStringList{u"止"_s, u"止"_s});
    // The defaults reach the children only when a form assigns the list (or changes it).
    childHints_->Assign(defaultChildHints());

    ChoiceBox = makeChild<TSelCheckBox>(this, this, u"ChoiceBox"_s);
    ChoiceBox->SetCaption(hintWord_);
    ChoiceBox->SetChecked(false);
    ChoiceBox->move(16, 17);

    RangePanel = makeChild<TPanel>(this, this, u"RangePanel"_s);
    RangePanel->SetCaption(u" "_s);
    RangePanel->SetBevelOuter(TPanel::bvNone);
    RangePanel->SetBevelInner(TPanel::bvNone);

    BeginLabel = makeChild<TLabel>(this, RangePanel, u"BeginLabel"_s);
    BeginLabel->SetAutoSize(true);
    BeginLabel->SetCaption(kt::selpnl::WordFor(beginWords_->ToList(), 1));
    BeginEdit = makeChild<TSelMaskEdit>(this, RangePanel, u"BeginEdit"_s);
    BeginEdit->SetHeight(24);
    BeginButton = makeChild<TF2Button>(this, RangePanel, u"BeginButton"_s);
    EndLabel = makeChild<TLabel>(this, RangePanel, u"EndLabel"_s);
    EndLabel->SetAutoSize(true);
    EndLabel->SetCaption(kt::selpnl::WordFor(finalWords_->ToList(), 1));
    EndEdit = makeChild<TSelMaskEdit>(this, RangePanel, u"EndEdit"_s);
    EndEdit->SetHeight(BeginEdit->Height());
    EndButton = makeChild<TF2Button>(this, RangePanel, u"EndButton"_s);
    for (TF2Button* b : {BeginButton, EndButton}) {
        b->SetAutoAlign(true);
        b->SetFlat(true);
        b->SetGlyphIndex(glyphIndex_);
        b->SetNumGlyphs(1);
        b->SetBounds(b->Left(), b->Top(), 23, 23);
    }

    ListPanel = makeChild<TPanel>(this, this, u"ListPanel"_s);
    ListPanel->SetCaption(u" "_s);
    ListPanel->SetBevelOuter(TPanel::bvNone);
    ListPanel->SetBevelInner(TPanel::bvNone);
    ListButton = makeChild<TF2Button>(this, ListPanel, u"ListButton"_s);
    ListButton->SetAutoAlign(false);
    ListButton->SetFlat(true);
    ListButton->SetGlyphIndex(glyphIndex_);
    ListButton->SetBounds(0, 0, 23, 23);
    DeleteButton = makeChild<TGSpeedButton>(this, ListPanel, u"DeleteButton"_s);
    DeleteButton->SetFlat(true);
    DeleteButton->SetGlyphIndex(47);
    DeleteButton->SetNumGlyphs(1);
    DeleteButton->SetBounds(0, 0, 23, 23);
    ClearButton = makeChild<TGSpeedButton>(this, ListPanel, u"ClearButton"_s);
    ClearButton->SetFlat(true);
    ClearButton->SetGlyphIndex(4);
    ClearButton->SetNumGlyphs(2);
    ClearButton->SetBounds(0, 0, 23, 23);
    ListView = makeChild<TSelListView>(this, ListPanel, u"ListView"_s);
    ListView->panel_ = this;

    auto wordsChanged = [this] {
        if (inWords_) return;
        applyWords();
        Layout();
    };
    beginWords_->changed = wordsChanged;
    finalWords_->changed = wordsChanged;
    childHints_->changed = [this] { applyChildHints(); };

    for (QWidget* w : findChildren<QWidget*>())
        if (auto* c = dynamic_cast<kt::ControlBase*>(w)) c->SetShowHint(ShowHint());
    hookChildEvents();

    SetBounds(Left(), Top(), 353, 45);
    applyVisibility(style_);
    Layout();
}

TSelectPanel::~TSelectPanel() {
    // The children go with the panel; their handlers point at it, so drop them first.
    ListView->panel_ = nullptr;
}

void TSelectPanel::hookChildEvents() {
    using kt::EventArgs;
    for (QWidget* w : QList<QWidget*>{ChoiceBox, BeginEdit, EndEdit, ListView}) {
        auto* c = kt::AsControl(w);
        c->SetOnKeyDown([this](EventArgs& a) { fire(kt::evKeyDown, a); });
        c->SetOnKeyPress([this](EventArgs& a) { fire(kt::evKeyPress, a); });
        c->SetOnKeyUp([this](EventArgs& a) { fire(kt::evKeyUp, a); });
    }
    // Mouse events: the three inputs speak for themselves, every other child through the panel.
    for (QWidget* w : findChildren<QWidget*>()) {
        auto* c = dynamic_cast<kt::ControlBase*>(w);
        if (!c) continue;
        const bool own = w == BeginEdit || w == EndEdit || w == ListView;
        for (kt::EventId id : {kt::evMouseDown, kt::evMouseMove, kt::evMouseUp})
            c->setHandler(id, [this, w, own, id](EventArgs& a) {
                if (!own) {
                    const QPoint p = w->mapTo(this, QPoint(a.x, a.y));
                    a.sender = this;
                    a.x = p.x();
                    a.y = p.y();
                }
                fire(id, a);
            });
    }
    auto forward = [this](kt::EventId id, QWidget* w, bool asSender) {
        kt::AsControl(w)->setHandler(id, [this, id, w, asSender](EventArgs& a) {
            a.sender = asSender ? static_cast<QObject*>(w) : static_cast<QObject*>(this);
            fire(id, a);
        });
    };
    for (QWidget* w : QList<QWidget*>{RangePanel, ListPanel, BeginLabel, EndLabel}) {
        forward(kt::evClick, w, false);
        forward(kt::evDblClick, w, false);
    }
    for (QWidget* w : QList<QWidget*>{BeginEdit, EndEdit, ListView}) {
        forward(kt::evClick, w, true);
        forward(kt::evDblClick, w, true);
    }
    forward(kt::evDblClick, ChoiceBox, false);

    // Drag and dock events of every child but the buttons come from the panel, in its
    // coordinates, as if the panel itself were dragged, hovered or docked into.
    for (QWidget* w : QList<QWidget*>{ChoiceBox, RangePanel, ListPanel, BeginLabel, EndLabel, BeginEdit,
                                      EndEdit, ListView})
        for (kt::EventId id : {kt::evStartDrag, kt::evDragOver, kt::evDragDrop, kt::evEndDrag, kt::evStartDock,
                               kt::evEndDock, kt::evDockOver, kt::evDockDrop, kt::evGetSiteInfo, kt::evUnDock})
            kt::AsControl(w)->setHandler(id, [this, w, id](EventArgs& a) { relayDragEvent(id, w, a); });

    ChoiceBox->SetOnClick([this](EventArgs&) { choiceBoxClick(); });
    BeginButton->SetOnClick([this](EventArgs&) { lookupClick(BeginEdit); });
    EndButton->SetOnClick([this](EventArgs&) { lookupClick(EndEdit); });
    ListButton->SetOnClick([this](EventArgs&) { lookupClick(ListView); });
    DeleteButton->SetOnClick([this](EventArgs&) { deleteClick(); });
    ClearButton->SetOnClick([this](EventArgs&) { clearClick(); });
    ListView->FOnSelectItem = [this](EventArgs& a) { FOnItemSelect(a); };
    ListView->SetOnChange([this](EventArgs& a) { FOnItemChange(a); });
    ListView->SetOnChanging([this](EventArgs& a) { FOnItemChanging(a); });
}

void TSelectPanel::relayDragEvent(kt::EventId id, QWidget* child, kt::EventArgs& a) {
    // The start events and OnUnDock carry no point; an end without a target carries 0, 0.
    const bool point = id == kt::evDragOver || id == kt::evDragDrop || id == kt::evDockOver ||
                       id == kt::evDockDrop || id == kt::evGetSiteInfo ||
                       ((id == kt::evEndDrag || id == kt::evEndDock) && a.target);
    if (point) {
        // Through the screen: a docked child may have left the panel by now.
        const QPoint p = mapFromGlobal(child->mapToGlobal(QPoint(a.x, a.y)));
        a.x = p.x();
        a.y = p.y();
    }
    a.sender = this;
    // The child's relay must not make it accept what the panel would refuse.
    if (id == kt::evDragOver && !OnDragOver()) {
        a.accept = false;
        return;
    }
    fire(id, a);
}

// ---- style and layout ----

void TSelectPanel::SetStyle(TSelectStyle requested) {
    kt::EventArgs a;
    a.sender = this;
    a.x = style_;
    a.value = int(requested);
    FOnStyleChanging(a);
    if (!a.accept) return;
    bool ok = false;
    const int v = a.value.toInt(&ok);
    const TSelectStyle newStyle = ok && v >= sp_Range && v <= sp_UserChoice ? TSelectStyle(v) : requested;

    applyVisibility(newStyle);
    if (kt::selpnl::StyleChangeSwapsSize(style_, newStyle, useVertical_, Loading())) swapSize();
    layoutFor(newStyle);
    kt::EventArgs b;
    b.sender = this;
    b.x = style_;
    b.value = int(newStyle);
    FOnStyleChange(b);
    style_ = newStyle;
}

void TSelectPanel::applyVisibility(TSelectStyle style) {
    ChoiceBox->SetVisible(style == sp_UserChoice);
    const bool range = kt::selpnl::RangeInputVisible(style, ChoiceBox->Checked());
    RangePanel->SetVisible(range);
    ListPanel->SetVisible(!range);
}

bool TSelectPanel::Loading() const {
    if (loading_) return true;
    const TKtForm* form = kt::OwnerForm(this);
    return form && !form->Created();
}

void TSelectPanel::swapSize() {
    if (Loading()) return;
    const int w = Width(), h = Height();
    SetBounds(Left(), Top(), otherWidth_, otherHeight_);
    otherWidth_ = w;
    otherHeight_ = h;
}

void TSelectPanel::sizeChoiceBox() {
    const QFontMetrics fm(ChoiceBox->font());
    ChoiceBox->SetBounds(ChoiceBox->Left(), ChoiceBox->Top(), fm.horizontalAdvance(hintWord_) + 24, fm.height() + 2);
}

void TSelectPanel::Layout() { layoutFor(style_); }

void TSelectPanel::layoutFor(TSelectStyle style) {
    if (inLayout_) return;
    inLayout_ = true;
    sizeChoiceBox();
    kt::selpnl::PanelMetrics m;
    m.width = Width();
    m.height = Height();
    m.captionHeight = QFontMetrics(font()).height();
    const QFontMetrics hint(ChoiceBox->font());
    m.hintWidth = hint.horizontalAdvance(hintWord_);
    m.hintHeight = hint.height();
    m.style = style;
    m.userChoice = userChoice_;
    const kt::selpnl::PanelGeometry g = kt::selpnl::LayoutPanel(m, useVertical_);
    ChoiceBox->SetVisible(g.choiceShown);
    if (g.choiceShown) {
        ChoiceBox->SetBounds(g.choiceBox.left(), g.choiceBox.top(), g.choiceBox.width(), g.choiceBox.height());
        ChoiceBox->raise();
    }
    RangePanel->SetBounds(g.inputs.left(), g.inputs.top(), g.inputs.width(), g.inputs.height());
    ListPanel->SetBounds(g.inputs.left(), g.inputs.top(), g.inputs.width(), g.inputs.height());
    if (g.rangeInFront)
        RangePanel->raise();
    else
        ListPanel->raise();
    if (g.layoutRange) layoutRange(g.twoRowRange);
    if (g.layoutList) layoutList();
    inLayout_ = false;
}

void TSelectPanel::layoutRange(bool twoRows) {
    const int entry = twoRows ? 1 : 0;
    kt::selpnl::RangeMetrics m;
    m.width = RangePanel->Width();
    m.height = RangePanel->Height();
    m.beginEditHeight = BeginEdit->Height();
    m.endEditHeight = EndEdit->Height();
    m.endLabelBefore = EndLabel->size();
    BeginLabel->SetCaption(kt::selpnl::WordFor(beginWords_->ToList(), entry));
    EndLabel->SetCaption(kt::selpnl::WordFor(finalWords_->ToList(), entry));
    m.beginLabel = BeginLabel->size();
    m.endLabel = EndLabel->size();
    m.beginButtonWidth = BeginButton->Width();
    m.endButtonWidth = EndButton->Width();
    m.canOpenWin = canOpenWin_;
    const kt::selpnl::RangeGeometry g = twoRows ? kt::selpnl::LayoutTwoRow(m) : kt::selpnl::LayoutOneRow(m);
    BeginLabel->move(g.beginLabel);
    BeginEdit->SetBounds(g.beginEdit.left(), g.beginEdit.top(), g.beginEdit.width(), g.beginEdit.height());
    EndLabel->move(g.endLabel);
    EndEdit->SetBounds(g.endEdit.left(), g.endEdit.top(), g.endEdit.width(), g.endEdit.height());
    if (canOpenWin_) {
        BeginButton->move(g.beginButton);
        EndButton->move(g.endButton);
    }
}

void TSelectPanel::layoutList() {
    const kt::selpnl::ListGeometry g =
        kt::selpnl::LayoutList(ListPanel->size(), ListView->Left(), ListButton->size(), DeleteButton->size());
    ListView->SetBounds(g.listView.left(), g.listView.top(), g.listView.width(), g.listView.height());
    ListButton->move(g.listButton);
    DeleteButton->move(g.deleteButton);
    ClearButton->move(g.clearButton);
}

void TSelectPanel::resizeEvent(QResizeEvent* e) {
    TGroupBox::resizeEvent(e);
    Layout();
}

void TSelectPanel::changeEvent(QEvent* e) {
    TGroupBox::changeEvent(e);
    if (e->type() == QEvent::FontChange) Layout();
}

// ---- published values ----

void TSelectPanel::SetUseVertical(bool on) {
    if (on == useVertical_ || style_ != sp_Range) return;
    useVertical_ = on;
    swapSize();
    Layout();
}

void TSelectPanel::SetUserChoice(bool on) {
    if (style_ != sp_UserChoice) return;
    // A check box may report the state change as a click itself; the panel reacts once.
    inUserChoice_ = true;
    ChoiceBox->SetChecked(on);
    inUserChoice_ = false;
    choiceBoxClick();
}

void TSelectPanel::choiceBoxClick() {
    if (inUserChoice_ || style_ != sp_UserChoice) return;
    userChoice_ = ChoiceBox->Checked();
    Layout();
    applyVisibility(style_);
    kt::EventArgs a;
    a.sender = this;
    FOnTypeClick(a);
}

bool TSelectPanel::IsRangeInput() const {
    return style_ == sp_Range || (style_ == sp_UserChoice && ChoiceBox->Checked());
}

void TSelectPanel::SetFocus() {
    TGroupBox::SetFocus();
    if (!IsRangeInput()) ListView->SetFocus();
}

void TSelectPanel::applyWords() {
    // sp_UserChoice shows the two-row words; the other styles the one-row words until a layout
    // of the range says otherwise.
    BeginLabel->SetCaption(kt::selpnl::WordFor(beginWords_->ToList(), style_ == sp_UserChoice ? 1 : 0));
    EndLabel->SetCaption(kt::selpnl::WordFor(finalWords_->ToList(), style_ == sp_UserChoice ? 1 : 0));
}

void TSelectPanel::SetBeginWords(TStrings* words) {
    if (!words) return;
    inWords_ = true;
    beginWords_->Assign(words->ToList().mid(0, 2));
    inWords_ = false;
    BeginLabel->SetCaption(kt::selpnl::WordFor(beginWords_->ToList(), style_ == sp_UserChoice ? 1 : 0));
    Layout();
}

void TSelectPanel::SetFinalWords(TStrings* words) {
    if (!words) return;
    inWords_ = true;
    finalWords_->Assign(words->ToList().mid(0, 2));
    inWords_ = false;
    EndLabel->SetCaption(kt::selpnl::WordFor(finalWords_->ToList(), style_ == sp_UserChoice ? 1 : 0));
    Layout();
}

void TSelectPanel::SetHintWord(const QString& word) {
    ChoiceBox->SetCaption(word);
    hintWord_ = word;
    sizeChoiceBox();
}

QList<QWidget*> TSelectPanel::hintChildren() const {
    return {ChoiceBox, BeginEdit, BeginButton, EndEdit, EndButton, ListView, ListButton, DeleteButton, ClearButton};
}

void TSelectPanel::applyChildHints() {
    const QStringList hints = childHints_->ToList();
    const QList<QWidget*> children = hintChildren();
    for (int i = 0; i < children.size() && i < hints.size(); ++i) kt::AsControl(children.at(i))->SetHint(hints.at(i));
}

void TSelectPanel::SetChildHints(TStrings* hints) {
    if (!hints) return;
    childHints_->Assign(hints->ToList());
    applyChildHints();
}

void TSelectPanel::SetEditMask(const QString& mask) {
    editMask_ = mask;
    const QString remembered = BeginEdit->Text();
    BeginEdit->SetChangeSuppressed(true);
    EndEdit->SetChangeSuppressed(true);
    BeginEdit->SetText(QString());
    BeginEdit->SetEditMask(mask);
    EndEdit->SetEditMask(mask);
    emptyMaskText_ = BeginEdit->Text();
    BeginEdit->SetText(remembered);
    BeginEdit->SetChangeSuppressed(false);
    EndEdit->SetChangeSuppressed(false);
}

void TSelectPanel::SetCanOpenWin(bool on) {
    if (on == canOpenWin_) return;
    canOpenWin_ = on;
    BeginButton->SetVisible(on);
    EndButton->SetVisible(on);
    ListButton->SetVisible(on);
    Layout();
}

void TSelectPanel::SetGlyphIndex(int index) {
    if (index == glyphIndex_) return;
    // The button reports a glyph it could not read itself (its error box) and keeps the index;
    // a number within the library's range that left no picture is such a glyph. Numbers past
    // the library are no error: the buttons show the number, as every glyph button does.
    bool failed = false;
    try {
        BeginButton->SetGlyphIndex(index);
        const int got = BeginButton->GlyphIndex();
        failed = got > 0 && got <= kt::CurrentGlyphLibrary().GetMaxBmpID() && BeginButton->Glyph().isNull();
        if (!failed) {
            EndButton->SetGlyphIndex(got);
            ListButton->SetGlyphIndex(got);
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        for (TF2Button* b : {BeginButton, EndButton, ListButton}) b->SetGlyphIndex(0);
        return;
    }
    glyphIndex_ = index;
}

bool TSelectPanel::SortListBox() const { return ListView->Model()->keepSorted(); }
void TSelectPanel::SetSortListBox(bool on) { ListView->Model()->setKeepSorted(on); }

void TSelectPanel::SetCheckDuplicate(TCheckDuplicate rule) {
    // The rule looks at neighbours only, so it needs sorted rows.
    if (rule != cd_None) SetSortListBox(true);
    checkDuplicate_ = rule;
    ListView->Model()->setDuplicateRule(rule);
    if (!IsRangeInput()) RemoveDuplicates();
}

void TSelectPanel::RemoveDuplicates() { ListView->Model()->removeDuplicates(); }

int TSelectPanel::SortColumn() const { return ListView->Model()->sortColumn(); }
bool TSelectPanel::SortAscending() const { return ListView->Model()->ascending(); }

void TSelectPanel::ColumnHeaderClicked(int column) {
    auto* m = ListView->Model();
    if (column == m->sortColumn())
        m->setSortOrder(column, !m->ascending());
    else
        m->setSortOrder(column, true);
    m->sortNow();
}

TStrings* TSelectPanel::ColumnCaptions() const {
    columnCaptions_->Assign(ListView->ColumnCaptions());
    return columnCaptions_;
}

void TSelectPanel::SetColumnCaptions(TStrings* captions) {
    ListView->SetColumnCaptions(captions ? captions->ToList() : QStringList());
}

void TSelectPanel::SetEnabled(bool on) {
    TGroupBox::SetEnabled(on);
    for (QWidget* w : findChildren<QWidget*>())
        if (auto* c = dynamic_cast<kt::ControlBase*>(w)) c->SetEnabled(on);
}

void TSelectPanel::SetShowHint(bool on) {
    TGroupBox::SetShowHint(on);
    for (QWidget* w : findChildren<QWidget*>())
        if (auto* c = dynamic_cast<kt::ControlBase*>(w)) c->SetShowHint(on);
}

QList<QWidget*> TSelectPanel::DisabledGlyphTargets() const { return {ListButton, DeleteButton, ClearButton}; }

// ---- buttons ----

void TSelectPanel::lookupClick(QWidget* target) {
    kt::AsControl(target)->SetFocus();
    kt::SendLookupRequest(target);
    kt::EventArgs a;
    a.sender = target;
    a.target = this;
    FOnOpenWinClick(a);
}

void TSelectPanel::deleteClick() {
    kt::EventArgs a;
    a.sender = DeleteButton;
    a.accept = true;
    FOnDeleteClick(a);
    if (a.accept) ListView->DeleteRows(ListView->SelectedRows());
}

void TSelectPanel::clearClick() {
    ListView->ClearRows();
    ListView->SetFocus();
    kt::EventArgs a;
    a.sender = ClearButton;
    FOnClearClick(a);
}

// ---- the exit check ----

void TSelectPanel::CheckBounds() {
    kt::PanelBoundSettings st;
    st.valueType = kt::PanelValueType(int(valueType_));
    st.dateType = kt::PanelDateType(int(dateType_));
    st.dateSign = dateSign_.toStdString();
    st.autoChangeDateSite = autoChangeDateSite_;
    st.editMask = editMask_.toStdString();
    st.emptyMaskText = emptyMaskText_.toStdString();
    st.discard = discard_.toStdString();
    st.useDiscard = useDiscard_;
    st.codePage = ListView->CodePage();
    const kt::PanelBoundResult r =
        kt::CheckPanelBounds(BeginEdit->Text().toStdString(), EndEdit->Text().toStdString(), st);
    const QString begin = QString::fromStdString(r.begin);
    const QString end = QString::fromStdString(r.end);
    if (BeginEdit->Text() != begin) BeginEdit->SetText(begin);
    if (EndEdit->Text() != end) EndEdit->SetText(end);
}

void TSelectPanel::DoExit() {
    CheckBounds();
    TGroupBox::DoExit();
}
