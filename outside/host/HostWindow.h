#pragma once
// The main window of the demo host: the report programs of the demo database, a user and
// company choice, and a log of what each opened program reports.
#include "HostCatalog.h"
#include "PluginSession.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace ktr {
struct ErpConnection;
}

namespace host {

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    // Object names: "cboUser", "cboCompany", "lstPrograms", "btnOpen", "memLog", "lblResult".
    HostWindow(const kt::Variant& environment, std::string pluginDir, QWidget* parent = nullptr);
    ~HostWindow() override;

    // Opens a program with the chosen user and company; false (and a log line) when it cannot.
    bool openProgram(const std::string& code);
    bool selectUser(const std::string& id);
    bool selectCompany(const std::string& id);
    // Sessions whose form is still open.
    int openSessions() const;
    QStringList logLines() const;
    // The demo database whose inbox the "收件箱" button shows (HostJobs.cpp) for companies without
    // a database of their own; a company with one shows the inbox kept there.
    void setInboxDatabase(const std::string& path);
    // "我的作业" and "收件箱" of the chosen user, as their buttons open them.
    void openMyJobs();
    void openInbox();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fill();
    void log(const QString& line);
    void openSelected();

    kt::Variant env_;
    std::string pluginDir_;
    std::vector<Company> companies_;
    QComboBox* user_;
    QComboBox* company_;
    QTreeWidget* programs_;
    QPushButton* open_;
    QPlainTextEdit* log_;
    QLabel* result_;
    std::vector<std::unique_ptr<PluginSession>> sessions_;
    // "btnMyJobs", "btnInbox" (its caption counts the unread messages).
    QPushButton* myJobs_ = nullptr;
    QPushButton* inbox_ = nullptr;
    std::string inboxDb_;
    void addJobButtons(QHBoxLayout* row);
    void countUnread();
    // The database of the chosen company's inbox (database "" before the host sets one).
    ktr::ErpConnection inboxConnection() const;
};

} // namespace host
