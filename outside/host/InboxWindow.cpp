#include "InboxWindow.h"

#include "HostSetup.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sqlite3.h>

namespace host {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

struct Db {
    explicit Db(const std::string& path, bool write) {
        const int flags = write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        } else {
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
        for (const auto& [name, text] : EmbeddedScripts()) {
            const size_t at = text.find("CREATE TABLE IF NOT EXISTS KTQINBOX");
            if (at == std::string::npos) continue;
            const size_t end = text.find(");", at);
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
    if (!d.db || sqlite3_exec(d.db, statement.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        error = err ? err : "cannot open " + database;
        sqlite3_free(err);
        return false;
    }
    return true;
}

int UnreadMessages(const std::string& database, const std::string& user) {
    Db d(database, false);
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (d.db && sqlite3_prepare_v2(d.db, "SELECT COUNT(*) FROM KTQINBOX WHERE USER_ID=?1 AND READ_FLAG='N'", -1, &st,
                                   nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    return n;
}

InboxWindow::InboxWindow(std::string database, std::string user, QWidget* parent)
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
    Db d(database_, false);
    sqlite3_stmt* st = nullptr;
    if (!d.db || sqlite3_prepare_v2(d.db,
                                    "SELECT ID, SENT_AT, SUBJECT, JOB_NO, RUN_STATUS, READ_FLAG, BODY FROM KTQINBOX"
                                    " WHERE USER_ID=?1 ORDER BY ID DESC",
                                    -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        text_->setPlainText(u("无法读取收件箱: ") + QString::fromUtf8(d.db ? sqlite3_errmsg(d.db) : database_.c_str()));
        return false;
    }
    sqlite3_bind_text(st, 1, user_.c_str(), -1, SQLITE_TRANSIENT);
    auto col = [&](int i) {
        const auto* t = sqlite3_column_text(st, i);
        return QString::fromUtf8(t ? reinterpret_cast<const char*>(t) : "");
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        const bool read = col(5) == u("Y");
        auto* item = new QTreeWidgetItem(list_, {col(1), col(2), col(3), col(4) == u("done") ? u("完成") : u("失败"),
                                                 read ? u("是") : u("否")});
        item->setData(0, Qt::UserRole, sqlite3_column_int64(st, 0));
        item->setData(1, Qt::UserRole, col(6));
        if (!read) {
            QFont bold = item->font(1);
            bold.setBold(true);
            for (int c = 0; c < 5; ++c) item->setFont(c, bold);
        }
    }
    sqlite3_finalize(st);
    for (int c = 0; c < 4; ++c) list_->resizeColumnToContents(c);
    return true;
}

void InboxWindow::showMessage() {
    QTreeWidgetItem* item = list_->currentItem();
    if (!item) return;
    text_->setPlainText(item->data(1, Qt::UserRole).toString());
    if (item->text(4) == u("是")) return;
    Db d(database_, true);
    sqlite3_stmt* st = nullptr;
    if (d.db && sqlite3_prepare_v2(d.db, "UPDATE KTQINBOX SET READ_FLAG='Y' WHERE ID=?1", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(st, 1, item->data(0, Qt::UserRole).toLongLong());
        if (sqlite3_step(st) == SQLITE_DONE) {
            item->setText(4, u("是"));
            for (int c = 0; c < 5; ++c) {
                QFont f = item->font(c);
                f.setBold(false);
                item->setFont(c, f);
            }
        }
    }
    sqlite3_finalize(st);
}

} // namespace host
