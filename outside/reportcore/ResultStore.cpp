/*
 * Keeps report results and per-user report designs in a SQLite file through Qt SQL. SqliteStore
 * opens the file read-write, switches it to WAL and creates the schema. begin hands out a
 * SqliteWriter that streams rows into result_rows inside one IMMEDIATE transaction; at commit it
 * swaps in the results row, with the remaining header fields as compact JSON. load reads that row
 * back and attaches a StoredRows source, which opens its own read-only connection on each read, so
 * table rows are fetched on demand in seq order instead of being held in memory.
 */
#include "ResultStore.h"

#include "ReportConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <filesystem>

namespace ktr {

ResultWriter::~ResultWriter() = default;
ResultStore::~ResultStore() = default;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QVariant& v) { return v.toString().toStdString(); }
std::string s(const QJsonValue& v) { return v.toString().toStdString(); }

// Run in order on every open. Each statement is idempotent (IF NOT EXISTS, INSERT OR IGNORE), so
// reopening an existing file changes nothing and the schema_version row is written only the first
// time. The results.header column holds the JSON from headerJson.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS results ("
    " id INTEGER PRIMARY KEY,"
    " main_table TEXT NOT NULL UNIQUE,"
    " program TEXT NOT NULL, job_no TEXT NOT NULL, run_key TEXT NOT NULL, ext_name TEXT NOT NULL,"
    " user_id TEXT NOT NULL, company_id TEXT NOT NULL, db_name TEXT NOT NULL, title TEXT NOT NULL,"
    " created_at TEXT NOT NULL, row_count INTEGER NOT NULL, header TEXT NOT NULL)",
    // One row per work centre and day; seq is the row's place in the result.
    "CREATE TABLE IF NOT EXISTS result_rows ("
    " result_id INTEGER NOT NULL, seq INTEGER NOT NULL,"
    " work_centre TEXT NOT NULL, day TEXT NOT NULL,"
    " work_order_hours REAL NOT NULL, plan_hours REAL NOT NULL, capacity_hours REAL NOT NULL,"
    " PRIMARY KEY (result_id, seq)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS results_program ON results (program, created_at)",
    "CREATE TABLE IF NOT EXISTS results_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "INSERT OR IGNORE INTO results_meta (name, value) VALUES ('schema_version', '1')",
    // One design per user and program (upper case), as the designer's JSON.
    "CREATE TABLE IF NOT EXISTS report_designs ("
    " user_id TEXT NOT NULL, program TEXT NOT NULL, design TEXT NOT NULL, saved_at TEXT NOT NULL,"
    " PRIMARY KEY (user_id, program))",
};

