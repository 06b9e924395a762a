#include "Pop3Client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>

namespace {

QString Tr(const char* utf8) {
    return QString::fromUtf8(utf8);
}

bool IsOk(const QByteArray& reply) {
    return reply.startsWith("+OK");
}

// The status line without its line break, for messages and the protocol log.
QString ReplyText(const QByteArray& line) {
    QByteArray l = line;
    while (l.endsWith('\n') || l.endsWith('\r'))
        l.chop(1);
    return QString::fromUtf8(l);
}

// The number in the reply's item at `index` ("+OK 2 1234" for LIST, "+OK 1234 octets" for RETR),
// or -1.
qint64 ReplyNumber(const QByteArray& reply, int index) {
    const QList<QByteArray> items = reply.simplified().split(' ');
    bool ok = false;
    const qint64 n = items.size() > index ? items[index].toLongLong(&ok) : -1;
    return ok && n >= 0 ? n : -1;
}

// A UIDL listing has one line per message: more lines than that, or than any mailbox holds, are
// not a listing, and would only fill memory.
constexpr qsizetype kMaxListingLines = 1000000;
constexpr qsizetype kMaxListingLineLength = 1024;
constexpr qint64 kMaxListingBytes = qint64(64) * 1024 * 1024;

} // namespace

struct TPop3Client::Impl {
    QString host;
    int port = 110;
    QString username;
    QString password;
    bool useTls = false;
    bool autoLogin = true;
    int connectTimeout = 10000;
    int readTimeout = 60000;
    qsizetype maxLineLength = 64 * 1024;
    qint64 maxMessageSize = qint64(256) * 1024 * 1024;
    qint64 minTransferRate = 8 * 1024; // bytes per second
    int messageCount = -1;            // the last STAT answer of this session
    TextHandler onSent, onReceived, onStatus;

    // Owned; lives in the thread that called Connect. Guarded by mutex for Abort's sake.
    QTcpSocket* socket = nullptr;
    mutable QMutex mutex;
    std::atomic<bool> aborted{false};
    bool broken = false; // the conversation is out of step: no QUIT may be sent
    bool loggedIn = false;
    QList<QSslError> sslErrors;
    QByteArray buffer;
    qsizetype pos = 0;
    QByteArray lastReply;
    QEventLoop* loop = nullptr;
    // The time the answer being read may take as a whole, so a server that sends a byte now and
    // then cannot hold the conversation for ever.
    QElapsedTimer answerTimer;
    qint64 answerAllowed = 0; // msecs
    bool answerIsData = false;

    void Status(const QString& text) {
        if (onStatus)
            onStatus(text);
    }
    void Received(const QString& text) {
        if (onReceived)
            onReceived(text);
    }

    void Wake() {
        if (loop)
            loop->quit();
    }

    [[noreturn]] void Fail(const QString& message) {
        broken = true;
        throw EPop3Error(message);
    }

    void ThrowIfAborted() {
        if (aborted)
            Fail(Tr("処理が中断されました。"));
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
        l.exec(QEventLoop::ExcludeUserInputEvents);
        loop = nullptr;
    }

