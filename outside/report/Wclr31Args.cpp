/*
 * Turns the automation arguments of a report run into RunArgs, and the run's option values into
 * WclrOptions, which ConditionTexts then turns into caption and value pairs in the header's
 * language. ParseRunArgs accepts either a 12-element array that carries a data code page or a
 * 7-element batch array. DecodeOptions accepts either a job record that wraps the option array
 * with settings and captions, or the bare option array, and both paths end in readOwn. Every text
 * element is read through text() in the data code page, and each malformed element raises a
 * ReportError that names its slot.
 */
#include "Wclr31Args.h"

#include "lib/CondText.h"
#include "lib/LibStrs.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cctype>

namespace wclr31 {

using kt::Variant;
using kt::VarType;
using ktr::ReportError;

namespace {

// A text element: wide strings as they are, byte strings read in the data code page, numbers as
// their text. Arrays and objects are no text.
std::string text(const Variant& v, int codePage, const std::string& what) {
    // Empty and Null read as an empty text, so an omitted element is the same as a blank one. Any
    // other scalar type goes through toString, and a failure there is reported against `what`.
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: return {};
    case VarType::ByteString: return kt::DecodeCP(v.bytes(), codePage);
    case VarType::WideString: return v.toString();
    case VarType::Array:
    case VarType::Object: throw ReportError(what + "应是文字，收到的是" + (v.isArray() ? "数组" : "对象") + "。");
    default:
        try {
            return v.toString();
        } catch (const std::exception&) {
            throw ReportError(what + "不能读成文字。");
        }
    }
}

// Strips whitespace at both ends. The end is stripped first, so an all-blank text ends up empty.
std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// Element k (from 0) of a one-dimensional array, whatever its lower bound.
const Variant& item(const Variant& a, int k) { return a.at(a.lowBound() + k); }
// Returns -1 for anything that is not a one-dimensional array, so count(v) < k also rejects
// non-arrays. The error texts tell the two cases apart by the negative value.
int count(const Variant& a) { return a.isArray() && a.dimCount() == 1 ? a.highBound() - a.lowBound() + 1 : -1; }

std::string slotName(int slot) { return "选项 " + std::to_string(slot); }

// A Boolean is taken as it is. Otherwise only Y, y, N or n after trimming is accepted, so an empty
// slot also raises an error.
bool yesNo(const Variant& v, int cp, int slot) {
    if (v.type() == VarType::Bool) return v.toBool();
    const std::string t = trimmed(text(v, cp, slotName(slot)));
    if (t == "Y" || t == "y") return true;
    if (t == "N" || t == "n") return false;
    throw ReportError(slotName(slot) + "（负荷来源）应是 Y 或 N，收到 \"" + t + "\"。");
}

// An empty date is allowed and means no bound. Anything else must be exactly eight characters and
// pass IsValidDate8.
std::string date8(const std::string& t, int slot) {
    const std::string d = trimmed(t);
    if (!d.empty() && (d.size() != 8 || !kt::IsValidDate8(d)))
        throw ReportError(slotName(slot) + "的日期 \"" + d + "\" 不是有效的 YYYYMMDD 日期。");
    return d;
}

// An omitted block gives an empty TextBlock. Otherwise it needs at least six elements: element 0
// is not read, 1 sets everyPage, 2 is the id, and 3 to 5 are lines. A text everyPage is true for
// Y, y, 1, True or true, and a number for any non-zero value. Blank lines are dropped, and the
// kept ones are stored untrimmed.
ktr::TextBlock block(const Variant& v, int cp, int slot) {
    ktr::TextBlock b;
    if (v.isEmptyOrNull()) return b;
    if (count(v) < 6) throw ReportError(slotName(slot) + "（页脚或签核）应是 6 个值的数组。");
    const Variant& every = item(v, 1);
    if (every.isText()) {
        const std::string t = trimmed(text(every, cp, slotName(slot)));
        b.everyPage = t == "Y" || t == "y" || t == "1" || t == "True" || t == "true";
    } else {
        b.everyPage = every.toIntDef(0) != 0;
    }
    b.id = trimmed(text(item(v, 2), cp, slotName(slot)));
    for (int k = 3; k < 6; ++k) {
        std::string line = text(item(v, k), cp, slotName(slot));
        if (!trimmed(line).empty()) b.lines.push_back(line);
    }
    return b;
}

// Slots are numbered from 1. Slots 1 to 5 are fixed, and the last four are counted from the end.
// With n = 9 they are 6 to 9; with n = 10 they are 7 to 10, and slot 6 is never read.
void readOwn(WclrOptions& o, const Variant& values, int cp) {
    const int n = count(values);
    if (n < 9) throw ReportError("选项值应是至少 9 个元素的数组（收到 " + std::to_string(std::max(n, 0)) + " 个）。");
    auto slot = [&](int s) -> const Variant& { return item(values, s - 1); };

    o.factory = trimmed(text(slot(1), cp, slotName(1) + "（工厂）"));

    const Variant& centres = slot(2);
    // An omitted centre slot selects all centres.
    if (centres.isEmptyOrNull()) {
        o.centres.kind = ktr::WorkCentreSelection::Kind::All;
    } else {
        if (count(centres) < 1) throw ReportError(slotName(2) + "（工作中心）应是区间或清单数组。");
        const std::string mark = text(item(centres, 0), cp, slotName(2));
        // A range needs exactly the mark and two ends. If both ends are blank, the selection falls
        // back to All; one blank end leaves that side open.
        if (mark == std::string(1, kt::kEntryMark)) {
            if (count(centres) != 3) throw ReportError(slotName(2) + "（工作中心区间）应有起、止两个值。");
            o.centres.kind = ktr::WorkCentreSelection::Kind::Range;
            o.centres.begin = trimmed(text(item(centres, 1), cp, slotName(2)));
            o.centres.end = trimmed(text(item(centres, 2), cp, slotName(2)));
            if (o.centres.begin.empty() && o.centres.end.empty()) o.centres.kind = ktr::WorkCentreSelection::Kind::All;
        } else if (mark == std::string(1, kt::kListMark)) {
            o.centres.kind = ktr::WorkCentreSelection::Kind::List;
            // A list entry is either a text or an array whose first element is the code. Blank
            // codes are skipped, so a list can end up with no codes and still be of kind List.
            for (int k = 1; k < count(centres); ++k) {
                const Variant& e = item(centres, k);
                const std::string code =
                    trimmed(e.isArray() ? (count(e) > 0 ? text(item(e, 0), cp, slotName(2)) : std::string())
                                        : text(e, cp, slotName(2)));
                if (!code.empty()) o.centres.codes.push_back(code);
            }
        } else {
            throw ReportError(slotName(2) + "（工作中心）的第一个值应是区间标记 #4 或清单标记 #5。");
        }
    }

    const Variant& dates = slot(3);
    if (!dates.isEmptyOrNull()) {
        // The date slot must be the entry mark followed by two dates. Reversed dates are swapped,
        // which plain string comparison orders correctly for YYYYMMDD: 20240301 and 20240105
        // become 20240105 to 20240301.
        if (count(dates) != 3 || text(item(dates, 0), cp, slotName(3)) != std::string(1, kt::kEntryMark))
            throw ReportError(slotName(3) + "（日期）应是 [#4, 起日, 止日]。");
        o.from8 = date8(text(item(dates, 1), cp, slotName(3)), 3);
        o.to8 = date8(text(item(dates, 2), cp, slotName(3)), 3);
        if (!o.from8.empty() && !o.to8.empty() && o.from8 > o.to8) std::swap(o.from8, o.to8);
    }
    o.workOrders = yesNo(slot(4), cp, 4);
    o.plans = yesNo(slot(5), cp, 5);

    o.signOff = block(slot(n - 3), cp, n - 3);
    o.footer = block(slot(n - 2), cp, n - 2);
    const Variant& type = slot(n - 1);
    if (!type.isEmptyOrNull()) {
        if (count(type) < 1) throw ReportError(slotName(n - 1) + "（日期类型）应是 [类型, 文字]。");
        int t = 0;
        // A text type is parsed with std::stoi, which reads leading digits, so " 3x" gives 3. A
        // parse failure, or a non-text that cannot convert, becomes 0 and so fails the 1 to 5
        // check below.
        try {
            const Variant& first = item(type, 0);
            t = first.isText() ? std::stoi(trimmed(text(first, cp, slotName(n - 1)))) : first.toInt();
        } catch (const std::exception&) {
            t = 0;
        }
        if (t < 1 || t > 5) throw ReportError(slotName(n - 1) + "（日期类型）应是 1 到 5。");
        o.dateType = t;
        if (count(type) > 1) o.dateTypeText = text(item(type, 1), cp, slotName(n - 1));
    }
    // The print date is the last slot and follows the same rule as the date range: blank, or a
    // valid YYYYMMDD.
    o.printDate8 = date8(text(slot(n), cp, slotName(n) + "（制表日期）"), n);
}

// A job record has a lower bound of 0 and either 3 or 5 elements, and its elements 0 and 2 must be
// arrays. Anything else is taken as a bare option array.
bool isJobRecord(const Variant& v) {
    if (!v.isArray() || v.dimCount() != 1 || v.lowBound() != 0) return false;
    if (v.highBound() != 2 && v.highBound() != 4) return false;
    return v.at(0).isArray() && v.at(2).isArray();
}

} // namespace

