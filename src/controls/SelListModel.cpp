// The select panel's list model: rows kept in blocks, sorted by the bytes of the interface code
// page, duplicates removed by the panel's rule.
#include "controls/SelectPnl.h"

#include "platform/CodePage.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kt::selpnl {

// Cells are kept as given, without padding; keys caches one collation key per column on demand and
// is mutable so the const compare path can fill it.
struct TSelListModel::Row {
    QStringList cells; // caption, then sub-items (not padded)
    mutable std::vector<std::optional<QCollatorSortKey>> keys;
    // Columns past the stored cells read as empty, so short rows sort and display as if padded
    // with empty strings.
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

    // Any i at or past size() appends to the last block; the first insert creates that block with
    // start 0.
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
        // A block that reaches kMaxBlock + 1 rows is split: of 513 rows the first 256 stay and the
        // other 257 move into a new block after it, whose start restart then fills in.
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
        // An emptied block is dropped, so locate never lands in a block with no rows.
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
        // Rows are dealt out in half-full blocks: 600 rows give blocks of 256, 256 and 88 starting
        // at 0, 256 and 512, leaving room before the next split.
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

    // Finds the last block whose start is at most i, so i must lie in 0..size()-1: with starts {0,
    // 256, 512}, i = 300 gives block 1, offset 44.
    std::pair<std::size_t, std::size_t> locate(int i) const {
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), i);
        const std::size_t b = std::size_t(it - starts_.begin()) - 1;
        return {b, std::size_t(i - starts_[b])};
    }

    // Each start is recomputed as the previous start plus the previous block's size; with block
    // sizes {256, 257} the starts become {0, 256}.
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
    // The empty key is taken again after case-insensitivity is set, so it comes from the same
    // collator settings as every cached key.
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
    // Unlike text(), the result is padded with empty strings to subItems_ + 1 values, e.g. three
    // values for a one-cell row when subItems_ is 2.
    QStringList values = rows_->at(row).cells;
    while (values.size() < subItems_ + 1) values.append(QString());
    return values;
}

int TSelListModel::lengthOf(const QString& text) const {
    if (text.isEmpty()) return 0;
    // Lengths are bytes per kt::ByteLengthCP in codePage_, not characters; empty text counts 0
    // without a conversion.
    return int(kt::ByteLengthCP(text.toStdString(), codePage_));
}

// Keeps per column a histogram of cell byte lengths, delta +1 adding a row and -1 taking it away,
// with maxLength_ as the largest length still counted; empty cells are not counted. Removing must
// see the same cells and code page as adding did, which is why setRowValues subtracts before
// replacing cells and setCodePage rebuilds.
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
        // Growing is direct; shrinking walks down to the next counted length: with counts[5] = 1
        // and counts[3] = 2, removing the 5-byte cell moves longest from 5 past 4 to 3.
        if (delta > 0 && n > longest) longest = n;
        while (longest > 0 && counts[std::size_t(longest)] == 0) --longest;
    }
}

void TSelListModel::rebuildLengths() {
    lengthCounts_.clear();
    maxLength_.clear();
    for (int i = 0; i < rows(); ++i) countLengths(rows_->at(i), +1);
}

// A column needs the longer of its caption and its longest cell: a 4-byte caption and a 10-byte
// longest cell give 10.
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

// Keys are made once per cell and reused by every later comparison; missing or empty cells share
// emptyKey_ and are never cached.
const QCollatorSortKey& TSelListModel::keyOf(const Row& row, int column) const {
    if (column >= row.cells.size() || row.cells.at(column).isEmpty()) return emptyKey_;
    if (row.keys.size() <= std::size_t(column)) row.keys.resize(std::size_t(column) + 1);
    auto& key = row.keys[std::size_t(column)];
    if (!key) key.emplace(collator_.sortKey(row.cells.at(column)));
    return *key;
}

int TSelListModel::compare(const Row& a, const Row& b) const {
    // The columns from SortColumnOrder are tried in turn; the first one that differs decides, and
    // descending order negates it.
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
    // Any rule other than cd_CheckCase compares the locale's upper-case forms, so case is ignored.
    return locale_.toUpper(a) == locale_.toUpper(b);
}

