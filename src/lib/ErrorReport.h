#pragma once
// Alert logs and error reports of the services that have no user interface of their own.
// Every call opens the log file, appends one line (or a block of lines) and closes it again, so
// a log survives a crash of the host. Writers never throw; a failure is a false result.
//
// Files live in <base>/Log/. Lines are "[" + local time stamp + "] " + text + "\r\n"; the stamp is
// "YYYY/MM/DD hh:nn:ss:zzz" in alert logs and "YYYY/MM/DD hh:nn:ss" (short date, long time) in
// the generator log; "/" is the locale date separator (kt::LocaleDateSeparator()).
// Byte encoding of the files: the system code page when it is 936 or 950 (what the tools of a
// Chinese installation read), UTF-8 otherwise.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

// An error of a database engine: one or more sub-errors, each with its code and message.
class DatabaseError : public std::runtime_error {
public:
    struct SubError {
        int code = 0;
        std::string message;
    };
    DatabaseError(std::string message, std::vector<SubError> errors)
        : std::runtime_error(std::move(message)), errors_(std::move(errors)) {}
    const std::vector<SubError>& errors() const noexcept { return errors_; }

private:
    std::vector<SubError> errors_;
};

// A file input/output error with its (errno-style) code.
class InOutError : public std::runtime_error {
public:
    InOutError(int code, std::string message) : std::runtime_error(std::move(message)), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

// Where WriteAlertLog puts its Log folder.
enum class AlertLogBase {
    InstallDir,    // the registered install directory, else the executable's directory
    ExecutableDir, // always the executable's directory (the updater's log)
};

// One line into <base>/Log/Alert_<name>_<stamp>[.log]. Period "D" (or anything but "M"/"Y",
// compared exactly) gives a file per day (YYYYMMDD), "M" per month (YYYYMM), "Y" per year
// (YYYY). ".log" is appended unless the name contains ".".
bool WriteAlertLog(std::string_view name, std::string_view text, std::string_view period,
                   AlertLogBase base = AlertLogBase::InstallDir);
#ifndef KT_STANDALONE
// The updater's variant: always below the executable's directory (no updater, no log in the
// standalone build).
bool WriteUpdaterAlertLog(std::string_view name, std::string_view text, std::string_view period);
#endif

// One line into GetLogBaseDir()/Log/Alert_QOLTAGenerator_YYYYMMDD.log.
bool WriteGeneratorAlert(std::string_view text);

// A block describing `error` (may be null) through WriteGeneratorAlert: a separator naming the
// location, the sub-errors of a DatabaseError, the code of a std::system_error or InOutError,
// or the class name and message of any other exception, then the programmer message.
void WriteErrorReport(const std::exception* error, std::string_view location,
                      std::string_view programmerMessage);

// The pieces the writers use (callers and tests).
std::string AlertLogFileName(std::string_view name, std::string_view period, double now);
std::string AlertTimeStamp(double now); // "YYYY/MM/DD hh:nn:ss:zzz"
std::string GeneratorLogFileName(double now); // "Alert_QOLTAGenerator_YYYYMMDD.log"
// The lines WriteErrorReport writes, in order (a line may hold a CR LF of its own).
std::vector<std::string> ErrorReportLines(const std::exception* error, std::string_view location,
                                          std::string_view programmerMessage);

} // namespace kt
