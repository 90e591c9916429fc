#pragma once
// The lookup window's dialogs. Object names (for tests and scripts): the lookup dialog
// "frmLookup" with "edFilter", "grdResult", "lblCount", "btnOk", "btnCancel"; the date picker
// "frmInputDay" with "calDate", "lblEra", "btnOk", "btnCancel".
#include "LookupAnswers.h"

#include <QDate>
#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace kt::mantle {

class KT_EXPORT LookupDialog : public QDialog {
    Q_OBJECT
public:
    LookupDialog(QWidget* parent, const QString& title, const std::vector<std::string>& headers,
                 const std::vector<TextRow>& rows, bool multi, const QString& filter);
    // Indexes (into the rows given) of the selected rows, in the order shown.
    std::vector<size_t> selectedRows() const;

private:
    void applyFilter(const QString& text);
    QLineEdit* filter_;
    QTableView* grid_;
    QLabel* count_;
    QStandardItemModel* model_;
    QSortFilterProxyModel* proxy_;
};

class KT_EXPORT DatePickerDialog : public QDialog {
    Q_OBJECT
public:
    // rocYears: show the Republic-of-China era year beside the calendar.
    DatePickerDialog(QWidget* parent, const QDate& start, bool rocYears);
    QDate date() const;

private:
    void showEra();
    QCalendarWidget* calendar_;
    QLabel* era_;
    bool roc_;
};

// Modal runs. std::nullopt when cancelled.
std::optional<std::vector<size_t>> RunLookupDialog(QWidget* parent, const QString& title,
                                                   const std::vector<std::string>& headers,
                                                   const std::vector<TextRow>& rows, bool multi,
                                                   const QString& filter);
std::optional<QDate> RunDatePicker(QWidget* parent, const QDate& start, bool rocYears);

// A QApplication exists, so dialogs can be shown.
bool DialogsPossible();

} // namespace kt::mantle
