// A client configuration that lists two daemons on one store: the client takes the first that
// answers, passes over one that is stopped, and never sends an acknowledged job to the other.
#include "ServerTestSupport.h"

#include "JobStore.h"
#include "TestSupport.h"

#include "lib/HelmswayINI.h"
#include "platform/Automation.h"
#include "platform/RemoteObject.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>

using kt::Variant;

namespace {

class Failover : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kttest::MakeTempDir("rdsfail");
        store_ = dir_ + "/shared.db";
        std::string key;
        for (const char* name : {"a", "b"}) {
            const std::string dir = dir_ + "/" + name;
            std::filesystem::create_directories(dir);
            daemons_.push_back(std::make_unique<rdstest::DaemonProcess>(dir, std::vector<std::string>{"--database", store_}));
            // One installation: both daemons accept the same tickets.
            if (key.empty())
                key = kttest::ReadFile(daemons_[0]->keyFile());
            else
                kttest::WriteFile(daemons_.back()->keyFile(), key);
        }
        for (auto& d : daemons_) {
            std::string why;
            ASSERT_TRUE(d->start(&why)) << why;
        }
        std::filesystem::create_directories(dir_ + "/client");
        rdstest::InstallServerRegistry(dir_, "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + dir_ +
                                                 "/client\n");
    }

    // HelmswayC.ini with this ComputerName (and ServerPort), read back as the client reads it.
    std::vector<kt::ServerEntry> configure(const std::string& computerName, int serverPort) {
        kttest::WriteFile(dir_ + "/client/HelmswayC.ini", "[Server Information]\nComputerName=" + computerName +
                                                              "\nServerPort=" + std::to_string(serverPort) + "\n");
        return kt::THelmswayIniC().ServerList();
    }

    Variant connect(const std::vector<kt::ServerEntry>& servers, kt::ServerEntry* chosen) {
        kt::RemoteOptions opt;
        opt.ticket = daemons_[0]->ticket();
        return kt::ConnectFirstServer(servers, "ReportDeskS.dmReportDesk", 30000, opt, chosen);
    }

    size_t storedJobs() { return rds::JobStore::Open(store_, false)->ListJobs().size(); }

    std::string dir_, store_;
    std::vector<std::unique_ptr<rdstest::DaemonProcess>> daemons_;
};

TEST_F(Failover, TheNextServerTakesOverAndNoJobIsSentTwice) {
    const int a = daemons_[0]->port(), b = daemons_[1]->port();
    // The single-server form still reads as one server; a list gives each entry its own port.
    EXPECT_EQ(configure("localhost", a), (std::vector<kt::ServerEntry>{{"localhost", a}}));
    const auto servers = configure("localhost:" + std::to_string(a) + "; localhost:" + std::to_string(b), 211);
    ASSERT_EQ(servers, (std::vector<kt::ServerEntry>{{"localhost", a}, {"localhost", b}}));

    kt::ServerEntry chosen;
    Variant desk = connect(servers, &chosen);
    EXPECT_EQ(chosen.port, a);
    const std::string first = kt::Invoke(desk, "Request", {rdstest::OneOffJob()}).toString();
    ASSERT_EQ(first.size(), 14u) << kt::Invoke(desk, "ErrorDescript").toString();
    EXPECT_EQ(storedJobs(), 1u);

    // The server that acknowledged the job goes away: the next call on its connection fails and
    // goes nowhere else.
    daemons_[0]->signal(SIGTERM);
    daemons_[0]->wait();
    EXPECT_THROW(kt::Invoke(desk, "Request", {rdstest::OneOffJob()}), kt::AutoError);
    EXPECT_EQ(storedJobs(), 1u);

    // A new connection passes over the stopped server.
    desk = connect(servers, &chosen);
    EXPECT_EQ(chosen.port, b);
    const std::string second = kt::Invoke(desk, "Request", {rdstest::OneOffJob()}).toString();
    ASSERT_EQ(second.size(), 14u) << kt::Invoke(desk, "ErrorDescript").toString();
    EXPECT_EQ(std::stoll(second), std::stoll(first) + 1);
    EXPECT_EQ(storedJobs(), 2u);

    // None answers: the error names each server.
    daemons_[1]->signal(SIGTERM);
    daemons_[1]->wait();
    try {
        connect(servers, &chosen);
        ADD_FAILURE() << "connected to a stopped server";
    } catch (const kt::AutoError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("localhost:" + std::to_string(a)), std::string::npos) << what;
        EXPECT_NE(what.find("localhost:" + std::to_string(b)), std::string::npos) << what;
    }
    EXPECT_EQ(storedJobs(), 2u);
}

} // namespace
