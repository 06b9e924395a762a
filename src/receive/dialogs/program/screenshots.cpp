// Renders the receive windows into PNG files:
//   receive_screenshots <folder>
// The receive window and the connection test run against a port where nothing listens, so their
// logs are real; questions take their default answers. The receive window is also shown while it
// receives, from a small server here that holds back its last message until the picture is taken.
#include "TFormConfigPop3.h"
#include "TFormConfigPop3ConfigConnectTest.h"
#include "TFormEmlReceive.h"
#include "TFormPop3EventLog.h"
#include "TFrameConfigPop3Filter.h"
#include "TMailReveiveConfig.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProgressBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Pending events run before the grab, so that the layout and painting a show or a tab change asked
// for are finished in the picture. A picture that cannot be written is reported and gives false,
// and main still goes on to the next one.
bool Save(QWidget& w, const QDir& out, const char* name) {
    QApplication::processEvents();
    const QString file = out.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (w.grab().save(file))
        return true;
    std::fprintf(stderr, "%s: 書き込めません\n", qPrintable(file));
    return false;
}

// Port 0 lets the system choose a free port. The listener closes when the function returns, so a
// later connection to the number is refused at once instead of running into a timeout.
int ClosedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort(); // free again once s is gone
}

// Three messages; the third is sent only when released.
class THoldingPop3Server : public QObject {
public:
    // Listens on a free port of the loopback interface and answers in the thread that created it,
    // so it makes progress when that thread processes events.
    THoldingPop3Server() {
        FServer.listen(QHostAddress::LocalHost, 0);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = FServer.nextPendingConnection();
            // The socket is still emitting the signal here, so it is deleted later from the event
            // loop and not on the spot.
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                // One readyRead can bring several commands or half of one. Whole lines are
                // answered in turn, and an unfinished line stays in the socket's buffer until more
                // data arrives.
                while (s->canReadLine())
                    Answer(s, s->readLine().trimmed());
            });
            // In POP3 the server speaks first; the client sends no command before this greeting.
            s->write("+OK POP3 server ready\r\n");
        });
    }
    int Port() const { return FServer.serverPort(); }
    // True from the moment the client has asked for message 3 until Release answers it.
    bool Holding() const { return FHeld != nullptr; }
    // Sends the message held back by Answer. The pointer is cleared afterwards, so a second call
    // sends nothing.
    void Release() {
        if (FHeld)
            SendMessage(FHeld, 3);
        FHeld = nullptr;
    }

private:
    // Takes one command without its line end. For "retr 3" the command is "RETR" and n is 3, so
    // the socket is remembered and gets no reply yet; "RETR 2" is answered at once. A command not
    // listed, such as USER or PASS, gets a plain +OK, so every login succeeds.
    void Answer(QTcpSocket* s, const QByteArray& line) {
        const QList<QByteArray> words = line.split(' ');
        const QByteArray command = words.first().toUpper();
        const int n = words.size() > 1 ? words[1].toInt() : 0;
        // The total agrees with the LIST replies: three messages of 300 bytes make 900.
        if (command == "STAT")
            s->write("+OK 3 900\r\n");
        else if (command == "UIDL")
            s->write("+OK\r\n1 order-0001\r\n2 order-0002\r\n3 order-0003\r\n.\r\n");
        else if (command == "LIST")
            s->write("+OK " + QByteArray::number(n) + " 300\r\n");
        else if (command == "RETR" && n == 3)
            FHeld = s;
        else if (command == "RETR")
            SendMessage(s, n);
        else if (command == "QUIT") {
            s->write("+OK\r\n");
            // Qt closes the connection after the pending reply has been written, so the client
            // still gets its +OK.
            s->disconnectFromHost();
        } else
            s->write("+OK\r\n");
    }
    // The empty line ends the headers, and the line with a single dot ends the reply; without that
    // dot the client would go on waiting.
    static void SendMessage(QTcpSocket* s, int n) {
        s->write("+OK\r\nFrom: shop@example.jp\r\nTo: taro.yamada@example.jp\r\nSubject: order " +
                 QByteArray::number(n) + "\r\n\r\nThank you for your order.\r\n.\r\n");
    }

    QTcpServer FServer;
    // The socket whose RETR 3 is unanswered, or null. It belongs to the server, not to this
    // pointer.
    QTcpSocket* FHeld = nullptr;
};

// Three alternatives at the root, the first narrowed by two children, so the pictures show a
// nested tree. The children are added before the return, because the returned vector holds copies.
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

// The exit status is 0 when every picture was written, 1 when at least one failed and 2 for a
// wrong call. The argument count is checked before QApplication exists, so the usage text needs no
// display.
int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "使い方: receive_screenshots <フォルダ>\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keltra"));
    Gui::SetProgram(QStringLiteral("Keltra メール自動データベース変換ソフト"), QStringLiteral("keltramain"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Holds the mail, backup and log folders of the run and deletes them at the end. It is
    // declared before the windows that use it and so outlives them.
    QTemporaryDir work;
    // Collects the results with &=, which does not short-circuit: after one failure the remaining
    // pictures are still taken.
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
        // The page is found by its object name and type. Renaming it in the dialog would make
        // findChild return null here.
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
    {
        // Declared before the window, so it is destroyed after it and the client never outlives
        // its server.
        THoldingPop3Server server;
        // A copy, so that settings keeps the closed port for the second receive window below.
        TMailReveiveConfig receiving(settings);
        // The server listens on the IPv4 loopback address alone, while "localhost" may resolve to
        // the IPv6 one first.
        receiving.Pop3Config.Host = QStringLiteral("127.0.0.1");
        receiving.Pop3Config.Port = server.Port();
        TFormEmlReceive receive(nullptr, receiving);
        receive.SetWorkingCopyDir(work.filePath(QStringLiteral("KeltraLOGS")));
        receive.show();
        auto* progress = receive.findChild<QProgressBar*>(QStringLiteral("ProgressBarStatus"));
        // Client and server share this thread, so processing events drives both. The picture needs
        // the request for message 3 to have arrived and the bar to have reached 2; either alone
        // could show the window too early.
        while (!server.Holding() || progress->value() < 2)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ok &= Save(receive, out, "TFormEmlReceive-Receiving");
        server.Release();
        // A negative result means the receive is still running. Both conditions must be over
        // before the block ends and destroys the window and the server.
        while (receive.ReceiveResult() < 0 ||
               receive.findChild<QWidget*>(QStringLiteral("PanelTop"))->isVisible())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Declared outside the block because OnLog below keeps a reference to it; it has to outlive
    // the receive window.
    TFormPop3EventLog log(nullptr);
    {
        TFormEmlReceive receive(nullptr, settings);
        receive.SetWorkingCopyDir(work.filePath(QStringLiteral("KeltraLOGS")));
        receive.OnLog = [&log](const QString& text, bool) { log.AddLine(text); };
        receive.show();
        // Nothing here needs polling, so the loop sleeps until the next event instead of returning
        // at once.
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
