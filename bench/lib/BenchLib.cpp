// Value-tree code-page conversion and field splitting, each beside the raw work it wraps.
#include "BenchRatio.h"
#include "lib/LibStrs.h"
#include "platform/CodePage.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using kt::Variant;

namespace {

// A job record as the forms build it: [EnvSettings 1..14, OptionInfo 1..9, OptionValues 1..9],
// one option holding a select-panel list of 1,000 entries.
Variant jobRecord() {
    // Settings are indexed 1..14. Every third one (3, 6, 9, 12) holds a number (30, 60, 90, 120)
    // and the rest hold text, so the conversion meets both kinds in one array.
    Variant env = Variant::Array(1, 14);
    for (int i = 1; i <= 14; ++i)
        env.at(i) = i % 3 == 0 ? Variant(i * 10) : Variant("环境设置 " + std::to_string(i) + " 报表");
    Variant info = Variant::Array(1, 9);
    Variant values = Variant::Array(1, 9);
    for (int i = 1; i <= 9; ++i) {
        info.at(i) = Variant::ArrayOf({"选择条件 " + std::to_string(i), "sp0" + std::to_string(i)});
        if (i == 4) {
            // The list runs 0..1000 and keeps its length, 1000, at index 0. Entries 1..1000 are
            // text, each made of two parts joined by byte \x01.
            Variant list = Variant::Array(0, 1000);
            list.at(0) = 1000;
            for (int k = 1; k <= 1000; ++k) list.at(k) = "工作中心" + std::to_string(k) + "\x01" "车间";
            values.at(i) = list;
        } else if (i % 2 == 0) {
            // Options 2, 6 and 8 get a nested array of two dates and an inner array ending in a
            // number, which makes the tree three levels deep there. The odd options get one string
            // of three parts separated by byte \x04.
            values.at(i) = Variant::ArrayOf({"20090301", "20090331", Variant::ArrayOf({"工单", "生产计划", 1})});
        } else {
            values.at(i) = "范围\x04" "A01\x04" "Z99";
        }
    }
    Variant record = Variant::Array(0, 2);
    record.at(0) = env;
    record.at(1) = info;
    record.at(2) = values;
    return record;
}

// Walks the tree depth first and copies out only the text leaves, in order, so the raw benchmarks
// convert the same strings the Variant conversion sees. Numbers are dropped, such as the list's
// length at index 0.
void collectTexts(const Variant& v, std::vector<std::string>& out) {
    if (v.isArray()) {
        for (const Variant& e : v.elements()) collectTexts(e, out);
    } else if (v.isText()) {
        out.push_back(v.bytes());
    }
}

// Owns one iconv descriptor. It is opened in the constructor, which throws if iconv_open fails,
// and closed in the destructor, so each benchmark keeps its converters for its whole run.
struct Iconv {
    iconv_t cd;
    Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {
        if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    }
    ~Iconv() { iconv_close(cd); }
    std::string run(std::string_view in) {
        // For the Chinese text here, a 3-byte UTF-8 character becomes 2 bytes of CP936 and 2 bytes
        // become 3 on the way back. Twice the input plus 8 covers both directions; for example, 12
        // input bytes get a 32-byte buffer.
        std::string out(in.size() * 2 + 8, '\0');
        char* ip = const_cast<char*>(in.data());
        size_t il = in.size();
        char* op = out.data();
        size_t ol = out.size();
        // Resets the descriptor's shift state, so each call starts clean whatever the previous
        // text left behind.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        while (il > 0) {
            if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
                // When iconv stops on an error and fewer than 4 output bytes remain, the
                // conversion ends with what has been written so far. With room left, the next
                // lines substitute a '?' and carry on.
                if (ol < 4) break;
                *op++ = '?', --ol; // no mapping: skip one input byte (the test texts all map)
                ++ip, --il;
            }
        }
        // ol is the room still unused, so this trims the buffer to the bytes actually written.
        out.resize(out.size() - ol);
        return out;
    }
};

void BM_VariantToAnsiCP_JobRecord(benchmark::State& state) {
    const Variant record = jobRecord();
    // Code page 936 matches the CP936 the raw iconv benchmarks use, so each pair converts the same
    // text to the same encoding.
    for (auto _ : state) benchmark::DoNotOptimize(kt::VariantToAnsiCP(record, 936));
}
BENCHMARK(BM_VariantToAnsiCP_JobRecord);

