#pragma once
// Mailbox and address-list texts of mail headers: one mailbox ("Name <user@host>", "user@host (Name)"
// or a bare address) and comma-separated lists of them, as header values and outgoing mails hold them.
#include <QList>
#include <QString>

class TIdEMailAddressItem {
public:
    TIdEMailAddressItem() = default;
    // Parses one mailbox text (see SetText).
    explicit TIdEMailAddressItem(const QString& text) { SetText(text); }
    TIdEMailAddressItem(const QString& name, const QString& address) : name_(name), address_(address) {}

    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    const QString& Address() const { return address_; }
    void SetAddress(const QString& address) { address_ = address; }
    // The part of the address before the last "@" and after it.
    QString User() const;
    QString Domain() const;

    // The bare address when there is no name or the name equals the address (ignoring case); otherwise
    // the name, in double quotes when it holds characters a phrase cannot, a blank and "<address>".
    QString Text() const;
    // Reads one mailbox: a name followed by the address in angle brackets, an address followed by a
    // comment in parentheses, or a bare address. Quotes and backslash escapes of the name are undone.
    void SetText(const QString& text);

    bool operator==(const TIdEMailAddressItem& other) const = default;

private:
    QString name_;
    QString address_;
};

class TIdEMailAddressList {
public:
    TIdEMailAddressList() = default;
    explicit TIdEMailAddressList(const QString& text) { SetEMailAddresses(text); }

    int Count() const { return int(items_.size()); }
    const TIdEMailAddressItem& Items(int index) const { return items_.at(index); }
    TIdEMailAddressItem& Items(int index) { return items_[index]; }
    TIdEMailAddressItem& Add();
    void Add(const TIdEMailAddressItem& item) { items_.append(item); }
    void Clear() { items_.clear(); }

    // The items' texts joined by ", ".
    QString EMailAddresses() const;
    // Replaces the items by the mailboxes of an address-list text: mailboxes separated by commas (or
    // semicolons) outside quotes, angle brackets and comments; group names ("team: a@b, c@d;") are
    // dropped and their members kept; empty entries are skipped.
    void SetEMailAddresses(const QString& text);

    QList<TIdEMailAddressItem>::const_iterator begin() const { return items_.begin(); }
    QList<TIdEMailAddressItem>::const_iterator end() const { return items_.end(); }

private:
    QList<TIdEMailAddressItem> items_;
};

// The address as it goes into an SMTP envelope and an address header: exactly one address
// (local part "@" domain), its local part in ASCII (an atom with dots, or a quoted string), its domain
// host names or an address literal, a domain of other letters in its ASCII (IDNA) form. Blanks around
// it are dropped. Empty when the text is not one such address ("hanako", "a@b.jp,c@d.jp", a local
// part in other letters, which would need the server's SMTPUTF8).
QString EnvelopeAddress(const QString& text);
