#pragma once
// A private X server for one test: Xvfb started by the test itself on a display number the server
// picks (so tests started together never share one), and stopped when the object goes, whichever
// way the test ends. Should the test process itself be killed (a time-out), the server gets SIGTERM
// from the kernel and ends too: no server outlives the tests.
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <csignal>
#include <sys/prctl.h>

class TXvfb {
public:
    TXvfb() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        server_.setProgram(xvfb);
        // The server writes the number of the display it took to standard output once it takes clients.
        // It never resets: a server that resets when its last client leaves drops a client that came in
        // just then ("could not connect to display"), as a program and xwininfo started together do.
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x1024x24")});
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server_.start();
        QByteArray number;
        QElapsedTimer timer;
        timer.start();
        while (!number.contains('\n') && server_.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
            server_.waitForReadyRead(1000);
            number += server_.readAllStandardOutput();
        }
        if (number.contains('\n'))
            display_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }
    ~TXvfb() {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished(10000);
        }
    }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    static bool Installed() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }
    // ":n", empty when the server did not start.
    const QString& Display() const { return display_; }
    // The environment with this display and no other.
    QProcessEnvironment On(QProcessEnvironment env) const {
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.remove(QStringLiteral("XAUTHORITY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

private:
    QProcess server_;
    QString display_;
};
