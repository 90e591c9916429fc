/*
 * Computes the daily load of work centres from ERP tables. ComputeLoad checks the request (date
 * format, reversed bounds, and that the database, factory and named centres exist), reads the
 * selected centres in bytewise order, settles open date ends through LoadQuery::edge, then runs
 * one grouped statement of load events. Events walks that ordered stream in step with the centre
 * list and the calendar days while a running daily rate is kept: an order's share is added at its
 * start event and removed after its due-date event, and a plan counts only on its own day. Sql
 * carries statement text and positional values together so fragments join in order. ReadCompany
 * gathers the header's company name, date settings and program title.
 */
#include "LoadReport.h"

#include "ReportConfig.h"
#include "lib/LibStrs.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <set>

namespace ktr {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QVariant& v) { return v.toString().toStdString(); }

// A statement text with its positional values.
struct Sql {
    std::string text;
    QVariantList binds;
    // Binds must follow the order of the '?' marks in the text; appending the text and its value
    // in one call keeps them in step.
    Sql& add(const std::string& t) {
        text += t;
        return *this;
    }
    Sql& add(const std::string& t, const QVariant& v) {
        text += t;
        binds.append(v);
        return *this;
    }
    // Joins another fragment with its values after this one's, keeping that order.
    Sql& add(const Sql& other) {
        text += other.text;
        binds += other.binds;
        return *this;
    }
};

// Values are bound by position in the order collected; a failed prepare or exec raises ReportError
// carrying the driver's error text.
QSqlQuery run(const QSqlDatabase& db, const Sql& sql) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(q(sql.text)))
        throw ReportError("读取 ERP 资料失败：" + query.lastError().text().toStdString());
    for (const QVariant& v : sql.binds) query.addBindValue(v);
    if (!query.exec()) throw ReportError("读取 ERP 资料失败：" + query.lastError().text().toStdString());
    return query;
}

// Joins with the Chinese enumeration comma: {"A", "B"} gives "A、B", an empty list gives "".
std::string joinCodes(const std::vector<std::string>& codes) {
    std::string out;
    for (const auto& c : codes) out += (out.empty() ? "" : "、") + c;
    return out;
}

// Day number of a "YYYYMMDD" column, in the driver's dialect.
std::string dayNumber(const std::string& driver, const std::string& column) {
    // PostgreSQL subtracts dates to get a whole day count from a fixed day; elsewhere julianday
    // reads the text rebuilt as "YYYY-MM-DD". Callers only take differences, so the two origins
    // give the same span.
    if (driver == "QPSQL") return "(to_date(" + column + ", 'YYYYMMDD') - DATE '2000-01-01')";
    return "julianday(substr(" + column + ", 1, 4) || '-' || substr(" + column + ", 5, 2) || '-' || substr(" +
           column + ", 7, 2))";
}

// A column compared and sorted by its bytes, as SQLite does and as the walk over the ordered
// results below compares codes: a PostgreSQL database's own collation (en_US, ICU...) orders
// "wc-1" and "WC-2" otherwise.
std::string bytewise(const std::string& driver, const std::string& column) {
    return driver == "QPSQL" ? column + " COLLATE \"C\"" : column;
}

class LoadQuery {
public:
    // The request is held by reference, so it must outlive this object; ComputeLoad passes its own
    // local copy.
    LoadQuery(const QSqlDatabase& db, const std::string& driver, const LoadRequest& req)
        : db_(db), driver_(driver), req_(req) {}

