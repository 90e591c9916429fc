#pragma once
// Read-only registry store: an INI-format file whose sections are key paths such as
// [HKEY_LOCAL_MACHINE\Software\KTQ\Helmsway]. The file comes from $KT_REGISTRY_FILE, else
// /etc/ktq/registry.ini. Key paths and value names compare case-insensitively.
#include "KtExport.h"

#include <optional>
#include <string>
#include <string_view>

namespace kt::registry {

KTRT_API std::string StorePath();
// Re-read the store on next access (tests change the environment variable between cases).
KTRT_API void Reload();
KTRT_API bool KeyExists(std::string_view keyPath);
// std::nullopt when the key or the value does not exist.
KTRT_API std::optional<std::string> ReadString(std::string_view keyPath, std::string_view valueName);

} // namespace kt::registry
