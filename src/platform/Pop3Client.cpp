/*
 * Speaks the client side of POP3 over a TLineSocket: an operation sends a command line, reads the
 * status line and, where more lines follow, streams them through ReadMultiLine into a callback.
 * Connect takes the session through the greeting, an optional STLS upgrade and the login; the
 * mailbox calls need the connection it leaves open. The count from STAT is kept to bound a later
 * UIDL listing. A refused mailbox command leaves the connection usable, while an answer that
 * cannot be followed goes through Fail, which marks the socket broken so that Disconnect sends no
 * QUIT into it.
 */
#include "Pop3Client.h"

#include "MailSize.h"

#include "LineSocket.h"
#include "ServerBytes.h"

#include <QCoreApplication>

namespace {

QString Tr(const char* utf8) {
    return QString::fromUtf8(utf8);
}

bool IsOk(const QByteArray& reply) {
    return reply.startsWith("+OK");
}

QByteArray WithoutLineBreak(const QByteArray& line) {
    QByteArray l = line;
    while (l.endsWith('\n') || l.endsWith('\r'))
        l.chop(1);
    return l;
}

// The status line without its line break, for messages and the protocol log.
QString ReplyText(const QByteArray& line) {
    return QString::fromUtf8(WithoutLineBreak(line));
}

// The number in the reply's item at `index` ("+OK 2 1234" for LIST, "+OK 1234 octets" for RETR),
// or -1.
qint64 ReplyNumber(const QByteArray& reply, int index) {
    // Runs of blanks are collapsed first, so the index counts real items. A missing item, a
    // negative number or text gives -1: "+OK 1234 octets" at index 2 does, because "octets" is no
    // number.
    const QList<QByteArray> items = reply.simplified().split(' ');
    bool ok = false;
    const qint64 n = items.size() > index ? items[index].toLongLong(&ok) : -1;
    return ok && n >= 0 ? n : -1;
}

// A UIDL listing has one line per message: more lines than that, or than any mailbox holds, are
// not a listing, and would only fill memory.
constexpr qsizetype kMaxListingLines = 1000000;
constexpr qsizetype kMaxListingLineLength = 1024;
// A second bound beside the line count: a million lines of 1024 bytes would come to about 1 GB, so
// long lines meet this limit first.
constexpr qint64 kMaxListingBytes = qint64(64) * 1024 * 1024;

// Handed to the socket as its Raise callback, so that connection failures reach callers as
// EPop3Error like the errors thrown here.
[[noreturn]] void RaisePop3(const QString& message) {
    throw EPop3Error(message);
}

} // namespace

struct TPop3Client::Impl {
    QString host;
    int port = 110;
    QString username;
    QString password;
    bool useTls = false;
    bool startTls = false;
    bool refusePlainLogin = false;
    bool plainLoginOnLoopback = true;
    bool autoLogin = true;
    qsizetype maxLineLength = 64 * 1024;
    qint64 maxMessageSize = Platform::kMaxMailBytes;
    int messageCount = -1; // the last STAT answer of this session
    TextHandler onSent, onReceived, onStatus;

    TLineSocket socket{RaisePop3};
    bool loggedIn = false;
    QByteArray lastReply;

    void Status(const QString& text) {
        if (onStatus)
            onStatus(text);
    }
    void Received(const QString& text) {
        if (onReceived)
            onReceived(text);
    }

    [[noreturn]] void Fail(const QString& message) { socket.Fail(message); }

    QByteArray ReadLine(qint64 maxLen) { return socket.ReadLine(maxLen); }

    QByteArray ReadReply() {
        lastReply = ReadLine(maxLineLength);
        Received(ReplyText(lastReply));
        return lastReply;
    }

    // logged is what the onSent handler gets in place of the command; Login uses it to keep the
    // password out of the log.
    void Send(const QByteArray& command, const QString& logged) {
        socket.ThrowIfAborted();
        if (!socket.IsConnected())
            Fail(Tr("メールサーバーに接続していません。"));
        if (onSent)
            onSent(logged);
        socket.Write(command + "\r\n");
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
        // The announced size is only the server's claim: -1 counts as 0, and a huge one is cut to
        // maxTotal, so it cannot buy more time than the largest permitted answer.
        const qint64 promised = std::min(std::max<qint64>(announced, 0), maxTotal);
        // The data gets a clock of its own, apart from the status line's. This must come before
        // AllowData, which counts from the answer's start.
        socket.StartAnswer();
        socket.AllowData(promised);
        qint64 total = 0;
        for (;;) {
            QByteArray line = ReadLine(maxLine);
            // Tested before the dot is removed: a data line holding a single dot arrives as two
            // dots, loses one below and stays data.
            if (line == ".\r\n" || line == ".\n")
                return;
            if (line.startsWith('.'))
                line.remove(0, 1);
            total += line.size();
            if (total > maxTotal)
                Fail(Tr("メールサーバーから受信したデータが大きすぎます。(上限 %1 バイト)").arg(maxTotal));
            // The allowance starts at the promised size and grows only once more than that has
            // arrived: with 1000 promised and 1500 received it is 1500.
            socket.AllowData(std::max(promised, total));
            sink(line);
        }
    }

