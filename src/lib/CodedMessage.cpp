/*
 * Parses coded message strings, formats message texts from placeholders and text arguments, and
 * keeps a form's record of codes and texts. A code is split into a type, a number and up to ten
 * arguments. MessageArguments pads these to ten for CodedMessageText, which formats the fetched
 * text through FormatMessageText and falls back to the raw text plus arguments on any failure.
 * FormatMessageText walks the format once, taking arguments in order unless an index resets the
 * position, and reads every numeric argument strictly from text. The dialog functions map only the
 * first letter of a type, and MessageLog accumulates codes and distinct texts.
 */
#include "CodedMessage.h"

#include "LibStrs.h"
#include "LogicText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace kt {

using logic::ParseInteger;
using logic::TrimView;

CodedMessage ParseCodedMessage(std::string_view code) {
    CodedMessage m;
    std::string rest(code);
    // The type is the first field and the number the second. A number like "-123" gives show false
    // and is stored as "123"; "0", "" or a non-number also give show false but keep their text.
    m.type = CutFirstField(rest, ";");
    std::string number = CutFirstField(rest, ";");
    m.show = ParseInteger(number).value_or(0) > 0;
    if (!m.show && !number.empty() && number.front() == '-') number.erase(0, 1);
    m.number = number;
    while (!rest.empty() && m.args.size() < 9) m.args.push_back(CutFirstField(rest, ";"));
    if (!rest.empty()) {
        std::string after = rest;
        std::string tenth = CutFirstField(after, ";");
        m.args.push_back(after.empty() ? tenth : rest);
    }
    // A code with no arguments still yields one empty argument.
    if (m.args.empty()) m.args.emplace_back();
    return m;
}

std::array<std::string, 10> MessageArguments(const CodedMessage& message) {
    std::array<std::string, 10> a;
    // Arguments past the tenth are dropped, and missing ones stay empty.
    for (size_t i = 0; i < message.args.size() && i < a.size(); ++i) a[i] = message.args[i];
    return a;
}

namespace {

std::optional<long long> readWhole(std::string_view s) {
    s = TrimView(s);
    // One leading '+' is allowed after trimming. The whole text must be the number, so "12a" and
    // values beyond the range of long long are refused.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> readNumber(std::string_view s) {
    s = TrimView(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Texts such as "inf" or "nan" that parse as non-finite doubles are refused as well.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string groupThousands(const std::string& fixed) {
    size_t start = (!fixed.empty() && fixed[0] == '-') ? 1 : 0;
    size_t point = fixed.find('.');
    if (point == std::string::npos) point = fixed.size();
    std::string r = fixed.substr(0, start);
    const std::string digits = fixed.substr(start, point - start);
    // A comma goes before each digit that has a multiple of three digits after it. "-1234567.89"
    // has seven integer digits, so commas go before indices 1 and 4, giving "-1,234,567.89".
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) r += ',';
        r += digits[i];
    }
    return r + fixed.substr(point);
}

// Scientific form of the standard formatting call: mantissa digits = precision, "E", sign and at
// least three exponent digits.
std::string scientific(double v, int precision) {
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    char buf[64];
    // The mantissa has one leading digit and precision-1 decimals, and the exponent is padded
    // after its sign: 1234.5 with precision 3 prints "1.23E+03" and becomes "1.23E+003".
    std::snprintf(buf, sizeof buf, "%.*E", precision - 1, v);
    std::string s = buf;
    const size_t e = s.find('E');
    if (e == std::string::npos || e + 2 > s.size()) return s;
    std::string exp = s.substr(e + 2);
    while (exp.size() < 3) exp.insert(0, "0");
    return s.substr(0, e + 2) + exp;
}

} // namespace

// Widths and precisions beyond this are refused, whether written or taken from an argument.
constexpr int kMaxWidth = 100000;