int TSelListModel::insertPosition(const Row& row) const {
    // After the last row that does not sort after it: equal rows keep their order of adding.
    int lo = 0, hi = rows();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        // Upper-bound search: with sorted rows a, b, b, c, a new b ends at 3, after both existing
        // b's.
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

    // The binary search needs sorted rows, so reordering left pending by setSortOrder or
    // setRowValues is done first; without keep-sorted the row goes last.
    if (keepSorted_ && !sorted_) sortNow();
    const int at = keepSorted_ ? insertPosition(*row) : rows();

    if (duplicateRule_ != cd_None && noDuplicates_) {
        // The list had no equal neighbours, so only the new row's neighbours can form a pair;
        // the rule keeps the upper row of a pair.
        if (at > 0 && sameCaption(rows_->at(at - 1).cells.at(0), values.at(0))) return -1;
        // An equal row below is removed only after the insert, so the returned at still points at
        // the new row; without keep-sorted at is rows() and no row lies below.
        const bool belowSame = at < rows() && sameCaption(rows_->at(at).cells.at(0), values.at(0));
        countLengths(*row, +1);
        beginInsertRows(QModelIndex(), at, at);
        rows_->insert(at, std::move(row));
        endInsertRows();
        if (belowSame) removeOne(at + 1);
        return at;
    }
    // With duplicates possibly anywhere, the whole list is scanned after inserting, and the result
    // shifts up by the removed rows above it: doomed {4, 1} and at 3 leave the new row at 2.
    countLengths(*row, +1);
    beginInsertRows(QModelIndex(), at, at);
    rows_->insert(at, std::move(row));
    endInsertRows();
    if (duplicateRule_ != cd_None) {
        const std::vector<int> doomed = duplicateRows();
        const bool stays = std::find(doomed.begin(), doomed.end(), at) == doomed.end();
        const int above = int(std::count_if(doomed.begin(), doomed.end(), [at](int r) { return r < at; }));
        removeRowsAt(doomed);
        // Set after removeRowsAt, which clears the flag whenever it removed anything.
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
    // The changed row may now be out of order or equal a neighbour; nothing moves here, the flags
    // only make the next sort or duplicate check do the full work.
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
    // After sorting and dropping repeats, an index given twice removes one row only, and indexes
    // out of range are skipped: {7, 2, 4, 3} removes row 7, then rows 2 to 4 in one step.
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
        // Within a run rows go from the last upward, so each index r still names the row meant.
        for (int r = last; r >= first; --r) countLengths(*rows_->take(r), -1);
        endRemoveRows();
    }
    // Rows that were apart may now be neighbours.
    noDuplicates_ = noDuplicates_ && list.empty();
    if (rows() == 0) noDuplicates_ = true;
}

void TSelListModel::clearRows() {
    // An empty model is left alone, so views see no reset; otherwise sub-item padding and both
    // flags start over.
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
    // Switching keep-sorted on sorts at once; switching it off leaves the rows where they are.
    if (on) sortNow();
}

void TSelListModel::setSortOrder(int column, bool ascending) {
    if (column == sortColumn_ && ascending == ascending_) return;
    // Negative columns become 0; rows are not moved here, only marked unsorted.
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
    // Row indexes are sorted stably, so rows that compare equal keep their relative order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(*all[std::size_t(a)], *all[std::size_t(b)]) < 0; });
    std::vector<int> newRowOf(all.size());
    std::vector<RowBlocks::Ptr> sortedRows;
    sortedRows.reserve(all.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // newRowOf maps each old row to its new one: old rows c, a, b give order 1, 2, 0, so old
        // rows 1, 2 and 0 become rows 0, 1 and 2.
        newRowOf[std::size_t(order[i])] = int(i);
        sortedRows.push_back(std::move(all[std::size_t(order[i])]));
    }
    rows_->assign(std::move(sortedRows));
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // Persistent indexes still carry old row numbers and are moved to the new ones, so selections
    // follow their rows; any out of range become invalid.
    for (const QModelIndex& idx : from)
        to.append(idx.row() < int(newRowOf.size()) ? index(newRowOf[std::size_t(idx.row())], idx.column())
                                                    : QModelIndex());
    changePersistentIndexList(from, to);
    sorted_ = true;
    // Sorting may bring equal captions together, so the flag survives only for lists of fewer than
    // two rows.
    noDuplicates_ = noDuplicates_ && rows() < 2;
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TSelListModel::setDuplicateRule(int rule) {
    if (rule == duplicateRule_) return;
    duplicateRule_ = rule;
    // Another rule may judge existing captions differently, so any list of two or more rows is
    // checked again.
    noDuplicates_ = rows() < 2;
}

std::vector<int> TSelListModel::duplicateRows() const {
    // The walk compares each row with the one directly above it before anything moves up, so
    // deleting as it goes and deleting all marked rows at the end agree: of a run of equal
    // captions only the first row stays.
    std::vector<int> doomed;
    // Indexes come out in descending order: captions A, a, a, B under a rule that ignores case
    // give {2, 1}.
    for (int i = rows() - 1; i >= 1; --i)
        if (sameCaption(rows_->at(i).cells.at(0), rows_->at(i - 1).cells.at(0))) doomed.push_back(i);
    return doomed;
}

void TSelListModel::removeDuplicates() {
    if (duplicateRule_ == cd_None) return;
    // The scan is skipped when the list is already known to hold no duplicates.
    if (!noDuplicates_) removeRowsAt(duplicateRows());
    noDuplicates_ = true;
}

} // namespace kt::selpnl
