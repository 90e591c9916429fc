// The client and server configuration readers (HelmswayC.ini, HelmswayS.ini) on an installation
// whose files hold the input: the part before the first NUL byte is the client file, the rest
// the server file.
#include "FuzzSupport.h"

#include "lib/HelmswayINI.h"
#include "platform/Registry.h"

#include <cstdlib>
#include <fstream>

namespace {
void write(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        const std::string d = fuzz::ScratchDir();
        write(d + "/helmsway-registry.ini",
              "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + d + "\nServerPath=" + d + "\n");
        ::setenv("KT_REGISTRY_FILE", (d + "/helmsway-registry.ini").c_str(), 1);
        kt::registry::Reload();
        return d;
    }();
    const auto parts = fuzz::Split(fuzz::View(data, size), '\0', 2);
    write(dir + "/HelmswayC.ini", parts[0]);
    write(dir + "/HelmswayS.ini", parts.size() > 1 ? parts[1] : std::string());
    const kt::THelmswayIniC client;
    (void)client.Servers().debugString();
    const kt::THelmswayIniS server;
    (void)server.DBSettings().debugString();
    return 0;
}
