#pragma once
// The connection under the POP3 and SMTP clients: plain TCP, TLS from the first byte, or upgraded to
// TLS later (STARTTLS), with a connect timeout, lines of bounded length, and an overall deadline for
// each answer, so that a server sending a byte now and then cannot hold the conversation for ever.
//
// Every wait runs the calling thread's events until something happens on the socket, so it works on
// a worker thread and keeps a window painted on the window thread. One thread drives an instance;
// Abort() may be called from any other thread and makes the blocked call fail at once.
//
// TLS verifies the server's certificate and host name against the trust store of the default TLS
// configuration (plus the file OpenSSL's SSL_CERT_FILE names) and accepts TLS 1.2 or later only.
#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <memory>

class TLineSocket {
public:
    // Raises the client's own exception with the message; must not return.
    using Raise = void (*)(const QString& message);

    explicit TLineSocket(Raise raise);
    // Drops the connection without a word to the server.
    ~TLineSocket();
    TLineSocket(const TLineSocket&) = delete;
    TLineSocket& operator=(const TLineSocket&) = delete;

    // Time allowed to reach the server, name resolution included.
    void SetConnectTimeout(int msecs);
    // Time an answer may take to arrive whole (a status line, or a reply of a few lines).
    void SetReadTimeout(int msecs);
    // The floor rate (bytes per second) of data: an answer that carries data, or that follows data
    // sent, may take the read timeout plus the time that data takes at this rate.
    void SetMinTransferRate(qint64 bytesPerSecond);
    // The longest any answer may take, whatever data it carries or the server announced (ten
    // minutes unless set); a read timeout set longer still holds for a plain answer.
    void SetMaxAnswerTime(qint64 msecs);
    qint64 MaxAnswerTime() const;
    int ConnectTimeout() const;
    int ReadTimeout() const;
    // Whether waits also run user input (clicks, keys): on for a window that offers a cancel button.
    void SetProcessUserInput(bool on);

    // Opens a new connection, closing any earlier one; with implicitTls the handshake follows at once.
    void Connect(const QString& host, int port, bool implicitTls);
    // Upgrades the open connection to TLS, verifying the host name given to Connect.
    void StartTls();
    // Starts the clock of the next answer: every ReadLine until the next start shares its time, the
    // read timeout. Connect and Write start it as well.
    void StartAnswer();
    // Gives the answer under way the read timeout plus the time `bytes` take at the floor rate,
    // counted from its start: for data being received, or for data just sent that it acknowledges.
    void AllowData(qint64 bytes);
    // One line with its line break, at most maxLen bytes; fails when the answer's time is up.
    QByteArray ReadLine(qsizetype maxLen);
    // Queues the bytes and starts the clock of the answer to them.
    void Write(const QByteArray& bytes);

    bool HasConnection() const;
    bool IsConnected() const;
    bool IsEncrypted() const;
    QHostAddress PeerAddress() const;
    // Closes the connection at once and forgets what was buffered. Never raises.
    void Close();

    // Marks the conversation as out of step (nothing more may be sent in it) and raises.
    [[noreturn]] void Fail(const QString& message);
    bool Broken() const;
    void ThrowIfAborted();
    // Thread-safe: stops the current and every later call with an error.
    void Abort();
    bool Aborted() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
