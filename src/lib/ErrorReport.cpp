/*
 * Writes alert log lines and exception reports to files below a Log folder. splitNow breaks a
 * day-count time value into date and clock fields, from which the stamps and file names are built.
 * logLine frames text with the stamp, and appendLine opens, appends and closes the file for each
 * line. WriteErrorReport turns an exception into lines with ErrorReportLines and hands each to
 * WriteGeneratorAlert, so every line of a block gets its own stamp. The writers catch exceptions
 * and report failure as false.
 */
#include "ErrorReport.h"

#include "HelmswayINI.h"
#include "LibStrs.h"
#include "platform/CodePage.h"
#include "platform/SysUtil.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ios>
#include <memory>
#include <system_error>
#include <typeinfo>

namespace kt {

namespace {

// Local time split into fields; every field stays 0 when the date cannot be decoded.
struct Stamp {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
};

Stamp splitNow(double now) {
    Stamp st;
    if (!DecodeDate(now, st.y, st.mo, st.d)) return st;
    // The fraction of the day becomes milliseconds; for example, 0.5 gives 43200000, that is
    // 12:00:00.000. fabs keeps the fraction positive for negative values.
    const double frac = std::fabs(now - std::trunc(now));
    long long msOfDay = std::llround(frac * 86400000.0);
    if (msOfDay >= 86400000) msOfDay = 86399999; // never roll into a next day the date lacks
    st.h = static_cast<int>(msOfDay / 3600000);
    st.mi = static_cast<int>(msOfDay / 60000 % 60);
    st.s = static_cast<int>(msOfDay / 1000 % 60);
    st.ms = static_cast<int>(msOfDay % 1000);
    return st;
}

// Formats up to three ints with a printf pattern such as %.2d. Unused arguments are ignored, and
// the buffer caps the result at 31 characters.
std::string digits(const char* fmt, int a, int b = 0, int c = 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

// The bytes a line is written in: the Chinese system code pages, else UTF-8.
std::string fileBytes(std::string_view utf8) {
    const int cp = SystemCodePage();
    // Text that is not valid UTF-8 is written unchanged, even on those code pages.
    if ((cp == 936 || cp == 950) && IsValidUtf8(utf8)) return EncodeCP(utf8, cp);
    return std::string(utf8);
}

// Refuses a file name holding a slash or NUL, so the line stays in `dir`, and creates the
// directory when missing. A short write is continued and an interrupted one retried; any open,
// write or close error gives false.
bool appendLine(const std::string& dir, const std::string& fileName, const std::string& line) {
    if (fileName.find('/') != std::string::npos || fileName.find('\0') != std::string::npos) return false;
    if (!DirectoryExists(dir) && !ForceDirectories(dir)) return false;
    const std::string path = dir + "/" + fileName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string bytes = fileBytes(line);
    // One write per line, so that lines of two processes never interleave inside a line.
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Demangles with the C++ ABI and frees the buffer through unique_ptr; when demangling fails, the
// raw type name is returned.
std::string demangled(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Gives, for example, "EInOutError Error 01: Code: 5, Message: " followed by the text.
std::string codedLine(const char* kind, int index, int code, std::string_view message) {
    // The message is appended, never used as a format.
    std::string line = std::string(kind) + " Error " + digits("%.2d", index) + ": Code: " + std::to_string(code) +
                       ", Message: ";
    line += message;
    return line;
}

// True for empty text and for text made only of control characters and spaces.
bool blank(std::string_view s) {
    for (unsigned char c : s)
        if (c > ' ') return false;
    return true;
}

std::string logLine(std::string_view stamp, std::string_view text) {
    std::string line;
    line.reserve(stamp.size() + text.size() + 5);
    line.append("[").append(stamp).append("] ").append(text).append("\r\n");
    return line;
}

bool writeAlert(std::string_view name, std::string_view text, std::string_view period, bool installBase) {
    try {
        // An empty install directory falls back to the executable's directory.
        std::string base = installBase ? GetInstallDir() : std::string();
        if (base.empty()) base = ExecutableDir();
        const double now = Now();
        return appendLine(base + "/Log", AlertLogFileName(name, period, now), logLine(AlertTimeStamp(now), text));
    } catch (...) {
        return false;
    }
}

} // namespace

// The separator is read from the locale on each call; it joins YYYY, MM and DD, followed by
// hh:nn:ss:zzz.
std::string AlertTimeStamp(double now) {
    const Stamp st = splitNow(now);
    const std::string sep = LocaleDateSeparator();
    return digits("%.4d", st.y) + sep + digits("%.2d", st.mo) + sep + digits("%.2d", st.d) + " " +
           digits("%.2d:%.2d:%.2d", st.h, st.mi, st.s) + ":" + digits("%.3d", st.ms);
}

// Period Y keeps only the year, M adds the month, and any other value the day too. A name Sync
// with period M gives Alert_Sync_, the year and month, then .log; a name holding a dot gets no
// extension.
std::string AlertLogFileName(std::string_view name, std::string_view period, double now) {
    const Stamp st = splitNow(now);
    std::string stamp = digits("%.4d", st.y);
    if (period != "Y") {
        stamp += digits("%.2d", st.mo);
        if (period != "M") stamp += digits("%.2d", st.d);
    }
    std::string file = "Alert_" + std::string(name) + "_" + stamp;
    if (name.find('.') == std::string_view::npos) file += ".log";
    return file;
}

std::string GeneratorLogFileName(double now) {
    const Stamp st = splitNow(now);
    return "Alert_QOLTAGenerator_" + digits("%.4d%.2d%.2d", st.y, st.mo, st.d) + ".log";
}

bool WriteAlertLog(std::string_view name, std::string_view text, std::string_view period, AlertLogBase base) {
    return writeAlert(name, text, period, base == AlertLogBase::InstallDir);
}

#ifndef KT_STANDALONE
bool WriteUpdaterAlertLog(std::string_view name, std::string_view text, std::string_view period) {
    return writeAlert(name, text, period, false);
}
#endif

bool WriteGeneratorAlert(std::string_view text) {
    try {
        const double now = Now();
        const Stamp st = splitNow(now);
        const std::string sep = LocaleDateSeparator();
        // Short date and long time, without milliseconds.
        const std::string stamp = digits("%.4d", st.y) + sep + digits("%.2d", st.mo) + sep + digits("%.2d", st.d) +
                                  " " + digits("%.2d:%.2d:%.2d", st.h, st.mi, st.s);
        // Uses GetLogBaseDir, not the install or executable directory that WriteAlertLog uses.
        return appendLine(GetLogBaseDir() + "/Log", GeneratorLogFileName(now), logLine(stamp, text));
    } catch (...) {
        return false;
    }
}

// Subclasses are tested before their bases. ios_base::failure derives from system_error and is
// tested first, so file errors are not labeled EWin32Error.
std::vector<std::string> ErrorReportLines(const std::exception* error, std::string_view location,
                                          std::string_view programmerMessage) {
    std::vector<std::string> lines;
    const std::string dashes(34, '-');
    lines.push_back(blank(location) ? dashes + dashes : dashes + " on " + std::string(location) + " " + dashes);
    if (error) {
        lines.push_back("讯息信息:");
        // The count numbers the lines; a DatabaseError without sub-errors reports a count of 0.
        int count = 0;
        if (const auto* db = dynamic_cast<const DatabaseError*>(error)) {
            for (const auto& sub : db->errors()) lines.push_back(codedLine("EDBEngineError", ++count, sub.code, sub.message));
        } else if (const auto* io = dynamic_cast<const InOutError*>(error)) {
            lines.push_back(codedLine("EInOutError", ++count, io->code(), io->what()));
        } else if (const auto* ios = dynamic_cast<const std::ios_base::failure*>(error)) {
            lines.push_back(codedLine("EInOutError", ++count, ios->code().value(), ios->what()));
        } else if (const auto* sys = dynamic_cast<const std::system_error*>(error)) {
            lines.push_back(codedLine("EWin32Error", ++count, sys->code().value(), sys->what()));
        } else {
            // This line holds its own CR LF, so the class name and the message appear on two lines
            // of one log entry.
            std::string line = "Exception is " + demangled(typeid(*error)) + "\r\nMessage " + digits("%.2d", ++count) + ": ";
            line += error->what();
            lines.push_back(std::move(line));
        }
        lines.push_back("ErrorMessage Count: " + std::to_string(count));
    }
    if (!blank(programmerMessage)) lines.push_back("Programer Message: " + std::string(programmerMessage));
    return lines;
}

// Write results are ignored and exceptions swallowed, so a report never disturbs its caller; a
// failed line does not stop later ones.
void WriteErrorReport(const std::exception* error, std::string_view location, std::string_view programmerMessage) {
    try {
        for (const std::string& line : ErrorReportLines(error, location, programmerMessage)) WriteGeneratorAlert(line);
    } catch (...) {
    }
}

} // namespace kt