    // CAPA lists STLS. A server that does not know CAPA offers nothing.
    bool OffersStls() {
        if (!IsOk(Command("CAPA")))
            return false;
        bool stls = false;
        QStringList capabilities;
        // The list is read to its end even after STLS is found; lines left over would be taken for
        // the answer to the next command.
        ReadMultiLine(64 * 1024, 1024, -1, [&](const QByteArray& line) {
            const QByteArray word = line.trimmed().split(' ').first().toUpper();
            stls = stls || word == "STLS";
            capabilities << ReplyText(line);
        });
        Received(capabilities.join(QStringLiteral("\r\n")));
        return stls;
    }

    // Called only after the server offered STLS. A refusal then ends the session instead of going
    // on in plain text.
    void StartTls() {
        const QByteArray reply = Command("STLS");
        if (!IsOk(reply))
            Fail(Tr("メールサーバーが暗号化通信(STLS)を拒否しました。(%1)").arg(ReplyText(reply)));
        socket.StartTls();
    }

    // Throws directly rather than through Fail, since a missing connection leaves no conversation
    // to mark as out of step.
    void CheckConnected() const {
        if (!socket.IsConnected())
            throw EPop3Error(Tr("メールサーバーに接続していません。"));
    }
};

TPop3Client::TPop3Client() : d(std::make_unique<Impl>()) {}

// Ends an open session with QUIT where that is still possible, so destroying the client also makes
// its deletions take effect.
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
void TPop3Client::SetStartTls(bool on) {
    d->startTls = on;
}
void TPop3Client::SetRefusePlainLogin(bool on) {
    d->refusePlainLogin = on;
}
void TPop3Client::SetPlainLoginOnLoopback(bool on) {
    d->plainLoginOnLoopback = on;
}
void TPop3Client::SetAutoLogin(bool autoLogin) {
    d->autoLogin = autoLogin;
}
void TPop3Client::SetConnectTimeout(int msecs) {
    d->socket.SetConnectTimeout(msecs);
}
void TPop3Client::SetReadTimeout(int msecs) {
    d->socket.SetReadTimeout(msecs);
}
void TPop3Client::SetMaxLineLength(qsizetype bytes) {
    d->maxLineLength = std::max<qsizetype>(64, bytes);
}
void TPop3Client::SetMaxMessageSize(qint64 bytes) {
    d->maxMessageSize = std::max<qint64>(1, bytes);
}
void TPop3Client::SetMinTransferRate(qint64 bytesPerSecond) {
    d->socket.SetMinTransferRate(bytesPerSecond);
}
void TPop3Client::SetMaxAnswerTime(qint64 msecs) {
    d->socket.SetMaxAnswerTime(msecs);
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
    return d->socket.ConnectTimeout();
}
int TPop3Client::ReadTimeout() const {
    return d->socket.ReadTimeout();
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
    return d->socket.Aborted();
}

