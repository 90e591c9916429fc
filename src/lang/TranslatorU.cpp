#include "lang/TranslatorU.h"

#include "platform/SysUtil.h"

#include <cstdlib>
#include <vector>

namespace {

// Only the message texts of the system are raised; the loader's reason would differ per machine.
std::string LoadError(const std::string& name) {
    return "Load Library " + name + " Error!";
}
const char kProcError[] = "Get Library Procedure Address Error!";

std::string OwnFolder() {
    const std::string path = kt::ModuleFileName(reinterpret_cast<const void*>(&OwnFolder));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

std::string TTranslator::DefaultLibraryName() {
    if (const char* e = std::getenv("KT_LANGUAGE_LIBRARY"); e && *e) return e;
    return "libKtlanguage.so";
}

TTranslator::TTranslator(const std::string& libraryName) : name_(libraryName) {
    if (name_.find('/') == std::string::npos) {
        const std::string dir = OwnFolder();
        if (!dir.empty() && kt::FileExists(dir + "/" + name_)) path_ = dir + "/" + name_;
    }
    if (path_.empty()) path_ = name_;
    library_ = kt::LoadLibrary(path_);
    if (!library_) throw TranslatorError(LoadError(name_));
    auto resolve = [this](const char* symbol) { return kt::GetProcAddress(library_, symbol); };
    gbToBig5_ = reinterpret_cast<TextFn>(resolve("GBtoBIG5"));
    big5ToGb_ = reinterpret_cast<TextFn>(resolve("BIG5toGB"));
    getBig5Data_ = reinterpret_cast<TextFn>(resolve("GetBIG5Data"));
    getGbData_ = reinterpret_cast<TextFn>(resolve("GetGBData"));
    saveOrder_ = reinterpret_cast<OrderFn>(resolve("SaveOrder"));
    if (!gbToBig5_ || !big5ToGb_) {
        kt::FreeLibrary(library_);
        library_ = nullptr;
        throw TranslatorError(kProcError);
    }
}

TTranslator::~TTranslator() {
    if (library_) kt::FreeLibrary(library_);
}

std::string TTranslator::call(TextFn fn, const char* entry, const std::string& text) const {
    if (!fn) return text;
    // Most conversions keep the length; one retry covers the others.
    std::vector<char> buffer(text.size() + text.size() / 2 + 16);
    int n = fn(text.c_str(), buffer.data(), int(buffer.size()));
    if (n >= int(buffer.size())) {
        buffer.resize(size_t(n) + 1);
        n = fn(text.c_str(), buffer.data(), int(buffer.size()));
    }
    if (n < 0 || n >= int(buffer.size())) throw TranslatorError(std::string(entry) + " refused the text");
    return std::string(buffer.data(), size_t(n));
}

std::string TTranslator::ToGB(const std::string& utf8) const {
    return call(big5ToGb_, "BIG5toGB", utf8);
}
std::string TTranslator::ToBig5(const std::string& utf8) const {
    return call(gbToBig5_, "GBtoBIG5", utf8);
}
