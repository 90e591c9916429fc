#pragma once
// Reading job rows inside the SQLite store (JobStore*.cpp): the columns in reading order and the
// reader; with the record, "record" follows the columns in the statement.
#include "JobStore.h"
#include "Sqlite.h"

namespace rds {

extern const char* const kJobColumns;
JobRow ReadJobRow(Statement& st, bool withRecord);

} // namespace rds