    // DBNAME, factory and work-centre conditions on a table whose columns are named as given.
    void scope(Sql& sql, const std::string& factoryCol, const std::string& centreCol) const {
        // The clause always opens with WHERE, so callers append " AND ..." after it. ComputeLoad
        // turns an empty list into All before any query, so the IN list gets at least one mark
        // there.
        sql.add(" WHERE DBNAME = ?", q(req_.dbName));
        if (!req_.factory.empty()) sql.add(" AND " + factoryCol + " = ?", q(req_.factory));
        const WorkCentreSelection& c = req_.centres;
        if (c.kind == WorkCentreSelection::Kind::Range) {
            // Range bounds compare bytewise so they agree with the bytewise ORDER BY that the walk
            // in ComputeLoad relies on.
            if (!c.begin.empty()) sql.add(" AND " + bytewise(driver_, centreCol) + " >= ?", q(c.begin));
            if (!c.end.empty()) sql.add(" AND " + bytewise(driver_, centreCol) + " <= ?", q(c.end));
        } else if (c.kind == WorkCentreSelection::Kind::List) {
            sql.add(" AND " + centreCol + " IN (");
            for (size_t i = 0; i < c.codes.size(); ++i) sql.add(i ? ", ?" : "?", q(c.codes[i]));
            sql.add(")");
        }
    }

    // Open orders only: not closed, planned quantity above zero, not fully done, and with load
    // hours.
    Sql orders() const {
        Sql sql;
        sql.add(" FROM WORK_ORDER");
        scope(sql, "FACTORY", "WORKCENTRE");
        sql.add(" AND STATUS <> 'Y' AND PLAN_QTY > 0 AND DONE_QTY < PLAN_QTY AND LOAD_HOURS <> 0");
        return sql;
    }

    Sql plans() const {
        Sql sql;
        sql.add(" FROM PROD_PLAN");
        scope(sql, "FACTORY", "WORKCENTRE");
        sql.add(" AND LOAD_HOURS <> 0");
        return sql;
    }

    // Remaining hours per day of the order's span: LOAD_HOURS 10, PLAN_QTY 100, DONE_QTY 20 and
    // dates four days apart give 10 x 80 / 100 / (4 + 1) = 1.6.
    std::string rate() const {
        return "LOAD_HOURS * (PLAN_QTY - DONE_QTY) / PLAN_QTY / (" + dayNumber(driver_, "DUE_DATE") + " - " +
               dayNumber(driver_, "START_DATE") + " + 1)";
    }

    // The first (or last) date with load of the enabled sources, within the other bound.
    std::string edge(bool first) const {
        // Dates are YYYYMMDD texts, so comparing them as strings orders them as days. Orders give
        // MIN of START_DATE or MAX of DUE_DATE and plans their PLAN_DATE; the earliest or latest
        // of the enabled sources wins, and "" means none had a date.
        std::string best;
        auto take = [&](const std::string& column, const Sql& source) {
            Sql sql;
            sql.add((first ? "SELECT MIN(" : "SELECT MAX(") + column + ")").add(source);
            if (first && !req_.to8.empty()) sql.add(" AND " + column + " <= ?", q(req_.to8));
            if (!first && !req_.from8.empty()) sql.add(" AND " + column + " >= ?", q(req_.from8));
            QSqlQuery query = run(db_, sql);
            if (query.next() && !query.value(0).isNull()) {
                const std::string d = s(query.value(0));
                if (best.empty() || (first ? d < best : d > best)) best = d;
            }
        };
        if (req_.workOrders) take(first ? "START_DATE" : "DUE_DATE", orders());
        if (req_.plans) take("PLAN_DATE", plans());
        return best;
    }

