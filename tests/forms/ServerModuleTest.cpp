// Running a report's server module on this machine from the real report form: the search of
// the server's work-library folders, the file updater before the load (with the environment's
// file information and the real download library), the argument arrays of both job kinds, a
// module that raises or has no entry point, and the module unloaded afterwards.
#include "FormTestEnv.h"
#include "TestNet.h"
#include "TestSupport.h"

#include "forms/Wclr31CF.h"
#include "platform/Automation.h"
#include "platform/DialogService.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

using namespace Qt::StringLiterals;
using kt::Variant;

namespace {

namespace fs = std::filesystem;

// Path of a prebuilt test module of the given kind ("record", "raise" or "noentry") in the test
// output folder; tests copy it into a work-library folder under the name the form looks for.
std::string Built(const std::string& kind) {
    return kttest::OutDir() + "/testmodules/testmodule_" + kind + ".so";
}

// Parent folders are created first and an existing file is overwritten, so a test can put one
// module build over another at the same path, as the missing-module test does after writing a
// plain text file there.
void Copy(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Splits text at newlines into lines without the newline character; text ending in a newline gives
// no trailing empty line, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);)
        out.push_back(l);
    return out;
}

// With RTLD_NOLOAD, dlopen returns a handle only when the library is already mapped in this
// process and never loads it; the reference it takes is dropped at once, so the check leaves the
// module as it found it.
bool Loaded(const std::string& path) {
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
}

// Answers every question with Abort (never Retry, so a failing update cannot loop) and keeps
// the texts.
class AbortingDialogs : public kt::DialogService {
public:
    // Every request is kept in order, so tests can count the questions and read their buttons,
    // type and text.
    int ShowMessage(const kt::DialogRequest& r) override {
        requests.push_back(r);
        return kt::mrAbort;
    }
    std::vector<kt::DialogRequest> requests;
};

// Three rounds of event processing plus deferred deletions, so objects whose deletion is posted
// during an earlier round are also gone before the test checks or tears down.
void Pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class ServerModule : public ::testing::Test {
protected:
    // The log path goes into KT_TEST_MODULE_LOG, and Log() reads the module's entries from that
    // file. TMPDIR is saved first so TearDown can put back its old value, or unset it if it had
    // none. Every dialog goes to the aborting service for the whole test.
    void SetUp() override {
        root = kttest::MakeTempDir("srvmod");
        log = root + "/module.log";
        setenv("KT_TEST_MODULE_LOG", log.c_str(), 1);
        // Downloaded archives land in a folder of this test's own.
        if (const char* t = std::getenv("TMPDIR")) oldTmp = t;
        setenv("TMPDIR", root.c_str(), 1);
        kt::SetDialogService(&dialogs);
    }
    // The shared dialog service is restored before the forms are destroyed. Entries for forms
    // already deleted are null and skipped. The pump then carries out deferred deletions before
    // the class name the runs use is unregistered and the environment is restored.
    void TearDown() override {
        kt::SetDialogService(&kttest::Dialogs());
        for (auto& f : forms)
            if (f) f->Destroy();
        Pump();
        kt::UnregisterClass("ReportDeskS.dmReportDesk");
        unsetenv("KT_TEST_MODULE_LOG");
        if (oldTmp)
            setenv("TMPDIR", oldTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // A server installation at <root>/server whose HelmswayS.ini lists `dirs` (below the install
    // folder, created) as work-library folders, in order.
    void Install(const std::vector<std::string>& dirs, const std::string& goAhead = "0",
                 const std::string& master = "") {
        // Each folder becomes DirN under [WorkDLLPath], numbered from 1 in list order, and is
        // created below the server folder; e.g. {"A/","B/"} gives Dir1=A/ and Dir2=B/, the order
        // the folder-search test relies on.
        server = root + "/server";
        std::string ini = "[WorkDLLPath]\n";
        for (size_t i = 0; i < dirs.size(); ++i) {
            ini += "Dir" + std::to_string(i + 1) + "=" + dirs[i] + "\n";
            fs::create_directories(server + "/" + dirs[i]);
        }
        // Created even when `dirs` is empty, so the ini can always be written.
        fs::create_directories(server);
        kttest::WriteFile(server + "/HelmswayS.ini", ini);
        formtest::Installation inst;
        inst.serverPath = server;
        inst.goAhead = goAhead;
        inst.masterPath = master;
        // goAhead and master are handed on unchanged; the update tests pass "1" with a master
        // folder, while the others keep "0" and no master.
        formtest::Install(inst);
    }
    // Every form goes into `forms` so TearDown destroys it, and it is started as a plugin with the
    // default host parameters before any run.
    TfrmWclr31* Form() {
        auto* f = new TfrmWclr31();
        forms.append(f);
        formtest::StartAsPlugin(f, formtest::HostParams());
        return f;
    }
    // Fixed arguments for every run: the values ["01", ["WC-A","WC-B"]], job J000123, RUN-7, the
    // count 3, company SDTest60 and "796"; only the job kind and module code vary between tests.
    bool Run(TfrmWclr31* f, const QString& kind = u"R"_s, const QString& code = u"WTST01"_s) {
        const Variant values =
            Variant::ArrayOf({Variant("01"), Variant::ArrayOf({Variant("WC-A"), Variant("WC-B")})});
        return f->RunServerModule(u"J000123"_s, code, u"RUN-7"_s, 3, values, u"SDTest60"_s, kind,
                                  u"ReportDeskS.dmReportDesk"_s, u"796"_s, u"SDTest60"_s, u"EXT"_s);
    }
    // Reads the log afresh on each call; tests remove the file between runs so it holds one run's
    // entries.
    std::vector<std::string> Log() { return Lines(kttest::ReadFile(log)); }

    std::string root, log, server;
    std::optional<std::string> oldTmp;
    // A member, so the address handed to SetDialogService stays valid until TearDown replaces it.
    AbortingDialogs dialogs;
    // QPointer, so forms already deleted by the code under test read as null instead of dangling.
    QList<QPointer<TfrmWclr31>> forms;
};

// ---- the argument arrays ------------------------------------------------------------------------

TEST_F(ServerModule, ArgumentArraysOfBothJobKinds) {
    Install({"Lib/"});
    // Code WTST01 is looked for as Wtst01S.so in the one listed folder.
    const std::string module = server + "/Lib/Wtst01S.so";
    Copy(Built("record"), module);
    const std::string values = R"(["01", ["WC-A", "WC-B"]])";
    // Numeric type codes as the module log prints them: each argument line reads "index type
    // value".
    const std::string S = std::to_string(int(kt::VarType::WideString)),
                      I = std::to_string(int(kt::VarType::Int32)),
                      A = std::to_string(int(kt::VarType::Array));
    // Worked case "r": twelve arguments, with the kind sent upper-cased as "R" at index 7,
    // ProductCode 7 at index 9 and RunFlag true as 1 at index 10. "Q" keeps the same layout with 0
    // at index 10. "b" sends seven arguments in another order, without "EXT" and with the values
    // array at index 3.
    struct Case {
        QString kind;
        bool flag;
        std::vector<std::string> args;
    } cases[] = {
        {u"r"_s,
         true,
         {"0 " + S + " \"J000123\"", "1 " + S + " \"EXT\"", "2 " + S + " \"SDTest60\"", "3 " + S + " \"796\"",
          "4 " + S + " \"SDTest60\"", "5 " + A + " " + values, "6 " + I + " 3", "7 " + S + " \"R\"",
          "8 " + S + " \"RUN-7\"", "9 " + I + " 7", "10 " + I + " 1", "11 " + S + " \"936\""}},
        {u"Q"_s,
         false,
         {"0 " + S + " \"J000123\"", "1 " + S + " \"EXT\"", "2 " + S + " \"SDTest60\"", "3 " + S + " \"796\"",
          "4 " + S + " \"SDTest60\"", "5 " + A + " " + values, "6 " + I + " 3", "7 " + S + " \"Q\"",
          "8 " + S + " \"RUN-7\"", "9 " + I + " 7", "10 " + I + " 0", "11 " + S + " \"936\""}},
        {u"b"_s,
         true,
         {"0 " + S + " \"J000123\"", "1 " + S + " \"SDTest60\"", "2 " + S + " \"796\"",
          "3 " + A + " " + values, "4 " + S + " \"SDTest60\"", "5 " + S + " \"RUN-7\"", "6 " + I + " 7"}},
    };
    // Each case gets a new form and an emptied log, so its expected lines make up the whole log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        std::filesystem::remove(log);
        TfrmWclr31* f = Form();
        f->RunFlag = c.flag;
        f->ProductCode = 7;
        ASSERT_TRUE(Run(f, c.kind)) << f->ErrorTexts.toStdString();
        // One run logs, in order: the load, execute with the argument count, one line per
        // argument, the result request and the unload.
        std::vector<std::string> want = {"load " + module, "execute " + std::to_string(c.args.size())};
        for (const std::string& a : c.args)
            want.push_back("arg " + a);
        want.push_back("result");
        want.push_back("unload " + module);
        EXPECT_EQ(Log(), want);
        // After each run the module is no longer mapped in this process.
        EXPECT_FALSE(Loaded(module));
        EXPECT_TRUE(f->ErrorTexts.isEmpty()) << f->ErrorTexts.toStdString();
    }
    EXPECT_TRUE(dialogs.requests.empty());
}

// ---- failures of the module ---------------------------------------------------------------------

TEST_F(ServerModule, RaisingModuleIsRecordedAndStillAskedForItsResultAndFreed) {
    Install({"Lib/"});
    const std::string module = server + "/Lib/Wtst01S.so";
    // The "raise" build logs a bare "execute" and raises. The run still fails, the result is still
    // asked for and the module is still unloaded.
    Copy(Built("raise"), module);
    TfrmWclr31* f = Form();
    EXPECT_FALSE(Run(f));
    EXPECT_EQ(Log(), (std::vector<std::string>{"load " + module, "execute", "result", "unload " + module}));
    // The error text lands in ErrorTexts for the caller instead of a dialog.
    EXPECT_TRUE(f->ErrorTexts.contains(u"报表无法生成：工作中心资料不存在"_s)) << f->ErrorTexts.toStdString();
    EXPECT_FALSE(Loaded(module));
    EXPECT_TRUE(dialogs.requests.empty()) << "recorded for the caller, not shown";
}

TEST_F(ServerModule, MissingUnloadableOrEntrylessModuleFailsWithoutAMessage) {
    // Two folders, neither of which holds a module at first.
    Install({"Lib/", "S_PKG/"});
    TfrmWclr31* f = Form();
    EXPECT_FALSE(Run(f)) << "no module anywhere";

    // A text file under the module's name is found, but dlopen cannot load it, so nothing reaches
    // the log.
    kttest::WriteFile(server + "/Lib/Wtst01S.so", "not a library");
    EXPECT_FALSE(Run(f)) << "a file that does not load";

    // The noentry build loads but lacks the entry point, so the form unloads it without executing.
    Copy(Built("noentry"), server + "/Lib/Wtst01S.so");
    EXPECT_FALSE(Run(f)) << "no GetSvrController";
    // The first two attempts left no entries, so the log holds only the third attempt's load and
    // unload.
    EXPECT_EQ(Log(), (std::vector<std::string>{"load " + server + "/Lib/Wtst01S.so",
                                               "unload " + server + "/Lib/Wtst01S.so"}));

    // None of the three failures records an error text or code.
    EXPECT_TRUE(f->ErrorTexts.isEmpty()) << f->ErrorTexts.toStdString();
    EXPECT_TRUE(f->ErrorCodes.isEmpty()) << f->ErrorCodes.toStdString();
    EXPECT_TRUE(dialogs.requests.empty());
}

// ---- finding the module -------------------------------------------------------------------------

TEST_F(ServerModule, FoldersAreSearchedInOrderAndNamesMatchInAnyCase) {
    Install({"A/", "B/"});
    TfrmWclr31* f = Form();
    // The module sits only in the second folder, with its name and extension in mixed case, and is
    // still found.
    Copy(Built("record"), server + "/B/wTsT01s.SO");
    ASSERT_TRUE(Run(f)) << f->ErrorTexts.toStdString();
    EXPECT_EQ(Log().front(), "load " + server + "/B/wTsT01s.SO");

    std::filesystem::remove(log);
    // Now the first folder holds it too, in upper case, and the code is given in lower case; A is
    // searched before B.
    Copy(Built("record"), server + "/A/WTST01S.so");
    ASSERT_TRUE(Run(f, u"R"_s, u"wtst01"_s));
    EXPECT_EQ(Log().front(), "load " + server + "/A/WTST01S.so") << "the first folder wins";
}

// The local copy in A is older than the master copy and its update fails (the archive needs a
// folder where A holds a file); the package folder B_S_PKG, where the module is not yet, is
// then brought up to date and its module runs.
TEST_F(ServerModule, UnusableModuleFallsBackToThePackageFolder) {
    const std::string master = root + "/master";
    // Rounded down to an even second because ZIP entry times have two-second resolution; e.g. 1001
    // becomes 1000, so the unpacked file's time can match exactly.
    const time_t stamp = (time(nullptr) - 3600) / 2 * 2;
    Copy(Built("record"), master + "/Wtst01S.so");
    kttest::SetFileTime(master + "/Wtst01S.so", stamp);
    // The archive, named in lower case, carries the module and a Sub/readme.txt beside it.
    kttest::WriteZip(master + "/wtst01s.so.zip",
                     {{"Wtst01S.so", kttest::ReadFile(master + "/Wtst01S.so"), stamp, 0100755},
                      {"Sub/readme.txt", "module notes", stamp, 0100644}});
    // goAhead "1" together with the master folder makes the run compare the local module with the
    // master copy.
    Install({"A/", "B_S_PKG/"}, "1", master);
    // A's copy is the noentry build, set a day older than the master copy below, so it must be
    // updated before it can run.
    Copy(Built("noentry"), server + "/A/Wtst01S.so");
    kttest::SetFileTime(server + "/A/Wtst01S.so", stamp - 86400);
    // A plain file named Sub stands where the archive needs a folder, so unpacking into A fails.
    kttest::WriteFile(server + "/A/Sub", "a file where the archive wants a folder");

    TfrmWclr31* f = Form();
    ASSERT_TRUE(Run(f)) << f->ErrorTexts.toStdString();
    const std::string fetched = server + "/B_S_PKG/Wtst01S.so";
    const auto lines = Log();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "load " + fetched);
    EXPECT_EQ(lines.back(), "unload " + fetched);
    EXPECT_EQ(kttest::FileTime(fetched), stamp) << "the unpacked module takes the master copy's time";
    EXPECT_EQ(kttest::ReadFile(server + "/B_S_PKG/Sub/readme.txt"), "module notes");

    // Only A's failed unpacking asks a question. The Abort answer ends A's attempt, and the search
    // moves on to B_S_PKG.
    ASSERT_EQ(dialogs.requests.size(), 1u) << "A's failed unpacking, answered with Abort";
    const kt::DialogRequest& box = dialogs.requests[0];
    EXPECT_EQ(box.buttons, unsigned(kt::mbAbort | kt::mbRetry));
    EXPECT_EQ(box.type, kt::DialogType::Error);
    // rfind at position 0 returning 0 means the text starts with this prefix.
    EXPECT_EQ(box.text.rfind("Unzip new file[" + server + "/A/Wtst01S.so] failed. ", 0), 0u) << box.text;
    // The failed unpacking left no part of the archive in A.
    EXPECT_FALSE(fs::exists(server + "/A/Sub/readme.txt"));
}

TEST_F(ServerModule, OlderModuleIsUpdatedFromTheMasterCopyBeforeItRuns) {
    const std::string master = root + "/master";
    // Rounded to an even second, as in the fallback test.
    const time_t stamp = (time(nullptr) - 7200) / 2 * 2;
    Copy(Built("record"), master + "/Wtst01S.so");
    kttest::SetFileTime(master + "/Wtst01S.so", stamp);
    kttest::WriteZip(master + "/wtst01s.so.zip",
                     {{"Wtst01S.so", kttest::ReadFile(master + "/Wtst01S.so"), stamp, 0100755}});
    Install({"Lib/"}, "1", master);
    const std::string module = server + "/Lib/Wtst01S.so";
    Copy(Built("noentry"), module); // the old copy cannot run
    // A day older than the master copy, so the run must replace it from the archive.
    kttest::SetFileTime(module, stamp - 86400);

    TfrmWclr31* f = Form();
    ASSERT_TRUE(Run(f)) << f->ErrorTexts.toStdString();
    // The updated module carries the master copy's time, which is what lets the second run load it
    // without an update.
    EXPECT_EQ(kttest::FileTime(module), stamp);
    EXPECT_EQ(Log().back(), "unload " + module);

    // Up to date now: a later run loads the module as it is, even when the archive is gone.
    fs::remove(master + "/wtst01s.so.zip");
    // Emptied so the next checks see only the second run.
    std::filesystem::remove(log);
    ASSERT_TRUE(Run(f)) << f->ErrorTexts.toStdString();
    EXPECT_EQ(Log().front(), "load " + module);
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(ServerModule, NonInteractiveProcessGetsNoRetryQuestion) {
    const std::string master = root + "/master";
    // There is no archive beside the master copy, so an older local module cannot be updated.
    Copy(Built("record"), master + "/Wtst01S.so"); // a master copy without its archive
    Install({"Lib/"}, "1", master);
    Copy(Built("record"), server + "/Lib/Wtst01S.so");
    // Set a day back so the updater sees it as older than the master copy.
    kttest::SetFileTime(server + "/Lib/Wtst01S.so", time(nullptr) - 86400);
    // Set only around form creation and the run, and unset before the assertions so it does not
    // outlive this test.
    setenv("KT_NONINTERACTIVE", "1", 1);
    TfrmWclr31* f = Form();
    const bool ran = Run(f);
    unsetenv("KT_NONINTERACTIVE");
    EXPECT_FALSE(ran) << "the module could not be brought up to date";
    EXPECT_TRUE(dialogs.requests.empty());
    // No log file means the module was never loaded.
    EXPECT_FALSE(fs::exists(log)) << "nothing was loaded";
}

} // namespace
