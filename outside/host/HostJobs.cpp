// HostWindow: the buttons of the user's jobs and inbox.
#include "HostWindow.h"

#include "CompanyDatabases.h"
#include "HostServer.h"
#include "InboxWindow.h"
#include "JobsWindow.h"

#include "platform/DialogService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

namespace host {

namespace {
// Builds a QString from a UTF-8 literal so the Chinese captions decode correctly.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
} // namespace

// Adds the jobs and inbox buttons to `row` and keeps the unread count in the inbox caption
// current. The count is redone when the user or company selection changes and every five seconds.
// It connects to user_ and company_, so both must exist before this is called.
void HostWindow::addJobButtons(QHBoxLayout* row) {
    myJobs_ = new QPushButton(u("我的作业(&J)"), this);
    myJobs_->setObjectName(u("btnMyJobs"));
    inbox_ = new QPushButton(u("收件箱(&I)"), this);
    inbox_->setObjectName(u("btnInbox"));
    row->addWidget(myJobs_, 0, Qt::AlignBottom);
    row->addWidget(inbox_, 0, Qt::AlignBottom);
    connect(myJobs_, &QPushButton::clicked, this, &HostWindow::openMyJobs);
    connect(inbox_, &QPushButton::clicked, this, &HostWindow::openInbox);
    connect(user_, &QComboBox::currentIndexChanged, this, [this] { countUnread(); });
    connect(company_, &QComboBox::currentIndexChanged, this, [this] { countUnread(); });
    // The runner writes messages while the host runs.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { countUnread(); });
    // The timer is a child of the window, so it stops when the window is destroyed.
    timer->start(5000);
}

void HostWindow::setInboxDatabase(const std::string& path) {
    inboxDb_ = path;
    countUnread();
}

// Chooses the inbox database. It uses the selected company's own database when the company has
// one; otherwise it uses the demo database path given to setInboxDatabase. If the company's
// connection cannot be built, it returns a connection with no driver and the error text as origin
// instead of the demo database.
ktr::ErpConnection HostWindow::inboxConnection() const {
    const std::string company = company_->currentData().toString().toStdString();
    for (const Company& c : companies_)
        if (c.id == company && !c.database.empty() && kt::mantle::HasOwnDatabase(c.database)) {
            try {
                return ktr::ErpConnectionFor(c.database);
            } catch (const std::exception& e) {
                // No driver: the inbox says it cannot be read, and why; never another company's.
                ktr::ErpConnection none;
                none.driver.clear();
                none.origin = e.what();
                return none;
            }
        }
    ktr::ErpConnection demo;
    demo.database = inboxDb_;
    demo.origin = "the demo database";
    return demo;
}

void HostWindow::countUnread() {
    // countUnread can run before addJobButtons has created the button, for example from
    // setInboxDatabase; it then does nothing.
    if (!inbox_) return;
    const ktr::ErpConnection db = inboxConnection();
    // An empty database path counts as zero unread messages without a query.
    const int n = db.database.empty() ? 0 : UnreadMessages(db, user_->currentData().toString().toStdString());
    inbox_->setText(n > 0 ? u("收件箱 (%1)(&I)").arg(n) : u("收件箱(&I)"));
}

void HostWindow::openMyJobs() {
    const std::string user = user_->currentData().toString().toStdString();
    const std::string company = company_->currentData().toString().toStdString();
    try {
        // Each jobs window gets its own ReportDesk connection for the selected user and company. A
        // connection failure is logged and also shown as an error box owned by this window.
        auto* w = new JobsWindow(ConnectReportDesk(env_, user, company), user, this);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    } catch (const std::exception& e) {
        log(u("无法连接应用服务器: ") + QString::fromUtf8(e.what()));
        kt::DialogRequest r;
        r.caption = windowTitle().toStdString();
        r.text = std::string("无法连接应用服务器: ") + e.what();
        r.type = kt::DialogType::Error;
        r.owner = this;
        kt::Dialogs().ShowMessage(r);
    }
}

void HostWindow::openInbox() {
    const std::string user = user_->currentData().toString().toStdString();
    auto* w = new InboxWindow(inboxConnection(), user, this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Counting again when the inbox window is destroyed shows messages read there at once, without
    // waiting for the timer.
    connect(w, &QObject::destroyed, this, [this] { countUnread(); });
    w->show();
}

} // namespace host