    // One statement for all the events of the range, summed per work centre and date: an order
    // starts adding its daily share on its start date (or the range's first day) and stops after
    // its due date; a plan loads its date. The orders are read once (each row twice, k = 0 start,
    // k = 1 end), so the cost stays that of one scan and one sort whatever the range.
    Sql events(const std::string& from, const std::string& to) const {
        Sql sql;
        sql.add("SELECT wc, d, SUM(s), SUM(e), SUM(p) FROM (");
        bool first = true;
        if (req_.workOrders) {
            sql.add("SELECT WORKCENTRE AS wc, CASE two.k WHEN 0 THEN START_DATE ELSE DUE_DATE END AS d, "
                    "CASE two.k WHEN 0 THEN " + rate() + " ELSE 0 END AS s, "
                    "CASE two.k WHEN 1 THEN " + rate() + " ELSE 0 END AS e, 0 AS p "
                    "FROM WORK_ORDER CROSS JOIN (SELECT 0 AS k UNION ALL SELECT 1) two");
            Sql o = orders();
            // orders() opens with exactly " FROM WORK_ORDER"; cutting it keeps its WHERE clause
            // and values behind the FROM with the cross join written above.
            o.text.replace(0, std::string(" FROM WORK_ORDER").size(), "");
            sql.add(o);
            // Only orders whose span meets the range; one whose due date is on or after the last
            // day gets no end row, since its removal would fall after the range.
            sql.add(" AND START_DATE <= ?", q(to)).add(" AND DUE_DATE >= ?", q(from));
            sql.add(" AND (two.k = 0 OR DUE_DATE < ?)", q(to));
            first = false;
        }
        if (req_.plans) {
            if (!first) sql.add(" UNION ALL ");
            sql.add("SELECT WORKCENTRE AS wc, PLAN_DATE AS d, 0 AS s, 0 AS e, LOAD_HOURS AS p");
            sql.add(plans());
            sql.add(" AND PLAN_DATE >= ?", q(from)).add(" AND PLAN_DATE <= ?", q(to));
        }
        // Events of one centre and day are summed into one row; the bytewise centre order matches
        // the centre list so both can be walked together.
        sql.add(") ev GROUP BY wc, d ORDER BY " + bytewise(driver_, "wc") + ", d");
        return sql;
    }

private:
    QSqlDatabase db_;
    std::string driver_;
    const LoadRequest& req_;
};

// The ordered stream of event sums (work centre, date, starting, ending, plan hours).
class Events {
public:
    Events() = default;
    // Reads the first row at once, so the fields always describe the row under the cursor; a
    // default-built stream is inactive and never valid.
    Events(const QSqlDatabase& db, const Sql& sql) : query_(run(db, sql)), active_(true) { next(); }
    void next() {
        valid_ = active_ && query_.next();
        if (!valid_) return;
        centre_ = s(query_.value(0));
        date_ = s(query_.value(1));
        starting_ = query_.value(2).toDouble();
        ending_ = query_.value(3).toDouble();
        plan_ = query_.value(4).toDouble();
    }
    // Skips what belongs to centres sorting before `centre` (not selected).
    void skipTo(const std::string& centre) {
        while (valid_ && centre_ < centre) next();
    }
    // Adds the sums of the events of `centre` up to and including `date`.
    void take(const std::string& centre, const std::string& date, double& starting, double& ending, double& plan) {
        // The sums start at zero on each call; the loop stops at a row of another centre or of a
        // later date and leaves it for a later call. With events on days 1 and 3, the call for day
        // 2 takes nothing.
        starting = ending = plan = 0;
        // std::string compares bytes, the same order as COLLATE "C" used in the statement.
        while (valid_ && centre_ == centre && date_ <= date) {
            starting += starting_;
            ending += ending_;
            plan += plan_;
            next();
        }
    }

private:
    QSqlQuery query_;
    bool active_ = false;
    bool valid_ = false;
    std::string centre_, date_;
    double starting_ = 0, ending_ = 0, plan_ = 0;
};

bool existsIn(const QSqlDatabase& db, const Sql& sql) {
    QSqlQuery query = run(db, sql);
    return query.next();
}

} // namespace

