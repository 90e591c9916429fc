// Filling a select panel's list one AddRow at a time, as a lookup window hands back its rows:
// kept sorted, duplicates removed, columns sized after every row. The time per row should stay
// about flat from 1,000 to 50,000 rows (binary insertion, local duplicate check, incremental
// column widths); the fitted complexity is printed per kind. Beside it the toolkit's own item
// views filled with the same rows: a QStandardItemModel under a QTreeView appending (the
// unsorted list), a QTreeWidget inserting in sorted order (the sorted one; it removes no
// duplicates and sizes no columns).
#include "BenchRatio.h"
#include "controls/SelectPnl.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QStringList>
#include <QTreeView>
#include <QTreeWidget>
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

void BM_RawItemModelAppend(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<QStringList> rows = lookupRows(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto* view = new QTreeView;
        auto* model = new QStandardItemModel(0, 3, view);
        view->setModel(model);
        view->show();
        QApplication::processEvents();
        state.ResumeTiming();
        for (const QStringList& r : rows) {
            QList<QStandardItem*> items;
            for (const QString& cell : r) items.append(new QStandardItem(cell));
            model->appendRow(items);
        }
        QApplication::processEvents();
        state.PauseTiming();
        benchmark::DoNotOptimize(model->rowCount());
        delete view;
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_RawTreeWidgetSorted(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<QStringList> rows = lookupRows(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto* tree = new QTreeWidget;
        tree->setColumnCount(3);
        tree->setSortingEnabled(true);
        tree->sortByColumn(0, Qt::AscendingOrder);
        tree->show();
        QApplication::processEvents();
        state.ResumeTiming();
        for (const QStringList& r : rows) tree->addTopLevelItem(new QTreeWidgetItem(r));
        QApplication::processEvents();
        state.PauseTiming();
        benchmark::DoNotOptimize(tree->topLevelItemCount());
        delete tree;
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_AddRowSortedNoDuplicates)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_RawTreeWidgetSorted)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_AddRowUnsorted)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_RawItemModelAppend)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_NO_DBUS", "1", 0);
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchratio::Reporter reporter;
    ::benchmark::RunSpecifiedBenchmarks(&reporter);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char* n : {"1000", "10000", "50000"}) {
        pairs.push_back({std::string("BM_AddRowSortedNoDuplicates/") + n, std::string("BM_RawTreeWidgetSorted/") + n});
        pairs.push_back({std::string("BM_AddRowUnsorted/") + n, std::string("BM_RawItemModelAppend/") + n});
    }
    reporter.PrintRatios(pairs);
    ::benchmark::Shutdown();
    return 0;
}
