/*
 * Wraps one POP3 client built from a copy of the account, and turns the server's UIDL listing into
 * the messages still to fetch. The lines from GetUidl go through ParseUidlList, then
 * SelectNewMessages; the numbers that come out are what RetrieveRaw and Delete take. Connect has
 * to come first, and the destructor disconnects if the caller has not.
 */
#include "TMailReceiver.h"

#include "Exceptions.h"
#include "ServerBytes.h"

#include <QSet>

TMailReceiver::TMailReceiver(const TPop3Config& account) : account_(account), pop3_(account_.CreatePop3()) {}

TMailReceiver::~TMailReceiver() {
    Disconnect();
}

void TMailReceiver::Connect() {
    pop3_->Connect();
}

int TMailReceiver::CheckMessages() {
    return pop3_->CheckMessages();
}

bool TMailReceiver::GetUidl(QStringList& lines) {
    return pop3_->UidlAll(lines);
}

bool TMailReceiver::RetrieveRaw(int number, QIODevice& stream, qint64* listedSize) {
    return pop3_->Retrieve(number, stream, listedSize);
}

qint64 TMailReceiver::ListSize(int number) {
    return pop3_->ListSize(number);
}

// With DeleteMail off the answer is true although nothing was marked, so a caller that needs to
// know what was deleted must look at marked.
bool TMailReceiver::Delete(const std::set<int>& numbers, std::set<int>* marked) {
    if (!account_.DeleteMail)
        return true;
    std::set<int> remaining = numbers;
    // A later pass asks only for what the one before refused: of {3, 5, 8} with 5 refused, the
    // second pass sends 5 alone. An empty set returns true at once.
    for (int pass = 0; pass < 3 && !remaining.empty(); ++pass) {
        std::set<int> failed;
        for (int n : remaining) {
            if (!pop3_->Delete(n))
                failed.insert(n);
            else if (marked)
                marked->insert(n);
        }
        remaining = std::move(failed);
    }
    return remaining.empty();
}

bool TMailReceiver::Disconnect() {
    return pop3_ && pop3_->Disconnect();
}

void TMailReceiver::Abort() {
    pop3_->Abort();
}

std::vector<TUidlEntry> ParseUidlList(const QStringList& lines) {
    std::vector<TUidlEntry> entries;
    entries.reserve(size_t(lines.size()));
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        // Split by hand: a UIDL may hold bytes that are no UTF-8, which a regular expression
        // refuses to look at.
        const QStringList items = line.split(u' ', Qt::SkipEmptyParts);
        if (items.size() < 2)
            continue;
        bool ok = false;
        const int number = items[0].toInt(&ok);
        if (!ok)
            throw EConvertError(QString::fromUtf8("'%1' は有効な整数値ではありません")
                                    .arg(Platform::ShowServerText(items[0])));
        entries.push_back({number, items[1]});
    }
    return entries;
}

std::vector<TUidlEntry> SelectNewMessages(const std::vector<TUidlEntry>& server, const QStringList& known) {
    // Starts with the known UIDLs and grows with those taken: known {a} and the listing 1 a, 2 b,
    // 3 b give only 2 b.
    QSet<QString> seen(known.begin(), known.end());
    std::vector<TUidlEntry> result;
    for (const TUidlEntry& e : server) {
        if (!seen.contains(e.Uidl)) {
            seen.insert(e.Uidl);
            result.push_back(e);
        }
    }
    return result;
}
