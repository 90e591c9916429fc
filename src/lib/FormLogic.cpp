/*
 * Text rules for forms: program codes and help topics derived from module and program names, a
 * parsed rights record, report addresses, default XML and lists of required items. The
 * required-item functions share one entry format, name;tested;part, inside comma-separated lists.
 * ParseRequiredList splits and parses such a list, and MergeRequiredList rebuilds one through
 * JoinRequiredParts. Every function works only on its arguments and keeps no state.
 */
#include "FormLogic.h"
#include "CountedList.h"

#include "LibStrs.h"
#include "LogicText.h"

namespace kt {

using logic::EqualsNoCase;
using logic::UpperAscii;
using logic::Utf8Length;
using logic::Utf8Prefix;

namespace {

// Accepts both slash kinds, so Windows and POSIX paths give the same file name.
std::string_view fileNameOf(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension includes its dot; a name without a dot has an empty extension.
std::string_view extensionOf(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : fileName.substr(dot);
}

// Escapes the characters that could end or break a double-quoted attribute value; other bytes pass
// unchanged.
std::string xmlAttribute(std::string_view s) {
    std::string r;
    for (char c : s) {
        switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        default: r += c;
        }
    }
    return r;
}

} // namespace

bool IsLibraryModule(std::string_view moduleFileName) {
    const auto ext = extensionOf(fileNameOf(moduleFileName));
    return EqualsNoCase(ext, ".dll") || EqualsNoCase(ext, ".so");
}

// Counts UTF-8 characters and drops the extension plus one more character for libraries, two
// otherwise, never going below 6. ABCDE012.dll gives 12-4-1=7, so ABCDE01; ABCD01X.exe gives
// 11-4-2=5, raised to 6, so ABCD01.
std::string ProgramCodeFromModule(std::string_view moduleFileName) {
    const auto name = fileNameOf(moduleFileName);
    const long long length = static_cast<long long>(Utf8Length(name));
    const long long ext = static_cast<long long>(Utf8Length(extensionOf(name)));
    long long count = length - ext - (IsLibraryModule(moduleFileName) ? 1 : 2);
    if (count < 6) count = 6;
    return UpperAscii(Utf8Prefix(name, static_cast<size_t>(count)));
}

// Character 4 picks the first digit: A gives 6 and M gives 8, both moving the test to character 5;
// anything else gives 1 and is itself tested. B adds 3 and R adds 2; any other character gives no
// topic. The last two characters and 0000 follow. XYZR07 gives XYZ with 12070000, and XYZAB12
// gives 63120000.
std::optional<HelpTopic> HelpTopicFor(std::string_view code) {
    if (code.size() < 4) return std::nullopt;
    std::string topic;
    size_t examined = 3; // character 4
    switch (UpperAscii(code[3])) {
    case 'A': topic = "6", examined = 4; break;
    case 'M': topic = "8", examined = 4; break;
    default: topic = "1"; break;
    }
    // A four-character code with A or M leaves no fifth character, so it has no topic.
    if (examined >= code.size()) return std::nullopt;
    switch (UpperAscii(code[examined])) {
    case 'B': topic += "3"; break;
    case 'R': topic += "2"; break;
    default: return std::nullopt;
    }
    topic += std::string(code.substr(code.size() - 2)) + "0000";
    return HelpTopic{std::string(code.substr(0, 3)), topic};
}

std::optional<UserRights> ParseUserRights(const Variant& recordIn, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<UserRights> {
        if (error) *error = why;
        return std::nullopt;
    };
    try {
        const Variant record = recordIn.deref();
        if (!record.isArray() || record.dimCount() != 1 || record.lowBound() > 1 || record.highBound() < 5)
            return fail("rights record is not an array with elements 1 to 5");
        UserRights r;
        const std::string fields = record.at(1).toString();
        const std::string comma = ",";
        r.field1 = ExtractField(fields, comma, 1);
        r.field2 = ExtractField(fields, comma, 2) == "Y";
        r.field3 = ExtractField(fields, comma, 3) == "Y";
        r.flags = ExtractField(fields, comma, 4);
        // Rights 7 and 8 are granted unless their flag is N; flag text shorter than that position
        // denies them.
        r.rightFlag7 = r.flags.size() >= 7 && r.flags[6] != 'N';
        r.rightFlag8 = r.flags.size() >= 8 && r.flags[7] != 'N';
        r.field5 = ExtractField(fields, comma, 5);
        r.field6 = ExtractField(fields, comma, 6);
        r.element2 = record.at(2).toString();
        r.element3 = record.at(3).toString();
        const Variant& limits = record.at(5);
        // Elements 4 and 5 form a counted list; an empty result marks the record as malformed.
        r.rightsLimits = CountedListText(record.at(4).toString(), limits.deref());
        if (r.rightsLimits.empty()) return fail("rights record element 5 is not a counted list");
        return r;
    } catch (const std::exception& e) {
        if (error) *error = std::string("rights record unreadable: ") + e.what();
        return std::nullopt;
    }
}

// Takes the first 8 UTF-8 characters of the job number, not bytes, then appends 0001.
std::string RunKey(std::string_view jobNo) { return Utf8Prefix(jobNo, 8) + "0001"; }

std::string MainTableName(std::string_view programCode, std::string_view jobNo, std::string_view extName) {
    return std::string(programCode) + std::string(jobNo) + RunKey(jobNo) + std::string(extName);
}

// Only 437 and 936 are recognised; any other code page, empty included, gives zh-CHT.
std::string WebCulture(std::string_view uiCodePage) {
    if (uiCodePage == "437") return "en";
    if (uiCodePage == "936") return "zh-CHS";
    return "zh-CHT";
}

// MainTable is built by MainTableName from the same program code, job number and extension, and
// IsPageBreak is sent with its value in single quotes.
std::string WebReportAddress(const WebReportRequest& q) {
    std::string a = q.siteUrl + "/Server/ReportView.aspx?";
    a += "UserID=" + q.userId;
    a += "&CompanyID=" + q.companyId;
    a += "&DbName=" + q.dbName;
    a += "&Culture=" + WebCulture(q.uiCodePage);
    a += "&ReportID=" + q.programCode;
    a += "&ExtName=" + q.extName;
    a += "&MainTable=" + MainTableName(q.programCode, q.jobNo, q.extName);
    a += "&IsPageBreak='N'";
    a += "&SendKey=" + q.sendKey;
    return a;
}

// Only the user id varies, and it is escaped as an attribute value.
std::string DefaultRecipientsXml(std::string_view userId) {
    return "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"" + xmlAttribute(userId) +
           "\" Name=\"\" Type=\"5\" Msg=\"YNN\"/></Root>";
}

// Names match without regard to case. Code page 437 selects the English caption and any other the
// Chinese; unknown names give an empty caption.
std::string CategoryDefaultCaption(std::string_view name, std::string_view dataCodePage) {
    static const char* const kChinese[] = {"商品分类方式一", "商品分类方式二", "商品分类方式三", "商品分类方式四"};
    static const char* const kEnglish[] = {"Inv.Cate.1", "Inv.Cate.2", "Inv.Cate.3", "Inv.Cate.4"};
    static const char* const kNames[] = {"SYS007", "SYS008", "SYS009", "SYS010"};
    for (int i = 0; i < 4; ++i)
        if (EqualsNoCase(name, kNames[i])) return dataCodePage == "437" ? kEnglish[i] : kChinese[i];
    return {};
}

namespace {
// Looping while start <= size also visits the piece after a trailing mark. Blank pieces are
// dropped, so "a, ,b," gives a and b.
std::vector<std::string> splitTrimmed(std::string_view list, char mark) {
    std::vector<std::string> r;
    size_t start = 0;
    while (start <= list.size()) {
        size_t at = list.find(mark, start);
        if (at == std::string_view::npos) at = list.size();
        std::string t = logic::Trim(list.substr(start, at - start));
        if (!t.empty()) r.push_back(std::move(t));
        start = at + 1;
    }
    return r;
}
} // namespace

// The item is tested unless field 2 reads N in either case, so a missing field 2 counts as tested.
// A part that is present but not a whole number becomes -1, so the item still has a part.
RequiredItem ParseRequiredItem(std::string_view item) {
    const std::string sep = ";";
    RequiredItem r;
    r.name = logic::Trim(ExtractField(item, sep, 1));
    r.tested = !EqualsNoCase(logic::TrimView(ExtractField(item, sep, 2)), "N");
    const std::string part = logic::Trim(ExtractField(item, sep, 3));
    if (!part.empty()) r.part = logic::ParseInteger(part).value_or(-1);
    return r;
}

std::vector<RequiredItem> ParseRequiredList(std::string_view list) {
    std::vector<RequiredItem> r;
    for (const auto& item : splitTrimmed(list, ',')) r.push_back(ParseRequiredItem(item));
    return r;
}

// An item with any part, even -1, is not tested on its own.
bool RequiredItemIsTested(const RequiredItem& item) { return item.tested && !item.part; }

std::string JoinRequiredParts(const std::vector<std::string>& parts) {
    std::string r;
    for (const auto& p : parts) {
        const std::string t = logic::Trim(p);
        if (t.empty()) continue;
        if (!r.empty()) r += ",";
        r += t;
    }
    return r;
}

// Keeps the first entry of each name from `current`, compares names without case, keeps only names
// that `keep` accepts, and leaves entries as written. `given` is appended last without being
// compared with those names. Blank text, given included, is dropped when joining.
std::string MergeRequiredList(std::string_view current, std::string_view given,
                              const std::function<bool(const std::string& name)>& keep) {
    std::vector<std::string> kept, names;
    for (const auto& entry : splitTrimmed(current, ',')) {
        const std::string name = ParseRequiredItem(entry).name;
        bool seen = false;
        for (const auto& n : names) seen = seen || EqualsNoCase(n, name);
        if (seen || !keep(name)) continue;
        names.push_back(name);
        kept.push_back(entry);
    }
    kept.emplace_back(given);
    return JoinRequiredParts(kept);
}

} // namespace kt
