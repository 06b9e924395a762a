#pragma once
// What receiving needs besides the POP3 connection: the store of UIDLs already received, the
// writing of received mail files, and receive conditions on a message's header.
#include "DateTime.h"
#include "IniFile.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TMail;

// The UIDLs already received, one list per account key (user name, "@", host; exact).
class TUidl {
public:
    class TPop3Uidl {
    public:
        explicit TPop3Uidl(int capacity = 0);

        // The given items sorted (ascending, letter case ignored), exact duplicates dropped.
        static QStringList CreateValueList(const std::vector<QString>& items);
        // Replaces the account's list by a sorted copy that keeps every item.
        void SetUidl(const QString& pop3Name, const QStringList& strings);
        // Replaces the account's list by CreateValueList of the items.
        void SetUidl(const QString& pop3Name, const std::vector<QString>& strings);
        void Assign(const TPop3Uidl& source);
        bool Equals(const TPop3Uidl& other) const;

        QStringList* Find(const QString& pop3Name);
        const std::map<QString, QStringList>& Items() const { return items_; }
        std::map<QString, QStringList>& Items() { return items_; }

    private:
        std::map<QString, QStringList> items_;
    };

    TUidl() = default;
    TUidl(const TUidl& other);
    TUidl& operator=(const TUidl& other);

    // Forgets every account and its list.
    void Init();
    TPop3Uidl& GetUidl() { return store_; }
    const TPop3Uidl& GetUidl() const { return store_; }
    // The stored list of the account itself, or null when none is stored.
    QStringList* GetUidl(const QString& pop3Name);
    void SetUidl(const QString& pop3Name, const QStringList& strings) { store_.SetUidl(pop3Name, strings); }
    void SetUidl(const QString& pop3Name, const std::vector<QString>& strings) {
        store_.SetUidl(pop3Name, strings);
    }
    // Whether the account's list holds the UIDL (exactly).
    bool Contains(const QString& pop3Name, const QString& uidl) const;
    // Appends to the account's list (created empty when missing) without sorting.
    void Add(const QString& pop3Name, const QString& uidl);
    void Assign(const TUidl& source);
    // Same accounts, and each account's list the same texts in the same order, letter case included;
    // the same messages to delete.
    bool Equals(const TUidl& other) const;
    // Removes every account whose key is not in the list (looked up without regard to case).
    void Compact(const QStringList& pop3Names);

    // Saved and recorded messages still to be deleted on the server, per account: a later run
    // deletes one only while the server lists its UIDL once, with the size it had when it was saved.
    struct TToDelete {
        QString Uidl;
        qint64 Size = -1;
        bool operator==(const TToDelete&) const = default;
    };
    void AddToDelete(const QString& pop3Name, const QString& uidl, qint64 size);
    const std::vector<TToDelete>& ToDelete(const QString& pop3Name) const;
    // Forgets those of the account whose UIDL the predicate names.
    void RemoveToDelete(const QString& pop3Name, const std::function<bool(const TToDelete&)>& remove);

    // One key per account, its value the comma text of the list. A missing section: an empty store.
    void LoadFromIni(const TMemIniFile& ini, const QString& section);
    // Erases the section, then writes every account.
    void SaveToIni(TMemIniFile& ini, const QString& section) const;
    // The messages to delete, in a section of their own so that readers of the UIDL section alone
    // see it as before: one key per account, items "size:UIDL". The section is written only when a
    // message waits.
    void LoadToDeleteFromIni(const TMemIniFile& ini, const QString& section);
    void SaveToDeleteToIni(TMemIniFile& ini, const QString& section) const;

private:
    TPop3Uidl store_;
    std::map<QString, std::vector<TToDelete>> toDelete_;
};

// A received message in a mail folder under a hidden name that the mail sources skip (it does not
// end in ".eml"); the name carries its account and UIDL. It becomes visible only once its UIDL is
// recorded, so a run that stops at any moment leaves no mail that the next run would fetch again,
// and the next run finds what was left and finishes it instead.
class TReceivedMail {
public:
    QString Path;
    QString Uidl;     // empty when the name holds only its hash (a UIDL too long for a name)
    QString UidlHash; // the hash a long UIDL is named by
    qint64 Size = -1; // as LIST announced it

    // Whether it is the message of this UIDL.
    bool IsOf(const QString& uidl) const;
    // Gives it its visible name, as Save names a file (never replacing one); returns that path.
    // EInOutError when it cannot be renamed.
    QString Publish(TDateTime time) const;
};

// Writes received messages as files.
class TSaveMail {
public:
    // Writes the whole stream (from its start, bytes unchanged) into a new file of the folder, named
    // from the time ("yyyymmddhhnnss") and the first free counter ("%4.4d.eml"); the folder is made
    // when missing. The file is created exclusively, so two receivers never write into one file.
    // Returns the path. EInOutError when nothing can be written (no free name included, so no
    // message is lost without a word); EArgumentException for a folder path a path cannot be.
    static QString Save(const QString& dir, TDateTime time, QIODevice& stream);
    // Writes the stream into a new uniquely named ".EML" file of the folder (made when missing).
    static void Backup(const QString& dir, QIODevice& msg);
    // Writes the whole stream into the folder under a hidden name of the account and UIDL, the file
    // and the folder synced, so that the UIDL may be recorded next; Publish makes it visible then.
    static TReceivedMail SaveReceived(const QString& dir, const QString& accountKey, const QString& uidl,
                                      qint64 listedSize, QIODevice& stream);
    // The account's received messages that a stopped run left hidden in the folder. Removes the
    // files of writes that a stop cut short (any account's: none of them was recorded).
    static std::vector<TReceivedMail> FindUnpublished(const QString& dir, const QString& accountKey);
    // Makes the folder's entries durable.
    static void SyncDir(const QString& dir);
};

// A test on a message's header that can skip it before its body is fetched.
class IConditionToReceiveEmail {
public:
    virtual ~IConditionToReceiveEmail() = default;
    virtual bool IsMatched(const TMail& msg) const = 0;
};

class IConditionToReceiveEmailList {
public:
    virtual ~IConditionToReceiveEmailList() = default;
    virtual void Add(std::shared_ptr<IConditionToReceiveEmail> condition) = 0;
    virtual void Clear() = 0;
    virtual bool IsMatched(const TMail& msg) const = 0;
};

// True when the pattern (PCRE) matches anywhere in the subject.
class TConditionSubjectMatchRegex : public IConditionToReceiveEmail {
public:
    explicit TConditionSubjectMatchRegex(const QString& pattern, QRegularExpression::PatternOptions options =
                                                                     QRegularExpression::NoPatternOption);
    bool IsMatched(const TMail& msg) const override;
    bool IsMatched(const QString& subject) const;

private:
    QRegularExpression regex_;
};

// True when every condition matches (or there is none); asks them in order.
class TConditionToReceiveEmailList : public IConditionToReceiveEmailList {
public:
    void Add(std::shared_ptr<IConditionToReceiveEmail> condition) override;
    void Clear() override;
    bool IsMatched(const TMail& msg) const override;

private:
    std::vector<std::shared_ptr<IConditionToReceiveEmail>> conditions_;
};

std::shared_ptr<IConditionToReceiveEmailList> CreateConditionToReceiveEmailList();
