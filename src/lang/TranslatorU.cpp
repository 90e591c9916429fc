#include "lang/TranslatorU.h"

#include "platform/SysUtil.h"

#include <cstdlib>
#include <map>
#include <mutex>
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

// The libraries loaded, by path, kept until this module goes (the plug-in is unloaded or the
// process ends): every form has a translator, and loading the library again would make it read
// OpenCC's dictionaries again.
class LoadedLibraries {
public:
    struct Entry {
        void* library = nullptr;
        void* symbols[5] = {};
    };
    ~LoadedLibraries() {
        for (auto& [path, e] : loaded_) kt::FreeLibrary(e.library);
    }
    std::mutex mu;
    std::map<std::string, Entry> loaded_;
};

LoadedLibraries& Loaded() {
    static LoadedLibraries libraries;
    return libraries;
}

constexpr const char* kEntries[5] = {"GBtoBIG5", "BIG5toGB", "GetBIG5Data", "GetGBData", "SaveOrder"};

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
    LoadedLibraries& libraries = Loaded();
    std::lock_guard<std::mutex> lock(libraries.mu);
    auto found = libraries.loaded_.find(path_);
    if (found == libraries.loaded_.end()) {
        LoadedLibraries::Entry e;
        e.library = kt::LoadLibrary(path_);
        if (!e.library) throw TranslatorError(LoadError(name_));
        for (int i = 0; i < 5; ++i) e.symbols[i] = kt::GetProcAddress(e.library, kEntries[i]);
        // A library without the two conversions is no language library: it is not kept.
        if (!e.symbols[0] || !e.symbols[1]) {
            kt::FreeLibrary(e.library);
            throw TranslatorError(kProcError);
        }
        found = libraries.loaded_.emplace(path_, e).first;
    }
    const LoadedLibraries::Entry& e = found->second;
    gbToBig5_ = reinterpret_cast<TextFn>(e.symbols[0]);
    big5ToGb_ = reinterpret_cast<TextFn>(e.symbols[1]);
    getBig5Data_ = reinterpret_cast<TextFn>(e.symbols[2]);
    getGbData_ = reinterpret_cast<TextFn>(e.symbols[3]);
    saveOrder_ = reinterpret_cast<OrderFn>(e.symbols[4]);
}

TTranslator::~TTranslator() = default;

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
