#pragma once
// The fixed texts of a rendered report in its language (column titles, totals, page numbers,
// chart legend).
#include "ReportDesign.h"
#include "ReportModel.h"

#include <string>

namespace ktr {

enum class Text {
    Subtotal,        // 小计
    GrandTotal,      // 合计
    PrintDate,       // 制表日期
    Page,            // 第 %1 页，共 %2 页
    WorkCentreHead,  // 工作中心
    NoLoad,          // 所选范围内没有负荷。
    OverloadMark,    // 超负荷
    LegendWorkOrder, // 工单
    LegendPlan,      // 生产计划
    LegendCapacity,  // 产能
    LegendOverload,  // 超负荷
    ChartTitle,      // 负荷与产能
    Hours,           // 工时
    Conditions,      // 查询条件
    Factory,         // 工厂
    AllFactories,    // 全部工厂
    Footer,          // 页脚
    SignOff,         // 签核
    Chart,           // 图表
    Report,          // 报表
    Week,            // 周
    DailyCapacity,   // 日产能
    CreatedBy,       // 制表人
};

// One text in the three languages of a report (its neighbours' own texts use it too).
struct TriText {
    const char* gb;   // simplified Chinese
    const char* big5; // traditional Chinese
    const char* en;
};
KTR_API std::string InLanguage(Language lang, const TriText& text);

KTR_API std::string ReportText(Language lang, Text t);
KTR_API std::string ColumnTitle(Language lang, Column c);
// "第 1 页，共 3 页" / "Page 1 of 3".
KTR_API std::string PageText(Language lang, int page, int pages);

} // namespace ktr
