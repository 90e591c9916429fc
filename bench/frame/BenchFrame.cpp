// How long a host waits from GetController until the form is on screen (event 272), under a GB
// and under a Big5 interface, beside what the toolkit alone costs for the same window: the same
// tree of widgets of the same Qt classes (each control's Qt base class, with the same nesting,
// geometry, visibility and texts), created and shown without any code of the project.
#include "BenchRatio.h"
#include "DemoDatabase.h"
#include "MantleManager.h"
#include "frame/DLLBaseCtrller.h"
#include "platform/Registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/stat.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// Defined only when the callgrind header is present; CountInstructions tests it and, without it,
// prints a message and returns 1.
#define KT_CALLGRIND 1
#endif
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Path of the demo database that Prepare builds; every CreateManager call in this file opens it.
std::string g_demoDb;
// Registry stores of the two installations; UseRegistry switches between them, and the GB one is
// what each benchmark leaves active.
std::string g_gbRegistry, g_big5Registry;
// Resolved by Prepare. Open calls it without a null check, so main stops if Prepare fails.
GetControllerFn g_getController = nullptr;

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of the statement; a failed write is
    // not reported.
    std::ofstream(path, std::ios::binary) << text;
}

// A client installation in its own folder with the interface code page given; returns the
// registry store that names it.
std::string Installation(const std::string& root, const std::string& name, const std::string& uiCodePage)
{
    const std::string d = root + "/" + name;
    // The result of mkdir is ignored, so an existing folder is reused.
    mkdir(d.c_str(), 0700);
    // The installations differ only in UICodePage (936 or 950); both keep database code page 936.
    WriteFile(d + "/HelmswayC.ini", "[CodePage]\nUICodePage=" + uiCodePage +
                                        "\nDBCodePage=936\n[Server Information]\nComputerName=127.0.0.1\n");
    const std::string out = BENCH_OUT_DIR;
    // Both installations name the same reportdesk.db under the shared root, and the report desk
    // library from the build output directory.
    WriteFile(d + "/registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + d +
                                       "\n[HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk]\nLibrary=" + out +
                                       "/libReportDeskS.so\nFactory=CreateReportDesk\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS]\nDatabase=" + root +
                                       "/reportdesk.db\n");
    return d + "/registry.ini";
}

void UseRegistry(const std::string& path)
{
    // Overwrites any earlier value, then reloads so the registry code reads the newly named store.
    setenv("KT_REGISTRY_FILE", path.c_str(), 1);
    kt::registry::Reload();
}

bool Prepare()
{
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a string
    // literal.
    char tmpl[] = "/tmp/bench-frame-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) return false;
    const std::string d = dir;
    g_demoDb = d + "/demo.db";
    kt::mantle::BuildDatabase(g_demoDb, kt::mantle::ReadScripts(std::string(BENCH_DATA_DIR) + "/demo"));
    g_gbRegistry = Installation(d, "gb", "936");
    g_big5Registry = Installation(d, "big5", "950");
    // The GB store is made active before the plug-in is loaded.
    UseRegistry(g_gbRegistry);
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here. The handle is
    // never closed, so the plug-in stays loaded for the whole process.
    void* lib = dlopen(WCLR31C_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return false;
    }
    // A missing GetController symbol gives null, and Prepare then returns false.
    g_getController = reinterpret_cast<GetControllerFn>(dlsym(lib, "GetController"));
    return g_getController != nullptr;
}

// The address of a Shown travels as the event's data pointer, and OnEvent casts it back. Only
// kEventShow sets seen; every other code is ignored.
struct Shown {
    bool seen = false;
    static void OnEvent(void* data, int32_t code, TDLLBaseController*)
    {
        if (code == kEventShow) static_cast<Shown*>(data)->seen = true;
    }
};

// ---- the same tree of the same Qt classes -----------------------------------------------------

bool IsQtName(const char* n) { return n[0] == 'Q' && n[1] >= 'A' && n[1] <= 'Z'; }

// Climbs superclasses until a name is Q followed by a capital letter. A project class derived from
// QLineEdit yields QLineEdit's meta-object. Gives null if no class on the chain matches.
const QMetaObject* QtBase(const QMetaObject* m)
{
    while (m && !IsQtName(m->className())) m = m->superClass();
    return m;
}

