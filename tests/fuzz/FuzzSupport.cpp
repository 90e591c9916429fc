/*
 * Gives each fuzz process one scratch folder under TMPDIR, or /tmp when it is unset or empty,
 * created on the first call and reused afterwards.
 */
#include "FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fuzz {

std::string ScratchDir() {
    static const std::string dir = [] {
        const char* t = std::getenv("TMPDIR");
        std::string d = std::string(t && *t ? t : "/tmp") + "/ktfuzz-" + std::to_string(::getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

} // namespace fuzz
