#pragma once
// What the sending program's tests share: a view that records what the send flow asks of its window,
// test certificates and the job writer; the SMTP server and the file helpers come from the support.
#include "SmtpTestServer.h"
#include "TSendMailFlow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The job as the main program writes it: UTF-8 with a byte-order mark, lines ended by CR LF.
QString WriteJob(const QString& path, const QString& text);

// Test certificates made once per test program: "good" is signed by a CA the tests trust (ca.crt),
// "other" by a CA nobody trusts. Empty when openssl is missing.
QString GoodCertDir();
QString OtherCertDir();

class TRecordingView : public sender::ISendMailView {
public:
    void SetStatus(const QString& text) override;
    void SetProgress(int position) override { progress = position; }
    void ProcessMessages() override {}
    void ShowNormal() override;
    void ShowInTray() override;
    bool IsWindowVisible() const override { return windowVisible; }
    void ShowWindow() override;
    bool IsTrayIconVisible() const override { return trayVisible; }
    bool CanShowBox() const override { return screen; }
    void ShowWarning(const QString& message) override { events << QStringLiteral("warning:") + message; }
    void WriteError(const QString& message) override { events << QStringLiteral("stderr:") + message; }
    void ShowBalloon(const QString& title, const QString& message) override;
    void Wait(int msecs) override { events << QStringLiteral("wait:%1").arg(msecs); }

    QStringList statuses;
    // "normal", "tray", "show", "warning:<text>", "balloon:<title>:<text>", "wait:<ms>", "stderr:<text>"
    QStringList events;
    int progress = 0;
    bool windowVisible = false;
    bool trayVisible = false;
    bool trayAvailable = true;
    bool screen = true; // a box can be shown
    std::function<void(const QString&)> onStatus;
};