LoadOutcome ComputeLoad(ErpDatabase& erp, const LoadRequest& request,
                        const std::function<void(const LoadRow&)>& sink) {
    const QSqlDatabase db = erp.database();
    const std::string& driver = erp.connection().driver;
    LoadRequest req = request;
    LoadOutcome out;

    // Each given date must be exactly eight characters and a valid day; an empty one stays open.
    for (const std::string* d : {&req.from8, &req.to8})
        if (!d->empty() && (d->size() != 8 || !kt::IsValidDate8(*d)))
            throw ReportError("日期 " + *d + " 不是有效的日期（YYYYMMDD）。");
    // Reversed date bounds, and reversed centre bounds below, are swapped instead of refused.
    if (!req.from8.empty() && !req.to8.empty() && req.from8 > req.to8) std::swap(req.from8, req.to8);
    if (req.centres.kind == WorkCentreSelection::Kind::Range && !req.centres.begin.empty() &&
        !req.centres.end.empty() && req.centres.begin > req.centres.end)
        std::swap(req.centres.begin, req.centres.end);
    // An empty list selects every centre, as All does.
    if (req.centres.kind == WorkCentreSelection::Kind::List && req.centres.codes.empty())
        req.centres.kind = WorkCentreSelection::Kind::All;

    // The database and the factory must exist.
    {
        Sql sql;
        sql.add("SELECT 1 FROM CMSMB WHERE DBNAME = ?", q(req.dbName));
        if (!existsIn(db, sql)) throw ReportError("数据库 " + req.dbName + " 中没有工厂资料（数据库名称是否正确？）。");
    }
    if (!req.factory.empty()) {
        Sql sql;
        // The factory's name is kept for the report header.
        sql.add("SELECT MB002 FROM CMSMB WHERE DBNAME = ?", q(req.dbName)).add(" AND MB001 = ?", q(req.factory));
        QSqlQuery query = run(db, sql);
        if (!query.next()) throw ReportError("工厂 " + req.factory + " 不存在（数据库 " + req.dbName + "）。");
        out.factoryName = s(query.value(0));
    }
    // Added to the missing-centre text only when a factory was chosen.
    const std::string where = req.factory.empty() ? "" : "于工厂 " + req.factory;

    // Named work centres must exist (in the factory, when one is chosen).
    auto centreExists = [&](const std::string& code) {
        Sql sql;
        sql.add("SELECT 1 FROM CMSMD WHERE DBNAME = ?", q(req.dbName));
        if (!req.factory.empty()) sql.add(" AND MD003 = ?", q(req.factory));
        sql.add(" AND MD001 = ?", q(code));
        return existsIn(db, sql);
    };
    std::vector<std::string> missing;
    if (req.centres.kind == WorkCentreSelection::Kind::Range) {
        for (const std::string* b : {&req.centres.begin, &req.centres.end})
            if (!b->empty() && !centreExists(*b)) missing.push_back(*b);
    } else if (req.centres.kind == WorkCentreSelection::Kind::List) {
        // A code listed twice is checked and reported once.
        std::set<std::string> seen;
        for (const std::string& c : req.centres.codes)
            if (seen.insert(c).second && !centreExists(c)) missing.push_back(c);
    }
    if (!missing.empty()) throw ReportError("工作中心 " + joinCodes(missing) + " 不存在" + where + "。");

    const LoadQuery lq(db, driver, req);
    {
        Sql sql;
        // Daily capacity is MD005 x MD006, taken in the same bytewise order as the events.
        sql.add("SELECT MD001, MD002, MD003, MD005 * MD006 FROM CMSMD");
        lq.scope(sql, "MD003", "MD001");
        sql.add(" ORDER BY " + bytewise(driver, "MD001"));
        QSqlQuery query = run(db, sql);
        while (query.next())
            out.workCentres.push_back(
                {s(query.value(0)), s(query.value(1)), s(query.value(2)), query.value(3).toDouble(), {}});
    }
    // No rows when no centre is selected, or when both sources are off and a date end is open,
    // since edge then has nothing to read.
    if (out.workCentres.empty() || (!req.workOrders && !req.plans && (req.from8.empty() || req.to8.empty())))
        return out;

    std::string from = req.from8.empty() ? lq.edge(true) : req.from8;
    std::string to = req.to8.empty() ? lq.edge(false) : req.to8;
    // Ends left open are taken from the data; no dated load, or a given end beyond the load's
    // other end, yields no rows and leaves firstDate8 empty.
    if (from.empty() || to.empty() || from > to) return out; // no load to fix an open end by
    // Day numbers are doubles stepped by 1, one per calendar day.
    const double firstDay = kt::Date8ToDateTime(from), lastDay = kt::Date8ToDateTime(to);
    // The inclusive count of days is checked against kMaxRangeDays, which is 36600.
    if (lastDay - firstDay + 1 > kMaxRangeDays)
        throw ReportError("日期范围 " + from + " 至 " + to + " 太长：一次最多 100 年。");
    out.firstDate8 = from;
    out.lastDate8 = to;

    Events events(db, lq.events(from, to));
    LoadRow row;
    for (WorkCentreTotal& wc : out.workCentres) {
        events.skipTo(wc.code);
        row.workCentre = wc.code;
        row.capacityHours = wc.dailyCapacity;
        // Starts at zero for each centre, so no share carries over from the previous one.
        double rate = 0; // hours per day of the orders running on the day
        double starting, ending, plan;
        for (double day = firstDay; day <= lastDay; day += 1) {
            row.date8 = kt::DateToDate8(day);
            // Orders started before the range count from its first day.
            events.take(wc.code, row.date8, starting, ending, plan);
            // Start events are added before the day is written and end events removed after it, so
            // an order also loads its due date. An order started before the range has its start
            // events taken on the first day, since take accepts every date up to the current one.
            rate += starting;
            // Adding and removing floating shares can leave a tiny residue instead of 0; the row
            // shows 0, while the rate keeps the residue.
            row.workOrderHours = std::fabs(rate) < 1e-9 ? 0.0 : rate;
            row.planHours = plan;
            rate -= ending;
            wc.totals.add(row);
            // Every day of every centre gives a row, including days without load, so rows equals
            // centres times days.
            sink(row);
            ++out.rows;
        }
        out.total.add(wc.totals);
    }
    return out;
}

