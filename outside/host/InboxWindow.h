#pragma once
// "收件箱": the messages the application server's runner left for a user in the ERP data
// (table KTQINBOX of the company's database: the demo database, or the company's own when the
// configuration names one): when a report job ran, well or badly. Choosing a message shows it and
// marks it read.
#include "ReportConfig.h"

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QTreeWidget;

namespace host {

// Creates KTQINBOX in a demo database built before the table existed (the statement of the seed);
// false with `error` when it cannot.
bool EnsureInboxTable(const std::string& database, std::string& error);
// Messages of `user` not read yet; -1 when the database cannot be read.
int UnreadMessages(const ktr::ErpConnection& database, const std::string& user);

class InboxWindow : public QDialog {
    Q_OBJECT
public:
    // Object names: "frmInbox", "lstInbox", "memMessage".
    InboxWindow(ktr::ErpConnection database, std::string user, QWidget* parent = nullptr);
    bool refresh();

private:
    void showMessage();

    ktr::ErpConnection database_;
    std::string user_;
    QTreeWidget* list_;
    QPlainTextEdit* text_;
};

} // namespace host
