/*
 * Builds the demo host's main window: user and company lists filled from the demo database, the
 * report programs with a note of whether each has its plug-in, and a timestamped event log.
 * Opening a program finds its plug-in, works out the chosen company's database, and starts a
 * PluginSession whose host events and final result are written to the log and status bar. Each
 * session stays in sessions_ until its closed signal queues its removal. Closing the window
 * releases every session's form, and the destructor clears what remains while the log still
 * exists.
 */
#include "HostWindow.h"

#include "platform/Automation.h"
#include "platform/DialogService.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace host {

namespace {
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
QString q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

HostWindow::HostWindow(const kt::Variant& environment, std::string pluginDir, QWidget* parent)
    : QMainWindow(parent), env_(environment), pluginDir_(std::move(pluginDir)) {
    setObjectName(u("frmHost"));
    setWindowTitle(u("Mantle 工作中心 - 演示主程序"));
    resize(760, 520);

    auto* central = new QWidget(this);
    user_ = new QComboBox(central);
    user_->setObjectName(u("cboUser"));
    company_ = new QComboBox(central);
    company_->setObjectName(u("cboCompany"));
    programs_ = new QTreeWidget(central);
    programs_->setObjectName(u("lstPrograms"));
    programs_->setHeaderLabels({u("程序代号"), u("程序名称"), u("英文名称"), u("模块")});
    programs_->setRootIsDecorated(false);
    programs_->header()->setStretchLastSection(true);
    open_ = new QPushButton(u("开启(&O)"), central);
    open_->setObjectName(u("btnOpen"));
    log_ = new QPlainTextEdit(central);
    log_->setObjectName(u("memLog"));
    log_->setReadOnly(true);
    log_->setMaximumBlockCount(2000);
    result_ = new QLabel(central);
    result_->setObjectName(u("lblResult"));
    statusBar()->addPermanentWidget(result_);

    auto* who = new QFormLayout;
    who->addRow(u("用户(&U):"), user_);
    who->addRow(u("公司(&C):"), company_);
    auto* top = new QHBoxLayout;
    top->addLayout(who, 1);
    addJobButtons(top);
    top->addWidget(open_, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(top);
    layout->addWidget(programs_, 3);
    layout->addWidget(new QLabel(u("事件记录:"), central));
    layout->addWidget(log_, 2);
    setCentralWidget(central);

    connect(open_, &QPushButton::clicked, this, &HostWindow::openSelected);
    connect(programs_, &QTreeWidget::itemActivated, this, [this] { openSelected(); });
    fill();
}

HostWindow::~HostWindow() {
    // Forms still open are released while the window still exists to log them.
    sessions_.clear();
}

void HostWindow::fill() {
    try {
        // Each entry shows "id  name" but carries the bare id as its item data, which selectUser
        // and openProgram look up.
        for (const User& x : Users(env_)) user_->addItem(q(x.id + "  " + x.name), q(x.id));
        // Kept so that openProgram can map the chosen company id to its database.
        companies_ = Companies(env_);
        for (const Company& c : companies_) company_->addItem(q(c.id + "  " + c.name), q(c.id));
        for (const Program& p : Programs(env_)) {
            // Only programs of kind "R" are listed; every other kind is skipped.
            if (p.kind != "R") continue;
            auto* item = new QTreeWidgetItem(programs_, {q(p.code), q(p.name), q(p.englishName), q(p.module)});
            // A program without a plug-in in pluginDir_ stays listed but disabled and gets a tool
            // tip, so openSelected ignores it.
            const bool present = !FindPlugin(pluginDir_, p.code).empty();
            if (!present) item->setToolTip(0, u("未安装此程序的插件"));
            item->setDisabled(!present);
        }
        programs_->resizeColumnToContents(0);
        programs_->resizeColumnToContents(1);
        programs_->resizeColumnToContents(2);
        // Makes the first enabled program current, so Open works without a click; when all are
        // disabled, nothing is made current.
        for (int i = 0; i < programs_->topLevelItemCount(); ++i)
            if (!programs_->topLevelItem(i)->isDisabled()) {
                programs_->setCurrentItem(programs_->topLevelItem(i));
                break;
            }
    } catch (const kt::AutoError& e) {
        log(u("无法读取演示数据库: ") + q(e.what()));
    }
}

bool HostWindow::selectUser(const std::string& id) {
    // findData matches the bare id kept as item data, not the shown text; an unknown id leaves the
    // current choice as it was.
    const int i = user_->findData(q(id));
    if (i >= 0) user_->setCurrentIndex(i);
    return i >= 0;
}

bool HostWindow::selectCompany(const std::string& id) {
    const int i = company_->findData(q(id));
    if (i >= 0) company_->setCurrentIndex(i);
    return i >= 0;
}

void HostWindow::log(const QString& line) {
    log_->appendPlainText(QDateTime::currentDateTime().toString(u("hh:mm:ss ")) + line);
}

// Each line keeps the "hh:mm:ss " prefix added by log; empty lines are dropped.
QStringList HostWindow::logLines() const { return log_->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

int HostWindow::openSessions() const {
    int n = 0;
    // A session counts only while it has a controller and has not finished.
    for (const auto& s : sessions_) n += s->controller() && !s->finished() ? 1 : 0;
    return n;
}

void HostWindow::openSelected() {
    // Disabled items, whose plug-in is missing, are ignored here; openProgram still checks the
    // plug-in itself.
    if (QTreeWidgetItem* item = programs_->currentItem(); item && !item->isDisabled())
        openProgram(item->text(0).toStdString());
}

bool HostWindow::openProgram(const std::string& code) {
    const std::string plugin = FindPlugin(pluginDir_, code);
    if (plugin.empty()) {
        // A missing plug-in is reported twice: as a log line and as an error dialog owned by this
        // window.
        log(u("找不到程序 %1 的插件 (%1C.so)").arg(q(code)));
        kt::DialogRequest r;
        r.caption = windowTitle().toStdString();
        r.text = "找不到程序 " + code + " 的插件 " + code + "C.so";
        r.type = kt::DialogType::Error;
        r.owner = this;
        kt::Dialogs().ShowMessage(r);
        return false;
    }
    const std::string user = user_->currentData().toString().toStdString();
    const std::string company = company_->currentData().toString().toStdString();
    // When no company in companies_ has this id, the id itself is used as the database name; for
    // example, an unlisted company "A01" opens database "A01".
    std::string database = company;
    for (const Company& c : companies_)
        if (c.id == company) database = c.database;

    auto session = std::make_unique<PluginSession>();
    // The lambdas capture this raw pointer; the unique_ptr moves into sessions_ only after a
    // successful open.
    PluginSession* s = session.get();
    const QString name = q(code);
    connect(s, &PluginSession::hostEvent, this, [this, name](int code) {
        log(u("%1: 事件 %2 (%3)").arg(name).arg(code).arg(QString::fromUtf8(EventName(code))));
    });
    // The result text goes both to the log and to the status-bar label, where it replaces the
    // previous result.
    connect(s, &PluginSession::closed, this, [this, name, s](int code, const QString& data) {
        const QString text = u("%1: ResultCode=%2 ResultData=%3").arg(name).arg(code).arg(data);
        log(text);
        result_->setText(text);
        // The session goes once the controller has been freed (queued after this event).
        QMetaObject::invokeMethod(
            this,
            [this, s] {
                // The session is found by pointer identity; if it is no longer in the list,
                // nothing is erased.
                for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
                    if (it->get() == s) {
                        sessions_.erase(it);
                        break;
                    }
            },
            Qt::QueuedConnection);
    });
    log(u("开启 %1 (用户 %2, 公司 %3, 数据库 %4): %5")
            .arg(name, q(user), q(company), q(database), q(plugin)));
    std::string error;
    // The window handle is passed to the plug-in as a 64-bit integer.
    const Identity who{user, company, database, int64_t(winId()), kt::Variant("wclr31-host")};
    // After a failed open the session is not kept, and it is destroyed when this function returns.
    if (!s->open(plugin, env_, who, error)) {
        log(u("%1: 无法开启: %2").arg(name, q(error)));
        return false;
    }
    // The session is stored before Initialize's result is checked, so a non-zero result leaves it
    // in sessions_ with its form not shown.
    sessions_.push_back(std::move(session));
    if (s->initResult() != 0) {
        log(u("%1: Initialize 传回 %2").arg(name).arg(s->initResult()));
        return false;
    }
    s->show();
    return true;
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // Forms belong to their controllers: release them before the host goes.
    for (auto& s : sessions_) s->release();
    QMainWindow::closeEvent(event);
}

} // namespace host
