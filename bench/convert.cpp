// The stages of a conversion one at a time, over a generated mailbox: the mbox scan (beside a plain
// memmem scan of the same file), the mail model (header map and body of every mail, from raw lines
// held in memory), the extraction of the benchmark project's body fields, and the CSV writer.
// bench/run times whole programs; these show which stage a regression is in.
//
// The mailbox is $KELTRA_BENCH_MBOX, or one of about 16 MB that bench/gen writes into the temporary
// folder on the first run.
#include "CSV.h"
#include "TMail.h"
#include "TOrderedParamString.h"
#include "TThunderbirdParser.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One loaded mailbox, shared read-only by all the benchmarks here: the scans open path again and
// report rates from fileBytes, BM_MailModel works from raw, and BM_Extract and BM_CsvWrite start
// from bodies, so that a later stage is timed without the earlier ones.
struct Mailbox {
    QString path;
    qint64 fileBytes = 0;
    int64_t rawBytes = 0;
    std::vector<QList<QByteArray>> raw;
    std::vector<QStringList> bodies;
};

// Builds the mailbox once, in a static, on the first call. The library calls a benchmark function
// several times while it settles the iteration count, and those calls all get the same object. The
// benchmarks call this before their timed loop, so loading does not count.
const Mailbox& Mails() {
    static const Mailbox box = [] {
        Mailbox b;
        b.path = qEnvironmentVariable("KELTRA_BENCH_MBOX");
        if (b.path.isEmpty()) {
            const QString dir = QDir::tempPath() + QStringLiteral("/keltra-bench-convert");
            b.path = dir + QStringLiteral("/bench.mbox");
            // info.txt, not bench.mbox, decides whether the generator runs; to have a fresh
            // mailbox written, remove info.txt as well.
            if (!QFileInfo::exists(dir + QStringLiteral("/info.txt"))) {
                QProcess gen;
                gen.setProcessChannelMode(QProcess::ForwardedChannels);
                gen.start(QStringLiteral("python3"),
                          {QStringLiteral(KELTRA_SOURCE_DIR "/bench/gen"), QStringLiteral("--size"),
                           QStringLiteral("16M"), QStringLiteral("--out"), dir});
                // -1 waits without a limit; the default of 30 seconds could end the wait while the
                // generator is still writing.
                gen.waitForFinished(-1);
            }
        }
        b.fileBytes = QFileInfo(b.path).size();
        TThunderbirdParser source(b.path, TParseOption{});
        const int count = source.GetCount();
        for (int i = 0; i < count; ++i) {
            b.raw.push_back(source.GetMail(i));
            // Counts one byte per line on top of its size, so a 72-byte line adds 73 and an empty
            // one adds 1.
            for (const QByteArray& line : b.raw.back())
                b.rawBytes += line.size() + 1;
            // Uses the same arguments as BM_MailModel, so the bodies extracted from later are the
            // ones that benchmark produces.
            b.bodies.push_back(TMail(b.raw.back(), TParseOption{}, 50220, QString()).GetBody());
        }
        return b;
    }();
    return box;
}

// The body fields of the benchmark project: a plain key at the start of a line, the rest of that
// line trimmed.
std::vector<TOrderedParamString> BodyParams() {
    std::vector<TOrderedParamString> params;
    // The five keys get the numbers 3 to 7, following the three fixed cells, 0 to 2, that
    // BM_CsvWrite puts in front.
    int i = 3;
    for (const char* key : {"注文番号：", "お名前：", "メールアドレス：", "商品名：", "数量："}) {
        // chopped(1) runs after the conversion to QString, where the full-width colon is one unit:
        // "数量：" gives "数量". In the UTF-8 bytes the colon takes three.
        params.emplace_back(i, QString::fromUtf8(key), i, QString::fromUtf8(key).chopped(1), 1, 0, false,
                            true, true, 0, true, 0, false, 0, QString(), false, false, false, 2, false, 0,
                            QString());
        ++i;
    }
    return params;
}

