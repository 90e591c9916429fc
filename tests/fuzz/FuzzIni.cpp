// INI texts and the registry store read from a file: every section and key of the input is read
// back through the lookups the callers use.
#include "FuzzSupport.h"

#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = fuzz::View(data, size);
    const kt::IniFile ini = kt::IniFile::FromText(in);
    for (const std::string& section : ini.Sections()) {
        for (const std::string& key : ini.ReadSection(section)) {
            (void)ini.ReadString(section, key, "");
            (void)ini.ReadInteger(section, key, -1);
        }
        (void)ini.ReadSectionValues(section);
        (void)ini.SectionExists(section);
    }
    static const std::string path = fuzz::ScratchDir() + "/registry.ini";
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(in.data(), static_cast<std::streamsize>(in.size()));
    }
    ::setenv("KT_REGISTRY_FILE", path.c_str(), 1);
    kt::registry::Reload();
    for (const std::string& section : ini.Sections()) {
        (void)kt::registry::KeyExists(section);
        for (const std::string& key : ini.ReadSection(section)) (void)kt::registry::ReadString(section, key);
    }
    (void)kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway", "ClientPath");
    return 0;
}