RunArgs ParseRunArgs(const Variant& args) {
    const Variant a = args.deref();
    const int n = count(a);
    if (n != 12 && n != 7)
        throw ReportError("报表模块的参数应是 12 个（批次作业 7 个）元素的数组，收到" +
                          (n < 0 ? std::string("的不是一维数组") : " " + std::to_string(n) + " 个") + "。");
    RunArgs r;
    if (n == 12) {
        const Variant& cpv = item(a, 11);
        // The code-page element is itself decoded with 936 when it is a byte or wide text. Other
        // scalars use toString, and an empty element leaves RunArgs' default code page.
        const std::string cpText = trimmed(cpv.isText() ? text(cpv, 936, "代码页") : cpv.isEmptyOrNull() ? "" : cpv.toString());
        if (!cpText.empty()) {
            try {
                // A text that is no number becomes -1 and goes through the same support check as
                // any other value.
                r.codePage = std::stoi(cpText);
            } catch (const std::exception&) {
                r.codePage = -1;
            }
            if (!kt::CodePageSupported(r.codePage))
                throw ReportError("不支持的资料代码页 \"" + cpText + "\"（可用 936、950、437）。");
        }
        const int cp = r.codePage;
        r.jobNo = trimmed(text(item(a, 0), cp, "作业编号"));
        r.extName = trimmed(text(item(a, 1), cp, "扩展名"));
        r.companyId = trimmed(text(item(a, 2), cp, "公司"));
        r.userId = trimmed(text(item(a, 3), cp, "用户"));
        r.dbName = trimmed(text(item(a, 4), cp, "数据库名称"));
        r.values = item(a, 5).deref();
        r.count = item(a, 6).toIntDef(1);
        r.jobKind = trimmed(text(item(a, 7), cp, "作业类型"));
        r.runKey = trimmed(text(item(a, 8), cp, "执行键"));
        r.productCode = trimmed(text(item(a, 9), cp, "产品代码"));
        const Variant& flag = item(a, 10);
        r.runFlag = flag.isText() ? trimmed(text(flag, cp, "执行旗标")) == "1" : flag.toIntDef(0) != 0;
    } else {
        // The batch form has no code-page element, so its texts are read in RunArgs' default code
        // page. Its job kind is always B, and its count and run flag keep their defaults.
        const int cp = r.codePage;
        r.jobNo = trimmed(text(item(a, 0), cp, "作业编号"));
        r.companyId = trimmed(text(item(a, 1), cp, "公司"));
        r.userId = trimmed(text(item(a, 2), cp, "用户"));
        r.values = item(a, 3).deref();
        r.dbName = trimmed(text(item(a, 4), cp, "数据库名称"));
        r.runKey = trimmed(text(item(a, 5), cp, "执行键"));
        r.productCode = trimmed(text(item(a, 6), cp, "产品代码"));
        r.jobKind = "B";
    }
    // These are the only two fields required in both forms; a blank job number or user passes
    // here.
    if (r.companyId.empty()) throw ReportError("没有指定公司。");
    if (r.dbName.empty()) throw ReportError("没有指定数据库名称。");
    return r;
}