bool FormatMessageText(std::string_view fmt, const std::vector<std::string>& args, std::string& out) {
    out.clear();
    size_t next = 0; // the argument an unindexed placeholder takes
    size_t i = 0;
    auto takeArg = [&](const std::string*& a) {
        if (next >= args.size()) return false;
        a = &args[next++];
        return true;
    };
    auto readCount = [&](int& value, bool& given) -> bool {
        given = false;
        // A '*' takes the next argument, which must be an integer within ±kMaxWidth. Written
        // digits fail as soon as the value passes kMaxWidth, so the count cannot overflow.
        if (i < fmt.size() && fmt[i] == '*') {
            const std::string* a = nullptr;
            if (!takeArg(a)) return false;
            auto v = ParseInteger(*a);
            // The same bound as a written width; also keeps INT_MIN from being negated.
            if (!v || *v > kMaxWidth || *v < -kMaxWidth) return false;
            value = *v;
            given = true;
            ++i;
            return true;
        }
        size_t start = i;
        long long v = 0;
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
            v = v * 10 + (fmt[i] - '0');
            if (v > kMaxWidth) return false;
            ++i;
        }
        if (i > start) {
            value = static_cast<int>(v);
            given = true;
        }
        return true;
    };

    while (i < fmt.size()) {
        const char c = fmt[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        // A '%' at the very end is a truncated placeholder and fails the whole text.
        if (i >= fmt.size()) return false;
        if (fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Optional "index:" — digits followed by a colon.
        {
            size_t j = i;
            long long idx = 0;
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && idx <= 100000) idx = idx * 10 + (fmt[j++] - '0');
            if (j > i && j < fmt.size() && fmt[j] == ':') {
                next = static_cast<size_t>(idx);
                i = j + 1;
            }
        }
        bool left = false;
        if (i < fmt.size() && fmt[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0, precision = -1;
        bool hasWidth = false, hasPrecision = false;
        if (!readCount(width, hasWidth)) return false;
        // A negative width taken from '*' means left alignment with its magnitude as the width.
        if (width < 0) {
            left = true;
            width = -width;
        }
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            if (!readCount(precision, hasPrecision)) return false;
            // A '.' with no count after it means precision 0.
            if (!hasPrecision) precision = 0, hasPrecision = true;
        }
        if (i >= fmt.size()) return false;
        // Type letters are folded to upper case, so "%d" and "%D" behave alike.
        const char type = logic::UpperAscii(fmt[i++]);
        const std::string* arg = nullptr;
        // Each placeholder consumes an argument; running past the end fails the call.
        if (!takeArg(arg)) return false;

        std::string piece;
        switch (type) {
        case 'S':
            piece = *arg;
            if (hasPrecision && precision >= 0) piece = logic::Utf8Prefix(piece, static_cast<size_t>(precision));
            break;
        case 'D':
        case 'U':
        case 'X': {
            auto v = readWhole(*arg);
            if (!v) return false;
            char buf[64];
            // U and X print the value as unsigned: "-1" gives 18446744073709551615 or
            // FFFFFFFFFFFFFFFF.
            if (type == 'X')
                std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(*v));
            else if (type == 'U')
                std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(*v));
            else
                std::snprintf(buf, sizeof buf, "%lld", *v);
            piece = buf;
            // Precision is the least number of digits.
            const bool neg = !piece.empty() && piece[0] == '-';
            const size_t digits = piece.size() - (neg ? 1 : 0);
            // Zeros go after the sign: "-42" with precision 5 gives "-00042".
            if (hasPrecision && precision > 0 && static_cast<size_t>(precision) > digits)
                piece.insert(neg ? 1 : 0, static_cast<size_t>(precision) - digits, '0');
            break;
        }
        case 'E':
        case 'F':
        case 'G':
        case 'N': {
            auto v = readNumber(*arg);
            if (!v) return false;
            char buf[512];
            if (type == 'E') {
                // E and G default to 15 significant digits; F and N default to 2 decimals and are
                // capped at 18.
                piece = scientific(*v, hasPrecision ? precision : 15);
            } else if (type == 'G') {
                const int p = hasPrecision ? std::max(1, std::min(precision, 18)) : 15;
                std::snprintf(buf, sizeof buf, "%.*G", p, *v);
                piece = buf;
            } else {
                const int p = hasPrecision ? std::min(precision, 18) : 2;
                // Magnitudes of 1e300 or more fail F and N.
                if (std::fabs(*v) >= 1e300) return false;
                std::snprintf(buf, sizeof buf, "%.*f", p, *v);
                piece = type == 'N' ? groupThousands(buf) : std::string(buf);
            }
            break;
        }
        default: return false;
        }
        // Width pads with spaces, counted by logic::Utf8Length of the piece. Padding goes on the
        // left unless '-' or a negative width asked for left alignment, and a piece already as
        // wide is left as it is.
        const size_t len = logic::Utf8Length(piece);
        if (hasWidth && static_cast<size_t>(width) > len) {
            const std::string pad(static_cast<size_t>(width) - len, ' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return true;
}

bool FormatMessageValues(std::string_view format, const std::vector<Variant>& args, std::string& out) {
    std::vector<std::string> texts;
    texts.reserve(args.size());
    try {
        // An argument whose text conversion throws fails the whole call, leaving an empty result.
        for (const auto& a : args) texts.push_back(a.deref().toString());
    } catch (const std::exception&) {
        out.clear();
        return false;
    }
    return FormatMessageText(format, texts, out);
}

std::string CodedMessageText(std::string_view raw, bool fetched, const std::array<std::string, 10>& args) {
    std::string text;
    if (fetched && FormatMessageText(raw, std::vector<std::string>(args.begin(), args.end()), text)) return text;
    // Raw "Value %d" with ten empty arguments fails on %d and gives "Value %d", a carriage return
    // and ten ';'.
    text = std::string(raw) + "\r";
    for (const auto& a : args) text += a + ";";
    return text;
}

std::string NoMessageSourceText(std::string_view type, std::string_view number) {
    return "Can not Get Message\rType= " + std::string(type) + ", ID= " + std::string(number) + " ";
}

MessageDialogStyle CodedMessageDialog(std::string_view type) {
    // Only the first character decides, and it must match exactly: "Error" counts as E, while a
    // lower-case "e" gives a plain dialog.
    const char c = type.empty() ? '\0' : type.front();
    switch (c) {
    case 'E': return {MessageDialogKind::Error, MessageButtons::Ok};
    case 'I': return {MessageDialogKind::Information, MessageButtons::Ok};
    case 'W':
    case 'C':
    case 'D': return {MessageDialogKind::Warning, MessageButtons::Ok};
    case 'Q': return {MessageDialogKind::Confirmation, MessageButtons::Ok};
    default: return {MessageDialogKind::Plain, MessageButtons::Ok};
    }
}

MessageDialogStyle FormattedMessageDialog(std::string_view type) {
    const char c = type.empty() ? '\0' : type.front();
    switch (c) {
    case 'E': return {MessageDialogKind::Error, MessageButtons::Ok};
    case 'I': return {MessageDialogKind::Information, MessageButtons::Ok};
    case 'W':
    case 'C': return {MessageDialogKind::Warning, MessageButtons::OkCancel};
    case 'Q': return {MessageDialogKind::Confirmation, MessageButtons::OkCancel};
    case 'D': return {MessageDialogKind::Warning, MessageButtons::YesNoCancel};
    default: return {MessageDialogKind::Plain, MessageButtons::Ok};
    }
}

void MessageLog::addText(std::string_view text) {
    // The check is a substring search over the joined list, so a text already occurring inside a
    // longer recorded text is not added again. Codes, by contrast, are always appended.
    if (texts_.find(text) == std::string::npos) {
        texts_ += text;
        texts_ += "; ";
    }
}

void MessageLog::RecordCoded(std::string_view code, std::string_view text) {
    codes_ += code;
    codes_ += "; ";
    addText(text);
}

void MessageLog::RecordError(std::string_view text) {
    const std::string_view t = TrimView(text);
    // An empty text after trimming clears both lists instead of recording anything; otherwise the
    // trimmed text is recorded.
    if (t.empty()) {
        Clear();
        return;
    }
    codes_ += "E;-1; ";
    addText(t);
}

void MessageLog::Clear() {
    codes_.clear();
    texts_.clear();
}

} // namespace kt
