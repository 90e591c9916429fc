#pragma once
// Helpers every test program may use.
#include "platform/DialogService.h"

#include <string>
#include <vector>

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

// A program `dir`/`name` that writes the arguments it is started with, one a line, into
// `dir`/`name`.args: it stands in for a browser or the desktop's "open". Returns its path.
std::string RecordingProgram(const std::string& dir, const std::string& name);
// The arguments the recording program at `path` was started with (the record is taken away);
// empty when it was not started within `timeoutMs`.
std::vector<std::string> RecordedArguments(const std::string& path, int timeoutMs = 10000);

} // namespace kttest