void TPop3Client::Connect() {
    // The socket's waits run the thread's events, which needs the application object. These checks
    // stand before the try block, so wrong settings throw without touching an earlier connection.
    if (!QCoreApplication::instance())
        throw EPop3Error(Tr("アプリケーションが初期化されていません。"));
    if (d->port < 1 || d->port > 65535)
        throw EPop3Error(Tr("ポート番号に間違いがあります。"));
    if (d->host.isEmpty())
        throw EPop3Error(Tr("メールサーバーが設定されていません。"));
    d->socket.ThrowIfAborted();
    d->loggedIn = false;
    // A count left from an earlier session would put a wrong bound on this session's UIDL listing.
    d->messageCount = -1;
    try {
        d->Status(Tr("%1:%2 に接続しています。").arg(d->host).arg(d->port));
        d->socket.Connect(d->host, d->port, d->useTls);
        d->Status(Tr("接続しました。"));
        const QByteArray greeting = d->ReadReply();
        if (!IsOk(greeting))
            d->Fail(Tr("メールサーバーが接続を拒否しました。(%1)").arg(ReplyText(greeting)));
        // A connection with TLS from the first byte skips this. When the server offers no STLS the
        // session stays plain, and Login decides whether the password may still be sent.
        if (d->startTls && !d->socket.IsEncrypted() && d->OffersStls())
            d->StartTls();
        if (d->autoLogin)
            Login();
    } catch (...) {
        // After a failure no half-open session remains. A rejected login has not marked the socket
        // broken, so QUIT is still sent; after Fail the connection is just closed.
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
    // Refuses only when plain logins are forbidden, the connection is unencrypted, and the peer is
    // not a loopback address exempted by plainLoginOnLoopback. It comes before USER, so not even
    // the name is sent.
    if (d->refusePlainLogin && !d->socket.IsEncrypted() &&
        !(d->plainLoginOnLoopback && d->socket.PeerAddress().isLoopback()))
        throw EPop3Error(
            Tr("メールサーバーが暗号化通信(STLS)に対応していないため、パスワードを送信できません。"));
    QByteArray reply = d->Command("USER " + d->username.toUtf8());
    if (IsOk(reply)) {
        d->Send("PASS " + d->password.toUtf8(), QStringLiteral("PASS ****"));
        reply = d->ReadReply();
    }
    // Covers both steps: when USER is refused, PASS is never sent and reply still holds the answer
    // to USER.
    if (!IsOk(reply))
        throw EPop3Error(Tr("メールサーバーへのログインに失敗しました。(%1)").arg(ReplyText(reply)));
    d->loggedIn = true;
}

bool TPop3Client::Connected() const {
    return d->socket.IsConnected();
}

int TPop3Client::CheckMessages() {
    d->CheckConnected();
    const QByteArray reply = d->Command("STAT");
    if (!IsOk(reply))
        throw EPop3Error(Tr("メール数を取得できません。(%1)").arg(ReplyText(reply)));
    const QList<QByteArray> items = reply.simplified().split(' ');
    bool ok = false;
    // "+OK 3 4096" gives 3. With no second item ok stays false, so a bare "+OK" is rejected rather
    // than read as an empty mailbox.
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
    // With a STAT count of 3 the fourth line fails; before any STAT the count is -1 and only the
    // fixed limit applies.
    const qsizetype maxLines =
        d->messageCount >= 0 ? std::min<qsizetype>(d->messageCount, kMaxListingLines) : kMaxListingLines;
    d->ReadMultiLine(kMaxListingBytes, kMaxListingLineLength, -1, [&](const QByteArray& line) {
        if (lines.size() >= maxLines)
            d->Fail(Tr("メールサーバーから受信したUIDLの一覧がメール数より多くなっています。"));
        // UIDLs are the server's bytes: two that differ only in bytes that are no UTF-8 stay two.
        lines << Platform::DecodeServerBytes(WithoutLineBreak(line));
    });
    d->Received(Platform::ShowServerText(lines.join(QStringLiteral("\r\n"))) + QStringLiteral("\r\n."));
    return true;
}

// Answers -1 when the server refuses LIST or gives no usable size; Retrieve goes on without an
// announced size then.
qint64 TPop3Client::ListSize(int number) {
    d->CheckConnected();
    const QByteArray listed = d->Command("LIST " + QByteArray::number(number));
    return IsOk(listed) ? ReplyNumber(listed, 2) : -1;
}

bool TPop3Client::Retrieve(int number, QIODevice& out, qint64* listedSize) {
    // The size the server announces for the message sets the time its transfer may take.
    qint64 announced = ListSize(number);
    if (listedSize)
        *listedSize = announced;
    const QByteArray reply = d->Command("RETR " + QByteArray::number(number));
    if (!IsOk(reply))
        return false;
    // Only with this word is the first number taken as a size, as the text after +OK is otherwise
    // free. The larger claim wins: -1 from LIST and 1234 here give 1234.
    if (reply.contains(" octets"))
        announced = std::max(announced, ReplyNumber(reply, 1));
    qint64 size = 0;
    // The message limit serves as the line limit too, because a line of a mail may be longer than
    // maxLineLength allows for a status line. Lines are written as they arrive, so out holds a
    // partial mail if this raises.
    d->ReadMultiLine(d->maxMessageSize, d->maxMessageSize, announced, [&](const QByteArray& line) {
        // Fail, not a plain throw: the rest of the mail is still to come on the connection, so no
        // further command can be sent.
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

// Answers true only when the server confirmed QUIT; false also covers having had no connection and
// closing without a word after an abort or a broken conversation.
bool TPop3Client::Disconnect() {
    if (!d->socket.HasConnection())
        return false;
    bool quit = false;
    // Runs from destructors: nothing may escape, a throwing log handler included.
    try {
        if (!d->socket.Aborted() && !d->socket.Broken() && d->socket.IsConnected()) {
            d->Status(Tr("切断しています。"));
            // QUIT makes the deletions take effect; its answer is not waited for long.
            const int saved = d->socket.ReadTimeout();
            // Only ever shortens the wait: 60000 becomes 5000, 3000 stays.
            d->socket.SetReadTimeout(std::min(saved, 5000));
            // Caught here so that the saved timeout is put back even when QUIT fails, since the
            // client may connect again.
            try {
                quit = IsOk(d->Command("QUIT"));
            } catch (...) {
            }
            d->socket.SetReadTimeout(saved);
        }
    } catch (...) {
    }
    // Stands outside the try blocks, so the connection is closed whatever happened to QUIT or in a
    // handler.
    d->socket.Close();
    d->loggedIn = false;
    try {
        d->Status(Tr("切断しました。"));
    } catch (...) {
    }
    return quit;
}

// Touches nothing but the socket's thread-safe Abort, so another thread may call it while a
// transfer is blocked.
void TPop3Client::Abort() {
    d->socket.Abort();
}
