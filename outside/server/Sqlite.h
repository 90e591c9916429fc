#pragma once
// Thin RAII wrappers over the SQLite C API, used only inside the server.
#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rds {

class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int i, std::string_view text);
    Statement& bindBlob(int i, std::string_view bytes);
    Statement& bind(int i, int64_t v);
    Statement& bindNull(int i);
    // true while a row is available.
    bool step();
    // Runs to completion (statements without rows).
    void run();
    void reset();

    std::string text(int col) const;
    std::string blob(int col) const;
    int64_t integer(int col) const;
    bool isNull(int col) const;

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

void Exec(sqlite3* db, const char* sql);
[[noreturn]] void Fail(sqlite3* db, std::string_view what);

// BEGIN IMMEDIATE ... COMMIT; rolls back when left without commit().
class Transaction {
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    void commit();

private:
    sqlite3* db_;
    bool done_ = false;
};

} // namespace rds
