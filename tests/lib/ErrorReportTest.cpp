// Alert logs and error reports.
#include "lib/ErrorReport.h"

#include "LibFixture.h"
#include "lib/HelmswayINI.h"
#include "lib/LibStrs.h"
#include "platform/SysUtil.h"
#include "platform/Variant.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ios>
#include <regex>
#include <system_error>
#include <unistd.h>

namespace {

// logFile gives the daily alert log path for a name under install/Log, dated now.
class AlertLog : public libtest::Installation {
protected:
    std::string logFile(const std::string& name) {
        return install + "/Log/" + kt::AlertLogFileName(name, "D", kt::Now());
    }
};

// A day-count date plus the time of day as a fraction of 86400 seconds: 13:04:05.678 on
// 2009-03-05. Names and stamps are then fixed instead of depending on the clock.
const double kNoon = kt::EncodeDate(2009, 3, 5) + (13 * 3600 + 4 * 60 + 5.678) / 86400.0;

// A unique name for logs that land outside the temporary installation.
std::string uniqueName() { return "kttest" + std::to_string(::getpid()); }

} // namespace

// Only the exact texts "M" and "Y" change the period. Lower case, empty and longer texts all give
// a daily name.
TEST(AlertLogNames, FileNamesFollowTheNameAndPeriod) {
    struct Case {
        const char* name;
        const char* period;
        const char* file;
    } cases[] = {
        {"libstrs", "D", "Alert_libstrs_20090305.log"},
        {"libstrs", "M", "Alert_libstrs_200903.log"},
        {"libstrs", "Y", "Alert_libstrs_2009.log"},
        {"libstrs", "m", "Alert_libstrs_20090305.log"}, // compared exactly: daily
        {"libstrs", "y", "Alert_libstrs_20090305.log"},
        {"libstrs", "", "Alert_libstrs_20090305.log"},
        {"libstrs", "DAY", "Alert_libstrs_20090305.log"},
        {"Updater.txt", "D", "Alert_Updater.txt_20090305"}, // a "." in the name: no ".log"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.period);
        EXPECT_EQ(kt::AlertLogFileName(c.name, c.period, kNoon), c.file);
    }
    EXPECT_EQ(kt::GeneratorLogFileName(kNoon), "Alert_QOLTAGenerator_20090305.log");
}

TEST(AlertLogNames, TimeStamp) {
    const std::string sep = kt::LocaleDateSeparator();
    // Date parts are joined by the locale separator, and milliseconds follow the seconds after a
    // third colon.
    EXPECT_EQ(kt::AlertTimeStamp(kNoon), "2009" + sep + "03" + sep + "05 13:04:05:678");
    EXPECT_EQ(kt::AlertTimeStamp(kt::EncodeDate(2010, 1, 2)), "2010" + sep + "01" + sep + "02 00:00:00:000");
    // The last millisecond of a day stays in that day.
    EXPECT_EQ(kt::AlertTimeStamp(kt::EncodeDate(2010, 1, 2) + 0.9999999999),
              "2010" + sep + "01" + sep + "02 23:59:59:999");
}

