#pragma once
// A blocking SMTP client: greeting, EHLO (HELO when refused), an upgrade by STARTTLS when asked for
// and offered, AUTH LOGIN when a user name is set and the server offers LOGIN, then one mail to its
// recipients, and QUIT. Waits run the calling thread's events (see TLineSocket).
//
// A password never goes over a plain connection to another machine: when the server offers no
// STARTTLS the login is refused, unless the server is on this machine's loopback.
#include "Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A failure of the connection or of the conversation with the server.
KELTRA_EXCEPTION_CLASS(ESmtpError, Exception);

class TSmtpClient {
public:
    // Protocol traffic as it went over the wire (line breaks included); the password as "********".
    using DataHandler = std::function<void(const QString& data)>;

    TSmtpClient();
    // Drops the connection without QUIT.
    ~TSmtpClient();
    TSmtpClient(const TSmtpClient&) = delete;
    TSmtpClient& operator=(const TSmtpClient&) = delete;

    void SetHost(const QString& host);
    void SetPort(int port);
    void SetConnectTimeout(int msecs);
    void SetReadTimeout(int msecs);
    // Upgrade by STARTTLS when the server offers it.
    void SetUseStartTls(bool on);
    void SetUsername(const QString& username);
    void SetPassword(const QString& password);
    // Whether a login over a plain connection to a loopback address is allowed (it is by default).
    void SetPlainLoginOnLoopback(bool on);
    // Whether waits also run user input (a window's cancel button).
    void SetProcessUserInput(bool on);

    void SetOnSent(DataHandler handler);
    void SetOnReceived(DataHandler handler);

    // Connects, reads the greeting and greets. ESmtpError on any failure.
    void Connect();
    bool Connected() const;

    // STARTTLS and the login as set, then the message (lines ended by CR LF or LF) from `from` to
    // every recipient. ESmtpError on any failure.
    void Send(const QByteArray& from, const QList<QByteArray>& recipients, const QByteArray& message);

    // QUIT when the conversation is in order, then closes. Never raises.
    void Disconnect();

    // A reply may have at most this many lines of at most kMaxLineLength bytes each.
    static constexpr int kMaxReplyLines = 256;
    static constexpr qsizetype kMaxLineLength = 4096;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
