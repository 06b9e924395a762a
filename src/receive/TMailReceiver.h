#pragma once
// One POP3 connection to one account, as the receive worker drives it: connect and log in, count,
// list UIDLs, fetch raw messages, delete, disconnect.
#include "TPop3Config.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>
#include <set>
#include <vector>

// One line of the server's UIDL listing.
struct TUidlEntry {
    int Number = 0;
    QString Uidl;
    bool operator==(const TUidlEntry& o) const { return Number == o.Number && Uidl == o.Uidl; }
};

class TMailReceiver {
public:
    // Builds the client for the account; nothing is connected yet.
    explicit TMailReceiver(const TPop3Config& account);
    // Disconnects.
    ~TMailReceiver();
    TMailReceiver(const TMailReceiver&) = delete;
    TMailReceiver& operator=(const TMailReceiver&) = delete;

    // The client, for attaching protocol-log and status handlers and for timeouts.
    TPop3Client& Client() { return *pop3_; }
    const TPop3Config& Account() const { return account_; }

    // Connects and logs in. EPop3Error on every failure.
    void Connect();
    // STAT. EPop3Error when refused.
    int CheckMessages();
    // The UIDL listing's lines ("number uidl"); false when the server refuses.
    bool GetUidl(QStringList& lines);
    // RETR into the stream, byte for byte; false (nothing written) when refused. The size LIST
    // announced goes to listedSize when given (-1 when LIST was refused).
    bool RetrieveRaw(int number, QIODevice& stream, qint64* listedSize = nullptr);
    // LIST for one message: the size the server announces, -1 when it refuses.
    qint64 ListSize(int number);
    // Marks the messages for deletion (only with the account's DeleteMail on), in up to three passes
    // over those the server refuses. True when every one was marked; those marked go to marked.
    bool Delete(const std::set<int>& numbers, std::set<int>* marked = nullptr);
    // QUIT and close when connected; nothing otherwise. True when the server took the QUIT, and so
    // the deletions.
    bool Disconnect();
    // Thread-safe: stops the call in progress, for a cancel that must not wait on the server.
    void Abort();

private:
    TPop3Config account_;
    std::unique_ptr<TPop3Client> pop3_;
};

// The (number, UIDL) entries of the listing's lines; empty lines and lines of fewer than two items
// are skipped, items after the second ignored. EConvertError when a number is not an integer.
std::vector<TUidlEntry> ParseUidlList(const QStringList& lines);

// The server's entries, in server order, whose UIDL is not among the known ones nor listed before
// them: a UIDL listed twice is received once, as it would be by the next run. UIDLs are compared
// exactly: two messages whose UIDLs differ only in letter case are different messages.
std::vector<TUidlEntry> SelectNewMessages(const std::vector<TUidlEntry>& server, const QStringList& known);
