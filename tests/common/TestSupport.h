#pragma once
// Helpers every test program may use.
#include "platform/DialogService.h"

#include <string>

namespace kttest {

// The dialog recorder installed for the whole test program; cleared before every test.
kt::DialogRecorder& Dialogs();

// A fresh temporary directory, removed at exit.
std::string MakeTempDir(const std::string& prefix = "kttest");
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

// Folder of the repository's data/ and of the built libraries (from ctest's environment).
std::string DataDir();
std::string OutDir();

// Qt warnings that a test expects (and that must not fail it) are matched by substring.
void ExpectQtWarning(const std::string& fragment);

} // namespace kttest
