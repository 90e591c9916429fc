// How long a host waits from GetController until the form is on screen (event 272), and what a
// bare Qt widget tree of the same shape costs to create and show, in one run.
#include "DemoDatabase.h"
#include "MantleManager.h"
#include "frame/DLLBaseCtrller.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QHash>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string g_demoDb;
GetControllerFn g_getController = nullptr;

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool Prepare()
{
    char tmpl[] = "/tmp/bench-frame-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) return false;
    const std::string d = dir;
    g_demoDb = d + "/demo.db";
    kt::mantle::BuildDatabase(g_demoDb, kt::mantle::ReadScripts(std::string(BENCH_DATA_DIR) + "/demo"));
    WriteFile(d + "/HelmswayC.ini",
              "[CodePage]\nUICodePage=936\nDBCodePage=936\n[Server Information]\nComputerName=127.0.0.1\n");
    const std::string out = BENCH_OUT_DIR;
    WriteFile(d + "/registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + d +
                                       "\n[HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk]\nLibrary=" + out +
                                       "/libReportDeskS.so\nFactory=CreateReportDesk\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS]\nDatabase=" + d +
                                       "/reportdesk.db\n");
    setenv("KT_REGISTRY_FILE", (d + "/registry.ini").c_str(), 1);
    kt::registry::Reload();
    void* lib = dlopen(WCLR31C_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return false;
    }
    g_getController = reinterpret_cast<GetControllerFn>(dlsym(lib, "GetController"));
    return g_getController != nullptr;
}

struct Shown {
    bool seen = false;
    static void OnEvent(void* data, int32_t code, TDLLBaseController*)
    {
        if (code == kEventShow) static_cast<Shown*>(data)->seen = true;
    }
};

// The form's widget tree as parent indexes (-1 for the window), taken once from a real form.
QVector<int> g_shape;

void TakeShape(QWidget* form)
{
    QHash<QWidget*, int> index;
    index.insert(form, 0);
    g_shape = {-1};
    // Parents come before children in a breadth-first walk.
    QList<QWidget*> queue{form};
    while (!queue.isEmpty()) {
        QWidget* w = queue.takeFirst();
        for (QObject* o : w->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            if (!c || c->isWindow()) continue;
            index.insert(c, int(g_shape.size()));
            g_shape.append(index.value(w));
            queue.append(c);
        }
    }
}

void BM_GetControllerTo272(benchmark::State& state)
{
    const kt::Variant env = kt::mantle::CreateManager(g_demoDb);
    const kt::Variant params = kt::Variant::ArrayOf({kt::Variant("796"), kt::Variant("SDTest60"),
                                                     kt::Variant("SDTest60"), kt::Variant(0), kt::Variant()});
    for (auto _ : state) {
        Shown shown;
        TDLLBaseController* c = g_getController();
        c->OnEvent = TControllerEvent{&Shown::OnEvent, &shown};
        c->Environment = env;
        if (c->Initialize(params) != 0) state.SkipWithError("Initialize failed");
        c->SetVisible(-1);
        if (!shown.seen) state.SkipWithError("no event 272");
        state.PauseTiming();
        if (g_shape.isEmpty())
            if (QWidget* f = QWidget::find(WId(c->GetWindowHandle()))) TakeShape(f);
        delete c;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["widgets"] = double(g_shape.size());
}
BENCHMARK(BM_GetControllerTo272)->Unit(benchmark::kMillisecond);

void BM_BareWidgetTree(benchmark::State& state)
{
    if (g_shape.isEmpty()) {
        state.SkipWithError("run BM_GetControllerTo272 first (it takes the form's shape)");
        return;
    }
    for (auto _ : state) {
        QVector<QWidget*> made;
        made.reserve(g_shape.size());
        for (int parent : g_shape) made.append(new QWidget(parent < 0 ? nullptr : made[parent]));
        made[0]->resize(509, 355);
        made[0]->show();
        state.PauseTiming();
        delete made[0];
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["widgets"] = double(g_shape.size());
}
BENCHMARK(BM_BareWidgetTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_NO_DBUS", "1", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!Prepare()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