using Factory = QWidget* (*)(QWidget*);
template <class W> QWidget* Make(QWidget* parent) { return new W(parent); }

const std::map<QByteArray, Factory>& Factories()
{
    // Built once, on the first call.
    static const std::map<QByteArray, Factory> f = {
        {"QWidget", Make<QWidget>},         {"QFrame", Make<QFrame>},
        {"QLabel", Make<QLabel>},           {"QLineEdit", Make<QLineEdit>},
        {"QComboBox", Make<QComboBox>},     {"QPushButton", Make<QPushButton>},
        {"QToolButton", Make<QToolButton>}, {"QCheckBox", Make<QCheckBox>},
        {"QRadioButton", Make<QRadioButton>}, {"QGroupBox", Make<QGroupBox>},
        {"QTreeView", Make<QTreeView>},     {"QListView", Make<QListView>},
        {"QTableWidget", Make<QTableWidget>}, {"QPlainTextEdit", Make<QPlainTextEdit>},
        {"QTabBar", Make<QTabBar>},
    };
    return f;
}

QWidget* MakeQt(const QByteArray& cls, QWidget* parent)
{
    const auto& f = Factories();
    const auto it = f.find(cls);
    // Any class without a factory becomes a plain QWidget; Walk counts such classes in g_unmapped.
    return it == f.end() ? new QWidget(parent) : it->second(parent);
}

// One widget of the recorded shape. parent is an index into g_tree, or -1 for the form. Walk
// pushes a node before its children, so a parent's index is always lower than its children's.
struct Node {
    int parent = -1;
    QByteArray cls;
    QRect geometry;
    bool hidden = false;
    bool editable = false;
    QString text;
};

// Filled by TakeShape from the GB form during WarmUp and read by every BuildSameClassTree call.
std::vector<Node> g_tree;
QFont g_formFont;
int g_unmapped = 0;

using ChildKey = std::pair<QByteArray, QString>;

// The widgets a Qt class makes inside itself (viewports, scroll bars, headers, a combo box's
// editor): they come with the class and are not part of what the project builds.
std::map<ChildKey, int> InternalChildren(const QByteArray& cls, bool editable)
{
    // Keyed by class and editability, because an editable combo box makes extra internal children.
    // The result is returned by copy, so Walk can count entries down without touching the cache.
    static std::map<std::pair<QByteArray, bool>, std::map<ChildKey, int>> cache;
    const auto key = std::make_pair(cls, editable);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::map<ChildKey, int> made;
    // The probe has no parent. Children that are windows, such as popups, are left out of the
    // count.
    QWidget* probe = MakeQt(cls, nullptr);
    if (auto* combo = qobject_cast<QComboBox*>(probe)) combo->setEditable(editable);
    for (QWidget* w : probe->findChildren<QWidget*>())
        if (!w->isWindow()) ++made[{w->metaObject()->className(), w->objectName()}];
    delete probe;
    cache[key] = made;
    return made;
}

// Records widgets depth-first in pre-order and skips the ones a Qt class makes by itself.
void Walk(QWidget* w, int parent)
{
    Node n;
    n.parent = parent;
    n.cls = QtBase(w->metaObject())->className();
    if (!Factories().count(n.cls)) ++g_unmapped;
    n.geometry = w->geometry();
    n.hidden = w->isHidden();
    if (auto* l = qobject_cast<QLabel*>(w)) n.text = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) n.text = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w)) n.text = g->title();
    else if (auto* e = qobject_cast<QLineEdit*>(w)) n.text = e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) n.editable = c->isEditable();
    // The index is taken before the push, so each child receives its parent's position.
    const int index = int(g_tree.size());
    g_tree.push_back(n);
    // A working copy. Each match below uses up one count: if the probe made two QScrollBar
    // children with the same name, the first two matching children are skipped and a third is
    // walked.
    std::map<ChildKey, int> internal = InternalChildren(n.cls, n.editable);
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        // Non-widget children and separate windows are not part of the form's tree.
        if (!c || c->isWindow()) continue;
        if (auto it = internal.find({c->metaObject()->className(), c->objectName()});
            it != internal.end() && it->second > 0) {
            --it->second;
            continue;
        }
        Walk(c, index);
    }
}

