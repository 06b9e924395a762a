// The result grid over a large result: how long opening and scrolling take, and what the view costs
// in memory beside the result's own rows.
//   bench_itemgrid [rows]     (default 1000000; run with QT_QPA_PLATFORM=offscreen)
#include "TCSVConvertResult.h"
#include "TItemGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScrollBar>

#include <cstdio>
#include <unistd.h>

namespace {

// Resident memory now, in MB.
double ResidentMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const double base = ResidentMb();

    // Rows as a conversion of order mails makes them.
    TCSVConvertResult result;
    const int columns = 6;
    result.SetColumnCount(columns);
    result.SetHeader({QStringLiteral("注文番号"), QStringLiteral("お名前"), QStringLiteral("メールアドレス"),
                      QStringLiteral("商品名"), QStringLiteral("数量"), QStringLiteral("受信日時")});
    TCSVConvertResult::TRows batch;
    for (int r = 0; r < rows; ++r) {
        batch.push_back({QStringLiteral("20261201-%1").arg(r, 7, 10, QLatin1Char('0')),
                         QStringLiteral("山田 太郎"), QStringLiteral("taro%1@example.jp").arg(r),
                         QStringLiteral("有機緑茶 静岡産 100g"), QString::number(r % 10 + 1),
                         QStringLiteral("2026/12/01 10:15:00")});
        if (batch.size() == 10000) {
            result.AddRows(std::move(batch));
            batch.clear();
        }
    }
    result.AddRows(std::move(batch));
    const double withResult = ResidentMb();

    QElapsedTimer timer;
    timer.start();
    TItemGrid grid(result);
    grid.resize(1000, 600);
    grid.SetItemCount(result.GetRowCount());
    grid.show();
    grid.grab(); // the first paint
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    const double withView = ResidentMb();

    // Jumps as the thumb drags them, each painted.
    const int jumps = 200;
    QScrollBar* bar = grid.verticalScrollBar();
    timer.restart();
    for (int i = 0; i < jumps; ++i) {
        bar->setValue(int(QRandomGenerator::global()->bounded(bar->maximum() + 1)));
        grid.grab();
    }
    const double jumpMs = double(timer.nsecsElapsed()) / 1e6 / jumps;
    // Page by page from the top, as the Page Down key does.
    timer.restart();
    bar->setValue(0);
    for (int i = 0; i < jumps; ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        grid.grab();
    }
    const double pageMs = double(timer.nsecsElapsed()) / 1e6 / jumps;

    std::printf("rows        %d\n", rows);
    std::printf("result      %.1f MB\n", withResult - base);
    std::printf("view        %.1f MB\n", withView - withResult);
    std::printf("open        %.1f ms (rows set, shown, first paint)\n", openMs);
    std::printf("jump        %.2f ms per random jump with its paint\n", jumpMs);
    std::printf("page        %.2f ms per page down with its paint\n", pageMs);
    return 0;
}