    void CreateSocket() {
        QTcpSocket* s;
        if (useTls) {
            auto* ssl = new QSslSocket;
            QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
            cfg.setProtocol(QSsl::TlsV1_2OrLater);
            cfg.setPeerVerifyMode(QSslSocket::VerifyPeer);
            ssl->setSslConfiguration(cfg);
            QObject::connect(ssl, &QSslSocket::encrypted, ssl, [this] { Wake(); });
            QObject::connect(ssl, &QSslSocket::sslErrors, ssl, [this](const QList<QSslError>& errors) {
                sslErrors = errors;
                Wake();
            });
            s = ssl;
        } else {
            s = new QTcpSocket;
        }
        QObject::connect(s, &QTcpSocket::connected, s, [this] { Wake(); });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this] { Wake(); });
        QObject::connect(s, &QTcpSocket::disconnected, s, [this] { Wake(); });
        QObject::connect(s, &QTcpSocket::errorOccurred, s, [this] { Wake(); });
        QMutexLocker lock(&mutex);
        socket = s;
    }

    void DestroySocket() {
        QTcpSocket* s;
        {
            QMutexLocker lock(&mutex);
            s = socket;
            socket = nullptr;
        }
        if (s) {
            s->abort();
            delete s;
        }
        buffer.clear();
        pos = 0;
        loggedIn = false;
    }

    QString SocketError() const { return socket ? socket->errorString() : QString(); }

    void WaitConnected() {
        const QDeadlineTimer deadline(connectTimeout);
        while (socket->state() != QAbstractSocket::ConnectedState) {
            ThrowIfAborted();
            if (socket->state() == QAbstractSocket::UnconnectedState)
                Fail(
                    Tr("メールサーバー %1:%2 に接続できません。(%3)").arg(host).arg(port).arg(SocketError()));
            if (deadline.hasExpired())
                Fail(Tr("メールサーバー %1:%2 への接続がタイムアウトしました。").arg(host).arg(port));
            WaitForEvent(deadline);
        }
    }

    void WaitEncrypted() {
        auto* ssl = static_cast<QSslSocket*>(socket);
        const QDeadlineTimer deadline(readTimeout);
        while (!ssl->isEncrypted()) {
            ThrowIfAborted();
            if (!sslErrors.isEmpty()) {
                QStringList texts;
                for (const QSslError& e : std::as_const(sslErrors))
                    texts << e.errorString();
                Fail(Tr("メールサーバーの証明書を確認できません。(%1)").arg(texts.join(Tr("、"))));
            }
            if (ssl->state() != QAbstractSocket::ConnectedState)
                Fail(Tr("メールサーバーとの暗号化通信を開始できません。(%1)").arg(SocketError()));
            if (deadline.hasExpired())
                Fail(Tr("メールサーバーとの暗号化通信の開始がタイムアウトしました。"));
            WaitForEvent(deadline);
        }
    }

    // A status line must arrive whole within the read timeout.
    void StartAnswer() {
        answerTimer.start();
        answerAllowed = readTimeout;
        answerIsData = false;
    }
    // Data of `size` bytes (the larger of the announced and the received size) may take the read
    // timeout plus the time that size takes at the floor rate.
    void AllowData(qint64 size) {
        answerAllowed = readTimeout + size * 1000 / minTransferRate;
        answerIsData = true;
    }

    // Reads more bytes into the buffer, waiting at most until the answer's time is up.
    void Fill() {
        for (;;) {
            ThrowIfAborted();
            const qint64 remaining = answerAllowed - answerTimer.elapsed();
            if (remaining <= 0) {
                if (answerIsData)
                    Fail(Tr("メールサーバーからの受信が %1 秒以内に終わりませんでした。")
                             .arg(answerAllowed / 1000.0));
                Fail(Tr("メールサーバーから %1 秒間応答がありません。").arg(readTimeout / 1000.0));
            }
            if (socket->bytesAvailable() > 0) {
                if (pos > 0 && pos >= buffer.size() / 2) {
                    buffer.remove(0, pos);
                    pos = 0;
                }
                buffer += socket->readAll();
                return;
            }
            if (socket->state() != QAbstractSocket::ConnectedState)
                Fail(Tr("メールサーバーとの接続が切断されました。"));
            WaitForEvent(QDeadlineTimer(remaining));
        }
    }

    // One line with its line break; at most maxLen bytes.
    QByteArray ReadLine(qint64 maxLen) {
        qsizetype scanned = pos;
        for (;;) {
            const qsizetype nl = buffer.indexOf('\n', scanned);
            if (nl >= 0) {
                if (nl + 1 - pos > maxLen)
                    Fail(Tr("メールサーバーから長すぎる行を受信しました。"));
                QByteArray line = buffer.mid(pos, nl + 1 - pos);
                pos = nl + 1;
                return line;
            }
            if (buffer.size() - pos > maxLen)
                Fail(Tr("メールサーバーから長すぎる行を受信しました。"));
            scanned = buffer.size();
            const qsizetype before = pos;
            Fill();
            scanned -= before - pos; // Fill may have moved the unread bytes to the front
        }
    }

    QByteArray ReadReply() {
        StartAnswer();
        lastReply = ReadLine(maxLineLength);
        Received(ReplyText(lastReply));
        return lastReply;
    }

    void Send(const QByteArray& command, const QString& logged) {
        ThrowIfAborted();
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            Fail(Tr("メールサーバーに接続していません。"));
        if (onSent)
            onSent(logged);
        socket->write(command + "\r\n");
    }
    void Send(const QByteArray& command) { Send(command, QString::fromUtf8(command)); }

    QByteArray Command(const QByteArray& command) {
        Send(command);
        return ReadReply();
    }

    // The lines of a multi-line answer up to the terminating ".", dot-stuffing undone. Its time
    // grows with the announced size (-1: none) and with what arrives, at the floor rate.
    template <typename Sink>
    void ReadMultiLine(qint64 maxTotal, qint64 maxLine, qint64 announced, Sink&& sink) {
        const qint64 promised = std::min(std::max<qint64>(announced, 0), maxTotal);
        answerTimer.start();
        AllowData(promised);
        qint64 total = 0;
        for (;;) {
            QByteArray line = ReadLine(maxLine);
            if (line == ".\r\n" || line == ".\n")
                return;
            if (line.startsWith('.'))
                line.remove(0, 1);
            total += line.size();
            if (total > maxTotal)
                Fail(Tr("メールサーバーから受信したデータが大きすぎます。(上限 %1 バイト)").arg(maxTotal));
            AllowData(std::max(promised, total));
            sink(line);
        }
    }

    void CheckConnected() const {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            throw EPop3Error(Tr("メールサーバーに接続していません。"));
    }
};