void TakeShape(QWidget* form)
{
    g_tree.clear();
    g_unmapped = 0;
    // The font is kept because the rebuilt tree sets it only on its top widget.
    g_formFont = form->font();
    Walk(form, -1);
}

__attribute__((noinline)) QWidget* BuildSameClassTree()
{
    std::vector<QWidget*> made;
    made.reserve(g_tree.size());
    for (const Node& n : g_tree) {
        // Parents come earlier in g_tree, so made[parent] already exists. The first node has
        // parent -1 and becomes the top-level window.
        QWidget* w = MakeQt(n.cls, n.parent < 0 ? nullptr : made[size_t(n.parent)]);
        if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditable(n.editable);
        if (!n.text.isEmpty()) {
            if (auto* l = qobject_cast<QLabel*>(w)) l->setText(n.text);
            else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(n.text);
            else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(n.text);
            else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(n.text);
        }
        w->setGeometry(n.geometry);
        // Hidden before the top widget is shown, so the widget stays hidden when its parent
        // appears.
        if (n.hidden) w->hide();
        made.push_back(w);
    }
    // Needs a non-empty g_tree; WarmUp returns false when it is empty, so main ends before any
    // build.
    made[0]->setFont(g_formFont);
    made[0]->show();
    return made[0];
}

// ---- opening the form ------------------------------------------------------------------------

// One open through the plug-in: GetController, Initialize, SetVisible until event 272. The
// controller is returned for the caller to free (outside the timing).
__attribute__((noinline)) TDLLBaseController* Open(const kt::Variant& env, const kt::Variant& params, bool* shown)
{
    // Lives on this stack frame; the controller's event handler writes into it while Initialize
    // and SetVisible run.
    Shown s;
    TDLLBaseController* c = g_getController();
    c->OnEvent = TControllerEvent{&Shown::OnEvent, &s};
    c->Environment = env;
    // Static running sums. Every 200 opens the mean Initialize and SetVisible times go to stderr
    // and the sums restart; for example, 400000 us of Initialize over 200 opens prints "init 2000
    // us".
    static double ti = 0, tv = 0; static int n = 0;
    auto t0 = std::chrono::steady_clock::now();
    // Initialize reports success with 0.
    const bool ok = c->Initialize(params) == 0;
    auto t1 = std::chrono::steady_clock::now();
    c->SetVisible(-1);
    auto t2 = std::chrono::steady_clock::now();
    ti += std::chrono::duration<double, std::micro>(t1 - t0).count(); tv += std::chrono::duration<double, std::micro>(t2 - t1).count();
    if (++n % 200 == 0) std::fprintf(stderr, "init %.0f us show %.0f us\n", ti / 200, tv / 200), ti = tv = 0;
    *shown = ok && s.seen;
    return c;
}

