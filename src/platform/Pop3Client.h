#pragma once
// A blocking POP3 client, plain or with TLS from the first byte (POP3S).
//
// Every call blocks the calling thread until the server has answered, running that thread's events
// meanwhile (user input excluded), so it works on a worker thread and keeps a window painted on the
// window thread. A QCoreApplication must exist. One thread drives an instance; Abort() may be
// called from any other thread and makes the blocked call fail at once.
//
// TLS verifies the server's certificate and host name against the trust store of the default TLS
// configuration and accepts TLS 1.2 or later only.
#include "Exceptions.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A failure of the connection or of the conversation with the server.
KELTRA_EXCEPTION_CLASS(EPop3Error, Exception);

class TPop3Client {
public:
    using TextHandler = std::function<void(const QString&)>;

    TPop3Client();
    // Disconnects (with QUIT when the conversation is in order).
    ~TPop3Client();
    TPop3Client(const TPop3Client&) = delete;
    TPop3Client& operator=(const TPop3Client&) = delete;

    void SetHost(const QString& host);
    void SetPort(int port);
    void SetUsername(const QString& username);
    void SetPassword(const QString& password);
    // TLS from the first byte of the connection.
    void SetUseTls(bool useTls);
    // Upgrade a plain connection by STLS after the greeting when the server offers it (CAPA).
    void SetStartTls(bool on);
    // Refuse to send the password over a plain connection, unless the server is on this machine's
    // loopback.
    void SetRefusePlainLogin(bool on);
    // Whether that refusal spares a loopback address (it does by default).
    void SetPlainLoginOnLoopback(bool on);
    // Log in with USER and PASS as part of Connect.
    void SetAutoLogin(bool autoLogin);
    // Time allowed to reach the server, name resolution included.
    void SetConnectTimeout(int msecs);
    // Time a status line may take to arrive whole; a multi-line answer gets this time plus what its
    // size takes at the floor rate.
    void SetReadTimeout(int msecs);
    // The floor rate of a multi-line answer (bytes per second), applied to the larger of the size
    // the server announced and the size received so far.
    void SetMinTransferRate(qint64 bytesPerSecond);
    // The longest an answer may take, whatever size the server announced (ten minutes unless set).
    void SetMaxAnswerTime(qint64 msecs);
    // Longest status or listing line accepted.
    void SetMaxLineLength(qsizetype bytes);
    // Largest message RETR accepts.
    void SetMaxMessageSize(qint64 bytes);

    QString Host() const;
    int Port() const;
    QString Username() const;
    bool UseTls() const;
    int ConnectTimeout() const;
    int ReadTimeout() const;

    // Protocol log: each line sent (a PASS line with the password masked) and each text received
    // (multi-line answers as one text; a message's content only as its size).
    void SetOnSent(TextHandler handler);
    void SetOnReceived(TextHandler handler);
    // Progress texts for the user: connecting, connected, disconnecting.
    void SetOnStatus(TextHandler handler);

    // Connects, reads the greeting and, with automatic login, logs in. EPop3Error on any failure.
    void Connect();
    // USER and PASS. EPop3Error when the server refuses.
    void Login();
    bool Connected() const;

    // STAT: the number of messages. EPop3Error when refused.
    int CheckMessages();
    // UIDL without argument: the listing's lines ("number uidl"), decoded by DecodeServerBytes so
    // that every UIDL is kept one to one with its bytes. False when the server refuses.
    // EPop3Error for a listing with more lines than the last STAT counted (or than any mailbox holds).
    bool UidlAll(QStringList& lines);
    // LIST for the announced size, then RETR: the message as sent, terminating line removed and
    // dot-stuffing undone, byte for byte. False (nothing written) when the server refuses. The size
    // LIST announced goes to listedSize when given (-1 when LIST was refused).
    bool Retrieve(int number, QIODevice& out, qint64* listedSize = nullptr);
    // LIST for one message: the size the server announces, -1 when it refuses.
    qint64 ListSize(int number);
    // DELE: true when the server marked the message.
    bool Delete(int number);
    // The last status line the server sent.
    QString LastReply() const;

    // Sends QUIT when the conversation is in order, then closes. Never raises. True when the server
    // answered QUIT with +OK: only then have its deletions taken effect.
    bool Disconnect();
    // Thread-safe: stops the current and every later call with an error; nothing more is sent.
    void Abort();
    bool Aborted() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