TPop3Client::TPop3Client() : d(std::make_unique<Impl>()) {}

TPop3Client::~TPop3Client() {
    Disconnect();
}

void TPop3Client::SetHost(const QString& host) {
    d->host = host;
}
void TPop3Client::SetPort(int port) {
    d->port = port;
}
void TPop3Client::SetUsername(const QString& username) {
    d->username = username;
}
void TPop3Client::SetPassword(const QString& password) {
    d->password = password;
}
void TPop3Client::SetUseTls(bool useTls) {
    d->useTls = useTls;
}
void TPop3Client::SetAutoLogin(bool autoLogin) {
    d->autoLogin = autoLogin;
}
void TPop3Client::SetConnectTimeout(int msecs) {
    d->connectTimeout = std::max(1, msecs);
}
void TPop3Client::SetReadTimeout(int msecs) {
    d->readTimeout = std::max(1, msecs);
}
void TPop3Client::SetMaxLineLength(qsizetype bytes) {
    d->maxLineLength = std::max<qsizetype>(64, bytes);
}
void TPop3Client::SetMaxMessageSize(qint64 bytes) {
    d->maxMessageSize = std::max<qint64>(1, bytes);
}
void TPop3Client::SetMinTransferRate(qint64 bytesPerSecond) {
    d->minTransferRate = std::max<qint64>(1, bytesPerSecond);
}
QString TPop3Client::Host() const {
    return d->host;
}
int TPop3Client::Port() const {
    return d->port;
}
QString TPop3Client::Username() const {
    return d->username;
}
bool TPop3Client::UseTls() const {
    return d->useTls;
}
int TPop3Client::ConnectTimeout() const {
    return d->connectTimeout;
}
int TPop3Client::ReadTimeout() const {
    return d->readTimeout;
}
void TPop3Client::SetOnSent(TextHandler handler) {
    d->onSent = std::move(handler);
}
void TPop3Client::SetOnReceived(TextHandler handler) {
    d->onReceived = std::move(handler);
}
void TPop3Client::SetOnStatus(TextHandler handler) {
    d->onStatus = std::move(handler);
}
QString TPop3Client::LastReply() const {
    return ReplyText(d->lastReply);
}
bool TPop3Client::Aborted() const {
    return d->aborted;
}

