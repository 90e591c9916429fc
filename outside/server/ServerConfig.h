#pragma once
// Where the server keeps its data and how it reads byte texts (see docs/SERVER.md).
#include "ServerExport.h"

#include <string>

namespace rds {

// Registry store key of the server's own configuration.
inline constexpr const char* kConfigKey = "HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS";

// The database file: $KT_REPORTDESK_DB, else the registry value "Database" under kConfigKey,
// else $XDG_DATA_HOME/wclr31c/reportdesk.db (XDG_DATA_HOME defaulting to ~/.local/share).
RDS_API std::string DefaultDatabasePath();

// Code page in which byte-string arguments are read: registry value "CodePage", default 936.
RDS_API int ByteTextCodePage();

} // namespace rds
