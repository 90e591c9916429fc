#pragma once
// Operating-system services the system needs: identity, folders, libraries.
#include "KtExport.h"

#include <string>

namespace kt {

KTRT_API std::string UserName();     // login name, at most 32 characters
KTRT_API std::string ComputerName(); // host name; empty when unknown
KTRT_API std::string TempDir();      // $TMPDIR or /tmp, ending without "/"

// Shared libraries. LoadLibrary returns nullptr on failure; LastLibraryError tells why.
KTRT_API void* LoadLibrary(const std::string& path);
KTRT_API void* GetProcAddress(void* lib, const char* symbol);
KTRT_API void FreeLibrary(void* lib);
KTRT_API std::string LastLibraryError();
// Full path of the module (shared library or executable) holding `address`.
KTRT_API std::string ModuleFileName(const void* address);
KTRT_API std::string ExecutablePath();
KTRT_API std::string ExecutableDir();

KTRT_API bool FileExists(const std::string& path);
KTRT_API bool DirectoryExists(const std::string& path);
KTRT_API bool ForceDirectories(const std::string& path);

// Local date/time as a day count since 1899-12-30 with the time as fraction.
KTRT_API double Now();
KTRT_API double Today();

} // namespace kt
