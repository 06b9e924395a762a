/*
 * Carries one mail over an SMTP conversation in which every command waits for its reply before the
 * next step. Connect reads the greeting and fills the extension list through Greet; Send reads
 * that list to decide on STARTTLS and the login, then gives sender, recipients and message. A
 * command passes through Write, which logs and sends it, and ReadReply, which parses the answer
 * into a TReply. An unexpected code ends the step through Refused or Fail as an ESmtpError.
 * Connect must have succeeded before Send.
 */
#include "SmtpClient.h"

#include "LineSocket.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QRegularExpression>

namespace {

QString Tr(const char* utf8) {
    return QString::fromUtf8(utf8);
}

[[noreturn]] void RaiseSmtp(const QString& message) {
    throw ESmtpError(message);
}

struct TReply {
    // 0 until the first line is read; ReadReply relies on this to know whether a later line must
    // repeat the code.
    int code = 0;
    QByteArray text; // every line, line breaks included
    // Each line without its code and separator: "250-SIZE 1000" is kept as "SIZE 1000".
    QList<QByteArray> lines;

    // The reply for a message: the code, then its lines without the line breaks, joined by blanks.
    QString Display() const {
        QStringList parts{QString::number(code)};
        for (const QByteArray& l : lines)
            parts << QString::fromUtf8(l.trimmed());
        return parts.join(QLatin1Char(' '));
    }
};

// An envelope address goes inside <...> on a command line of its own.
bool IsUsableAddress(const QByteArray& a) {
    // Blanks and control characters are refused, CR and LF among them, since a line break would
    // end the command early and start another. The cast matters: with a signed char, bytes from
    // 0x80 up would be negative and fall below 0x21, refusing UTF-8 addresses.
    for (char c : a)
        if (uchar(c) < 0x21 || c == '<' || c == '>' || uchar(c) == 0x7F)
            return false;
    return !a.isEmpty();
}

QString DefaultHeloName() {
    const QString name = QHostInfo::localHostName();
    // Up to 254 letters, digits, dots and hyphens, with a letter or digit at both ends. An empty
    // name or one with an underscore does not match, and the greeting then says "localhost".
    static const QRegularExpression domain(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]{0,252}[A-Za-z0-9])?$"));
    return domain.match(name).hasMatch() ? name : QStringLiteral("localhost");
}

