#pragma once
// The connection under the POP3 and SMTP clients: plain TCP, TLS from the first byte, or upgraded to
// TLS later (STARTTLS), with a connect timeout, a read timeout and lines of bounded length.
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
    // Time the server may stay silent while an answer is awaited.
    void SetReadTimeout(int msecs);
    int ConnectTimeout() const;
    int ReadTimeout() const;
    // Whether waits also run user input (clicks, keys): on for a window that offers a cancel button.
    void SetProcessUserInput(bool on);

    // Opens a new connection, closing any earlier one; with implicitTls the handshake follows at once.
    void Connect(const QString& host, int port, bool implicitTls);
    // Upgrades the open connection to TLS, verifying the host name given to Connect.
    void StartTls();
    // One line with its line break, at most maxLen bytes.
    QByteArray ReadLine(qsizetype maxLen);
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
