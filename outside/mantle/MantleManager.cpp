/*
 * Host environment object on the demo database. It creates counter, validator and lookup
 * sub-objects that share the same Database, and exposes them alongside settings, messages, help
 * requests, tickets and module file lookups as automation properties and methods registered in the
 * constructor. Values come from the DEMO_INFO, MESSAGE and KTQMA tables, the registry value
 * MasterPath and the ticket key file. CreateManager and the exported factory CreateMantleManager
 * open the database and turn its DatabaseError into an AutoError naming the class.
 */
#include "MantleManager.h"

#include "HostObjects.h"
#include "platform/DialogService.h"
#include "platform/Registry.h"
#include "platform/SysUtil.h"
#include "platform/Ticket.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace kt::mantle {

namespace {
// Goes through unsigned char so bytes above 127 are valid tolower input; only ASCII letters
// change.
std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Strips spaces, tabs, CR and LF at both ends. Empty or all-whitespace input gives "".
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Folders that hold the master copies of modules: the registry value MasterPath (";"-separated).
// Without it there is no master copy, and the file updater leaves the installed modules alone.
std::vector<std::string> masterFolders() {
    std::vector<std::string> out;
    if (const auto v = registry::ReadString(kSettingsKey, "MasterPath")) {
        size_t start = 0;
        for (;;) {
            const size_t p = v->find(';', start);
            // For the last piece p is npos, so substr takes the rest. Pieces are trimmed and empty
            // ones dropped, so " /a ; ;/b" gives /a and then /b.
            const std::string f = trim(v->substr(start, p == std::string::npos ? p : p - start));
            if (!f.empty()) out.push_back(f);
            if (p == std::string::npos) break;
            start = p + 1;
        }
    }
    return out;
}

// Local time as 14 digits, year down to seconds with no separators, for the Modify element.
std::string localStamp(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}

// Escapes only &, < and >, which is enough for element text; quotes pass through unchanged.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}
} // namespace

Manager::Manager(std::shared_ptr<Database> db) : db_(std::move(db)) {
    // Each sub-object is created once, so every read of its property returns the same object.
    counter_ = AutoPtr<AutoObject>(new HostCounter(db_));
    validator_ = AutoPtr<AutoObject>(new HostValidator(db_));
    lookup_ = AutoPtr<AutoObject>(new LookupWindow(db_));

    // Re-read from DEMO_INFO on every read, with 1 as the default.
    addProperty("VersionType", [this] { return Variant(infoInt("VersionType", 1)); });
    addProperty("ProductID", [this] { return Variant(infoInt("ProductID", 1)); });
    addProperty("Com_Counter", [this] { return Variant(counter_.get()); });
    addProperty("Com_Validator", [this] { return Variant(validator_.get()); });
    addProperty("Com_F2Window", [this] { return Variant(lookup_.get()); });
    addMethod("GetMessage", [this](std::span<Variant> args) {
        return getMessage(arg(args, 0, "GetMessage").deref().toString(), arg(args, 1, "GetMessage").deref().toString());
    });
    addMethod("CallHelp", [this](std::span<Variant> args) { return callHelp(arg(args, 0, "CallHelp").deref()); });
    addMethod("GetFileList", [this](std::span<Variant> args) { return getFileList(arg(args, 0, "GetFileList").deref()); });
    // Lists every CallHelp request in call order as [prefix, topic] pairs.
    addProperty("HelpTopics", [this] { return Variant::ArrayOf(helpTopics_); });
    addProperty("DatabasePath", [this] { return Variant(db_->path()); });
    addMethod("GetTicket", [this](std::span<Variant> args) {
        return getTicket(arg(args, 0, "GetTicket").deref(), args.size() > 1 ? args[1].deref() : Variant());
    });
}

int Manager::infoInt(const char* name, int def) {
    const QueryResult r = db_->query("SELECT VALUE FROM DEMO_INFO WHERE NAME = ?1", {{std::string(name)}});
    // Returns def when there is no row or the value is null; def is also passed to toIntDef for
    // text that does not convert.
    if (r.rows.empty() || !r.rows[0][0]) return def;
    return Variant(*r.rows[0][0]).toIntDef(def);
}

Variant Manager::getMessage(const std::string& typeText, const std::string& numberText) {
    std::string type = trim(typeText);
    // The type is trimmed and uppercased, so " err " looks up "ERR".
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    std::string number = trim(numberText);
    // "-000004" (record without showing) names message 000004. Numbers are not padded: "-1" is
    // the code of a recorded exception text, not message 000001.
    if (!number.empty() && number[0] == '-') number.erase(0, 1);
    const QueryResult r =
        db_->query("SELECT MSG_TEXT FROM MESSAGE WHERE MSG_TYPE = ?1 AND MSG_NO = ?2", {{type, number}});
    // A missing message gives a not-found text naming the type and number instead of an error. A
    // null text gives "".
    if (r.rows.empty()) return Variant("信息不存在：类型 " + type + "，编号 " + number);
    return Variant(r.rows[0][0].value_or(""));
}

