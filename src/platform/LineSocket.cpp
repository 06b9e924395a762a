#include "LineSocket.h"

#include "Exceptions.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <atomic>

namespace {

QString Tr(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// OpenSSL's own programs trust the file SSL_CERT_FILE names besides the system's store; Qt's TLS
// layer does not read it, so it is added, with the system's store that a CA list of our own would
// otherwise replace. Reading and parsing those hundreds of certificates takes about a second: it is
// done once per process, not for every connection. Empty when the variable is not set.
const QList<QSslCertificate>& ExtraCaCertificates() {
    static const QList<QSslCertificate> certificates = [] {
        const QString extra = qEnvironmentVariable("SSL_CERT_FILE");
        if (extra.isEmpty())
            return QList<QSslCertificate>();
        return QSslConfiguration::systemCaCertificates() + QSslCertificate::fromPath(extra);
    }();
    return certificates;
}

QSslConfiguration TlsConfiguration() {
    // The default configuration is read each time: what a caller trusts there holds at once.
    QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
    cfg.setProtocol(QSsl::TlsV1_2OrLater);
    cfg.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (const QList<QSslCertificate>& extra = ExtraCaCertificates(); !extra.isEmpty())
        cfg.setCaCertificates(cfg.caCertificates() + extra);
    return cfg;
}

} // namespace

struct TLineSocket::Impl {
    Raise raise = nullptr;
    QString host;
    int port = 0;
    int connectTimeout = 10000;
    int readTimeout = 60000;
    qint64 minTransferRate = 8 * 1024; // bytes per second
    // No answer takes longer, whatever size the server announced: a server sending a byte now and
    // then could otherwise hold a run for hours.
    qint64 maxAnswerTime = 10 * 60 * 1000;
    bool userInput = false;

    // Owned; lives in the thread that called Connect. Guarded by mutex for Abort's sake.
    QSslSocket* socket = nullptr;
    mutable QMutex mutex;
    std::atomic<bool> aborted{false};
    bool broken = false;
    QList<QSslError> sslErrors;
    QByteArray buffer;
    qsizetype pos = 0;
    QEventLoop* loop = nullptr;
    // The answer being read: when it started, the time it may take, and what has arrived of it.
    QElapsedTimer answerClock;
    qint64 answerAllowed = 0; // msecs
    qint64 answerReceived = 0;

    void Wake() {
        if (loop)
            loop->quit();
    }

    // Runs this thread's events until something happens on the socket, the deadline passes or
    // Abort is called.
    void WaitForEvent(const QDeadlineTimer& deadline) {
        QEventLoop l;
        loop = &l;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &l, &QEventLoop::quit);
        timer.start(std::max<qint64>(1, deadline.remainingTime()));
        l.exec(userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        loop = nullptr;
    }

