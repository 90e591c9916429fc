#pragma once
// The language library: simplified (GB) <-> traditional (Big5) Chinese characters, and the bytes
// of a text in the two code pages. Loaded at run time by name; these are its entry points.
//
// Texts are Unicode. Every text entry point has the form
//     int F(const char* text, char* result, int resultSize)
// - text: NUL-terminated UTF-8; null reads as the empty text.
// - returns the byte length of the whole result without its terminating NUL, or -1 when the text
//   is not valid UTF-8 or the conversion could not run (OpenCC's configuration missing).
// - the result and a NUL are written only when result is not null and resultSize is greater
//   than that length; otherwise nothing is written and the caller asks again with a buffer of
//   the returned length + 1. The buffer is the caller's; the library keeps nothing of it.
// Characters without a counterpart are kept as they are. All entry points are thread-safe.

#define KTLANG_API __attribute__((visibility("default")))

extern "C" {
// Simplified -> traditional characters as used in Taiwan (OpenCC "s2tw"), UTF-8 to UTF-8.
KTLANG_API int GBtoBIG5(const char* text, char* result, int resultSize);
// Traditional (Taiwan) -> simplified characters (OpenCC "tw2s"), UTF-8 to UTF-8.
KTLANG_API int BIG5toGB(const char* text, char* result, int resultSize);
// The text's bytes in Big5 (code page 950); a character Big5 cannot hold becomes "?".
KTLANG_API int GetBIG5Data(const char* text, char* result, int resultSize);
// The text's bytes in GBK (code page 936); a character GBK cannot hold becomes "?".
KTLANG_API int GetGBData(const char* text, char* result, int resultSize);
// Writes the conversion order in use to the file `path` (UTF-8, replaced when it exists):
//     GBtoBIG5=<OpenCC configuration>
//     BIG5toGB=<OpenCC configuration>
// Returns 0, or -1 when the file cannot be written or a configuration cannot be opened.
KTLANG_API int SaveOrder(const char* path);
}