Variant Manager::callHelp(const Variant& request) {
    if (!request.isArray() || request.elementCount() < 2)
        throw AutoError("CallHelp: the argument must be the array [system prefix, help topic]");
    const std::string prefix = Element(request, 0).toString();
    const std::string topic = Element(request, 1).toString();
    // The topic is recorded before the message box is shown.
    helpTopics_.push_back(Variant::ArrayOf({Variant(prefix), Variant(topic)}));
    DialogRequest dlg;
    dlg.caption = "说明";
    dlg.text = "说明主题：系统 " + prefix + "，主题 " + topic;
    dlg.type = DialogType::Information;
    dlg.buttons = mbOK;
    Dialogs().ShowMessage(dlg);
    return Variant();
}

// A ticket for the application server daemon (docs/WIRE.md): the host vouches for its signed-in
// user, an active user of the demo ERP, signing with the installation's ticket key. Empty when
// no key is configured (the in-process server needs none).
Variant Manager::getTicket(const Variant& userArg, const Variant& companyArg) {
    const std::string user = trim(userArg.toString()), company = trim(companyArg.toString());
    if (user.empty()) throw AutoError("GetTicket: no user given");
    // The user must exist in KTQMA with MA007 = 'Y'. The company is optional and is empty when the
    // second argument is absent.
    const QueryResult known = db_->query("SELECT 1 FROM KTQMA WHERE MA001=?1 AND MA007='Y'", {{user}});
    if (known.rows.empty()) throw AutoError("GetTicket: " + user + " is no active user");
    std::string why;
    // The reason in why is not used. A missing key only makes the result an empty string, with no
    // error.
    const std::string key = ticket::ReadKey(ticket::DefaultKeyFile(), why);
    if (key.empty()) return Variant(std::string());
    constexpr int64_t kLifetime = 12 * 3600; // a working day; a form holds its connection that long
    // Expiry is the current Unix time plus 43200 seconds.
    return Variant(ticket::Issue(key, user, company, ticket::NowUnix() + kLifetime));
}

Variant Manager::getFileList(const Variant& request) {
    // Accepts either a plain name or an array whose element 0 is the name. Names containing a
    // separator, ".", ".." or nothing are rejected, so only entries directly inside a master
    // folder can match.
    const std::string name = request.isArray() ? Element(request, 0).toString() : request.toString();
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
        name == "..")
        throw AutoError("GetFileList: \"" + name + "\" is not a file name");
    // Module names come in the Windows form (x.dll); the Linux build of a module is x.so.
    std::vector<std::string> wanted{lowerAscii(name)};
    // For example, "Sales.DLL" looks for "sales.dll" and "sales.so". The length check keeps a bare
    // ".dll" from becoming ".so".
    if (wanted[0].size() > 4 && wanted[0].ends_with(".dll")) wanted.push_back(wanted[0].substr(0, wanted[0].size() - 4) + ".so");
    namespace fs = std::filesystem;
    // Folders are searched in registry order, and the first matching file wins. A folder that
    // cannot be opened sets ec and yields no entries.
    for (const std::string& folder : masterFolders()) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            if (!e.is_regular_file(ec)) continue;
            const std::string file = lowerAscii(e.path().filename().string());
            if (std::find(wanted.begin(), wanted.end(), file) == wanted.end()) continue;
            struct stat st {};
            // A file that stat cannot read is skipped, and the search goes on.
            if (stat(e.path().c_str(), &st) != 0) continue;
            const std::string path = fs::absolute(e.path()).string();
            return Variant("<File><Name>" + xmlEscape(e.path().filename().string()) + "</Name><Modify>" +
                           localStamp(st.st_mtime) + "</Modify><Size>" + std::to_string(st.st_size) + "</Size><Path>" +
                           xmlEscape(path) + "</Path></File>");
        }
    }
    // Empty when no master folder is configured or no folder holds a matching file.
    return Variant("");
}

std::string DatabasePathFromSettings() {
    // A non-empty KT_DEMO_DB wins over the registry value; an empty one is ignored.
    if (const char* env = std::getenv("KT_DEMO_DB"); env && *env) return env;
    if (const auto v = registry::ReadString(kSettingsKey, "Database")) return trim(*v);
    return {};
}

Variant CreateManager(const std::string& path) {
    try {
        return Variant(new Manager(Database::Open(path)));
    } catch (const DatabaseError& e) {
        throw AutoError(std::string(kManagerClass) + ": " + e.what());
    }
}

} // namespace kt::mantle

// Unlike CreateManager, this checks for an unconfigured path first and returns the raw object
// pointer.
kt::AutoObject* CreateMantleManager() {
    const std::string path = kt::mantle::DatabasePathFromSettings();
    if (path.empty())
        throw kt::AutoError(std::string(kt::mantle::kManagerClass) +
                            ": no demo database is configured (set KT_DEMO_DB or the value Database of [" +
                            kt::mantle::kSettingsKey + "])");
    try {
        return new kt::mantle::Manager(kt::mantle::Database::Open(path));
    } catch (const kt::mantle::DatabaseError& e) {
        throw kt::AutoError(std::string(kt::mantle::kManagerClass) + ": " + e.what());
    }
}
