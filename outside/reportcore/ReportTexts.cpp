/*
 * Looks up the report's fixed texts and column titles in one of three languages, and builds the
 * page-number line. The lookups index tables by the value of the Text and Column enums, and each
 * table row holds the simplified, traditional and English text in that order.
 */
#include "ReportTexts.h"

namespace ktr {

namespace {
using Tri = TriText;

// Rows follow the order of the Text enum because ReportText indexes this table by the enum's
// value. Adding or removing an entry without the matching enum change shifts every later text.
const Tri kTexts[] = {
    {"小计", "小計", "Subtotal"},
    {"合计", "合計", "Total"},
    {"制表日期", "製表日期", "Print date"},
    {"", "", ""},
    {"工作中心", "工作中心", "Work centre"},
    {"所选范围内没有负荷。", "所選範圍內沒有負荷。", "There is no load in the selection."},
    {"超负荷", "超負荷", "Overload"},
    {"工单", "工單", "Work orders"},
    {"生产计划", "生產計劃", "Production plans"},
    {"产能", "產能", "Capacity"},
    {"超负荷", "超負荷", "Overloaded"},
    {"负荷与产能", "負荷與產能", "Load and capacity"},
    {"工时", "工時", "Hours"},
    {"查询条件", "查詢條件", "Conditions"},
    {"工厂", "工廠", "Factory"},
    {"全部工厂", "全部工廠", "All factories"},
    {"页脚", "頁腳", "Footer"},
    {"签核", "簽核", "Sign-off"},
    {"图表", "圖表", "Chart"},
    {"报表", "報表", "Report"},
    {"周", "週", "Week"},
    {"日产能", "日產能", "Daily capacity"},
    {"制表人", "製表人", "Prepared by"},
};

// Sized by kColumnCount and indexed by Column's value, so the row order must match the Column
// enum.
const Tri kColumns[kColumnCount] = {
    {"工作中心", "工作中心", "Work centre"},
    {"工作中心名称", "工作中心名稱", "Name"},
    {"日期", "日期", "Date"},
    {"工单工时", "工單工時", "Work-order hours"},
    {"计划工时", "計劃工時", "Plan hours"},
    {"负荷工时", "負荷工時", "Load hours"},
    {"产能工时", "產能工時", "Capacity hours"},
    {"负荷率%", "負荷率%", "Load %"},
    {"剩余产能", "剩餘產能", "Spare hours"},
    {"超负荷", "超負荷", "Overload"},
};

} // namespace

// Any language other than Traditional and English, simplified Chinese included, gets the gb text.
std::string InLanguage(Language lang, const TriText& t) {
    switch (lang) {
    case Language::Traditional: return t.big5;
    case Language::English: return t.en;
    default: return t.gb;
    }
}

std::string ReportText(Language lang, Text t) { return InLanguage(lang, kTexts[static_cast<int>(t)]); }
std::string ColumnTitle(Language lang, Column c) { return InLanguage(lang, kColumns[static_cast<int>(c)]); }

std::string PageText(Language lang, int page, int pages) {
    const std::string p = std::to_string(page), n = std::to_string(pages);
    switch (lang) {
    case Language::Traditional: return "第 " + p + " 頁，共 " + n + " 頁";
    case Language::English: return "Page " + p + " of " + n;
    default: return "第 " + p + " 页，共 " + n + " 页";
    }
}

} // namespace ktr
