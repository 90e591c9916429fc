#pragma once
// The sub-objects of the environment object (internal to this library).
#include "DemoDatabase.h"
#include "platform/Automation.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kt::mantle {

// Parameters of a call as texts: an array gives its elements (Empty reads as "", Null as NULL),
// a single value gives itself, Empty or Null gives none. Raises AutoError for nested arrays.
std::vector<Field> ParamsOf(const Variant& value, std::string_view call);
// A row as an array of texts; NULL fields become "" or Null.
Variant RowArray(const Row& row, bool keepNull);
Variant RowsArray(const std::vector<Row>& rows, bool keepNull);
// Element i of a one-dimensional array counted from its low bound; Empty when beyond it.
Variant Element(const Variant& array, int i);

// "Com_Counter": system settings, numbering counters and read-only SQL ("SimpleSQL").
class HostCounter : public AutoObjectBase {
public:
    explicit HostCounter(std::shared_ptr<Database> db);
    std::string className() const override { return "MantleWorkCenter.Counter"; }

private:
    Variant sysInfo(const std::string& company);
    Variant counter(const std::string& name, const Variant& params, const std::string& company,
                    const std::string& dbName);
    std::shared_ptr<Database> db_;
};

// "Com_Validator": records by table and key (Catalog.h).
class HostValidator : public AutoObjectBase {
public:
    explicit HostValidator(std::shared_ptr<Database> db);
    std::string className() const override { return "MantleWorkCenter.Validator"; }

private:
    Variant lookup(std::span<Variant> args, bool isQuery);
    std::shared_ptr<Database> db_;
    int productId_ = 0;
    std::string baseLimited_;
    std::deque<Variant> calls_; // the latest calls, for tests
};

// "Com_F2Window": lookup dialog, date picker, phrases; scripted answers instead of a person.
class LookupWindow : public AutoObjectBase {
public:
    explicit LookupWindow(std::shared_ptr<Database> db);
    std::string className() const override { return "MantleWorkCenter.F2Window"; }

private:
    Variant f2GetData(const Variant& request);
    Variant showInputDay(const Variant& request);
    Variant getPhrase(const std::string& user, const std::string& dbName, int64_t window);
    // The rows chosen for a lookup, by the next scripted answer, the dialog or (without either)
    // as cancelled.
    Variant choose(const std::string& title, const std::vector<std::string>& headers,
                   const std::vector<std::vector<std::string>>& rows, bool multi, const std::string& filter,
                   int64_t window, std::string& how);
    void record(std::initializer_list<Variant> entry);

    std::shared_ptr<Database> db_;
    std::deque<Variant> answers_;
    bool interactive_ = true;
    std::deque<Variant> history_;
};

// "MantleWorkCenter.Manager".
class Manager : public AutoObjectBase {
public:
    explicit Manager(std::shared_ptr<Database> db);
    std::string className() const override { return "MantleWorkCenter.Manager"; }

private:
    Variant getMessage(const std::string& type, const std::string& number);
    Variant callHelp(const Variant& request);
    Variant getFileList(const Variant& request);
    Variant getTicket(const Variant& user, const Variant& company);
    int infoInt(const char* name, int def);

    std::shared_ptr<Database> db_;
    AutoPtr<AutoObject> counter_, validator_, lookup_;
    std::vector<Variant> helpTopics_;
};

} // namespace kt::mantle
