#pragma once
// Byte <-> Unicode conversion for the code pages the system names: 936 (GBK), 950 (Big5),
// 437 (English), plus 65001 (UTF-8). A character a code page cannot hold becomes that code page's
// default character "?"; bytes that do not decode become U+FFFD.
#include "KtExport.h"

#include <string>
#include <string_view>

namespace kt {

// Unicode (UTF-8) -> bytes. `lossy` is set when a default character had to be used.
KTRT_API std::string EncodeCP(std::string_view utf8, int codePage, bool* lossy = nullptr);
// bytes -> Unicode (UTF-8).
KTRT_API std::string DecodeCP(std::string_view bytes, int codePage);
// Byte length of a text in a code page (double-byte characters count two).
KTRT_API size_t ByteLengthCP(std::string_view utf8, int codePage);
KTRT_API bool IsValidUtf8(std::string_view bytes);
KTRT_API bool CodePageSupported(int codePage);

// System ANSI code page: decided by the locale (LC_ALL / LC_CTYPE / LANG: zh_CN* and
// *.GBK/*.GB2312 -> 936, zh_TW*, zh_HK* and *.BIG5 -> 950, anything else -> 1252);
// $KT_SYSTEM_CODEPAGE overrides; tests may set it directly.
KTRT_API int SystemCodePage();
KTRT_API void SetSystemCodePage(int codePage); // 0 restores the locale's
// Locale date separator for the system (used with code page 950): "/" unless overridden.
KTRT_API std::string LocaleDateSeparator();
// Overrides the separator ($KT_DATE_SEPARATOR otherwise); the empty text restores the default.
KTRT_API void SetLocaleDateSeparator(const std::string& separator);

} // namespace kt
