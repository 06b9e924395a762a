// Renders the receive windows into PNG files:
//   receive_screenshots <folder>
// The receive window and the connection test run against a port where nothing listens, so their
// logs are real; questions take their default answers.
#include "TFormConfigPop3.h"
#include "TFormConfigPop3ConfigConnectTest.h"
#include "TFormEmlReceive.h"
#include "TFormPop3EventLog.h"
#include "TFrameConfigPop3Filter.h"
#include "TMailReveiveConfig.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool Save(QWidget& w, const QDir& out, const char* name) {
    QApplication::processEvents();
    const QString file = out.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (w.grab().save(file))
        return true;
    std::fprintf(stderr, "%s: 書き込めません\n", qPrintable(file));
    return false;
}

int ClosedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort(); // free again once s is gone
}

std::vector<TFilterRuleItem> SampleRules() {
    TFilterRuleItem orders(2, QString(), QStringLiteral("ご注文"), 0, false, false, false);
    orders.AddItem(TFilterRuleItem(0, QString(), QStringLiteral("@shop.example.jp"), 0, false, false, false));
    orders.AddItem(
        TFilterRuleItem(-1, QStringLiteral("X-Order-Id"), QStringLiteral("2026"), 0, false, true, false));
    TFilterRuleItem inquiry(5, QString(), QStringLiteral("support@example.jp"), 0, true, false, false);
    TFilterRuleItem noSpam(2, QString(), QStringLiteral("[SPAM]"), 1, false, false, false);
    return {orders, inquiry, noSpam};
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "使い方: receive_screenshots <フォルダ>\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keltra"));
    QApplication::setApplicationDisplayName(QStringLiteral("Keltra メール自動データベース変換ソフト"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir work;
    bool ok = true;

    TMailReveiveConfig settings(true, QStringLiteral("localhost"), QStringLiteral("taro.yamada"),
                                QStringLiteral("secret"), ClosedPort(), false, true,
                                work.filePath(QStringLiteral("受信メール")));
    settings.MAIL_BACKUP_DIR = work.filePath(QStringLiteral("バックアップ"));
    settings.FilterRules = SampleRules();

    {
        TFormConfigPop3 dialog(nullptr);
        dialog.LoadConfig(settings);
        dialog.show();
        ok &= Save(dialog, out, "TFormConfigPop3");
        dialog.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
        ok &= Save(dialog, out, "TFormConfigPop3-Filtering");
    }
    {
        TFrameConfigPop3Filter frame;
        frame.SetRules(SampleRules());
        frame.resize(460, 300);
        frame.show();
        ok &= Save(frame, out, "TFrameConfigPop3Filter");
    }
    {
        TFormConfigPop3ConfigConnectTest test(nullptr);
        test.SetConfig(settings.Pop3Config);
        test.show();
        test.RunTest();
        ok &= Save(test, out, "TFormConfigPop3ConfigConnectTest");
    }
    TFormPop3EventLog log(nullptr);
    {
        TFormEmlReceive receive(nullptr, settings);
        receive.SetWorkingCopyDir(work.filePath(QStringLiteral("KeltraLOGS")));
        receive.OnLog = [&log](const QString& text, bool) { log.AddLine(text); };
        receive.show();
        while (receive.ReceiveResult() < 0 ||
               receive.findChild<QWidget*>(QStringLiteral("PanelTop"))->isVisible())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ok &= Save(receive, out, "TFormEmlReceive");
        receive.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
        ok &= Save(receive, out, "TFormEmlReceive-Log");
    }
    log.show();
    ok &= Save(log, out, "TFormPop3EventLog");
    return ok ? 0 : 1;
}
