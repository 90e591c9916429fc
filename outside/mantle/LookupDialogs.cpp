/*
 * Builds the Qt lookup and date dialogs and the functions that run them modally. The lookup dialog
 * loads the caller's rows into a standard item model behind a filter proxy and tags each cell with
 * its source row index. The selection is mapped back through that tag, so filtering what is shown
 * never changes the indexes returned. The date picker wraps a calendar limited to the range
 * IsDate8 accepts and shows the selected date in a label. The Run functions keep each dialog alive
 * through exec and delete it afterwards.
 */
#include "LookupDialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace kt::mantle {

namespace {
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Must be given a box with Ok and Cancel buttons, because button() returns null for a button the
// box lacks; it sets the object names that tests look for.
void nameButtons(QDialogButtonBox* box) {
    box->button(QDialogButtonBox::Ok)->setObjectName(u("btnOk"));
    box->button(QDialogButtonBox::Ok)->setText(u("确定"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(u("btnCancel"));
    box->button(QDialogButtonBox::Cancel)->setText(u("取消"));
}

// Up and down in the filter box move through the grid, so the keyboard never leaves the filter.
class FilterKeys : public QObject {
public:
    FilterKeys(QObject* parent, QTableView* grid) : QObject(parent), grid_(grid) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            // Returning true after forwarding stops the line edit from handling these keys itself;
            // every other key, including typing, goes on to the line edit.
            if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
                QApplication::sendEvent(grid_, e);
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    QTableView* grid_;
};
} // namespace

LookupDialog::LookupDialog(QWidget* parent, const QString& title, const std::vector<std::string>& headers,
                           const std::vector<TextRow>& rows, bool multi, const QString& filter)
    : QDialog(parent) {
    setObjectName(u("frmLookup"));
    setWindowTitle(title);
    resize(560, 380);

    filter_ = new QLineEdit(this);
    filter_->setObjectName(u("edFilter"));
    filter_->setPlaceholderText(u("输入文字过滤资料"));
    auto* filterLabel = new QLabel(u("过滤(&F):"), this);
    filterLabel->setBuddy(filter_);

    // The model has one column per header, so cells beyond the header count are dropped and short
    // rows leave their missing cells without items.
    model_ = new QStandardItemModel(int(rows.size()), int(headers.size()), this);
    for (size_t c = 0; c < headers.size(); ++c)
        model_->setHeaderData(int(c), Qt::Horizontal, QString::fromUtf8(headers[c]));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < headers.size() && c < rows[r].size(); ++c) {
            auto* item = new QStandardItem(QString::fromUtf8(rows[r][c]));
            item->setEditable(false);
            item->setData(int(r), Qt::UserRole); // the row's index in the caller's list
            model_->setItem(int(r), int(c), item);
        }
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    // A column of -1 filters on every column, matching FilterRows, so a scripted filter and a
    // typed one keep the same rows.
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);

