/*
 * Turns scripted text answers into the replies the lookup and date dialogs would give, so those
 * steps can run without a person. FilterRows reproduces the dialog's case-insensitive, any-column
 * filter. ResolveLookupAnswer and ResolveDateAnswer each interpret one command, and RowsReply
 * shapes the chosen rows into the reply array. AnswersFromText splits an answer script into the
 * queue of commands.
 */
#include "LookupAnswers.h"

#include <QString>

#include <stdexcept>

namespace kt::mantle {

namespace {
std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Each piece is trimmed and empty pieces are kept, so "A,,B" gives "A", "" and "B".
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t p = s.find(sep, start);
        out.push_back(trim(s.substr(start, p == std::string::npos ? std::string::npos : p - start)));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Lowers only ASCII letters and leaves other UTF-8 bytes untouched; it is applied only to the
// command keyword.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}
} // namespace

std::vector<size_t> FilterRows(const std::vector<TextRow>& rows, const std::string& filter) {
    std::vector<size_t> out;
    // QString makes the case-insensitive match work beyond ASCII. The filter is trimmed, so a
    // blank filter keeps every row.
    const QString f = QString::fromUtf8(filter).trimmed();
    for (size_t i = 0; i < rows.size(); ++i) {
        bool hit = f.isEmpty();
        for (size_t c = 0; !hit && c < rows[i].size(); ++c)
            hit = QString::fromUtf8(rows[i][c]).contains(f, Qt::CaseInsensitive);
        if (hit) out.push_back(i);
    }
    return out;
}

Variant RowsReply(const std::vector<TextRow>& rows, const std::vector<size_t>& chosen, bool multi) {
    if (chosen.empty()) return Variant();
    std::vector<Variant> out;
    for (size_t i : chosen) {
        // Indexes past the end are skipped; without multi, the first valid index ends the loop.
        if (i >= rows.size()) continue;
        std::vector<Variant> cols;
        for (const auto& c : rows[i]) cols.emplace_back(c);
        out.push_back(Variant::ArrayOf(cols));
        if (!multi) break;
    }
    return out.empty() ? Variant() : Variant::ArrayOf(out);
}

Variant ResolveLookupAnswer(const Variant& answer, const std::vector<TextRow>& rows, const std::string& filter,
                            bool multi) {
    const Variant a = answer.deref();
    if (a.isArray()) return a;
    const std::string raw = trim(a.toString());
    // The command is matched in lower case, but its argument is taken from raw, so key and filter
    // values keep their case.
    const std::string cmd = lowerAscii(raw);
    const std::vector<size_t> shown = FilterRows(rows, filter);
    if (cmd.empty() || cmd == "cancel") return Variant();
    // When the filter leaves nothing, ok and first pick no row and give Empty.
    if (cmd == "ok" || cmd == "first")
        return RowsReply(rows, shown.empty() ? std::vector<size_t>() : std::vector<size_t>{shown.front()}, multi);
    if (cmd == "all") return RowsReply(rows, shown, multi);
    if (startsWith(cmd, "row:")) {
        const std::string n = trim(raw.substr(4));
        size_t pos = 0;
        long index = -1;
        try {
            index = std::stol(n, &pos);
        } catch (const std::exception&) {
            pos = 0;
        }
        // pos checks that the whole text is a number, so "2x" and "" are rejected, and "-1" fails
        // the sign test.
        if (pos == 0 || pos != n.size() || index < 0)
            throw std::invalid_argument("scripted answer \"" + raw + "\": row:N needs a row number from 0");
        // N counts among the filtered rows, and past them the answer acts as a cancel. For rows A,
        // B, C with filter "c", only C is left, so row:0 gives C and row:1 gives Empty.
        if (size_t(index) >= shown.size()) return Variant();
        return RowsReply(rows, {shown[size_t(index)]}, multi);
    }
    if (startsWith(cmd, "key:")) {
        std::vector<size_t> chosen;
        // Keys are taken in the order given, and each picks only the first row with that first
        // column; an unknown key adds nothing.
        for (const std::string& k : split(raw.substr(4), ','))
            for (size_t i = 0; i < rows.size(); ++i)
                if (!rows[i].empty() && rows[i][0] == k) {
                    chosen.push_back(i);
                    break;
                }
        return RowsReply(rows, chosen, multi);
    }
    if (startsWith(cmd, "filter:")) return RowsReply(rows, FilterRows(rows, raw.substr(7)), multi);
    throw std::invalid_argument("scripted answer \"" + raw + "\" does not fit a lookup");
}

bool IsDate8(const std::string& t) {
    if (t.size() != 8) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    // stoi cannot fail here because all eight characters were checked to be digits.
    const int y = std::stoi(t.substr(0, 4)), m = std::stoi(t.substr(4, 2)), d = std::stoi(t.substr(6, 2));
    if (y < 1753 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Uses the Gregorian leap rule: 20240229 passes, while 19000229 fails because 1900 is
    // divisible by 100 but not by 400.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::string ResolveDateAnswer(const Variant& answer, const std::string& proposed) {
    const std::string raw = trim(answer.deref().toString());
    const std::string cmd = lowerAscii(raw);
    if (cmd.empty() || cmd == "cancel") return {};
    // The proposed date is returned as it is, without passing through IsDate8.
    if (cmd == "ok" || cmd == "first") return proposed;
    if (startsWith(cmd, "date:")) {
        const std::string d = trim(raw.substr(5));
        if (!IsDate8(d)) throw std::invalid_argument("scripted answer \"" + raw + "\": not a date YYYYMMDD");
        return d;
    }
    throw std::invalid_argument("scripted answer \"" + raw + "\" does not fit the date picker");
}

std::deque<Variant> AnswersFromText(const std::string& text) {
    std::deque<Variant> out;
    std::string cur;
    auto flush = [&] {
        const std::string t = trim(cur);
        // Empty pieces are dropped, so "ok;;\n row:2 " gives "ok" and "row:2".
        if (!t.empty()) out.emplace_back(t);
        cur.clear();
    };
    for (char c : text) {
        if (c == ';' || c == '\n')
            flush();
        else
            cur += c;
    }
    flush();
    return out;
}

} // namespace kt::mantle
