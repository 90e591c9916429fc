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

void BM_OpenCCIconv_SameTexts(benchmark::State& state)
{
    // The texts as the form holds them (UTF-16).
    Iconv toUtf16("UTF-16LE", "UTF-8"), toUtf8("UTF-8", "UTF-16LE");
    std::vector<std::pair<int, std::string>> utf16;
    for (const auto& [direction, text] : g_texts) {
        std::string u;
        toUtf16.run(text.data(), text.size(), u);
        utf16.emplace_back(direction, u);
    }
    opencc_t s2tw = Open("s2tw.json"), tw2s = Open("tw2s.json");
    std::string utf8, back;
    for (auto _ : state) {
        for (const auto& [direction, text] : utf16) {
            toUtf8.run(text.data(), text.size(), utf8);
            char* converted = opencc_convert_utf8(direction == 2 ? s2tw : tw2s, utf8.data(), utf8.size());
            toUtf16.run(converted, std::strlen(converted), back);
            opencc_convert_utf8_free(converted);
            benchmark::DoNotOptimize(back.data());
        }
    }
    opencc_close(s2tw);
    opencc_close(tw2s);
    state.counters["texts"] = double(utf16.size());
}
BENCHMARK(BM_OpenCCIconv_SameTexts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_NO_DBUS", "1", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!Prepare() || !RecordTexts()) {
        std::fprintf(stderr, "no texts recorded\n");
        return 1;
    }
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"BM_ConvertForm", "BM_OpenCCIconv_SameTexts"}});
    benchmark::Shutdown();
    return 0;
}
