// The text conversion of the work-centre load form under a Big5 interface (ConvertForm, as the
// form runs it when it is first shown), beside the raw libraries doing the same conversion of
// exactly the texts the form hands over: iconv from the form's UTF-16 to UTF-8, OpenCC's s2tw
// (tw2s for the other direction) on an open converter, iconv back to UTF-16.
#include "BenchRatio.h"
#include "DemoDatabase.h"
#include "MantleManager.h"
#include "forms/Wclr31CF.h"
#include "platform/Registry.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <opencc.h>

#include <dlfcn.h>
#include <iconv.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KT_CALLGRIND 1
#endif
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string g_demoDb;
// (direction, UTF-8 text) as the form handed them to the language library: 2 GB to Big5.
std::vector<std::pair<int, std::string>> g_texts;

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool Prepare()
{
    char tmpl[] = "/tmp/bench-lang-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) return false;
    const std::string d = dir;
    g_demoDb = d + "/demo.db";
    kt::mantle::BuildDatabase(g_demoDb, kt::mantle::ReadScripts(std::string(BENCH_DATA_DIR) + "/demo"));
    WriteFile(d + "/HelmswayC.ini",
              "[CodePage]\nUICodePage=950\nDBCodePage=936\n[Server Information]\nComputerName=127.0.0.1\n");
    const std::string out = BENCH_OUT_DIR;
    WriteFile(d + "/registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + d +
                                       "\n[HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk]\nLibrary=" + out +
                                       "/libReportDeskS.so\nFactory=CreateReportDesk\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS]\nDatabase=" + d +
                                       "/reportdesk.db\n");
    setenv("KT_REGISTRY_FILE", (d + "/registry.ini").c_str(), 1);
    kt::registry::Reload();
    return true;
}

// The form as the plug-in has it when the host shows it: created, initialised on the demo
// environment and the in-process server; its texts not converted yet.
TfrmWclr31* NewForm()
{
    auto* form = new TfrmWclr31();
    form->setObjectName(QStringLiteral("frmWclr31"));
    form->RunCreate();
    form->Environment = kt::mantle::CreateManager(g_demoDb);
    form->SetModuleFileName(QStringLiteral("/opt/ktq/Wclr31C.so"));
    if (!form->InitEnvironment(kt::Variant::ArrayOf({kt::Variant("796"), kt::Variant("SDTest60"),
                                                     kt::Variant("SDTest60"), kt::Variant(0), kt::Variant()})))
        throw std::runtime_error("the form did not initialise: " + form->ErrorTexts.toStdString());
    return form;
}

void Free(TfrmWclr31* form)
{
    form->Destroy();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One conversion through a language library that records what it is given.
bool RecordTexts()
{
    const std::string out = BENCH_OUT_DIR;
    const std::string recorder = out + "/benchlang_record.so";
    setenv("KT_BENCH_REAL_LANGUAGE", (out + "/libKtlanguage.so").c_str(), 1);
    setenv("KT_LANGUAGE_LIBRARY", recorder.c_str(), 1);
    TfrmWclr31* form = NewForm();
    form->ConvertTexts();
    void* lib = dlopen(recorder.c_str(), RTLD_NOW | RTLD_NOLOAD);
    using Get = const std::vector<std::pair<int, std::string>>* (*)();
    auto get = lib ? reinterpret_cast<Get>(dlsym(lib, "BenchRecordedTexts")) : nullptr;
    if (get) g_texts = *get();
    Free(form);
    if (lib) dlclose(lib);
    unsetenv("KT_LANGUAGE_LIBRARY");
    return !g_texts.empty();
}

void BM_ConvertForm(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TfrmWclr31* form = NewForm();
        state.ResumeTiming();
        form->ConvertTexts();
        state.PauseTiming();
        Free(form);
        state.ResumeTiming();
    }
    state.counters["texts"] = double(g_texts.size());
}
BENCHMARK(BM_ConvertForm)->Unit(benchmark::kMillisecond);

