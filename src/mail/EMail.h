#pragma once
// A mail to be sent, apart from any mail library: sender, To/Cc/Bcc recipients as name and address
// pairs, attachments, extra header items, subject, body and Message-ID. The error mail and the test
// mail are built with it and written into the send job; the Outlook source turns recipient lists
// into text with its address helpers. The mail library's message object is filled from it for
// sending, with the SMTP settings of TSendMailer.
#include "IniFile.h"
#include "SendMailer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TMailMessage;

class IMailAddressPair;
using IMailAddressPairPtr = std::shared_ptr<IMailAddressPair>;
class IMailDataAttached;
using IMailDataAttachedPtr = std::shared_ptr<IMailDataAttached>;
class IMailData;
using IMailDataPtr = std::shared_ptr<IMailData>;

using TMailAddressPairDynArray = QList<IMailAddressPairPtr>;
using TMailDataAttachedDynArray = QList<IMailDataAttachedPtr>;

// One mailbox.
class IMailAddressPair {
public:
    virtual ~IMailAddressPair() = default;
    virtual QString GetAddress() const = 0;
    virtual QString GetName() const = 0;
    virtual void SetAddress(const QString& Value) = 0;
    virtual void SetName(const QString& Value) = 0;
    // "Name <address>" in the RFC 2822 form, or the bare address when there is no name.
    virtual QString GetText() const = 0;
    // Reads one mailbox text into name and address.
    virtual void SetText(const QString& Value) = 0;
    virtual IMailAddressPairPtr Clone() const = 0;
    virtual bool Equal(const IMailAddressPairPtr& Other) const = 0;
    virtual bool NotEqual(const IMailAddressPairPtr& Other) const = 0;
};

class TMailAddressPair : public IMailAddressPair {
public:
    explicit TMailAddressPair(const QString& Text);
    TMailAddressPair(const QString& AName, const QString& AAddress);
    QString GetAddress() const override { return FAddress; }
    QString GetName() const override { return FName; }
    void SetAddress(const QString& Value) override { FAddress = Value; }
    void SetName(const QString& Value) override { FName = Value; }
    QString GetText() const override;
    void SetText(const QString& Value) override;
    IMailAddressPairPtr Clone() const override;
    bool Equal(const IMailAddressPairPtr& Other) const override;
    bool NotEqual(const IMailAddressPairPtr& Other) const override { return !Equal(Other); }

private:
    QString FName;
    QString FAddress;
};

// One attachment: file path, attachment name, content type.
class IMailDataAttached {
public:
    virtual ~IMailDataAttached() = default;
    virtual QString GetPath() const = 0;
    virtual void SetPath(const QString& Value) = 0;
    virtual QString GetName() const = 0;
    virtual void SetName(const QString& Value) = 0;
    virtual QString GetContentType() const = 0;
    virtual void SetContentType(const QString& Value) = 0;
    virtual IMailDataAttachedPtr Clone() const = 0;
    virtual bool Equal(const IMailDataAttachedPtr& Other) const = 0;
    virtual bool NotEqual(const IMailDataAttachedPtr& Other) const = 0;
};

class TMailDataAttached : public IMailDataAttached {
public:
    explicit TMailDataAttached(const QString& APath, const QString& AName = QString(),
                               const QString& AContentType = QString())
        : FPath(APath), FName(AName), FContentType(AContentType) {}
    QString GetPath() const override { return FPath; }
    void SetPath(const QString& Value) override { FPath = Value; }
    QString GetName() const override { return FName; }
    void SetName(const QString& Value) override { FName = Value; }
    QString GetContentType() const override { return FContentType; }
    void SetContentType(const QString& Value) override { FContentType = Value; }
    IMailDataAttachedPtr Clone() const override;
    bool Equal(const IMailDataAttachedPtr& Other) const override;
    bool NotEqual(const IMailDataAttachedPtr& Other) const override { return !Equal(Other); }

private:
    QString FPath;
    QString FName;
    QString FContentType;
};

