// Base64 and quoted-printable decoding of mail-sized bodies, against straightforward references decoded
// in the same run: Qt's QByteArray::fromBase64 and a byte-at-a-time table decoder.
#include "Base64.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <array>
#include <random>

namespace {

QByteArray RandomBytes(qsizetype n) {
    std::mt19937 gen(42);
    QByteArray out(n, Qt::Uninitialized);
    for (auto& c : out)
        c = char(gen() & 0xFF);
    return out;
}

// A 4 MiB attachment as a mail carries it: 76-character lines ending in CR LF.
const QByteArray& Encoded() {
    static const QByteArray text = TBase64::Encode(RandomBytes(4 << 20), true);
    return text;
}

// The simple decoder the fast one is measured against: one byte at a time, skipping what is not in
// the alphabet.
QByteArray ReferenceDecode(const QByteArray& text) {
    static const auto table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(a[i])] = i;
        return t;
    }();
    QByteArray out;
    out.reserve(text.size() * 3 / 4);
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = table[static_cast<unsigned char>(c)];
        if (v < 0)
            continue;
        bits = (bits << 6) | unsigned(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

void BM_TBase64Decode(benchmark::State& state) {
    const QByteArray& text = Encoded();
    for (auto _ : state)
        benchmark::DoNotOptimize(TBase64::Decode(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

void BM_QtFromBase64(benchmark::State& state) {
    const QByteArray& text = Encoded();
    for (auto _ : state)
        benchmark::DoNotOptimize(QByteArray::fromBase64(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

void BM_ReferenceDecode(benchmark::State& state) {
    const QByteArray& text = Encoded();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceDecode(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

void BM_TBase64EncodeLines(benchmark::State& state) {
    static const QByteArray bytes = RandomBytes(4 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(TBase64::Encode(bytes, true));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_QuotedPrintableDecode(benchmark::State& state) {
    // Japanese UTF-8 text as quoted-printable: mostly escapes, soft breaks every 76 characters.
    static const QByteArray text = [] {
        QByteArray t;
        const QByteArray line = "=E6=97=A5=E6=9C=AC=E8=AA=9E=E3=81=AE=E6=9C=AC=E6=96=87 text line=\r\n";
        while (t.size() < (4 << 20))
            t += line;
        return t;
    }();
    for (auto _ : state)
        benchmark::DoNotOptimize(TQuotedPrintable::Decode(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

} // namespace

BENCHMARK(BM_TBase64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtFromBase64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TBase64EncodeLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableDecode)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
