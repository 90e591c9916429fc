/*
 * Shared helpers for the mantle tests. DemoDb builds the demo database once per process in a
 * temporary folder, and FreshDemoDb and Manager reuse that file. Validate and LookupRequest pack
 * arguments in the shape the automation methods take. RegistryFile and EnvVar change a process
 * environment variable for their lifetime and on destruction restore the earlier value or remove
 * it; RegistryFile also reloads the registry store both times.
 */
#include "MantleFixture.h"

#include "platform/Registry.h"

#include <cstdlib>
#include <filesystem>

namespace mantletest {

// The function-local static is built on first use. If the build throws, the static stays
// uninitialized and the next call tries again.
const std::string& DemoDb() {
    static const std::string path = [] {
        const std::string p = kttest::MakeTempDir("mantle") + "/demo.db";
        kt::mantle::BuildDatabase(p, kt::mantle::ReadScripts(kttest::DataDir() + "/demo"));
        return p;
    }();
    return path;
}

std::string FreshDemoDb() {
    const std::string p = kttest::MakeTempDir("mantle-fresh") + "/demo.db";
    // Each copy goes into a new temporary folder, so the destination does not already exist.
    std::filesystem::copy_file(DemoDb(), p);
    return p;
}

kt::Variant Manager() { return kt::mantle::CreateManager(DemoDb()); }

bool Validate(const kt::Variant& validator, const char* method, const std::string& table, const std::string& key,
              const std::string& db, const kt::Variant& params, kt::Variant& result) {
    // Arguments are copied into locals because Ref needs modifiable variants. The caller's result
    // is passed by reference and receives argument 5.
    kt::Variant t(table), k(key), d(db), p(params);
    std::vector<kt::Variant> args{kt::Variant::Ref(t), kt::Variant::Ref(k), kt::Variant::Ref(d), kt::Variant::Ref(p),
                                  kt::Variant::Ref(result)};
    return kt::Invoke(validator, method, args).toBool();
}

kt::Variant LookupRequest(const std::string& name, const std::string& key, const kt::Variant& params, bool multi,
                          const std::string& filter, const std::string& db) {
    // The bounds 0 to 17 give the 18 slots the request needs. Slot 17 carries user 796.
    kt::Variant r = kt::Variant::Array(0, 17);
    r[0] = kt::Variant::ArrayOf({kt::Variant(name), kt::Variant(key)});
    r[1] = params;
    r[2] = kt::Variant(multi);
    r[3] = kt::Variant(filter);
    r[4] = kt::Variant(db);
    r[5] = kt::Variant(db);
    r[6] = kt::Variant(0);
    r[7] = kt::Variant(1);
    r[8] = kt::Variant(false);
    r[9] = kt::Variant(1);
    r[10] = kt::Variant("");
    r[11] = kt::Variant("");
    r[12] = kt::Variant("");
    r[13] = kt::Variant("");
    r[14] = kt::Variant(true);
    r[15] = kt::Variant(true);
    r[16] = kt::Variant();
    r[17] = kt::Variant("796");
    return r;
}

std::vector<std::string> Texts(const kt::Variant& array) {
    std::vector<std::string> out;
    if (!array.isArray()) return out;
    for (const kt::Variant& e : array.elements()) out.push_back(e.toString());
    return out;
}

RegistryFile::RegistryFile(const std::string& content) {
    if (const char* v = std::getenv("KT_REGISTRY_FILE")) {
        had_ = true;
        old_ = v;
    }
    const std::string path = kttest::MakeTempDir("mantle-reg") + "/registry.ini";
    kttest::WriteFile(path, content);
    // The registry store is found through KT_REGISTRY_FILE, so Reload makes the new file take
    // effect right away.
    setenv("KT_REGISTRY_FILE", path.c_str(), 1);
    kt::registry::Reload();
}

RegistryFile::~RegistryFile() {
    if (had_)
        setenv("KT_REGISTRY_FILE", old_.c_str(), 1);
    else
        unsetenv("KT_REGISTRY_FILE");
    // Reloading after the restore stops later tests from reading this test's store.
    kt::registry::Reload();
}

EnvVar::EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* v = std::getenv(name)) {
        had_ = true;
        old_ = v;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

EnvVar::~EnvVar() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

} // namespace mantletest