class IMailData {
public:
    virtual ~IMailData() = default;
    virtual IMailAddressPairPtr GetFrom() const = 0;
    virtual void SetFrom(const IMailAddressPairPtr& Value) = 0;
    virtual TMailAddressPairDynArray GetTo() const = 0;
    virtual void SetTo(const TMailAddressPairDynArray& Value) = 0;
    virtual TMailAddressPairDynArray GetCc() const = 0;
    virtual void SetCc(const TMailAddressPairDynArray& Value) = 0;
    virtual TMailAddressPairDynArray GetBcc() const = 0;
    virtual void SetBcc(const TMailAddressPairDynArray& Value) = 0;
    virtual TMailDataAttachedDynArray GetAttached() const = 0;
    virtual void SetAttached(const TMailDataAttachedDynArray& Value) = 0;
    // The extra header items, lines of the form name "=" value.
    virtual QStringList& GetHeader() = 0;
    virtual const QStringList& GetHeader() const = 0;
    virtual void SetHeader(const QStringList& Value) = 0;
    virtual QString GetSubject() const = 0;
    virtual void SetSubject(const QString& Value) = 0;
    virtual QString GetBody() const = 0;
    virtual void SetBody(const QString& Value) = 0;
    virtual QString GetMessageId() const = 0;
    virtual void SetMessageId(const QString& Value) = 0;
    virtual QString GetErrorMessage() const = 0;
    virtual QString GetRecipientsText() const = 0;
    virtual void SetRecipientsText(const QString& Value) = 0;
    virtual void SetCcText(const QString& Value) = 0;
    virtual QString GetCcText() const = 0;
    virtual QString GetBccText() const = 0;
    virtual void SetBccText(const QString& Value) = 0;
    virtual void AddRecipients(const QString& Name, const QString& Address) = 0;
    virtual void AddRecipients(const QString& Text) = 0;
    virtual void AddCc(const QString& Name, const QString& Address) = 0;
    virtual void AddCc(const QString& Text) = 0;
    virtual void AddBcc(const QString& Name, const QString& Address) = 0;
    virtual void AddBcc(const QString& Text) = 0;
    virtual void AddAttached(const IMailDataAttachedPtr& Attached) = 0;
    // Sets a header item (names compared without regard to case); an empty Data removes it.
    virtual void AddHeader(const QString& Header, const QString& Data) = 0;
    virtual void SaveToIni(TMemIniFile& IniFile, const QString& Section) const = 0;
    virtual void LoadFromIni(const TMemIniFile& IniFile, const QString& Section) = 0;
    // Fills the message for sending: names, subject and header values as ISO-2022-JP encoded words,
    // the body in ISO-2022-JP; the attachments' files (under their own file names) only when asked.
    virtual void SetMessage(TMailMessage& IdMessage, bool RequireAttachedFile) const = 0;
    // True when the mail has a sender address and a To recipient; otherwise the messages of what is
    // missing are kept for GetErrorMessage.
    virtual bool Check() = 0;
    virtual bool Equal(const IMailDataPtr& Other) const = 0;
    virtual bool NotEqual(const IMailDataPtr& Other) const = 0;
    virtual IMailDataPtr Clone() const = 0;
};

