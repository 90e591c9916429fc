#pragma once
// What the host shows of the demo database, read through its environment object.
#include "platform/Variant.h"

#include <string>
#include <vector>

namespace host {

struct Program {
    std::string code, name, kind, module, englishName;
};
struct Company {
    std::string id, name, database;
};
struct User {
    std::string id, name;
};

// Raise kt::AutoError when the environment object refuses.
std::vector<Program> Programs(const kt::Variant& environment); // table ADMMB
std::vector<Company> Companies(const kt::Variant& environment);
std::vector<User> Users(const kt::Variant& environment); // active users (KTQMA)

// The environment object named in the registry store ("MantleWorkCenter.Manager").
kt::Variant CreateEnvironment();

} // namespace host
