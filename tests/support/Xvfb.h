#pragma once
// A private X server for one test: Xvfb started by the test itself on a display number the server
// picks (so tests started together never share one), and stopped when the object goes, whichever
// way the test ends. Should the test process itself be killed (a time-out), the server gets SIGTERM
// from the kernel and ends too: no server outlives the tests.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <QtEndian>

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

// The screen as "xwd -root" wrote it into the file (a header of big-endian 32-bit fields, the colour
// map, the pixels of a true-colour screen); a null image when the file is not such a picture.
inline QImage ReadXwd(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    if (data.size() < 100)
        return {};
    auto field = [&data](int i) { return qFromBigEndian<quint32>(data.constData() + 4 * i); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                  bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
    const int bytes = int(bitsPerPixel / 8);
    if (bytes < 3 || bytes > 4 || width > 16384 || height > 16384 ||
        pixels + qint64(bytesPerLine) * height > data.size())
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (int y = 0; y < int(height); ++y)
        for (int x = 0; x < int(width); ++x) {
            const auto* p = reinterpret_cast<const uchar*>(data.constData() + pixels +
                                                           qint64(y) * bytesPerLine + qint64(x) * bytes);
            quint32 v = 0;
            for (int b = 0; b < bytes; ++b)
                v |= quint32(p[b]) << (8 * (byteOrder == 0 ? b : bytes - 1 - b));
            image.setPixel(x, y, qRgb(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)));
        }
    return image;
}