WclrOptions DecodeOptions(const Variant& values, int codePage) {
    WclrOptions o;
    if (isJobRecord(values)) {
        const Variant& env = values.at(0);
        // Setting 13 (index 12) is read only when the settings array has at least 13 elements. A
        // text value goes through atoi, so a non-numeric text gives 0 and is accepted. A non-text
        // value that cannot convert gives -1 and is rejected.
        if (count(env) >= 13) {
            const Variant& flags = item(env, 12);
            const int f = flags.isText() ? std::atoi(text(flags, codePage, "设定 13").c_str()) : flags.toIntDef(-1);
            if (f < 0 || f > 7) throw ReportError("作业记录的设定 13（报表生成选项）应是 0 到 7。");
            o.outputs = f;
        }
        const Variant& info = values.at(1);
        // Up to five captions are taken, one for each fixed slot, from the first element of each
        // pair. A pair without elements adds an empty caption, which ConditionTexts replaces with
        // its default. If element 1 is not an array, count gives -1 and no captions are read.
        for (int s = 1; s <= 5 && s <= count(info); ++s) {
            const Variant& pair = item(info, s - 1);
            o.captions.push_back(count(pair) > 0 ? text(item(pair, 0), codePage, "选项说明") : std::string());
        }
        readOwn(o, values.at(2), codePage);
        return o;
    }
    if (!values.isArray()) throw ReportError("选项值应是数组。");
    readOwn(o, values, codePage);
    return o;
}

