#pragma once
// The counted-list text of a rights record: prefix ETX N ETX item1 ETX ... itemN ETX, where
// `list` is a 1-D array whose first element is the count N and the next N elements are the
// items. "" when `list` is not such an array. Both builds read rights records with it; only the
// package build offers it as the library's JoinCountedList.
#include "platform/Variant.h"

#include <exception>
#include <string>
#include <string_view>

namespace kt {

inline std::string CountedListText(std::string_view prefix, const Variant& list) {
    try {
        if (!list.isArray() || list.dimCount() != 1) return {};
        const int32_t low = list.lowBound(1);
        const int32_t available = list.elementCount();
        if (available < 1) return {};
        const Variant& first = list.at(low);
        if (!first.isNumeric() && !first.isText()) return {};
        const int32_t n = first.toInt();
        if (n > available - 1) return {};
        std::string out(prefix);
        out += '\x03';
        out += first.toString();
        out += '\x03';
        for (int32_t i = 1; i <= n; ++i) {
            out += list.at(low + i).toString();
            out += '\x03';
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace kt
