#pragma once
// TTranslator: the language library loaded by name with its five entry points. Texts cross as
// UTF-8 (see outside/language/Ktlanguage.h for the library's calling convention).
#include <stdexcept>
#include <string>

// Raised when the library cannot be loaded or lacks a required entry point, and when the library
// refuses a text.
class TranslatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TTranslator {
public:
    // The library the converter loads: $KT_LANGUAGE_LIBRARY when set (a file name or a path),
    // else "libKtlanguage.so".
    static std::string DefaultLibraryName();

    // A name without "/" is looked for beside the module holding this code (the plug-in, as the
    // other outside libraries), then where the library loader looks. Raises TranslatorError
    // "Load Library <name> Error!" or, without "GBtoBIG5" and "BIG5toGB",
    // "Get Library Procedure Address Error!". A library loaded once stays loaded (shared by
    // every translator of this module) until the module is unloaded.
    explicit TTranslator(const std::string& libraryName = DefaultLibraryName());
    ~TTranslator();
    TTranslator(const TTranslator&) = delete;
    TTranslator& operator=(const TTranslator&) = delete;

    // "BIG5toGB": traditional -> simplified characters. Raises TranslatorError when the library
    // refuses the text; the input when the entry point is absent.
    std::string ToGB(const std::string& utf8) const;
    // "GBtoBIG5": simplified -> traditional characters; as ToGB.
    std::string ToBig5(const std::string& utf8) const;

    const std::string& LibraryName() const { return name_; }
    // The file that was loaded.
    const std::string& LibraryPath() const { return path_; }

private:
    using TextFn = int (*)(const char*, char*, int);
    using OrderFn = int (*)(const char*);
    std::string call(TextFn fn, const char* entry, const std::string& text) const;

    std::string name_, path_;
    TextFn gbToBig5_ = nullptr;
    TextFn big5ToGb_ = nullptr;
    // Resolved as the library offers them; the plug-in never calls them.
    TextFn getBig5Data_ = nullptr;
    TextFn getGbData_ = nullptr;
    OrderFn saveOrder_ = nullptr;
};
