// Date texts in every kind of the company date format: reading a displayed date, year-month or
// panel bound, and showing a stored date. A stored date shows and reads back to the same stored
// date. Input: kind byte, separator up to the first NUL, then the text.
#include "FuzzSupport.h"

#include "lib/DateFormat.h"
#include "lib/LibStrs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in = fuzz::View(data, size);
    const int kind = fuzz::TakeChoice(in, 7); // 0 and 6: outside 1..5
    const auto parts = fuzz::Split(in, '\0', 2);
    const std::string sep = parts[0].substr(0, 4);
    const std::string text = parts.size() > 1 ? parts[1] : std::string();

    (void)kt::ParseDateByKind(text, kind, sep);
    (void)kt::Date8ToDateTime(text);
    (void)kt::IsValidDate8(text);
    (void)kt::ToStoredYearMonth(text, kind, sep);
    (void)kt::ReadBoundAsDate(text, static_cast<kt::PanelDateType>(kind % 6), sep, kt::GetBlankDate(kind, sep));
    std::string normalised;
    (void)kt::NormaliseFloatBound(text, normalised);
    (void)kt::GetDateMask(kind, sep);
    (void)kt::ToStoredDate(text, kind, sep);
    // Separators that hold digits, signs or blanks make a display that reads otherwise: no
    // promise there. Era kinds have no years before 1912.
    bool plainSep = !sep.empty();
    for (char c : sep) plainSep = plainSep && !(c >= '0' && c <= '9') && c != ' ' && c != '-' && c != '+' && c != '\t';
    bool eightDigits = text.size() == 8;
    for (char c : text) eightDigits = eightDigits && c >= '0' && c <= '9';
    const bool eraOk = kind < 4 || text >= "19120101";
    // A stored date shown in a field reads back to the same stored date.
    if (plainSep && eightDigits && eraOk && kind >= 1 && kind <= 5 && kt::IsValidDate8(text)) {
        const auto shown = kt::StoredDateToDisplay(text, kind, sep);
        if (!shown) __builtin_trap();
        if (kt::ToStoredDate(*shown, kind, sep) != text) __builtin_trap();
    }
    if (text.size() == 8) (void)kt::StoredDateToDisplay(text, kind, sep);
    if (text.size() == 6) (void)kt::StoredYearMonthToDisplay(text, kind, sep);
    return 0;
}
