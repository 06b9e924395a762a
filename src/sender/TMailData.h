#pragma once
// The one mail of a send job, as the sending program reads it from the job's MAIL_DATA section.
#include "IniFile.h"

#include <QList>
#include <QMap>
#include <QString>

namespace sender {

struct TMailAddressPair {
    QString Name;    // display name
    QString Address; // mail address
    bool operator==(const TMailAddressPair&) const = default;
};

struct TMailDataAttached {
    QString Path;        // the file to attach
    QString Name;        // the name the recipient sees
    QString ContentType; // kept with the attachment; the message declares every one as octet-stream
    bool operator==(const TMailDataAttached&) const = default;
};

class TMailData {
public:
    // The most recipients of each kind, and attachments, a job may list. A larger count makes the
    // job invalid before any entry is read, so a hostile count costs nothing.
    static constexpr int kMaxListCount = 1000;

    void LoadFromIni(const TMemIniFile& ini, const QString& section);
    // False with GetErrorMessage set when a count was too large, or when there is no sender address
    // or no recipient address; the last two are reported together, on two lines.
    bool Check();
    QString GetErrorMessage() const { return FErrorMessage; }

    static bool HasKeyInSection(const TMemIniFile& ini, const QString& section, const QString& key);

    void SetFrom(const QString& name, const QString& address) { FFrom = {name, address}; }
    void AddTo(const QString& name, const QString& address) { FTo.append({name, address}); }
    void AddCc(const QString& name, const QString& address) { FCc.append({name, address}); }
    void AddBcc(const QString& name, const QString& address) { FBcc.append({name, address}); }
    void AddAttached(const TMailDataAttached& attached) { FAttached.append(attached); }
    // A name the map already has in another letter case keeps its first entry, as mail headers
    // are one field whatever their case.
    void AddHeader(const QString& name, const QString& value);
    void SetSubject(const QString& subject) { FSubject = subject; }
    void SetBody(const QString& body) { FBody = body; }

    const TMailAddressPair& From() const { return FFrom; }
    const QList<TMailAddressPair>& To() const { return FTo; }
    const QList<TMailAddressPair>& Cc() const { return FCc; }
    const QList<TMailAddressPair>& Bcc() const { return FBcc; }
    const QList<TMailDataAttached>& Attached() const { return FAttached; }
    const QMap<QString, QString>& Header() const { return FHeader; }
    const QString& Subject() const { return FSubject; }
    const QString& Body() const { return FBody; }

private:
    TMailAddressPair FFrom;
    QList<TMailAddressPair> FTo, FCc, FBcc;
    QList<TMailDataAttached> FAttached;
    QMap<QString, QString> FHeader;
    QString FSubject;
    QString FBody;
    QString FErrorMessage;
    QString FLoadError; // counts too large to read
};

} // namespace sender