CompanyInfo ReadCompany(ErpDatabase& erp, const std::string& companyId, const std::string& dbName,
                        const std::string& program, Language language) {
    const QSqlDatabase db = erp.database();
    CompanyInfo info;
    {
        Sql sql;
        sql.add("SELECT COMPANY_NAME, DB_NAME FROM COMPANY WHERE COMPANY_ID = ?", q(companyId));
        QSqlQuery query = run(db, sql);
        // An unknown company raises, and so does one whose DB_NAME differs from dbName ignoring
        // case.
        if (!query.next()) throw ReportError("公司 " + companyId + " 不存在。");
        info.companyName = s(query.value(0));
        const std::string companyDb = s(query.value(1));
        if (QString::fromStdString(companyDb).compare(q(dbName), Qt::CaseInsensitive) != 0)
            throw ReportError("公司 " + companyId + " 的数据库是 " + companyDb + "，不是 " + dbName + "。");
    }
    {
        Sql sql;
        sql.add("SELECT NAME, VALUE FROM SYSINFO WHERE COMPANY_ID = ?", q(companyId));
        // KTQ002 replaces the company name only when not empty; Sys001 is clamped to 1..5, so a
        // non-numeric value (atoi gives 0) becomes 1.
        sql.add(" AND NAME IN ('KTQ002', 'Sys001', 'Sys002')");
        QSqlQuery query = run(db, sql);
        while (query.next()) {
            const std::string name = s(query.value(0)), value = s(query.value(1));
            if (name == "KTQ002" && !value.empty()) info.companyName = value;
            if (name == "Sys002") info.dateSeparator = value;
            if (name == "Sys001") info.dateType = std::clamp(std::atoi(value.c_str()), 1, 5);
        }
    }
    {
        Sql sql;
        sql.add("SELECT MB002, MB008 FROM ADMMB WHERE MB001 = ?", q(program));
        QSqlQuery query = run(db, sql);
        // MB008 is read for English and MB002 otherwise; an empty English title falls back to
        // MB002. isValid is true only when a row was found, and without one the title stays empty.
        if (query.next())
            info.programTitle = s(query.value(language == Language::English ? 1 : 0));
        if (info.programTitle.empty() && query.isValid()) info.programTitle = s(query.value(0));
    }
    return info;
}

} // namespace ktr
