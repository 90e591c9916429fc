#pragma once
// A demo database built once from data/demo for the whole test program, and call helpers.
#include "DemoDatabase.h"
#include "MantleManager.h"
#include "TestSupport.h"
#include "platform/Automation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mantletest {

// Path of the shared demo database (built on first use).
const std::string& DemoDb();
// A private copy of the demo database, for tests that change it.
std::string FreshDemoDb();
kt::Variant Manager();

// CheckValue / QueryData with the five by-reference arguments; `result` receives argument 5.
bool Validate(const kt::Variant& validator, const char* method, const std::string& table, const std::string& key,
              const std::string& db, const kt::Variant& params, kt::Variant& result);

// The 18-value request of F2GetData.
kt::Variant LookupRequest(const std::string& name, const std::string& key, const kt::Variant& params, bool multi,
                          const std::string& filter, const std::string& db = "SDTest60");

std::vector<std::string> Texts(const kt::Variant& array);

// Writes a registry store file and points KT_REGISTRY_FILE at it for the rest of the test.
class RegistryFile {
public:
    explicit RegistryFile(const std::string& content);
    ~RegistryFile();

private:
    std::string old_;
    bool had_ = false;
};

// Sets an environment variable for the lifetime of the object.
class EnvVar {
public:
    EnvVar(const char* name, const char* value);
    ~EnvVar();

private:
    std::string name_, old_;
    bool had_ = false;
};

} // namespace mantletest