void Close(TDLLBaseController* c)
{
    delete c;
    // Runs pending events and deferred deletions, so objects left with deleteLater are freed
    // before the next open.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

kt::Variant HostParams()
{
    return kt::Variant::ArrayOf(
        {kt::Variant("796"), kt::Variant("SDTest60"), kt::Variant("SDTest60"), kt::Variant(0), kt::Variant()});
}

// The first open of a process loads fonts and the plug-in's classes; the figures are for every
// open after it. The GB open also takes the shape of the form for the same-class tree.
bool WarmUp()
{
    // One manager serves both warm-up opens.
    const kt::Variant env = kt::mantle::CreateManager(g_demoDb);
    // Big5 goes first and GB last, so the GB store is active when WarmUp returns.
    for (const std::string* reg : {&g_big5Registry, &g_gbRegistry}) {
        UseRegistry(*reg);
        bool shown = false;
        TDLLBaseController* c = Open(env, HostParams(), &shown);
        if (!shown) {
            std::fprintf(stderr, "the form did not open (%s)\n", reg->c_str());
            return false;
        }
        // The form is found from its native window handle. If none is found, g_tree stays empty
        // and WarmUp fails.
        if (reg == &g_gbRegistry)
            if (QWidget* f = QWidget::find(WId(c->GetWindowHandle()))) TakeShape(f);
        Close(c);
    }
    return !g_tree.empty();
}

void OpenForm(benchmark::State& state, const std::string& registry)
{
    // The registry is switched before the manager and parameters are made; all three stay outside
    // the timed loop.
    UseRegistry(registry);
    const kt::Variant env = kt::mantle::CreateManager(g_demoDb);
    const kt::Variant params = HostParams();
    for (auto _ : state) {
        bool shown = false;
        TDLLBaseController* c = Open(env, params, &shown);
        // Timing pauses right after Open, so the check and Close are not measured.
        state.PauseTiming();
        // After SkipWithError the benchmark loop ends at its next check.
        if (!shown) state.SkipWithError("no event 272");
        Close(c);
        state.ResumeTiming();
    }
    // Restores the GB store for whatever runs next.
    UseRegistry(g_gbRegistry);
    // The size of the GB shape, reported for both code pages.
    state.counters["widgets"] = double(g_tree.size());
}

void BM_GetControllerTo272(benchmark::State& state) { OpenForm(state, g_gbRegistry); }
BENCHMARK(BM_GetControllerTo272)->Unit(benchmark::kMillisecond);

void BM_GetControllerTo272_Big5(benchmark::State& state) { OpenForm(state, g_big5Registry); }
BENCHMARK(BM_GetControllerTo272_Big5)->Unit(benchmark::kMillisecond);

void BM_SameQtClassTree(benchmark::State& state)
{
    for (auto _ : state) {
        QWidget* top = BuildSameClassTree();
        state.PauseTiming();
        // Deleting the tree and its pending events stays out of the timing.
        delete top;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["widgets"] = double(g_tree.size());
    state.counters["unmapped"] = g_unmapped;
}
BENCHMARK(BM_SameQtClassTree)->Unit(benchmark::kMillisecond);

// Under callgrind (--collect-atstart=no): the instructions of each figure alone, three times
// each, one dump per figure (scripts/bench-instructions.sh reads them).
int CountInstructions()
{
#ifdef KT_CALLGRIND
    const kt::Variant env = kt::mantle::CreateManager(g_demoDb);
    const auto opens = [&](const char* name, const std::string& registry) {
        UseRegistry(registry);
        // Zeroed so that each dump holds only its own three opens.
        CALLGRIND_ZERO_STATS;
        for (int i = 0; i < 3; ++i) {
            bool shown = false;
            // Collection is on only around Open; Close is left out.
            CALLGRIND_TOGGLE_COLLECT;
            TDLLBaseController* c = Open(env, HostParams(), &shown);
            CALLGRIND_TOGGLE_COLLECT;
            Close(c);
        }
        CALLGRIND_DUMP_STATS_AT(name);
    };
    opens("BM_GetControllerTo272", g_gbRegistry);
    opens("BM_GetControllerTo272_Big5", g_big5Registry);
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < 3; ++i) {
        CALLGRIND_TOGGLE_COLLECT;
        QWidget* top = BuildSameClassTree();
        CALLGRIND_TOGGLE_COLLECT;
        // Deletion runs with collection off.
        delete top;
        QCoreApplication::processEvents();
    }
    CALLGRIND_DUMP_STATS_AT("BM_SameQtClassTree");
    return 0;
#else
    std::fprintf(stderr, "built without valgrind/callgrind.h\n");
    return 1;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen only when no platform is set; QT_NO_DBUS with overwrite 0 keeps any value already
    // present.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_NO_DBUS", "1", 0);
    QApplication app(argc, argv);
    // Read before benchmark::Initialize, which removes the flags it recognises from argv.
    const bool instructions = argc > 1 && std::string(argv[1]) == "--instructions";
    benchmark::Initialize(&argc, argv);
    // Both modes need the database, the registries, the plug-in and the recorded shape.
    if (!Prepare() || !WarmUp()) return 1;
    if (instructions) return CountInstructions();
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // First line: the GB open beside the bare Qt tree. Second line: Big5 beside GB, which shows
    // what the Big5 interface adds.
    reporter.PrintRatios({{"BM_GetControllerTo272", "BM_SameQtClassTree"},
                          {"BM_GetControllerTo272_Big5", "BM_GetControllerTo272"}});
    benchmark::Shutdown();
    return 0;
}
