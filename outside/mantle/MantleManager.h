#pragma once
// The host environment object "MantleWorkCenter.Manager" of the demo ERP, backed by the demo
// database (DemoDatabase.h). Its calls, sub-objects and settings are described in docs/HOST.md
// and docs/LOOKUP.md.
#include "platform/Automation.h"
#include "platform/KtExport.h"

#include <string>

namespace kt::mantle {

inline constexpr const char* kManagerClass = "MantleWorkCenter.Manager";
// Registry store key of the object's settings (value Database: the demo database file).
inline constexpr const char* kSettingsKey = "HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter";

// The demo database file: $KT_DEMO_DB when set, else the registry value Database; empty when
// neither names one.
KT_EXPORT std::string DatabasePathFromSettings();

// A new environment object on the database file `path` (a variant holding the object). Raises
// kt::AutoError naming the file and the reason when it cannot be opened.
KT_EXPORT Variant CreateManager(const std::string& path);

} // namespace kt::mantle

// Factory named in the class registration: the object on DatabasePathFromSettings(). Raises
// kt::AutoError when no database is configured or it cannot be opened.
extern "C" KT_EXPORT kt::AutoObject* CreateMantleManager();