    grid_ = new QTableView(this);
    grid_->setObjectName(u("grdResult"));
    grid_->setModel(proxy_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected only in multi mode. Selection covers whole rows, so
    // selectedRows sees one index per row.
    grid_->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setVisible(false);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setAlternatingRowColors(true);

    count_ = new QLabel(this);
    count_->setObjectName(u("lblCount"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    nameButtons(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Double-clicking a cell accepts the dialog just as OK does.
    connect(grid_, &QTableView::doubleClicked, this, &QDialog::accept);
    connect(filter_, &QLineEdit::textChanged, this, &LookupDialog::applyFilter);
    // The key filter is parented to the dialog, so it is deleted along with it.
    filter_->installEventFilter(new FilterKeys(this, grid_));

    auto* top = new QHBoxLayout;
    top->addWidget(filterLabel);
    top->addWidget(filter_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(count_, 1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    layout->addLayout(bottom);
    // No size constraints pushed to the window: the dialog keeps the size it is given.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    // setText emits textChanged only when the text changes. The explicit applyFilter call is
    // therefore needed so that an empty filter still sets the count and selects the first row; for
    // a non-empty filter it runs again.
    filter_->setText(filter);
    applyFilter(filter);
    filter_->setFocus();
}

void LookupDialog::applyFilter(const QString& text) {
    // Uses a fixed string rather than a pattern, trimmed as in FilterRows, so characters such as
    // '*' match literally.
    proxy_->setFilterFixedString(text.trimmed());
    count_->setText(u("共 %1 笔").arg(proxy_->rowCount()));
    grid_->resizeColumnsToContents();
    // Selecting the first visible row after each change lets OK take it at once, as the scripted
    // "ok" answer does. With no rows left, nothing is selected and OK yields an empty list.
    if (proxy_->rowCount() > 0) {
        grid_->selectionModel()->setCurrentIndex(
            proxy_->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

std::vector<size_t> LookupDialog::selectedRows() const {
    std::vector<size_t> out;
    // The selection model gives one column-0 index per fully selected row, in selection order;
    // sorting by proxy row makes the result follow the order shown.
    QModelIndexList rows = grid_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // proxy_->data forwards to the source item, whose UserRole holds the caller's row index.
    for (const QModelIndex& i : rows) out.push_back(size_t(proxy_->data(i, Qt::UserRole).toInt()));
    return out;
}

DatePickerDialog::DatePickerDialog(QWidget* parent, const QDate& start, bool rocYears)
    : QDialog(parent), roc_(rocYears) {
    setObjectName(u("frmInputDay"));
    setWindowTitle(u("日期快手"));
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(u("calDate"));
    calendar_->setGridVisible(true);
    // This is the same range IsDate8 accepts, from 17530101 to 99991231.
    calendar_->setMinimumDate(QDate(1753, 1, 1));
    calendar_->setMaximumDate(QDate(9999, 12, 31));
    // An invalid start date opens the calendar on today.
    calendar_->setSelectedDate(start.isValid() ? start : QDate::currentDate());
    era_ = new QLabel(this);
    era_->setObjectName(u("lblEra"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    nameButtons(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // activated fires on a double-click or Enter on a date and accepts the dialog.
    connect(calendar_, &QCalendarWidget::activated, this, &QDialog::accept);
    connect(calendar_, &QCalendarWidget::selectionChanged, this, &DatePickerDialog::showEra);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(era_, 1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calendar_);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // With SetNoConstraint the layout does not size the window, so the window is sized once to its
    // hint here.
    resize(sizeHint());
    showEra();
    calendar_->setFocus();
}

void DatePickerDialog::showEra() {
    const QDate d = calendar_->selectedDate();
    // The ROC year is the Gregorian year minus 1911, so 2024 shows as year 113. Dates up to 1911,
    // or any date when rocYears is off, show as yyyy/MM/dd.
    if (roc_ && d.year() > 1911)
        era_->setText(u("民国 %1 年 %2 月 %3 日").arg(d.year() - 1911).arg(d.month()).arg(d.day()));
    else
        era_->setText(d.toString(u("yyyy/MM/dd")));
}

QDate DatePickerDialog::date() const { return calendar_->selectedDate(); }

std::optional<std::vector<size_t>> RunLookupDialog(QWidget* parent, const QString& title,
                                                   const std::vector<std::string>& headers,
                                                   const std::vector<TextRow>& rows, bool multi,
                                                   const QString& filter) {
    // The dialog may outlive a parent that closes while it runs; the pointer notices.
    QPointer<LookupDialog> dlg = new LookupDialog(parent, title, headers, rows, multi, filter);
    // Keeping the dialog alive after it closes lets the selection be read once exec returns; it is
    // deleted explicitly below.
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    const int rc = dlg->exec();
    // A null pointer means the dialog was destroyed during exec, for example together with its
    // parent, and that case is reported like a cancel.
    if (!dlg) return std::nullopt;
    std::optional<std::vector<size_t>> out;
    // A rejected dialog leaves out as nullopt, while an accepted one with nothing selected gives
    // an empty vector rather than nullopt.
    if (rc == QDialog::Accepted) out = dlg->selectedRows();
    delete dlg.data();
    return out;
}

std::optional<QDate> RunDatePicker(QWidget* parent, const QDate& start, bool rocYears) {
    QPointer<DatePickerDialog> dlg = new DatePickerDialog(parent, start, rocYears);
    // QDialog does not delete itself on close by default, so the dialog is still readable after
    // exec unless it was destroyed, which the null check catches.
    const int rc = dlg->exec();
    if (!dlg) return std::nullopt;
    std::optional<QDate> out;
    if (rc == QDialog::Accepted) out = dlg->date();
    delete dlg.data();
    return out;
}

// Only a QApplication supports widgets; qobject_cast gives null for a QCoreApplication, a
// QGuiApplication or no application at all.
bool DialogsPossible() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

} // namespace kt::mantle
