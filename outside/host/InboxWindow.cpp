/*
 * Keeps the per-user message inbox in table KTQINBOX. EnsureInboxTable creates the table from the
 * statement found in the embedded seed scripts. UnreadMessages counts a user's unread rows, and
 * InboxWindow lists a user's messages newest first. Choosing an unread message shows its body and
 * sets READ_FLAG to 'Y'. The row's display is updated only if that update succeeded. Failures come
 * back as return values or as a text in the message pane rather than as exceptions.
 */
#include "InboxWindow.h"

#include "HostSetup.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sqlite3.h>

namespace host {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Holds one sqlite3 handle for a scope; db is null when the open failed, and sqlite3_close accepts
// a null handle.
struct Db {
    explicit Db(const std::string& path, bool write) {
        const int flags = write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        // sqlite3_open_v2 can return a handle even when it fails, so that handle is closed before
        // db is reset.
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        } else {
            // A statement waits up to 5 seconds for a lock held by another connection before it
            // fails as busy.
            sqlite3_busy_timeout(db, 5000);
        }
    }
    ~Db() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

} // namespace

bool EnsureInboxTable(const std::string& database, std::string& error) {
    std::string statement;
    try {
        // Scans every seed script; when several contain the statement, the last one found is used.
        for (const auto& [name, text] : EmbeddedScripts()) {
            const size_t at = text.find("CREATE TABLE IF NOT EXISTS KTQINBOX");
            if (at == std::string::npos) continue;
            const size_t end = text.find(");", at);
            // The cut runs from CREATE through the first ");" after it; for a CREATE at 100 and
            // ");" at 400, substr(100, 302) keeps both closing characters.
            if (end != std::string::npos) statement = text.substr(at, end + 2 - at);
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    if (statement.empty()) {
        error = "the seed has no inbox table";
        return false;
    }
    Db d(database, true);
    char* err = nullptr;
    // The statement carries IF NOT EXISTS, so running it on a database that already has the table
    // changes nothing.
    if (!d.db || sqlite3_exec(d.db, statement.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // err is set only by a failing exec; when the open itself failed, the message names the
        // database instead.
        error = err ? err : "cannot open " + database;
        sqlite3_free(err);
        return false;
    }
    return true;
}

int UnreadMessages(const ktr::ErpConnection& database, const std::string& user) {
    try {
        ktr::ErpDatabase db(database);
        QSqlQuery q(db.database());
        q.prepare(u("SELECT COUNT(*) FROM KTQINBOX WHERE USER_ID=? AND READ_FLAG='N'"));
        q.addBindValue(QString::fromStdString(user));
        // -1 stands for a failed query and for a missing result row alike, so callers can tell it
        // apart from zero unread.
        if (!q.exec() || !q.next()) return -1;
        return q.value(0).toInt();
    } catch (const std::exception&) {
        return -1;
    }
}

InboxWindow::InboxWindow(ktr::ErpConnection database, std::string user, QWidget* parent)
    : QDialog(parent), database_(std::move(database)), user_(std::move(user)) {
    setObjectName(u("frmInbox"));
    setWindowTitle(u("收件箱 - ") + QString::fromStdString(user_));
    resize(720, 460);
    auto* split = new QSplitter(Qt::Vertical, this);
    list_ = new QTreeWidget(split);
    list_->setObjectName(u("lstInbox"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({u("时间"), u("主题"), u("作业编号"), u("状态"), u("已读")});
    text_ = new QPlainTextEdit(split);
    text_->setObjectName(u("memMessage"));
    text_->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { showMessage(); });
    refresh();
}

bool InboxWindow::refresh() {
    list_->clear();
    text_->clear();
    QString failure;
    try {
        ktr::ErpDatabase db(database_);
        QSqlQuery q(db.database());
        // The body is read together with the list, so showing a message later needs no further
        // query.
        q.prepare(u("SELECT ID, SENT_AT, SUBJECT, JOB_NO, RUN_STATUS, READ_FLAG, BODY FROM KTQINBOX"
                    " WHERE USER_ID=? ORDER BY ID DESC"));
        q.addBindValue(QString::fromStdString(user_));
        if (!q.exec()) {
            failure = q.lastError().text();
        } else {
            while (q.next()) {
                auto col = [&](int i) { return q.value(i).toString(); };
                // Any READ_FLAG other than "Y" counts as unread.
                const bool read = col(5) == u("Y");
                auto* item = new QTreeWidgetItem(
                    list_, {col(1), col(2), col(3), col(4) == u("done") ? u("完成") : u("失败"), read ? u("是") : u("否")});
                // The row ID in column 0's data is what showMessage updates; the body is kept in
                // column 1's data.
                item->setData(0, Qt::UserRole, q.value(0).toLongLong());
                item->setData(1, Qt::UserRole, col(6));
                if (!read) {
                    QFont bold = item->font(1);
                    bold.setBold(true);
                    for (int c = 0; c < 5; ++c) item->setFont(c, bold);
                }
            }
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // On failure the reason replaces the message pane and the column widths are left as they were.
    if (!failure.isEmpty()) {
        text_->setPlainText(u("无法读取收件箱: ") + failure);
        return false;
    }
    for (int c = 0; c < 4; ++c) list_->resizeColumnToContents(c);
    return true;
}

void InboxWindow::showMessage() {
    QTreeWidgetItem* item = list_->currentItem();
    if (!item) return;
    text_->setPlainText(item->data(1, Qt::UserRole).toString());
    // Compares the shown read text, which a successful update below sets, so each message is
    // marked at most once per listing.
    if (item->text(4) == u("是")) return;
    bool marked = false;
    try {
        ktr::ErpDatabase db(database_, true);
        QSqlQuery q(db.database());
        q.prepare(u("UPDATE KTQINBOX SET READ_FLAG='Y' WHERE ID=?"));
        q.addBindValue(item->data(0, Qt::UserRole).toLongLong());
        marked = q.exec();
    } catch (const std::exception&) {
        // Left unread: it is shown again as new next time.
    }
    // When the update fails or throws, the row stays bold and unread in the list.
    if (!marked) return;
    item->setText(4, u("是"));
    for (int c = 0; c < 5; ++c) {
        QFont f = item->font(c);
        f.setBold(false);
        item->setFont(c, f);
    }
}

} // namespace host