struct Iconv {
    iconv_t cd;
    Iconv(const char* to, const char* from) : cd(iconv_open(to, from))
    {
        if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    }
    ~Iconv() { iconv_close(cd); }
    void run(const char* in, size_t size, std::string& out)
    {
        out.resize(size * 2 + 8);
        char* ip = const_cast<char*>(in);
        size_t il = size;
        char* op = out.data();
        size_t ol = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &ip, &il, &op, &ol);
        out.resize(out.size() - ol);
    }
};

opencc_t Open(const char* config)
{
    opencc_t cc = opencc_open(config);
    if (cc == reinterpret_cast<opencc_t>(-1))
        cc = opencc_open((std::string(BENCH_OPENCC_DATA_DIR) + "/" + config).c_str());
    if (cc == reinterpret_cast<opencc_t>(-1)) throw std::runtime_error(std::string("opencc_open ") + config);
    return cc;
}

// The raw libraries' conversion of the recorded texts, converters open.
class RawConversion {
public:
    RawConversion() : toUtf16_("UTF-16LE", "UTF-8"), toUtf8_("UTF-8", "UTF-16LE")
    {
        // The texts as the form holds them (UTF-16).
        for (const auto& [direction, text] : g_texts) {
            std::string u;
            toUtf16_.run(text.data(), text.size(), u);
            utf16_.emplace_back(direction, u);
        }
        s2tw_ = Open("s2tw.json");
        tw2s_ = Open("tw2s.json");
    }
    ~RawConversion()
    {
        opencc_close(s2tw_);
        opencc_close(tw2s_);
    }
    void run()
    {
        for (const auto& [direction, text] : utf16_) {
            toUtf8_.run(text.data(), text.size(), utf8_);
            char* converted = opencc_convert_utf8(direction == 2 ? s2tw_ : tw2s_, utf8_.data(), utf8_.size());
            toUtf16_.run(converted, std::strlen(converted), back_);
            opencc_convert_utf8_free(converted);
            benchmark::DoNotOptimize(back_.data());
        }
    }
    size_t texts() const { return utf16_.size(); }

private:
    Iconv toUtf16_, toUtf8_;
    std::vector<std::pair<int, std::string>> utf16_;
    opencc_t s2tw_, tw2s_;
    std::string utf8_, back_;
};

void BM_OpenCCIconv_SameTexts(benchmark::State& state)
{
    RawConversion raw;
    for (auto _ : state) raw.run();
    state.counters["texts"] = double(raw.texts());
}
BENCHMARK(BM_OpenCCIconv_SameTexts)->Unit(benchmark::kMillisecond);

// Under callgrind (--collect-atstart=no): the instructions of the figure and of its limit alone,
// three times each, one dump each (scripts/bench-instructions.sh reads them).
int CountInstructions()
{
#ifdef KT_CALLGRIND
    Free(NewForm()); // the language library and OpenCC's dictionaries are loaded once per process
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < 3; ++i) {
        TfrmWclr31* form = NewForm();
        CALLGRIND_TOGGLE_COLLECT;
        form->ConvertTexts();
        CALLGRIND_TOGGLE_COLLECT;
        Free(form);
    }
    CALLGRIND_DUMP_STATS_AT("BM_ConvertForm");
    RawConversion raw;
    raw.run();
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < 3; ++i) {
        CALLGRIND_TOGGLE_COLLECT;
        raw.run();
        CALLGRIND_TOGGLE_COLLECT;
    }
    CALLGRIND_DUMP_STATS_AT("BM_OpenCCIconv_SameTexts");
    return 0;
#else
    std::fprintf(stderr, "built without valgrind/callgrind.h\n");
    return 1;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_NO_DBUS", "1", 0);
    QApplication app(argc, argv);
    const bool instructions = argc > 1 && std::string(argv[1]) == "--instructions";
    benchmark::Initialize(&argc, argv);
    if (!Prepare() || !RecordTexts()) {
        std::fprintf(stderr, "no texts recorded\n");
        return 1;
    }
    if (instructions) return CountInstructions();
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"BM_ConvertForm", "BM_OpenCCIconv_SameTexts"}});
    benchmark::Shutdown();
    return 0;
}