// A connection to the store file, removed when the object goes.
class Connection {
public:
    // Qt keeps connections in a process-wide registry keyed by name, so each Connection registers
    // under a name from UniqueConnectionName. Both modes wait up to 15 seconds on a locked file;
    // the read-only mode adds QSQLITE_OPEN_READONLY.
    explicit Connection(const std::string& path, bool create) : name_(q(UniqueConnectionName("ktr-store"))) {
        std::string failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
            db.setDatabaseName(q(path));
            db.setConnectOptions(create ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000")
                                        : QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000;QSQLITE_OPEN_READONLY"));
            if (!db.open()) failure = db.lastError().text().toStdString();
        }
        // The handle was scoped in braces so that no QSqlDatabase copy is alive when
        // removeDatabase runs. Qt would otherwise report that the connection is still in use.
        if (!failure.empty()) {
            QSqlDatabase::removeDatabase(name_);
            throw ReportError("无法打开报表结果库 " + path + "：" + failure);
        }
    }
    // Closes and unregisters the connection. The inner braces drop the local handle before
    // removeDatabase for the same reason as in the constructor.
    ~Connection() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    // Passing false fetches the registered connection without opening it again.
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

// Runs a prepared query and turns a failure into a ReportError. The message carries the action
// named by what (read, write, create, delete) and the driver's error text.
void exec(QSqlQuery& query, const std::string& what) {
    if (!query.exec()) throw ReportError("报表结果库" + what + "失败：" + query.lastError().text().toStdString());
}

// For unprepared statements such as schema creation and transaction control.
void execText(const QSqlDatabase& db, const char* sql, const std::string& what) {
    QSqlQuery query(db);
    if (!query.exec(QString::fromUtf8(sql)))
        throw ReportError("报表结果库" + what + "失败：" + query.lastError().text().toStdString());
}

QJsonObject totalsJson(const LoadTotals& t) {
    QJsonObject o;
    o[QStringLiteral("wo")] = t.workOrderHours;
    o[QStringLiteral("plan")] = t.planHours;
    o[QStringLiteral("capacity")] = t.capacityHours;
    o[QStringLiteral("days")] = static_cast<qint64>(t.days);
    o[QStringLiteral("overloaded")] = static_cast<qint64>(t.overloadedDays);
    return o;
}

// A missing key reads back as 0, so an absent or partial totals object gives zero totals instead
// of an error.
LoadTotals totalsFrom(const QJsonObject& o) {
    LoadTotals t;
    t.workOrderHours = o.value(QStringLiteral("wo")).toDouble();
    t.planHours = o.value(QStringLiteral("plan")).toDouble();
    t.capacityHours = o.value(QStringLiteral("capacity")).toDouble();
    t.days = o.value(QStringLiteral("days")).toInteger();
    t.overloadedDays = o.value(QStringLiteral("overloaded")).toInteger();
    return t;
}

QJsonObject blockJson(const TextBlock& b) {
    QJsonObject o;
    o[QStringLiteral("id")] = q(b.id);
    QJsonArray lines;
    for (const auto& l : b.lines) lines.append(q(l));
    o[QStringLiteral("lines")] = lines;
    o[QStringLiteral("everyPage")] = b.everyPage;
    return o;
}

// A missing id or lines key reads back as empty, and a missing everyPage as false.
TextBlock blockFrom(const QJsonObject& o) {
    TextBlock b;
    b.id = s(o.value(QStringLiteral("id")));
    for (const QJsonValue& v : o.value(QStringLiteral("lines")).toArray()) b.lines.push_back(s(v));
    b.everyPage = o.value(QStringLiteral("everyPage")).toBool();
    return b;
}

// Header fields that are not columns of their own.
QByteArray headerJson(const ReportResult& r) {
    const ReportHeader& h = r.header;
    QJsonObject o;
    o[QStringLiteral("companyName")] = q(h.companyName);
    o[QStringLiteral("factory")] = q(h.factory);
    o[QStringLiteral("factoryName")] = q(h.factoryName);
    o[QStringLiteral("printDate")] = q(h.printDate8);
    o[QStringLiteral("dateType")] = h.dateType;
    o[QStringLiteral("dateTypeText")] = q(h.dateTypeText);
    o[QStringLiteral("dateSeparator")] = q(h.dateSeparator);
    QJsonArray conds;
    for (const Condition& c : h.conditions) conds.append(QJsonArray{q(c.caption), q(c.value)});
    o[QStringLiteral("conditions")] = conds;
    o[QStringLiteral("footer")] = blockJson(h.footer);
    o[QStringLiteral("signOff")] = blockJson(h.signOff);
    o[QStringLiteral("codePage")] = h.codePage;
    o[QStringLiteral("workOrders")] = h.workOrders;
    o[QStringLiteral("plans")] = h.plans;
    o[QStringLiteral("firstDate")] = q(h.firstDate8);
    o[QStringLiteral("lastDate")] = q(h.lastDate8);
    // Work-centre totals travel inside the header JSON too, so load rebuilds them without reading
    // any row.
    QJsonArray centres;
    for (const WorkCentreTotal& w : r.workCentres) {
        QJsonObject c;
        c[QStringLiteral("code")] = q(w.code);
        c[QStringLiteral("name")] = q(w.name);
        c[QStringLiteral("factory")] = q(w.factory);
        c[QStringLiteral("dailyCapacity")] = w.dailyCapacity;
        c[QStringLiteral("totals")] = totalsJson(w.totals);
        centres.append(c);
    }
    o[QStringLiteral("workCentres")] = centres;
    o[QStringLiteral("total")] = totalsJson(r.total);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Rows read from the store file when a renderer asks for them.
class StoredRows : public RowSource {
public:
    // count is the row_count stored at commit, so it is known without touching result_rows.
    StoredRows(std::string path, qint64 id, int64_t count) : path_(std::move(path)), id_(id), count_(count) {}
    int64_t count() const override { return count_; }
    // Opens a new read-only connection on each call, so reading depends only on the file path, not
    // on the store's connection. Rows stream from seq first in seq order until fn returns false or
    // the rows run out; a negative first counts as 0. For example, first = 100 over 250 rows
    // passes seqs 100 to 249. One LoadRow is reused, so the reference fn gets is only good during
    // that call.
    void read(int64_t first, const std::function<bool(const LoadRow&)>& fn) const override {
        Connection conn(path_, false);
        {
            // The query sits in its own block so it is destroyed before conn unregisters the
            // connection.
            QSqlQuery query(conn.db());
            query.setForwardOnly(true);
            query.prepare(QStringLiteral("SELECT work_centre, day, work_order_hours, plan_hours, capacity_hours "
                                         "FROM result_rows WHERE result_id = ? AND seq >= ? ORDER BY seq"));
            query.addBindValue(id_);
            query.addBindValue(static_cast<qint64>(first < 0 ? 0 : first));
            exec(query, "读取");
            LoadRow row;
            while (query.next()) {
                row.workCentre = s(query.value(0));
                row.date8 = s(query.value(1));
                row.workOrderHours = query.value(2).toDouble();
                row.planHours = query.value(3).toDouble();
                row.capacityHours = query.value(4).toDouble();
                if (!fn(row)) break;
            }
        }
    }

private:
    std::string path_;
    qint64 id_;
    int64_t count_;
};

// Writes one result. The constructor opens the transaction, addRow inserts rows with increasing
// seq, and commit replaces any result with the same main table and then commits. Destroying the
// writer without a successful commit rolls everything back, so the previous result stays in place.
class SqliteWriter : public ResultWriter {
public:
    SqliteWriter(QSqlDatabase db, const std::string& mainTable) : db_(std::move(db)), mainTable_(mainTable) {
        // IMMEDIATE takes the write lock now, so no other writer can read the same MAX(id) below
        // before this one inserts.
        execText(db_, "BEGIN IMMEDIATE", "写入");
        open_ = true;
        // The new result takes a fresh id; the old one (same name) goes at commit.
        QSqlQuery ins(db_);
        // With ids 1 and 4 present this gives 5; an empty table gives 1.
        ins.prepare(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM results"));
        exec(ins, "写入");
        ins.next();
        id_ = ins.value(0).toLongLong();
        // Prepared once and rebound for each row.
        insert_ = QSqlQuery(db_);
        insert_.prepare(QStringLiteral("INSERT INTO result_rows (result_id, seq, work_centre, day, work_order_hours, "
                                       "plan_hours, capacity_hours) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    }
    // insert_ is released before ROLLBACK so no statement of this writer is still open. open_ is
    // cleared only by a finished commit, so only an unfinished write is rolled back. The ROLLBACK
    // result is not checked.
    ~SqliteWriter() override {
        insert_ = QSqlQuery();
        if (open_) {
            QSqlQuery rollback(db_);
            rollback.exec(QStringLiteral("ROLLBACK"));
        }
    }

    // seq_ starts at 0, so after n rows it equals n, and commit stores it as row_count.
    void addRow(const LoadRow& row) override {
        insert_.bindValue(0, id_);
        insert_.bindValue(1, static_cast<qint64>(seq_++));
        insert_.bindValue(2, q(row.workCentre));
        insert_.bindValue(3, q(row.date8));
        insert_.bindValue(4, row.workOrderHours);
        insert_.bindValue(5, row.planHours);
        insert_.bindValue(6, row.capacityHours);
        exec(insert_, "写入");
    }

    // Deletes the old result's rows and results row; main_table is UNIQUE, so there is at most
    // one. Then it inserts the new results row with the id taken in the constructor. A throw
    // anywhere here leaves open_ true, so the destructor rolls back the whole write and the old
    // result survives.
    void commit(const ReportResult& r) override {
        const ReportHeader& h = r.header;
        {
            QSqlQuery old(db_);
            old.prepare(QStringLiteral("SELECT id FROM results WHERE main_table = ?"));
            old.addBindValue(q(mainTable_));
            exec(old, "写入");
            if (old.next()) {
                const qint64 oldId = old.value(0).toLongLong();
                QSqlQuery del(db_);
                del.prepare(QStringLiteral("DELETE FROM result_rows WHERE result_id = ?"));
                del.addBindValue(oldId);
                exec(del, "写入");
                del.prepare(QStringLiteral("DELETE FROM results WHERE id = ?"));
                del.addBindValue(oldId);
                exec(del, "写入");
            }
        }
        QSqlQuery head(db_);
        head.prepare(QStringLiteral("INSERT INTO results (id, main_table, program, job_no, run_key, ext_name, user_id, "
                                    "company_id, db_name, title, created_at, row_count, header) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // Bound by position in the order of the INSERT's column list, with seq_ as row_count.
        for (const QVariant& v :
             {QVariant(id_), QVariant(q(mainTable_)), QVariant(q(h.program)), QVariant(q(h.jobNo)),
              QVariant(q(h.runKey)), QVariant(q(h.extName)), QVariant(q(h.userId)), QVariant(q(h.companyId)),
              QVariant(q(h.dbName)), QVariant(q(h.title)), QVariant(q(h.createdAt)), QVariant(static_cast<qint64>(seq_)),
              QVariant(QString::fromUtf8(headerJson(r)))})
            head.addBindValue(v);
        exec(head, "写入");
        // Released before COMMIT so nothing this writer prepared is still open when the
        // transaction ends.
        insert_ = QSqlQuery();
        execText(db_, "COMMIT", "写入");
        open_ = false;
    }

private:
    QSqlDatabase db_;
    std::string mainTable_;
    QSqlQuery insert_;
    qint64 id_ = 0;
    int64_t seq_ = 0;
    bool open_ = false;
};

class SqliteStore : public ResultStore {
public:
    // Creates the parent folder first when the path has one; an existing folder is not an error.
    // It then opens the file read-write and sets up the schema.
    explicit SqliteStore(const std::string& path) : path_(path) {
        std::error_code ec;
        const auto folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, ec);
        if (ec) throw ReportError("无法建立报表结果库的文件夹 " + folder.string() + "：" + ec.message());
        conn_ = std::make_unique<Connection>(path, true);
        const QSqlDatabase db = conn_->db();
        // WAL lets the read-only connections of StoredRows read while a writer holds the write
        // lock.
        execText(db, "PRAGMA journal_mode=WAL", "建立");
        // A result can be made again from its job; a commit need not wait for the disk.
        execText(db, "PRAGMA synchronous=NORMAL", "建立");
        for (const char* sql : kSchema) execText(db, sql, "建立");
    }

    // The writer uses this store's own connection. A second begin while a writer is still open
    // therefore fails at BEGIN IMMEDIATE with a ReportError, because SQLite does not nest
    // transactions.
    std::unique_ptr<ResultWriter> begin(const std::string& mainTable) override {
        return std::make_unique<SqliteWriter>(conn_->db(), mainTable);
    }

    // Returns nullopt when no result has that main table. A field missing from the header JSON
    // falls back: dateType to 1, codePage to 936, workOrders and plans to true, and the rest to
    // empty or zero.
    std::optional<ReportResult> load(const std::string& mainTable) override {
        QSqlQuery query(conn_->db());
        query.prepare(QStringLiteral("SELECT id, program, job_no, run_key, ext_name, user_id, company_id, db_name, "
                                     "title, created_at, row_count, header FROM results WHERE main_table = ?"));
        query.addBindValue(q(mainTable));
        exec(query, "读取");
        if (!query.next()) return std::nullopt;
        ReportResult r;
        ReportHeader& h = r.header;
        h.mainTable = mainTable;
        h.program = s(query.value(1));
        h.jobNo = s(query.value(2));
        h.runKey = s(query.value(3));
        h.extName = s(query.value(4));
        h.userId = s(query.value(5));
        h.companyId = s(query.value(6));
        h.dbName = s(query.value(7));
        h.title = s(query.value(8));
        h.createdAt = s(query.value(9));
        // Unparsable header text gives an empty object rather than an error, so every field takes
        // its fallback.
        const QJsonObject o = QJsonDocument::fromJson(query.value(11).toString().toUtf8()).object();
        h.companyName = s(o.value(QStringLiteral("companyName")));
        h.factory = s(o.value(QStringLiteral("factory")));
        h.factoryName = s(o.value(QStringLiteral("factoryName")));
        h.printDate8 = s(o.value(QStringLiteral("printDate")));
        h.dateType = o.value(QStringLiteral("dateType")).toInt(1);
        h.dateTypeText = s(o.value(QStringLiteral("dateTypeText")));
        h.dateSeparator = s(o.value(QStringLiteral("dateSeparator")));
        for (const QJsonValue& c : o.value(QStringLiteral("conditions")).toArray())
            h.conditions.push_back({s(c.toArray().at(0)), s(c.toArray().at(1))});
        h.footer = blockFrom(o.value(QStringLiteral("footer")).toObject());
        h.signOff = blockFrom(o.value(QStringLiteral("signOff")).toObject());
        h.codePage = o.value(QStringLiteral("codePage")).toInt(936);
        h.workOrders = o.value(QStringLiteral("workOrders")).toBool(true);
        h.plans = o.value(QStringLiteral("plans")).toBool(true);
        h.firstDate8 = s(o.value(QStringLiteral("firstDate")));
        h.lastDate8 = s(o.value(QStringLiteral("lastDate")));
        for (const QJsonValue& v : o.value(QStringLiteral("workCentres")).toArray()) {
            const QJsonObject c = v.toObject();
            r.workCentres.push_back({s(c.value(QStringLiteral("code"))), s(c.value(QStringLiteral("name"))),
                                     s(c.value(QStringLiteral("factory"))),
                                     c.value(QStringLiteral("dailyCapacity")).toDouble(),
                                     totalsFrom(c.value(QStringLiteral("totals")).toObject())});
        }
        r.total = totalsFrom(o.value(QStringLiteral("total")).toObject());
        // No rows are read here. StoredRows reads them by id when a renderer iterates, using
        // row_count as its count.
        r.rows = std::make_shared<StoredRows>(path_, query.value(0).toLongLong(), query.value(10).toLongLong());
        return r;
    }

    // An empty program matches every result, so list("") returns all of them, newest first. The
    // same text is bound to both placeholders.
    std::vector<ResultSummary> list(const std::string& program) override {
        return summaries("WHERE ? = '' OR program = ?", {program, program});
    }

    // Results of one job, narrowed to one run key only when runKey is not empty.
    std::vector<ResultSummary> listRun(const std::string& jobNo, const std::string& runKey) override {
        return summaries("WHERE job_no = ? AND (? = '' OR run_key = ?)", {jobNo, runKey, runKey});
    }

    bool exists(const std::string& mainTable) override {
        QSqlQuery query(conn_->db());
        query.prepare(QStringLiteral("SELECT 1 FROM results WHERE main_table = ?"));
        query.addBindValue(q(mainTable));
        exec(query, "读取");
        return query.next();
    }

    // Deletes the rows and then the results row in one IMMEDIATE transaction. The second DELETE's
    // affected count tells whether such a result existed. On any failure the transaction is rolled
    // back and the error is rethrown.
    bool remove(const std::string& mainTable) override {
        const QSqlDatabase db = conn_->db();
        execText(db, "BEGIN IMMEDIATE", "删除");
        try {
            QSqlQuery del(db);
            del.prepare(QStringLiteral("DELETE FROM result_rows WHERE result_id IN "
                                       "(SELECT id FROM results WHERE main_table = ?)"));
            del.addBindValue(q(mainTable));
            exec(del, "删除");
            del.prepare(QStringLiteral("DELETE FROM results WHERE main_table = ?"));
            del.addBindValue(q(mainTable));
            exec(del, "删除");
            const bool removed = del.numRowsAffected() > 0;
            execText(db, "COMMIT", "删除");
            return removed;
        } catch (...) {
            QSqlQuery rollback(db);
            rollback.exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }

    std::string location() const override { return path_; }

    // INSERT OR REPLACE on the (user_id, program) key keeps one design per pair. program is stored
    // upper-cased and looked up with upper(?), so ab01 and AB01 are the same design. saved_at is
    // the database's local time.
    void saveDesign(const std::string& userId, const std::string& program, const ReportDesign& design) override {
        QSqlQuery query(conn_->db());
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO report_designs (user_id, program, design, saved_at) "
                                     "VALUES (?, upper(?), ?, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))"));
        query.addBindValue(q(userId));
        query.addBindValue(q(program));
        query.addBindValue(q(design.toJson()));
        exec(query, "保存设计");
    }

    std::optional<ReportDesign> loadDesign(const std::string& userId, const std::string& program) override {
        QSqlQuery query(conn_->db());
        query.prepare(QStringLiteral("SELECT design FROM report_designs WHERE user_id = ? AND program = upper(?)"));
        query.addBindValue(q(userId));
        query.addBindValue(q(program));
        exec(query, "读取设计");
        if (!query.next()) return std::nullopt;
        try {
            // A stored design that FromJson rejects becomes an error naming the user, the program
            // and the store file.
            return ReportDesign::FromJson(s(query.value(0)));
        } catch (const ReportError& e) {
            throw ReportError("用户 " + userId + " 的 " + program + " 报表设计无法读取（" + path_ + "）：" + e.what());
        }
    }

    // Returns true only when a design was actually deleted.
    bool removeDesign(const std::string& userId, const std::string& program) override {
        QSqlQuery query(conn_->db());
        query.prepare(QStringLiteral("DELETE FROM report_designs WHERE user_id = ? AND program = upper(?)"));
        query.addBindValue(q(userId));
        query.addBindValue(q(program));
        exec(query, "删除设计");
        return query.numRowsAffected() > 0;
    }

private:
    // The where text is joined into the SQL while the values are bound in order. The order is
    // newest created_at first, with the higher id first on ties.
    std::vector<ResultSummary> summaries(const char* where, const std::vector<std::string>& binds) {
        QSqlQuery query(conn_->db());
        query.prepare(QStringLiteral("SELECT main_table, program, job_no, run_key, user_id, company_id, title, "
                                     "created_at, row_count FROM results ") +
                      QString::fromLatin1(where) + QStringLiteral(" ORDER BY created_at DESC, id DESC"));
        for (const std::string& v : binds) query.addBindValue(q(v));
        exec(query, "读取");
        std::vector<ResultSummary> out;
        while (query.next())
            out.push_back({s(query.value(0)), s(query.value(1)), s(query.value(2)), s(query.value(3)),
                           s(query.value(4)), s(query.value(5)), s(query.value(6)), s(query.value(7)),
                           query.value(8).toLongLong()});
        return out;
    }

    std::string path_;
    std::unique_ptr<Connection> conn_;
};

} // namespace

// Opens or creates the store at path; a failure to create the folder, open the file or set up the
// schema raises ReportError.
std::unique_ptr<ResultStore> OpenSqliteResultStore(const std::string& path) {
    return std::make_unique<SqliteStore>(path);
}

// Uses the path that ResultStorePath returns.
std::unique_ptr<ResultStore> OpenResultStore() { return OpenSqliteResultStore(ResultStorePath()); }

} // namespace ktr