void BM_RawIconv_Encode_SameTexts(benchmark::State& state) {
    std::vector<std::string> texts;
    collectTexts(jobRecord(), texts);
    Iconv enc("CP936", "UTF-8");
    for (auto _ : state)
        for (const std::string& t : texts) benchmark::DoNotOptimize(enc.run(t));
    // Records how many strings one pass converts, so the per-string cost can be read from the
    // time.
    state.counters["texts"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_RawIconv_Encode_SameTexts);

void BM_VariantToWideCP_JobRecord(benchmark::State& state) {
    const Variant record = jobRecord();
    for (auto _ : state) benchmark::DoNotOptimize(kt::VariantToWideCP(record, 936));
}
BENCHMARK(BM_VariantToWideCP_JobRecord);

void BM_RawIconv_RoundTrip_SameTexts(benchmark::State& state) {
    std::vector<std::string> texts;
    collectTexts(jobRecord(), texts);
    Iconv enc("CP936", "UTF-8"), dec("UTF-8", "CP936");
    for (auto _ : state)
        for (const std::string& t : texts) benchmark::DoNotOptimize(dec.run(enc.run(t)));
}
BENCHMARK(BM_RawIconv_RoundTrip_SameTexts);

// About 1 MB of ";"-separated fields with Chinese text in them.
const std::string& megabyte() {
    // Built once on first use and shared by every benchmark. Pieces are appended until the size
    // reaches 1 << 20 = 1,048,576 bytes, so the text ends just past that size and always ends with
    // ';'.
    static const std::string text = [] {
        std::string t;
        for (int i = 0; t.size() < (1 << 20); ++i) t += "字段" + std::to_string(i) + "值;";
        return t;
    }();
    return text;
}

void BM_CountFields_1MB(benchmark::State& state) {
    const std::string& text = megabyte();
    for (auto _ : state) benchmark::DoNotOptimize(kt::CountFields(text, ";"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CountFields_1MB);

void BM_RawCount_1MB(benchmark::State& state) {
    const std::string_view text = megabyte();
    for (auto _ : state) {
        int n = 1;
        // Counting starts at 1 because n separators make n + 1 fields. The trailing ';' therefore
        // adds an empty last field: "a;b;" counts 3.
        for (size_t p = text.find(';'); p != std::string_view::npos; p = text.find(';', p + 1)) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RawCount_1MB);

// The last field: ExtractField walks the whole text.
void BM_ExtractField_Last_1MB(benchmark::State& state) {
    const std::string& text = megabyte();
    // One less than the field count, which in the raw version below names the last non-empty
    // field, the one before the trailing ';'.
    const int last = kt::CountFields(text, ";") - 1;
    for (auto _ : state) benchmark::DoNotOptimize(kt::ExtractField(text, ";", last));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ExtractField_Last_1MB);

void BM_RawExtract_Last_1MB(benchmark::State& state) {
    const std::string_view text = megabyte();
    const int last = kt::CountFields(text, ";") - 1;
    for (auto _ : state) {
        size_t start = 0;
        // Skips last - 1 separators, so fields are counted from 1. For "a;b;", last is 2: one skip
        // puts start at 2, end is 3 and the copy is "b".
        for (int i = 1; i < last; ++i) start = text.find(';', start) + 1;
        const size_t end = text.find(';', start);
        benchmark::DoNotOptimize(std::string(text.substr(start, end - start)));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RawExtract_Last_1MB);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Flags the library did not recognise stop the run with exit code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The ratio reporter prints the usual results. PrintRatios then sets each library benchmark
    // against the raw one named beside it, and those names must match the registered ones exactly.
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({{"BM_VariantToAnsiCP_JobRecord", "BM_RawIconv_Encode_SameTexts"},
                          {"BM_VariantToWideCP_JobRecord", "BM_RawIconv_RoundTrip_SameTexts"},
                          {"BM_CountFields_1MB", "BM_RawCount_1MB"},
                          {"BM_ExtractField_Last_1MB", "BM_RawExtract_Last_1MB"}});
    benchmark::Shutdown();
    return 0;
}
