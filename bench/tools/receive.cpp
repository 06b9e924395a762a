// Receiving 2,000 mails from a dovecot on loopback: the worker alone (as an unattended run does) and
// through the receive window, offscreen, with its logs, to show what the window costs.
//   bench_receive [--mails N]
#include "../RatioReporter.h"
#include "Pop3TestServers.h"
#include "TEmlReceiveWorker.h"
#include "TFormEmlReceive.h"
#include "TMailReveiveConfig.h"
#include "UserInteraction.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

// Two benchmarks fetch the same mails from one dovecot, Headless by running the worker directly
// and Window by going through the form, and main prints the ratio of their times. Each iteration
// builds a TRound of its own, which refills the mailbox and points the settings at a new folder.
// Both globals are read while a round is built, so main sets them before it starts the benchmarks.
int g_mails = 2000;
TDovecotServer* g_server = nullptr;

QList<QByteArray> Mails() {
    QList<QByteArray> mails;
    for (int i = 1; i <= g_mails; ++i)
        mails << QStringLiteral(
                     "From: shop@example.jp\r\nTo: orders@example.jp\r\nSubject: order %1\r\n"
                     "Content-Type: text/plain; charset=UTF-8\r\n\r\n"
                     "【ご注文番号】2026-%1\r\n【お名前】山田 太郎\r\n【商品名】有機緑茶 静岡産 100g\r\n"
                     "【数量】3\r\n")
                     .arg(i)
                     .toUtf8();
    return mails;
}

// A fresh mailbox, store and folder for one receive.
struct TRound {
    TRound(benchmark::State& state)
        : settings(true, QStringLiteral("localhost"), g_server->User(), g_server->Password(),
                   g_server->PlainPort(), false, false, dir.filePath(QStringLiteral("in"))) {
        // Building and loading the mails is paused out of the timing, so the figure is about
        // receiving, not about filling the mailbox.
        state.PauseTiming();
        g_server->SetMessages(Mails());
        state.ResumeTiming();
    }
    // A receive counts only when it returns 0 and leaves exactly g_mails files, so a quick but
    // incomplete run is reported as an error.
    void Check(benchmark::State& state, int result) {
        if (result != 0 || QDir(settings.SAVE_DIR).entryList(QDir::Files).size() != g_mails)
            state.SkipWithError("the receive did not fetch every mail");
    }
    // Stays declared before settings: members are built in declaration order, and the initialiser
    // of settings already asks dir for a path.
    QTemporaryDir dir;
    TMailReveiveConfig settings;
};

void Headless(benchmark::State& state) {
    for (auto _ : state) {
        TRound round(state);
        TEmlReceiveWorker worker(round.settings);
        worker.SetWorkingCopyDir(round.dir.filePath(QStringLiteral("KeltraLOGS")));
        worker.SetOnLog([](const QString&, bool) {});
        round.Check(state, worker.Run());
    }
}

void Window(benchmark::State& state) {
    for (auto _ : state) {
        TRound round(state);
        TFormEmlReceive window(nullptr, round.settings);
        window.SetWorkingCopyDir(round.dir.filePath(QStringLiteral("KeltraLOGS")));
        round.Check(state, window.Receive());
    }
}

} // namespace

// The iteration count and the real-time choice become part of the reported name, which main looks
// up as text, so change both places together. Real time includes the waits for the server, which
// CPU time would miss.
BENCHMARK(Headless)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Window)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char* argv[]) {
    // Stopping one short of the end keeps argv[i + 1] a real value; a trailing --mails without a
    // number is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--mails") == 0)
            g_mails = std::atoi(argv[i + 1]);
    QApplication app(argc, argv);
    TDovecotServer server;
    if (!server.IsRunning()) {
        std::fprintf(stderr, "dovecot: %s\n", qPrintable(server.SkipReason()));
        return 1;
    }
    g_server = &server;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark filter can leave one of the two out, and then no ratio is printed.
    if (reporter.times.count("Headless/iterations:3/real_time") &&
        reporter.times.count("Window/iterations:3/real_time"))
        std::printf("window / headless: %.2f\n", reporter.times["Window/iterations:3/real_time"] /
                                                     reporter.times["Headless/iterations:3/real_time"]);
    return 0;
}
