#pragma once
// One item of an Outlook folder as a mail: the header map is made from the item's properties, since
// an Outlook item has no raw header lines.
#include "EMail.h"
#include "Outlook.h"
#include "TBasicMail.h"

#include <QString>
#include <QStringList>

class TOutlookMail : public TBasicMail {
public:
    explicit TOutlookMail(const Outlook::TMailItem& item);
    ~TOutlookMail() override;

    // Built once from the item on the first call; a failing read leaves it to be tried again.
    THeaderMap GetHeaderMap() const override;
    THeaderMap GetHeaderMapWithAttachedFileNames() const override;
    // The item's plain-text body in lines; an empty body is read again on each call.
    QStringList GetBody() const override;
    QString GetBoundary() const override;
    QString GetFilePath() const override;
    // The attachments' names as the item gives them, read anew on each call.
    QStringList GetAttachedFileNames() const override;
    QStringList GetBodyWithInlineText() const override;

private:
    // The item's lazy recipient lists change as they are read.
    mutable Outlook::TMailItem FItem;
    mutable THeaderMap FHeaderMap;
    mutable QStringList FBody;
};

QString MailAddressPairsToCommaText(const TMailAddressPairDynArray& list);
// "Tue, 05 Mar 2024 09:07:03 +0900": English names whatever the locale, with the local zone's
// offset at that moment. Empty for a date-time outside the years 1 to 9999.
QString FormatOutlookDate(TDateTime dateTime);
