// Decoding large CP932, ISO-2022-JP and UTF-8 buffers through TStringUtils::ToUnicode, against ICU's
// own ucnv_toUChars on the same buffers in the same run. The CP932 pair is the one that counts:
// ToUnicode must stay within 1.5x of ICU (the program prints the ratio and fails above it).
#include "UtilityCommon.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <QString>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using Utility::Common::TStringUtils;

namespace {

// About 4 MiB of mail-like Japanese text: kanji, kana, NEC and IBM extension characters, half-width
// katakana and ASCII, in short lines.
const QString& Text() {
    static const QString text = [] {
        const QString line =
            QStringLiteral("お世話になっております。①納品書の件、髙橋様より～ご連絡いただきました。"
                           "ｶﾀｶﾅ ABC-123 order #4567 (2026/12/17)\r\n");
        QString t;
        while (t.size() < (2 << 20))
            t += line;
        return t;
    }();
    return text;
}

const QByteArray& Bytes(uint16_t cp) {
    static std::map<uint16_t, QByteArray> cache;
    auto it = cache.find(cp);
    if (it == cache.end())
        it = cache.emplace(cp, TStringUtils::UnicodeToAnsi(Text(), cp)).first;
    return it->second;
}

void DecodeOurs(benchmark::State& state, uint16_t cp) {
    const QByteArray& bytes = Bytes(cp);
    for (auto _ : state)
        benchmark::DoNotOptimize(TStringUtils::ToUnicode(bytes, cp));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// ICU with its converter opened once and the output buffer allocated once: the best case for ICU.
void DecodeIcu(benchmark::State& state, uint16_t cp, const char* icuName) {
    const QByteArray& bytes = Bytes(cp);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(icuName, &status);
    if (U_FAILURE(status)) {
        state.SkipWithError("no ICU converter");
        return;
    }
    std::vector<UChar> out(bytes.size() + 1);
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_toUChars(conv, out.data(), int32_t(out.size()), bytes.constData(),
                                               int32_t(bytes.size()), &status));
    }
    ucnv_close(conv);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_Cp932_ToUnicode(benchmark::State& s) {
    DecodeOurs(s, 932);
}
void BM_Cp932_IcuToUChars(benchmark::State& s) {
    DecodeIcu(s, 932, "ibm-943_P15A-2003");
}
void BM_Iso2022Jp_ToUnicode(benchmark::State& s) {
    DecodeOurs(s, 50220);
}
void BM_Iso2022Jp_IcuToUChars(benchmark::State& s) {
    DecodeIcu(s, 50220, "ISO-2022-JP");
}
void BM_EucJp_ToUnicode(benchmark::State& s) {
    DecodeOurs(s, 20932);
}
void BM_EucJp_IcuToUChars(benchmark::State& s) {
    DecodeIcu(s, 20932, "EUC-JP");
}
void BM_Utf8_ToUnicode(benchmark::State& s) {
    DecodeOurs(s, 65001);
}
void BM_Utf8_IcuToUChars(benchmark::State& s) {
    DecodeIcu(s, 65001, "UTF-8");
}
void BM_Detect_ToUnicode(benchmark::State& state) {
    const QByteArray& bytes = Bytes(932);
    for (auto _ : state)
        benchmark::DoNotOptimize(TStringUtils::ToUnicode(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
// One short header line at a time, as mail sources call it: per-call overhead shows here.
void BM_Cp932_ShortLines(benchmark::State& state) {
    const QByteArray line =
        TStringUtils::UnicodeToAnsi(QStringLiteral("Subject: ご注文ありがとうございます"), 932);
    for (auto _ : state)
        benchmark::DoNotOptimize(TStringUtils::ToUnicode(line, 932));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Cp932_ToUnicode);
BENCHMARK(BM_Cp932_IcuToUChars);
BENCHMARK(BM_Iso2022Jp_ToUnicode);
BENCHMARK(BM_Iso2022Jp_IcuToUChars);
BENCHMARK(BM_EucJp_ToUnicode);
BENCHMARK(BM_EucJp_IcuToUChars);
BENCHMARK(BM_Utf8_ToUnicode);
BENCHMARK(BM_Utf8_IcuToUChars);
BENCHMARK(BM_Detect_ToUnicode);
BENCHMARK(BM_Cp932_ShortLines);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    int rc = 0;
    for (const char* name : {"Cp932", "Iso2022Jp", "EucJp", "Utf8"}) {
        const std::string ours = std::string("BM_") + name + "_ToUnicode";
        const std::string icu = std::string("BM_") + name + "_IcuToUChars";
        if (!reporter.times.count(ours) || !reporter.times.count(icu))
            continue;
        const double ratio = reporter.times[ours] / reporter.times[icu];
        std::printf("%-10s ToUnicode / ucnv_toUChars = %.2f\n", name, ratio);
        if (std::string(name) == "Cp932" && ratio > 1.5) {
            std::printf("CP932 decoding is more than 1.5x ICU's\n");
            rc = 1;
        }
    }
    benchmark::Shutdown();
    return rc;
}