class TMailData : public IMailData {
public:
    TMailData();
    IMailAddressPairPtr GetFrom() const override { return FFrom; }
    void SetFrom(const IMailAddressPairPtr& Value) override { FFrom = Value; }
    TMailAddressPairDynArray GetTo() const override { return FTo; }
    void SetTo(const TMailAddressPairDynArray& Value) override { FTo = Value; }
    TMailAddressPairDynArray GetCc() const override { return FCc; }
    void SetCc(const TMailAddressPairDynArray& Value) override { FCc = Value; }
    TMailAddressPairDynArray GetBcc() const override { return FBcc; }
    void SetBcc(const TMailAddressPairDynArray& Value) override { FBcc = Value; }
    TMailDataAttachedDynArray GetAttached() const override { return FAttached; }
    void SetAttached(const TMailDataAttachedDynArray& Value) override { FAttached = Value; }
    QStringList& GetHeader() override { return FHeader; }
    const QStringList& GetHeader() const override { return FHeader; }
    void SetHeader(const QStringList& Value) override { FHeader = Value; }
    QString GetSubject() const override { return FSubject; }
    void SetSubject(const QString& Value) override { FSubject = Value; }
    QString GetBody() const override { return FBody; }
    void SetBody(const QString& Value) override { FBody = Value; }
    QString GetMessageId() const override { return FMessageId; }
    void SetMessageId(const QString& Value) override { FMessageId = Value; }
    QString GetErrorMessage() const override { return FErrorMessage; }
    QString GetRecipientsText() const override;
    void SetRecipientsText(const QString& Value) override;
    void SetCcText(const QString& Value) override;
    QString GetCcText() const override;
    QString GetBccText() const override;
    void SetBccText(const QString& Value) override;
    void AddRecipients(const QString& Name, const QString& Address) override;
    void AddRecipients(const QString& Text) override;
    void AddCc(const QString& Name, const QString& Address) override;
    void AddCc(const QString& Text) override;
    void AddBcc(const QString& Name, const QString& Address) override;
    void AddBcc(const QString& Text) override;
    void AddAttached(const IMailDataAttachedPtr& Attached) override { FAttached.append(Attached); }
    void AddHeader(const QString& Header, const QString& Data) override;
    void SaveToIni(TMemIniFile& IniFile, const QString& Section) const override;
    void LoadFromIni(const TMemIniFile& IniFile, const QString& Section) override;
    void SetMessage(TMailMessage& IdMessage, bool RequireAttachedFile) const override;
    bool Check() override;
    bool Equal(const IMailDataPtr& Other) const override;
    bool NotEqual(const IMailDataPtr& Other) const override { return !Equal(Other); }
    IMailDataPtr Clone() const override;

    // The comma text of the text's lines.
    static QString ToCommaText(const QString& Text);
    // The items of a comma text as lines, each followed by CR LF.
    static QString FromCommaText(const QString& Text);
    static bool HasKeyInSection(const TMemIniFile& IniFile, const QString& Section, const QString& Key);

private:
    IMailAddressPairPtr FFrom;
    TMailAddressPairDynArray FTo;
    TMailAddressPairDynArray FCc;
    TMailAddressPairDynArray FBcc;
    TMailDataAttachedDynArray FAttached;
    QStringList FHeader;
    QString FSubject;
    QString FBody;
    QString FErrorMessage;
    QString FMessageId;
};

IMailAddressPairPtr CreateMailAddressPair(const QString& Text);
IMailAddressPairPtr CreateMailAddressPair(const QString& Name, const QString& Address);
IMailDataAttachedPtr CreateMailDataAttached(const QString& Path);
IMailDataAttachedPtr CreateMailDataAttached(const QString& Path, const QString& Name);
IMailDataAttachedPtr CreateMailDataAttached(const QString& Path, const QString& Name,
                                            const QString& ContentType);
IMailDataPtr CreateMailData();

// Same length and equal elements at every position.
bool Equal(const TMailAddressPairDynArray& Left, const TMailAddressPairDynArray& Right);
bool Equal(const TMailDataAttachedDynArray& Left, const TMailDataAttachedDynArray& Right);

namespace MailAddressPairDynArray {
TMailAddressPairDynArray Clone(const TMailAddressPairDynArray& Source);
}
namespace MailDataAttachedDynArray {
TMailDataAttachedDynArray Clone(const TMailDataAttachedDynArray& Source);
}

namespace MailAddressPair {
// The pairs' mailbox texts joined by ", ".
QString ToCommaText(const TMailAddressPairDynArray& Address);
// The same for "," as Sep; otherwise the mailbox texts joined by Sep.
QString ToCommaText(const TMailAddressPairDynArray& Address, const QString& Sep);
} // namespace MailAddressPair

namespace MailData {
TMailAddressPairDynArray ToMailAddressList(const QString& Text);
QString ToText(const TMailAddressPairDynArray& AddressList);
} // namespace MailData

namespace MailDataAttached {
// The content type for the file's extension; "application/octet-stream" for any other.
QString GetFileContentType(const QString& FileName);
} // namespace MailDataAttached

// Orderings for sorted collections: the shorter array first, else the first differing position by
// name then address (attachments: path, name, content type), ordinal comparison.
struct TMailAddressPairDynArrayComparer {
    int Compare(const TMailAddressPairDynArray& Left, const TMailAddressPairDynArray& Right) const;
};
struct TMailDataAttachedDynArrayComparer {
    int Compare(const TMailDataAttachedDynArray& Left, const TMailDataAttachedDynArray& Right) const;
};