// The parser is created inside the loop, so no iteration profits from what an earlier parser has
// already read. main divides this time by that of BM_MboxScanMemmem.
void BM_MboxScan(benchmark::State& state) {
    const Mailbox& box = Mails();
    for (auto _ : state) {
        TThunderbirdParser source(box.path, TParseOption{});
        benchmark::DoNotOptimize(source.GetCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * box.fileBytes);
}

// The same loop with TMBOXParser; the gap to BM_MboxScan is what separates the two parser classes.
void BM_MboxScanPlain(benchmark::State& state) {
    const Mailbox& box = Mails();
    for (auto _ : state) {
        TMBOXParser source(box.path, TParseOption{});
        benchmark::DoNotOptimize(source.GetCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * box.fileBytes);
}

// The least a scan can do: read the file in large blocks and find the separator lines.
void BM_MboxScanMemmem(benchmark::State& state) {
    const Mailbox& box = Mails();
    // Room for a full 1 MiB read behind the at most 5 bytes carried over from the block before.
    std::vector<char> buf((1 << 20) + 8);
    for (auto _ : state) {
        FILE* f = std::fopen(box.path.toLocal8Bit().constData(), "rb");
        if (!f) {
            // RatioReporter leaves out runs with an error, so main then prints no ratio.
            state.SkipWithError("cannot open the mailbox");
            return;
        }
        size_t keep = 0;
        long count = 0;
        size_t n;
        while ((n = std::fread(buf.data() + keep, 1, 1 << 20, f)) > 0) {
            const char* p = buf.data();
            const char* end = buf.data() + keep + n;
            while ((p = static_cast<const char*>(memmem(p, end - p, "\nFrom ", 6)))) {
                ++count;
                p += 6;
            }
            // The separator has 6 bytes. Carrying over the last 5 finds one cut by a block border,
            // such as "\nFro" followed by "m ", and cannot count one twice, since 5 bytes never
            // hold a whole match. The min covers a block with fewer than 5 bytes in total.
            keep = std::min<size_t>(5, keep + n);
            std::memmove(buf.data(), end - keep, keep);
        }
        std::fclose(f);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * box.fileBytes);
}

void BM_MailModel(benchmark::State& state) {
    const Mailbox& box = Mails();
    for (auto _ : state) {
        for (const QList<QByteArray>& raw : box.raw) {
            // A new TMail in each pass, so that nothing an object may keep after the first call
            // shortens the next iteration.
            TMail mail(raw, TParseOption{}, 50220, QString());
            benchmark::DoNotOptimize(mail.GetHeaderMapWithAttachedFileNames());
            benchmark::DoNotOptimize(mail.GetBody());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * box.rawBytes);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(box.raw.size()));
}

void BM_Extract(benchmark::State& state) {
    const Mailbox& box = Mails();
    std::vector<TOrderedParamString> params = BodyParams();
    for (auto _ : state) {
        for (const QStringList& body : box.bodies) {
            // Made once per mail and shared by the five parameters; its construction is part of
            // the measured time.
            TBodyLines lines(body.begin(), body.end());
            for (size_t k = 0; k < params.size(); ++k)
                benchmark::DoNotOptimize(
                    params[k].ExtractValue(lines, k + 1 < params.size() ? &params[k + 1] : nullptr));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(box.bodies.size()));
}

// Extraction happens before the timed loop; only opening, writing and closing the file are
// measured. Each row has 8 cells: 3 fixed and 5 extracted.
void BM_CsvWrite(benchmark::State& state) {
    const Mailbox& box = Mails();
    std::vector<TOrderedParamString> params = BodyParams();
    Csv::TRows rows;
    for (const QStringList& body : box.bodies) {
        Csv::TCells cells = {QStringLiteral("2026/01/05 08:31:55"), QStringLiteral("shop@example.jp"),
                             QStringLiteral("【茶の葉オンラインショップ】ご注文ありがとうございます")};
        TBodyLines lines(body.begin(), body.end());
        for (size_t k = 0; k < params.size(); ++k)
            cells.push_back(params[k].ExtractValue(lines, k + 1 < params.size() ? &params[k + 1] : nullptr));
        rows.push_back(std::move(cells));
    }
    const QString file = QDir::tempPath() + QStringLiteral("/keltra-bench-convert.csv");
    for (auto _ : state) {
        Csv::TCsvSaveFile csv(file, QStringLiteral("\n"), 0);
        // Close is part of the condition, so its time and its failure count as well. The first
        // step that fails stops the chain.
        if (!csv.Open(true) || !csv.Write(rows, false, true) || !csv.Close()) {
            state.SkipWithError("cannot write the CSV file");
            return;
        }
    }
    QFile::remove(file);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rows.size()));
}

// main looks results up by these function names. Options that extend the name, such as Iterations,
// would make the lookup miss, and the two scans need the same unit because the reported times are
// scaled by it.
BENCHMARK(BM_MboxScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MboxScanPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MboxScanMemmem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MailModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A filter on the command line can leave out either benchmark. Without the count checks,
    // operator[] would insert 0 for the missing one and the ratio would be meaningless.
    if (reporter.times.count("BM_MboxScan") && reporter.times.count("BM_MboxScanMemmem"))
        std::printf("mbox scan / memmem scan = %.2f\n",
                    reporter.times["BM_MboxScan"] / reporter.times["BM_MboxScanMemmem"]);
    benchmark::Shutdown();
    return 0;
}
