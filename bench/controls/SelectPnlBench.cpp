// Filling a select panel's list one AddRow at a time, as a lookup window hands back its rows:
// kept sorted, duplicates removed, columns sized after every row. The time per row should stay
// about flat from 1,000 to 50,000 rows (binary insertion, local duplicate check, incremental
// column widths); the fitted complexity is printed as the last line.
#include "controls/SelectPnl.h"

#include <QApplication>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Codes in a scattered order, one in ten a repeat of an earlier code, with a Chinese name.
std::vector<QStringList> lookupRows(int n) {
    std::vector<QStringList> rows;
    rows.reserve(std::size_t(n));
    unsigned x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        const int code = i % 10 == 9 ? int(x % unsigned(i)) : i;
        const int scattered = int((long long)code * 7919 % 1000003);
        rows.push_back({QString::asprintf("WC%07d", scattered), u"装配工作中心"_s + QString::number(code),
                        u"第一车间"_s});
    }
    return rows;
}

void fill(benchmark::State& state, bool sorted, TCheckDuplicate rule) {
    const int n = int(state.range(0));
    const std::vector<QStringList> rows = lookupRows(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto* panel = new TSelectPanel;
        panel->SetStyle(sp_Discrete);
        panel->SetSortListBox(sorted);
        panel->SetCheckDuplicate(rule);
        panel->show();
        QApplication::processEvents();
        state.ResumeTiming();
        for (const QStringList& r : rows) panel->ListView->AddRow(r);
        QApplication::processEvents(); // the view's own layout of the new rows
        state.PauseTiming();
        benchmark::DoNotOptimize(panel->ListView->RowCount());
        delete panel;
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_AddRowSortedNoDuplicates(benchmark::State& state) { fill(state, true, cd_CheckCase); }
void BM_AddRowUnsorted(benchmark::State& state) { fill(state, false, cd_None); }

} // namespace

BENCHMARK(BM_AddRowSortedNoDuplicates)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_AddRowUnsorted)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_NO_DBUS", "1", 0);
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