std::vector<ktr::Condition> ConditionTexts(const WclrOptions& o, const ktr::ReportHeader& header) {
    const ktr::Language lang = header.language();
    const bool en = lang == ktr::Language::English, tw = lang == ktr::Language::Traditional;
    const char* defaults[5][3] = {{"选择工厂", "選擇工廠", "Select factory"},
                                  {"选择工作中心", "選擇工作中心", "Work centre"},
                                  {"选择日期", "選擇日期", "Date range"},
                                  {"工单", "工單", "Work orders"},
                                  {"生产计划", "生產計劃", "Production plans"}};
    // A caption from the job record wins when it is non-empty. Otherwise the default is picked for
    // English, Traditional or, for any other language, Simplified.
    auto caption = [&](int i) {
        if (i < static_cast<int>(o.captions.size()) && !o.captions[i].empty()) return o.captions[i];
        return std::string(defaults[i][en ? 2 : tw ? 1 : 0]);
    };
    const std::string all = en ? "All" : "全部", open = en ? "any" : "不限", sep = en ? ", " : "、";
    // An empty end reads as open: begin "A10" with an empty end gives "A10 ~ any" in English.
    auto range = [&](const std::string& b, const std::string& e) {
        return (b.empty() ? open : b) + " ~ " + (e.empty() ? open : e);
    };
    std::string centres;
    switch (o.centres.kind) {
    case ktr::WorkCentreSelection::Kind::All: centres = all; break;
    case ktr::WorkCentreSelection::Kind::Range: centres = range(o.centres.begin, o.centres.end); break;
    // Codes are joined with the language's separator, so codes A and B give "A, B" in English. A
    // list left with no codes reads as all.
    case ktr::WorkCentreSelection::Kind::List:
        for (const auto& c : o.centres.codes) centres += (centres.empty() ? "" : sep) + c;
        if (centres.empty()) centres = all;
        break;
    }
    // Both dates blank reads as all. Otherwise each end is formatted by the header, and a blank
    // end reads as open.
    const std::string dates =
        o.from8.empty() && o.to8.empty() ? all : range(header.formatDate(o.from8), header.formatDate(o.to8));
    auto yes = [&](bool b) { return std::string(b ? (en ? "Yes" : "是") : (en ? "No" : "否")); };
    // The five pairs follow the fixed slots 1 to 5 and the default captions in the same order. A
    // blank factory reads as all.
    return {{caption(0), o.factory.empty() ? all : o.factory},
            {caption(1), centres},
            {caption(2), dates},
            {caption(3), yes(o.workOrders)},
            {caption(4), yes(o.plans)}};
}

} // namespace wclr31