// The message for DATA: lines ended by CR LF, a leading dot doubled, ended by a lone dot.
QByteArray DataBlock(const QByteArray& message) {
    QByteArray out;
    // Room for added dots and CRs, about one byte in 32; more of them only make the array grow.
    out.reserve(message.size() + message.size() / 32 + 8);
    qsizetype start = 0;
    const qsizetype n = message.size();
    while (start < n) {
        // CR, LF and CR LF each end a line, and a last line without a break gets one. "a\n.b"
        // becomes "a\r\n..b\r\n.\r\n"; an empty message is the lone dot line.
        qsizetype end = start;
        while (end < n && message[end] != '\r' && message[end] != '\n')
            ++end;
        if (message[start] == '.')
            out += '.';
        out.append(message.constData() + start, end - start);
        out += "\r\n";
        // Takes CR LF as one break; otherwise its LF would count as a further, empty line.
        if (end < n && message[end] == '\r' && end + 1 < n && message[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    out += ".\r\n";
    return out;
}

} // namespace

struct TSmtpClient::Impl {
    QString host;
    int port = 25;
    QString heloName = DefaultHeloName();
    bool useStartTls = false;
    QString username;
    QString password;
    bool plainLoginOnLoopback = true;
    DataHandler onSent, onReceived;

    TLineSocket socket{RaiseSmtp};
    // What the latest EHLO reply offered, in upper case; empty when the server accepted only HELO.
    QStringList extensions;

    [[noreturn]] void Fail(const QString& message) { socket.Fail(message); }

    // The log text comes separately so that a secret can be masked. The handler runs first, so if
    // it throws, nothing is sent.
    void Write(const QByteArray& bytes, const QString& logged) {
        if (onSent)
            onSent(logged);
        socket.Write(bytes);
    }

    // Reads until a line whose code is followed by a blank or by nothing; a hyphen there announces
    // another line. "250-A" then "250 B" gives code 250 with the lines "A" and "B". A code outside
    // 100 to 599, or one that differs from the first line's, fails the connection.
    TReply ReadReply() {
        TReply r;
        for (;;) {
            const QByteArray line = socket.ReadLine(kMaxLineLength);
            r.text += line;
            QByteArray body = line;
            while (body.endsWith('\n') || body.endsWith('\r'))
                body.chop(1);
            bool ok = body.size() >= 3;
            const int code = ok ? body.left(3).toInt(&ok) : 0;
            if (!ok || code < 100 || code > 599 || (body.size() > 3 && body[3] != ' ' && body[3] != '-') ||
                (r.code != 0 && code != r.code)) {
                // Logs a malformed reply too, so the log shows what led to the failure.
                if (onReceived)
                    onReceived(QString::fromUtf8(r.text));
                Fail(Tr("メールサーバーの応答が不正です。(%1)").arg(QString::fromUtf8(body.left(200))));
            }
            r.code = code;
            r.lines << body.mid(4);
            if (body.size() == 3 || body[3] == ' ')
                break;
            // Reached only when another line is announced, so a reply of exactly kMaxReplyLines
            // lines still passes. Without the limit a server could keep this loop running and the
            // reply growing.
            if (r.lines.size() >= kMaxReplyLines)
                Fail(Tr("メールサーバーの応答が長すぎます。"));
        }
        if (onReceived)
            onReceived(QString::fromUtf8(r.text));
        return r;
    }

    TReply Command(const QByteArray& line, const QString& logged) {
        Write(line + "\r\n", logged);
        return ReadReply();
    }
    TReply Command(const QByteArray& line) { return Command(line, QString::fromUtf8(line + "\r\n")); }

    // The refusal as a message: what was refused, and the server's words.
    [[noreturn]] void Refused(const char* what, const TReply& r) {
        Fail(Tr(what) + Tr("(%1)").arg(r.Display()));
    }

    void Greet() {
        const QByteArray name = heloName.toUtf8();
        TReply r = Command("EHLO " + name);
        // Emptied before the code is checked, so a second greeting that falls back to HELO keeps
        // nothing from the first.
        extensions.clear();
        if (r.code == 250) {
            // Starts at 1 because the first line of the reply is the server's own greeting, not an
            // extension.
            for (qsizetype i = 1; i < r.lines.size(); ++i)
                extensions << QString::fromUtf8(r.lines[i]).trimmed().toUpper();
            return;
        }
        r = Command("HELO " + name);
        if (r.code != 250)
            Refused("メールサーバーが挨拶(HELO)を拒否しました。", r);
    }

    // The keyword must be in upper case, as the list is. It matches alone or before a blank, so
    // "SIZE" finds "SIZE 1000" but not "SIZEX".
    bool Offers(const QString& keyword) const {
        for (const QString& e : extensions)
            if (e == keyword || e.startsWith(keyword + QLatin1Char(' ')))
                return true;
        return false;
    }

    bool OffersLogin() const {
        for (const QString& e : extensions) {
            // "AUTH LOGIN PLAIN", and the older "AUTH=LOGIN".
            if (!e.startsWith(QLatin1String("AUTH")) || e.size() < 5 || (e[4] != u' ' && e[4] != u'='))
                continue;
            // Skips "AUTH" and its separator, then compares whole words, so a longer mechanism
            // name containing LOGIN does not count.
            if (e.mid(5)
                    .split(QRegularExpression(QStringLiteral("[ =]")), Qt::SkipEmptyParts)
                    .contains(QLatin1String("LOGIN")))
                return true;
        }
        return false;
    }

    // Greets again after the upgrade, because the extensions offered before encryption no longer
    // count; servers often offer AUTH only afterwards.
    void StartTls() {
        const TReply r = Command("STARTTLS");
        if (r.code != 220)
            Refused("メールサーバーが暗号化通信(STARTTLS)を拒否しました。", r);
        socket.StartTls();
        Greet();
    }

    // Checks the socket's actual state, not the STARTTLS setting, before sending any part of the
    // login.
    void Login() {
        if (!socket.IsEncrypted() && !(plainLoginOnLoopback && socket.PeerAddress().isLoopback()))
            Fail(Tr("メールサーバーが暗号化通信(STARTTLS)"
                    "に対応していないため、SMTP認証のパスワードを送信できません。"));
        const QByteArray user = username.toUtf8(), pass = password.toUtf8();
        TReply r = Command("AUTH LOGIN");
        // Each 334 asks for the next item: first the user name, then the password, both in Base64.
        // Any other reply goes straight to the check for 235, so a refused user name ends the
        // login before the password is sent.
        if (r.code == 334) {
            r = Command(user.toBase64());
            if (r.code == 334)
                r = Command(pass.toBase64(), QStringLiteral("********\r\n"));
        }
        if (r.code != 235)
            Refused("SMTP認証に失敗しました。", r);
    }
};

TSmtpClient::TSmtpClient() : d(std::make_unique<Impl>()) {
    d->socket.SetConnectTimeout(30000);
}

// Defined here because unique_ptr can destroy Impl only where the type is complete.
TSmtpClient::~TSmtpClient() = default;

void TSmtpClient::SetHost(const QString& host) {
    d->host = host;
}
void TSmtpClient::SetPort(int port) {
    d->port = port;
}
void TSmtpClient::SetConnectTimeout(int msecs) {
    d->socket.SetConnectTimeout(msecs);
}
void TSmtpClient::SetReadTimeout(int msecs) {
    d->socket.SetReadTimeout(msecs);
}
void TSmtpClient::SetUseStartTls(bool on) {
    d->useStartTls = on;
}
void TSmtpClient::SetUsername(const QString& username) {
    d->username = username;
}
void TSmtpClient::SetPassword(const QString& password) {
    d->password = password;
}
void TSmtpClient::SetPlainLoginOnLoopback(bool on) {
    d->plainLoginOnLoopback = on;
}
void TSmtpClient::SetProcessUserInput(bool on) {
    d->socket.SetProcessUserInput(on);
}
void TSmtpClient::SetOnSent(DataHandler handler) {
    d->onSent = std::move(handler);
}
void TSmtpClient::SetOnReceived(DataHandler handler) {
    d->onReceived = std::move(handler);
}
bool TSmtpClient::Connected() const {
    return d->socket.IsConnected();
}

// Wrong settings raise before the socket is touched. A failure after that closes the socket and
// passes the same exception on, so no half-greeted connection is left for Send.
void TSmtpClient::Connect() {
    if (!QCoreApplication::instance())
        throw ESmtpError(Tr("アプリケーションが初期化されていません。"));
    if (d->host.isEmpty())
        throw ESmtpError(Tr("メールサーバーが設定されていません。"));
    if (d->port < 1 || d->port > 65535)
        throw ESmtpError(Tr("ポート番号に間違いがあります。"));
    d->extensions.clear();
    try {
        d->socket.Connect(d->host, d->port, false);
        const TReply greeting = d->ReadReply();
        if (greeting.code != 220)
            d->Refused("メールサーバーが接続を拒否しました。", greeting);
        d->Greet();
    } catch (...) {
        d->socket.Close();
        throw;
    }
}

// Addresses are all checked before the first command, so a bad one leaves the conversation as it
// was. One refused recipient stops the mail for everyone, since DATA is not sent then.
void TSmtpClient::Send(const QByteArray& from, const QList<QByteArray>& recipients,
                       const QByteArray& message) {
    if (!d->socket.IsConnected() || d->socket.Broken())
        throw ESmtpError(Tr("メールサーバーに接続していません。"));
    if (!IsUsableAddress(from))
        throw ESmtpError(Tr("差出人のメールアドレスに間違いがあります。(%1)").arg(QString::fromUtf8(from)));
    if (recipients.isEmpty())
        throw ESmtpError(Tr("宛先のメールアドレスが設定されていません。"));
    for (const QByteArray& to : recipients)
        if (!IsUsableAddress(to))
            throw ESmtpError(Tr("宛先のメールアドレスに間違いがあります。(%1)").arg(QString::fromUtf8(to)));

    // Must come before the login: it encrypts the connection and renews the list that OffersLogin
    // reads.
    if (d->useStartTls && !d->socket.IsEncrypted() && d->Offers(QStringLiteral("STARTTLS")))
        d->StartTls();
    if (!d->username.isEmpty() && d->OffersLogin())
        d->Login();

    TReply r = d->Command("MAIL FROM:<" + from + ">");
    if (r.code != 250)
        d->Refused("差出人のメールアドレスが拒否されました。", r);
    for (const QByteArray& to : recipients) {
        r = d->Command("RCPT TO:<" + to + ">");
        // 251 also accepts the recipient; the server will forward the mail.
        if (r.code != 250 && r.code != 251)
            d->Fail(
                Tr("宛先のメールアドレスが拒否されました。(%1: %2)").arg(QString::fromUtf8(to), r.Display()));
    }
    r = d->Command("DATA");
    if (r.code != 354)
        d->Refused("メールの送信が拒否されました。", r);
    const QByteArray block = DataBlock(message);
    // Goes through Write because Command would add a line break after the closing dot, which the
    // server would read as an empty command. Latin-1 maps each byte to one character, so the log
    // does not depend on the mail's charset.
    d->Write(block, QString::fromLatin1(block));
    r = d->ReadReply();
    if (r.code != 250)
        d->Refused("メールの送信が拒否されました。", r);
}

void TSmtpClient::Disconnect() {
    if (!d->socket.HasConnection())
        return;
    // Runs from destructors: nothing may escape, a throwing log handler included.
    try {
        if (!d->socket.Broken() && d->socket.IsConnected()) {
            // Closing waits at most 5 seconds for the QUIT reply: a timeout of 60000 becomes 5000,
            // one of 2000 stays.
            const int saved = d->socket.ReadTimeout();
            d->socket.SetReadTimeout(std::min(saved, 5000));
            // Caught here so that the read timeout is restored even when QUIT fails.
            try {
                d->Command("QUIT");
            } catch (...) {
            }
            d->socket.SetReadTimeout(saved);
        }
    } catch (...) {
    }
    d->socket.Close();
}