TEST_F(AlertLog, LinesAreAppendedBelowTheInstallDir) {
    ClientInstall();
    // Each call appends one line, and "%" is written literally rather than read as a format.
    ASSERT_TRUE(kt::WriteAlertLog("libstrs", "first 100%", "D"));
    ASSERT_TRUE(kt::WriteAlertLog("libstrs", "second\r\nline", "D"));
    const std::string text = kttest::ReadFile(logFile("libstrs"));
    // Every entry starts with a bracketed stamp and ends with CRLF. A CRLF inside the message is
    // kept, so the second entry spans two lines under one stamp.
    const std::regex shape(
        R"(\[\d{4}.\d{2}.\d{2} \d{2}:\d{2}:\d{2}:\d{3}\] first 100%\r\n)"
        R"(\[\d{4}.\d{2}.\d{2} \d{2}:\d{2}:\d{2}:\d{3}\] second\r\nline\r\n)");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST_F(AlertLog, MonthlyAndDottedNames) {
    ClientInstall();
    // The dotted name with period "Y" becomes Alert_unit.txt_<year>, checked below with the year
    // of now.
    ASSERT_TRUE(kt::WriteAlertLog("unit", "x", "M"));
    ASSERT_TRUE(kt::WriteAlertLog("unit.txt", "y", "Y"));
    EXPECT_TRUE(kt::FileExists(install + "/Log/" + kt::AlertLogFileName("unit", "M", kt::Now())));
    int y, m, d;
    ASSERT_TRUE(kt::DecodeDate(kt::Now(), y, m, d));
    EXPECT_TRUE(kt::FileExists(install + "/Log/Alert_unit.txt_" + std::to_string(y)));
}

TEST_F(AlertLog, UnwritableBaseGivesFalse) {
    // ClientPath names a plain file, so no Log directory can be made beneath it and both writers
    // return false.
    kttest::WriteFile(root + "/plainfile", "x");
    Registry("ClientPath=" + root + "/plainfile\n");
    EXPECT_FALSE(kt::WriteAlertLog("libstrs", "x", "D"));
    EXPECT_FALSE(kt::WriteGeneratorAlert("x"));
    EXPECT_FALSE(kt::WriteAlertLog("../escape", "x", "D")); // no path parts in a log name
}

TEST_F(AlertLog, WithoutInstallDirTheExecutableAndTempDirsAreUsed) {
    // This test registers no install dir, and the log is expected below the executable's
    // directory. The pid-based name keeps runs apart, and the file is removed after reading.
    const std::string name = uniqueName();
    ASSERT_TRUE(kt::WriteAlertLog(name, "exe dir", "D"));
    const std::string exeLog = kt::ExecutableDir() + "/Log/" + kt::AlertLogFileName(name, "D", kt::Now());
    EXPECT_NE(kttest::ReadFile(exeLog).find("] exe dir\r\n"), std::string::npos);
    std::filesystem::remove(exeLog);

    const char* oldTmp = std::getenv("TMPDIR");
    const std::string saved = oldTmp ? oldTmp : "";
    // The generator alert falls back to the temp dir, pointed at root here. TMPDIR is restored
    // before the ASSERT so that a failure cannot leave it changed for later tests.
    setenv("TMPDIR", root.c_str(), 1);
    const bool written = kt::WriteGeneratorAlert("temp dir");
    const std::string genLog = root + "/Log/" + kt::GeneratorLogFileName(kt::Now());
    if (oldTmp) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    ASSERT_TRUE(written);
    // Generator log stamps end at seconds, while alert log stamps add milliseconds.
    const std::regex shape(R"(\[\d{4}.\d{2}.\d{2} \d{2}:\d{2}:\d{2}\] temp dir\r\n)");
    const std::string text = kttest::ReadFile(genLog);
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST_F(AlertLog, UpdaterLogAlwaysBelowTheExecutable) {
    ClientInstall();
    const std::string name = uniqueName() + "u";
    // Even with a client install present, the updater log goes below the executable. WriteAlertLog
    // does the same when given AlertLogBase::ExecutableDir.
    ASSERT_TRUE(kt::WriteUpdaterAlertLog(name, "upd", "D"));
    ASSERT_TRUE(kt::WriteAlertLog(name, "upd2", "D", kt::AlertLogBase::ExecutableDir));
    const std::string exeLog = kt::ExecutableDir() + "/Log/" + kt::AlertLogFileName(name, "D", kt::Now());
    const std::string text = kttest::ReadFile(exeLog);
    // Removed before the checks so that a failing assertion does not leave the file behind.
    std::filesystem::remove(exeLog);
    EXPECT_NE(text.find("] upd\r\n"), std::string::npos);
    EXPECT_NE(text.find("] upd2\r\n"), std::string::npos);
    // Nothing was written to the install's own Log directory.
    EXPECT_FALSE(kt::FileExists(logFile(name)));
}

TEST_F(AlertLog, ChineseSystemsGetCodePageBytes) {
    ClientInstall();
    // Each write is converted with the system code page set just before it. The expected bytes for
    // 936 and 950 are fixed in the checks, while 1252 leaves the UTF-8 text as is. The final
    // setting also leaves 1252 in place afterwards.
    kt::SetSystemCodePage(936);
    ASSERT_TRUE(kt::WriteAlertLog("gb", "中文", "D"));
    kt::SetSystemCodePage(950);
    ASSERT_TRUE(kt::WriteAlertLog("big5", "中文", "D"));
    kt::SetSystemCodePage(1252);
    ASSERT_TRUE(kt::WriteAlertLog("utf8", "中文", "D"));
    EXPECT_NE(kttest::ReadFile(logFile("gb")).find("] \xD6\xD0\xCE\xC4\r\n"), std::string::npos);
    EXPECT_NE(kttest::ReadFile(logFile("big5")).find("] \xA4\xA4\xA4\xE5\r\n"), std::string::npos);
    EXPECT_NE(kttest::ReadFile(logFile("utf8")).find("] 中文\r\n"), std::string::npos);
}

TEST(ErrorReportShape, SeparatorAndProgrammerMessage) {
    // With no location the separator is 68 dashes; with one, 34 dashes stand on each side of " on
    // <location> ". A non-blank programmer message adds its own line, and whitespace-only texts
    // count as empty.
    const std::string d34(34, '-');
    EXPECT_EQ(kt::ErrorReportLines(nullptr, "", ""), std::vector<std::string>{std::string(68, '-')});
    EXPECT_EQ(kt::ErrorReportLines(nullptr, "  ", " \t"), std::vector<std::string>{std::string(68, '-')});
    EXPECT_EQ(kt::ErrorReportLines(nullptr, "Decode", "fix it"),
              (std::vector<std::string>{d34 + " on Decode " + d34, "Programer Message: fix it"}));
}

TEST(ErrorReportShape, ErrorKinds) {
    const std::string sep(68, '-');
    // Each of the two entries is numbered with two digits, and the count line follows them.
    const kt::DatabaseError db("engine", {{100, "first"}, {7, "second 50%"}});
    const std::system_error sys(std::error_code(2, std::system_category()), "open");
    const kt::InOutError io(5, "disk %s");
    const std::runtime_error plain("100% done %s %d");
    const kt::VariantError ours("bad cast");
    const std::ios_base::failure stream("stream", std::error_code(5, std::generic_category()));

    // Each kind gets the separator, a header line, one line per message and a count. Codes appear
    // for the database, system and I/O kinds. Any other std::exception is named by its type, with
    // its message on the next line. Format specifiers in messages stay as written.
    struct Case {
        const std::exception* error;
        std::vector<std::string> lines;
    } cases[] = {
        {&db,
         {sep, "讯息信息:", "EDBEngineError Error 01: Code: 100, Message: first",
          "EDBEngineError Error 02: Code: 7, Message: second 50%", "ErrorMessage Count: 2"}},
        {&sys, {sep, "讯息信息:", std::string("EWin32Error Error 01: Code: 2, Message: ") + sys.what(),
                "ErrorMessage Count: 1"}},
        {&io, {sep, "讯息信息:", "EInOutError Error 01: Code: 5, Message: disk %s", "ErrorMessage Count: 1"}},
        {&stream, {sep, "讯息信息:", std::string("EInOutError Error 01: Code: 5, Message: ") + stream.what(),
                   "ErrorMessage Count: 1"}},
        {&plain, {sep, "讯息信息:", "Exception is std::runtime_error\r\nMessage 01: 100% done %s %d",
                  "ErrorMessage Count: 1"}},
        {&ours, {sep, "讯息信息:", "Exception is kt::VariantError\r\nMessage 01: bad cast", "ErrorMessage Count: 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error->what());
        EXPECT_EQ(kt::ErrorReportLines(c.error, "", ""), c.lines);
    }
}

TEST_F(AlertLog, ErrorReportGoesToTheGeneratorLog) {
    ClientInstall();
    const std::runtime_error error("50% of %d");
    // The blank programmer message adds no line. Each report line goes to the generator log with
    // its own stamp.
    kt::WriteErrorReport(&error, "Unit.Func", "  ");
    const std::string text = kttest::ReadFile(install + "/Log/" + kt::GeneratorLogFileName(kt::Now()));
    const std::string stamp = R"(\[\d{4}.\d{2}.\d{2} \d{2}:\d{2}:\d{2}\] )";
    // The dot in the location is escaped for the regex, and the exception entry holds an embedded
    // CRLF under one stamp.
    const std::regex shape(stamp + "-{34} on Unit\\.Func -{34}\r\n" + stamp + "讯息信息:\r\n" + stamp +
                           "Exception is std::runtime_error\r\nMessage 01: 50% of %d\r\n" + stamp +
                           "ErrorMessage Count: 1\r\n");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST_F(AlertLog, ValueConversionFailuresAreLogged) {
    ClientInstall();
    kt::SetSystemCodePage(12346); // neither the requested nor the system code page converts
    const kt::Variant input = kt::Variant::ArrayOf({"中文", 1});
    // A failed conversion returns the element unchanged, still a wide string, and the byte string
    // likewise comes back with the same bytes.
    EXPECT_EQ(kt::VariantToAnsiCP(input, 12345).at(0).type(), kt::VarType::WideString);
    const kt::Variant bytes = kt::Variant::FromBytes("\xD6\xD0");
    const kt::Variant back = kt::VariantToWideCP(bytes, 12345);
    EXPECT_EQ(back.type(), kt::VarType::ByteString);
    EXPECT_EQ(back.bytes(), "\xD6\xD0");
    kt::SetSystemCodePage(1252);
    // The failed conversions are logged in the libstrs alert log, and the two LINE tags are the
    // entries looked for.
    const std::string text = kttest::ReadFile(logFile("libstrs"));
    EXPECT_NE(text.find("] LINE[2735] "), std::string::npos) << text;
    EXPECT_NE(text.find("] LINE[115] "), std::string::npos) << text;
}
