/*
 * Runs one Wclr31 report from parsed arguments. It decodes the option values, checks that the job
 * number, run key and extension name can form a table name, reads the company and fills the report
 * header. ComputeLoad then streams rows into a writer opened on the result store under the
 * main-table name, and the writer commits the header and totals. The stored result is read back
 * before any file is made, so every output is drawn from the stored copy. Output flags choose PDF,
 * print, HTML and CSV files in the report folder, and RunOutcome collects their names and the row
 * count for the controller.
 */
#include "Wclr31Run.h"

#include "ReportConfig.h"
#include "ReportRender.h"
#include "ReportSession.h"
#include "ReportViewer.h"
#include "ResultStore.h"
#include "lib/ErrorReport.h"
#include "lib/LibStrs.h"
#include "platform/SysUtil.h"

#include <QDateTime>
#include <QPrinter>
#include <QPrinterInfo>

#include <cctype>
#include <filesystem>
#include <memory>

namespace wclr31 {

using ktr::ReportError;

namespace {

// True only when every byte is an ASCII letter, digit, '_' or '-'; an empty string passes, so an
// empty job number or extension name is accepted. Reading bytes as unsigned char keeps isalnum
// defined for bytes above 127.
bool safeName(const std::string& s) {
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-')) return false;
    return true;
}

// Keeps the same characters as safeName but turns each other byte into '_', so "a.b c" becomes
// "a_b_c" and a multi-byte UTF-8 character becomes one '_' per byte.
std::string fileSafe(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += std::isalnum(c) || c == '_' || c == '-' ? static_cast<char>(c) : '_';
    return out;
}

// Local current time in QDateTime's pattern syntax; "zzz" in the pattern used below adds
// milliseconds.
std::string nowText(const char* format) {
    return QDateTime::currentDateTime().toString(QString::fromLatin1(format)).toStdString();
}

// The user's own design of this report (the job-queue manager's designer), else the default. A
// design that can no longer be read does not stop the report: it is made with the default and
// the alert log says why.
ktr::ReportDesign DesignFor(ktr::ResultStore& store, const std::string& userId) {
    // A design that is simply absent falls through to the default without a log entry; only a
    // thrown exception is logged.
    try {
        if (auto d = store.loadDesign(userId, kProgram)) return *d;
    } catch (const std::exception& e) {
        kt::WriteAlertLog("Wclr31S", e.what(), "D");
    }
    return ktr::ReportDesign::Default();
}

} // namespace

// For example, a store at "/r/s" with table "T", only a PDF written and 12 rows gives
// "RESULT=/r/s#T", "PDF=..." and "ROWS=12" on separate lines, with no newline after ROWS; files
// not written get no line.
std::string RunOutcome::resultText() const {
    std::string t = "RESULT=" + storePath + "#" + mainTable + "\n";
    if (!pdf.empty()) t += "PDF=" + pdf + "\n";
    if (!html.empty()) t += "HTML=" + html + "\n";
    if (!csv.empty()) t += "CSV=" + csv + "\n";
    return t + "ROWS=" + std::to_string(rows);
}

RunOutcome RunReport(const RunArgs& args) {
    ktr::GuiForRun gui("Wclr31S");
    const WclrOptions options = DecodeOptions(args.values, args.codePage);

    // These three values go into the main-table name and the file names below, so a value such as
    // "../x" is refused before any database is opened.
    for (const auto& [value, what] : {std::pair{args.jobNo, "作业编号"}, std::pair{args.runKey, "执行键"},
                                      std::pair{args.extName, "扩展名"}})
        if (!safeName(value))
            throw ReportError(std::string(what) + " \"" + value + "\" 含有不能用于报表名称的字符（只可用字母、数字、_ 和 -）。");

    ktr::ErpDatabase erp(ktr::ErpConnectionFor(args.dbName));
    const ktr::Language lang = ktr::LanguageForCodePage(args.codePage);
    const ktr::CompanyInfo company = ktr::ReadCompany(erp, args.companyId, args.dbName, kProgram, lang);

    ktr::ReportResult result;
    ktr::ReportHeader& h = result.header;
    h.program = kProgram;
    h.jobNo = args.jobNo;
    // An empty run key is derived from the job number.
    h.runKey = args.runKey.empty() ? ktr::RunKeyFor(args.jobNo) : args.runKey;
    h.extName = args.extName;
    h.companyId = args.companyId;
    h.companyName = company.companyName;
    h.dbName = args.dbName;
    // The program title from the company's data wins; only when it is empty is a fixed title
    // chosen by the language of the code page.
    h.title = company.programTitle.empty() ? (lang == ktr::Language::English ? "Work Centre Load Report" : "工作中心负荷表")
                                           : company.programTitle;
    h.codePage = args.codePage;
    // A date type of 0 means the options gave none, so the company's setting is used.
    h.dateType = options.dateType ? options.dateType : company.dateType;
    h.dateTypeText = options.dateTypeText;
    h.dateSeparator = company.dateSeparator;
    h.printDate8 = options.printDate8.empty() ? kt::DateToDate8(kt::Today()) : options.printDate8;
    h.footer = options.footer;
    h.signOff = options.signOff;
    h.userId = args.userId;
    h.createdAt = nowText("yyyy-MM-dd hh:mm:ss");
    h.factory = options.factory;
    h.workOrders = options.workOrders;
    h.plans = options.plans;
    // Called after the fields above are set, since it is given the header.
    h.conditions = ConditionTexts(options, h);

    ktr::LoadRequest request;
    request.dbName = args.dbName;
    request.factory = options.factory;
    request.centres = options.centres;
    request.from8 = options.from8;
    request.to8 = options.to8;
    request.workOrders = options.workOrders;
    request.plans = options.plans;

    RunOutcome out;
    auto store = ktr::OpenResultStore();
    out.storePath = store->location();
    std::string name = ktr::MainTableName(kProgram, args.jobNo, h.runKey, args.extName);
    // With a job number the name is used as it stands, so a rerun of the same job and run key
    // reuses it. Without one, the user and the millisecond time are appended, then "_2", "_3" and
    // so on until the store has no table of that name.
    if (args.jobNo.empty()) {
        // Direct queries without a job number: the user and the moment keep two runs apart.
        name += "_" + fileSafe(args.userId) + "_" + nowText("yyyyMMddhhmmsszzz");
        const std::string base = name;
        for (int n = 2; store->exists(name); ++n) name = base + "_" + std::to_string(n);
    }
    h.mainTable = name;
    out.mainTable = name;

    {
        // The block ends the writer's life before the table is read back at 190.
        auto writer = store->begin(name);
        const ktr::LoadOutcome load =
            ktr::ComputeLoad(erp, request, [&](const ktr::LoadRow& row) { writer->addRow(row); });
        result.workCentres = load.workCentres;
        result.total = load.total;
        h.factoryName = load.factoryName;
        h.firstDate8 = load.firstDate8;
        h.lastDate8 = load.lastDate8;
        out.rows = load.rows;
        // Commit receives the result after the factory name and the first and last dates from the
        // load are in the header.
        writer->commit(result);
    }
    const std::optional<ktr::ReportResult> stored = store->load(name);
    if (!stored) throw ReportError("报表结果 " + name + " 存储后读不回来（" + out.storePath + "）。");

    // Without setting 13 (only option values came) the outputs are the report file and the HTML
    // page; a "CR" job always adds HTML.
    int outputs = options.outputs.value_or(OutReport | OutHtml);
    if (args.jobKind == "CR") outputs |= OutHtml; // the web report shows the HTML page
    const ktr::ReportDesign design = DesignFor(*store, args.userId);
    const std::string dir = ktr::ReportDir();
    std::error_code ec;
    // The error_code overload reports failure in ec instead of throwing; a folder that already
    // exists is not an error.
    std::filesystem::create_directories(dir, ec);
    if (ec) throw ReportError("无法建立报表文件夹 " + dir + "：" + ec.message());
    const std::string base = dir + "/" + name;
    // The pages are laid out once and shared by the PDF and the printer, and only when one of them
    // is asked for.
    if (outputs & (OutReport | OutPrint)) {
        const ktr::ReportPages pages(*stored, design);
        if (outputs & OutReport) {
            ktr::WritePdf(pages, base + ".pdf");
            out.pdf = base + ".pdf";
        }
        if (outputs & OutPrint) {
            const QPrinterInfo info = QPrinterInfo::defaultPrinter();
            // With no default printer this raises after any PDF is already written, and the text
            // names that file; the HTML and CSV files are then not written.
            if (info.isNull())
                throw ReportError("无法直接打印：这台电脑没有默认打印机。" +
                                  (out.pdf.empty() ? std::string() : "报表已存为 " + out.pdf + "。"));
            QPrinter printer(info, QPrinter::HighResolution);
            ktr::PrintReport(pages, printer);
            out.printed = true;
        }
    }
    if (outputs & OutHtml) {
        ktr::WriteHtml(*stored, design, base + ".html");
        out.html = base + ".html";
    }
    // The CSV goes with the report-file flag; it has no flag of its own.
    if (outputs & OutReport) {
        ktr::WriteCsv(*stored, design, base + ".csv");
        out.csv = base + ".csv";
    }
    if (args.runFlag && ktr::InteractiveSession()) {
        ktr::ShowReportViewer(*stored, design, true);
        out.previewed = true;
    }
    return out;
}

} // namespace wclr31