void TPop3Client::Connect() {
    if (!QCoreApplication::instance())
        throw EPop3Error(Tr("アプリケーションが初期化されていません。"));
    if (d->port < 1 || d->port > 65535)
        throw EPop3Error(Tr("ポート番号に間違いがあります。"));
    if (d->host.isEmpty())
        throw EPop3Error(Tr("メールサーバーが設定されていません。"));
    d->ThrowIfAborted();
    d->DestroySocket();
    d->broken = false;
    d->messageCount = -1;
    d->sslErrors.clear();
    if (d->useTls && !QSslSocket::supportsSsl())
        throw EPop3Error(Tr("SSL/TLSを利用できません。OpenSSLがインストールされているか確認してください。"));

    d->CreateSocket();
    try {
        d->Status(Tr("%1:%2 に接続しています。").arg(d->host).arg(d->port));
        if (d->useTls)
            static_cast<QSslSocket*>(d->socket)->connectToHostEncrypted(d->host, quint16(d->port));
        else
            d->socket->connectToHost(d->host, quint16(d->port));
        d->WaitConnected();
        if (d->useTls)
            d->WaitEncrypted();
        d->Status(Tr("接続しました。"));
        const QByteArray greeting = d->ReadReply();
        if (!IsOk(greeting))
            d->Fail(Tr("メールサーバーが接続を拒否しました。(%1)").arg(ReplyText(greeting)));
        if (d->autoLogin)
            Login();
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TPop3Client::Login() {
    d->CheckConnected();
    // A line break in either would let the text smuggle in further commands.
    for (const QString* s : {&d->username, &d->password}) {
        if (s->contains(QLatin1Char('\r')) || s->contains(QLatin1Char('\n')) || s->contains(QChar(0)))
            throw EPop3Error(Tr("ユーザーIDまたはパスワードに使用できない文字が含まれています。"));
    }
    QByteArray reply = d->Command("USER " + d->username.toUtf8());
    if (IsOk(reply)) {
        d->Send("PASS " + d->password.toUtf8(), QStringLiteral("PASS ****"));
        reply = d->ReadReply();
    }
    if (!IsOk(reply))
        throw EPop3Error(Tr("メールサーバーへのログインに失敗しました。(%1)").arg(ReplyText(reply)));
    d->loggedIn = true;
}

bool TPop3Client::Connected() const {
    QMutexLocker lock(&d->mutex);
    return d->socket && d->socket->state() == QAbstractSocket::ConnectedState;
}

int TPop3Client::CheckMessages() {
    d->CheckConnected();
    const QByteArray reply = d->Command("STAT");
    if (!IsOk(reply))
        throw EPop3Error(Tr("メール数を取得できません。(%1)").arg(ReplyText(reply)));
    const QList<QByteArray> items = reply.simplified().split(' ');
    bool ok = false;
    const int count = items.size() >= 2 ? items[1].toInt(&ok) : 0;
    if (!ok || count < 0)
        d->Fail(Tr("メールサーバーの応答が不正です。(%1)").arg(ReplyText(reply)));
    d->messageCount = count;
    return count;
}

bool TPop3Client::UidlAll(QStringList& lines) {
    d->CheckConnected();
    lines.clear();
    if (!IsOk(d->Command("UIDL")))
        return false;
    const qsizetype maxLines =
        d->messageCount >= 0 ? std::min<qsizetype>(d->messageCount, kMaxListingLines) : kMaxListingLines;
    d->ReadMultiLine(kMaxListingBytes, kMaxListingLineLength, -1, [&](const QByteArray& line) {
        if (lines.size() >= maxLines)
            d->Fail(Tr("メールサーバーから受信したUIDLの一覧がメール数より多くなっています。"));
        lines << ReplyText(line);
    });
    d->Received(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n."));
    return true;
}

bool TPop3Client::Retrieve(int number, QIODevice& out) {
    d->CheckConnected();
    // The size the server announces for the message sets the time its transfer may take.
    const QByteArray listed = d->Command("LIST " + QByteArray::number(number));
    qint64 announced = IsOk(listed) ? ReplyNumber(listed, 2) : -1;
    const QByteArray reply = d->Command("RETR " + QByteArray::number(number));
    if (!IsOk(reply))
        return false;
    if (reply.contains(" octets"))
        announced = std::max(announced, ReplyNumber(reply, 1));
    qint64 size = 0;
    d->ReadMultiLine(d->maxMessageSize, d->maxMessageSize, announced, [&](const QByteArray& line) {
        if (out.write(line) != line.size())
            d->Fail(Tr("受信したメールを書き込めません。"));
        size += line.size();
    });
    // The content itself stays out of the protocol log.
    d->Received(Tr("(メール %1 バイト)").arg(size));
    return true;
}

bool TPop3Client::Delete(int number) {
    d->CheckConnected();
    return IsOk(d->Command("DELE " + QByteArray::number(number)));
}

void TPop3Client::Disconnect() {
    if (!d->socket)
        return;
    // Runs from destructors: nothing may escape, a throwing log handler included.
    try {
        if (!d->aborted && !d->broken && d->socket->state() == QAbstractSocket::ConnectedState) {
            d->Status(Tr("切断しています。"));
            // QUIT makes the deletions take effect; its answer is not waited for long.
            const int saved = d->readTimeout;
            d->readTimeout = std::min(saved, 5000);
            try {
                d->Command("QUIT");
                d->socket->disconnectFromHost();
            } catch (...) {
            }
            d->readTimeout = saved;
        }
    } catch (...) {
    }
    d->DestroySocket();
    try {
        d->Status(Tr("切断しました。"));
    } catch (...) {
    }
}

void TPop3Client::Abort() {
    d->aborted = true;
    QMutexLocker lock(&d->mutex);
    if (d->socket) {
        // Runs on the socket's thread and ends the wait that thread is in.
        Impl* impl = d.get();
        QMetaObject::invokeMethod(
            d->socket, [impl] { impl->Wake(); }, Qt::QueuedConnection);
    }
}
