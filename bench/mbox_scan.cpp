// Scanning a large mailbox: the Thunderbird source over a 1 GiB mbox, counting its mails and reading
// every one back. The scan must keep memory bounded whatever the file's size: the program prints the
// peak resident size and fails above 100 MiB.
//
// KELTRA_BENCH_MBOX names a mailbox to use (bench/gen writes one); otherwise a synthetic one of
// KELTRA_BENCH_MBOX_MIB MiB (default 1024) is written into the temporary folder and removed again.
#include "TThunderbirdParser.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr long kPeakLimitMiB = 100;

QString g_mailbox;

// Ordinary mails of about 2 KB, with every 2000th one carrying a 4 MB attachment, CR LF line ends
// and a few body lines that begin with "From" but not with "From ".
bool WriteMailbox(QFile& out, qint64 bytes) {
    const QByteArray body =
        QByteArray("お世話になっております。注文番号をご確認ください。\r\n").repeated(30) +
        ">From the shop\r\nFrom: line in the body\r\n";
    const QByteArray attachment =
        QByteArray("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0NTY3ODkwMTIzNDU2Nzg5MDEyMzQ1Njc4\r\n")
            .repeated(60000);
    qint64 written = 0;
    for (int n = 0; written < bytes; ++n) {
        QByteArray mail = "From - Thu Dec 17 02:00:00 2026\r\nX-Mozilla-Status: 000" +
                          QByteArray(n % 50 == 0 ? "9" : "1") + "\r\nFrom: shop@example.jp\r\nTo: user" +
                          QByteArray::number(n) + "@example.jp\r\nSubject: order " + QByteArray::number(n) +
                          "\r\nDate: Thu, 17 Dec 2026 11:00:00 +0900\r\n\r\n" + body;
        if (n % 2000 == 0)
            mail += "\r\n" + attachment;
        mail += "\r\n";
        if (out.write(mail) != mail.size())
            return false;
        written += mail.size();
    }
    return out.flush();
}

void ScanMailbox(benchmark::State& state) {
    qint64 mails = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        TThunderbirdParser source(g_mailbox, TParseOption{}, false);
        mails = source.GetCount();
        bytes = 0;
        for (int i = 0; i < source.GetCount(); ++i)
            bytes += source.GetMail(i).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["mails"] = double(mails);
    state.SetBytesProcessed(state.iterations() * QFile(g_mailbox).size());
}
BENCHMARK(ScanMailbox)->Unit(benchmark::kMillisecond)->Iterations(1);

long PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<QTemporaryFile> generated;
    g_mailbox = qEnvironmentVariable("KELTRA_BENCH_MBOX");
    if (g_mailbox.isEmpty()) {
        bool ok = false;
        qint64 mib = qEnvironmentVariableIntValue("KELTRA_BENCH_MBOX_MIB", &ok);
        if (!ok || mib <= 0)
            mib = 1024;
        generated = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/keltra-bench-XXXXXX.mbox");
        if (!generated->open() || !WriteMailbox(*generated, mib << 20)) {
            std::fprintf(stderr, "cannot write the mailbox into %s\n", qPrintable(QDir::tempPath()));
            return 2;
        }
        g_mailbox = generated->fileName();
        generated->close();
    }
    std::printf("mailbox: %s (%lld MiB)\n", qPrintable(g_mailbox), QFile(g_mailbox).size() >> 20);
    const long before = PeakMiB();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const long peak = PeakMiB();
    std::printf("peak resident size: %ld MiB (before the scan %ld MiB; limit %ld MiB)\n", peak, before,
                kPeakLimitMiB);
    return peak <= kPeakLimitMiB ? 0 : 1;
}