    QString SocketError() const { return socket ? socket->errorString() : QString(); }
};

TLineSocket::TLineSocket(Raise raise) : d(std::make_unique<Impl>()) {
    d->raise = raise;
}

TLineSocket::~TLineSocket() {
    Close();
}

void TLineSocket::SetConnectTimeout(int msecs) {
    d->connectTimeout = std::max(1, msecs);
}
void TLineSocket::SetReadTimeout(int msecs) {
    d->readTimeout = std::max(1, msecs);
}
void TLineSocket::SetMinTransferRate(qint64 bytesPerSecond) {
    d->minTransferRate = std::max<qint64>(1, bytesPerSecond);
}
void TLineSocket::SetMaxAnswerTime(qint64 msecs) {
    d->maxAnswerTime = std::max<qint64>(1, msecs);
}
qint64 TLineSocket::MaxAnswerTime() const {
    return d->maxAnswerTime;
}
int TLineSocket::ConnectTimeout() const {
    return d->connectTimeout;
}
int TLineSocket::ReadTimeout() const {
    return d->readTimeout;
}
void TLineSocket::SetProcessUserInput(bool on) {
    d->userInput = on;
}

void TLineSocket::Fail(const QString& message) {
    d->broken = true;
    d->raise(message);
    throw Exception(message); // a Raise that returned
}

bool TLineSocket::Broken() const {
    return d->broken;
}

void TLineSocket::ThrowIfAborted() {
    if (d->aborted)
        Fail(Tr("処理が中断されました。"));
}

void TLineSocket::Connect(const QString& host, int port, bool implicitTls) {
    ThrowIfAborted();
    Close();
    d->broken = false;
    d->sslErrors.clear();
    d->host = host;
    d->port = port;
    if (implicitTls && !QSslSocket::supportsSsl())
        Fail(Tr("SSL/TLSを利用できません。OpenSSLがインストールされているか確認してください。"));

    auto* s = new QSslSocket;
    s->setSslConfiguration(TlsConfiguration());
    Impl* impl = d.get();
    QObject::connect(s, &QSslSocket::encrypted, s, [impl] { impl->Wake(); });
    QObject::connect(s, &QSslSocket::sslErrors, s, [impl](const QList<QSslError>& errors) {
        impl->sslErrors = errors;
        impl->Wake();
    });
    QObject::connect(s, &QSslSocket::connected, s, [impl] { impl->Wake(); });
    QObject::connect(s, &QSslSocket::readyRead, s, [impl] { impl->Wake(); });
    QObject::connect(s, &QSslSocket::bytesWritten, s, [impl] { impl->Wake(); });
    QObject::connect(s, &QSslSocket::encryptedBytesWritten, s, [impl] { impl->Wake(); });
    QObject::connect(s, &QSslSocket::disconnected, s, [impl] { impl->Wake(); });
    QObject::connect(s, &QSslSocket::errorOccurred, s, [impl] { impl->Wake(); });
    {
        QMutexLocker lock(&d->mutex);
        d->socket = s;
    }

    if (implicitTls)
        s->connectToHostEncrypted(host, quint16(port));
    else
        s->connectToHost(host, quint16(port));
    const QDeadlineTimer deadline(d->connectTimeout);
    while (s->state() != QAbstractSocket::ConnectedState) {
        ThrowIfAborted();
        if (s->state() == QAbstractSocket::UnconnectedState)
            Fail(Tr("メールサーバー %1:%2 に接続できません。(%3)").arg(host).arg(port).arg(d->SocketError()));
        if (deadline.hasExpired())
            Fail(Tr("メールサーバー %1:%2 への接続がタイムアウトしました。").arg(host).arg(port));
        d->WaitForEvent(deadline);
    }
    if (implicitTls)
        StartTls();
    StartAnswer(); // the greeting
}

void TLineSocket::StartTls() {
    if (!QSslSocket::supportsSsl())
        Fail(Tr("SSL/TLSを利用できません。OpenSSLがインストールされているか確認してください。"));
    QSslSocket* ssl = d->socket;
    if (!ssl || ssl->state() != QAbstractSocket::ConnectedState)
        Fail(Tr("メールサーバーに接続していません。"));
    if (ssl->mode() == QSslSocket::UnencryptedMode) {
        // Whatever the server sent before the upgrade belongs to the plain conversation.
        d->buffer.clear();
        d->pos = 0;
        ssl->startClientEncryption();
    }
    const QDeadlineTimer deadline(d->readTimeout);
    while (!ssl->isEncrypted()) {
        ThrowIfAborted();
        if (!d->sslErrors.isEmpty()) {
            QStringList texts;
            for (const QSslError& e : std::as_const(d->sslErrors))
                texts << e.errorString();
            Fail(Tr("メールサーバーの証明書を確認できません。(%1)").arg(texts.join(Tr("、"))));
        }
        if (ssl->state() != QAbstractSocket::ConnectedState)
            Fail(Tr("メールサーバーとの暗号化通信を開始できません。(%1)").arg(d->SocketError()));
        if (deadline.hasExpired())
            Fail(Tr("メールサーバーとの暗号化通信の開始がタイムアウトしました。"));
        d->WaitForEvent(deadline);
    }
}

void TLineSocket::StartAnswer() {
    d->answerClock.start();
    d->answerAllowed = d->readTimeout;
    d->answerReceived = 0;
}

void TLineSocket::AllowData(qint64 bytes) {
    // In floating point, so that no announced size overflows; a plain answer's time at least, the
    // longest answer's at most.
    const double wanted =
        d->readTimeout + double(std::max<qint64>(0, bytes)) * 1000.0 / double(d->minTransferRate);
    d->answerAllowed = std::max<qint64>(d->readTimeout, qint64(std::min(wanted, double(d->maxAnswerTime))));
}

QByteArray TLineSocket::ReadLine(qsizetype maxLen) {
    QByteArray& buffer = d->buffer;
    qsizetype scanned = d->pos;
    for (;;) {
        const qsizetype nl = buffer.indexOf('\n', scanned);
        if (nl >= 0) {
            if (nl + 1 - d->pos > maxLen)
                Fail(Tr("メールサーバーから長すぎる行を受信しました。"));
            QByteArray line = buffer.mid(d->pos, nl + 1 - d->pos);
            d->pos = nl + 1;
            return line;
        }
        if (buffer.size() - d->pos > maxLen)
            Fail(Tr("メールサーバーから長すぎる行を受信しました。"));
        scanned = buffer.size();
        // Reads more bytes, waiting at most until the answer's time is up.
        for (;;) {
            ThrowIfAborted();
            QSslSocket* s = d->socket;
            if (!s)
                Fail(Tr("メールサーバーに接続していません。"));
            const qint64 remaining = d->answerAllowed - d->answerClock.elapsed();
            if (remaining <= 0) {
                const double seconds = d->answerAllowed / 1000.0;
                if (s->bytesToWrite() + s->encryptedBytesToWrite() > 0)
                    Fail(Tr("メールサーバーへの送信が %1 秒以内に終わりませんでした。").arg(seconds));
                if (d->answerAllowed > d->readTimeout && d->answerReceived > 0)
                    Fail(Tr("メールサーバーからの受信が %1 秒以内に終わりませんでした。").arg(seconds));
                Fail(Tr("メールサーバーから %1 秒間応答がありません。").arg(seconds));
            }
            if (s->bytesAvailable() > 0) {
                if (d->pos > 0 && d->pos >= buffer.size() / 2) {
                    buffer.remove(0, d->pos);
                    scanned -= d->pos;
                    d->pos = 0;
                }
                const qsizetype before = buffer.size();
                buffer += s->readAll();
                d->answerReceived += buffer.size() - before;
                break;
            }
            if (s->state() != QAbstractSocket::ConnectedState)
                Fail(Tr("メールサーバーとの接続が切断されました。"));
            d->WaitForEvent(QDeadlineTimer(remaining));
        }
    }
}

void TLineSocket::Write(const QByteArray& bytes) {
    ThrowIfAborted();
    if (!IsConnected())
        Fail(Tr("メールサーバーに接続していません。"));
    d->socket->write(bytes);
    StartAnswer();
}

bool TLineSocket::HasConnection() const {
    QMutexLocker lock(&d->mutex);
    return d->socket != nullptr;
}

bool TLineSocket::IsConnected() const {
    QMutexLocker lock(&d->mutex);
    return d->socket && d->socket->state() == QAbstractSocket::ConnectedState;
}

bool TLineSocket::IsEncrypted() const {
    QMutexLocker lock(&d->mutex);
    return d->socket && d->socket->isEncrypted();
}

QHostAddress TLineSocket::PeerAddress() const {
    QMutexLocker lock(&d->mutex);
    return d->socket ? d->socket->peerAddress() : QHostAddress();
}

void TLineSocket::Close() {
    QSslSocket* s;
    {
        QMutexLocker lock(&d->mutex);
        s = d->socket;
        d->socket = nullptr;
    }
    if (s) {
        s->abort();
        delete s;
    }
    d->buffer.clear();
    d->pos = 0;
}

void TLineSocket::Abort() {
    d->aborted = true;
    QMutexLocker lock(&d->mutex);
    if (d->socket) {
        // Runs on the socket's thread and ends the wait that thread is in.
        Impl* impl = d.get();
        QMetaObject::invokeMethod(
            d->socket, [impl] { impl->Wake(); }, Qt::QueuedConnection);
    }
}

bool TLineSocket::Aborted() const {
    return d->aborted;
}
