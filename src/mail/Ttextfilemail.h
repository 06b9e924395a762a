#pragma once
// A plain text file seen as a mail: a small header (the file's name and time) and the file's text as
// the body.
#include "TBasicMail.h"

#include <QString>
#include <QStringList>

class TTextFileMail : public TBasicMail {
public:
    // Header lines up to the first empty line ("Name:value", each name once, the last one kept),
    // then the body lines.
    explicit TTextFileMail(const QString& mailText);
    ~TTextFileMail() override;

    THeaderMap GetHeaderMap() const override;
    QStringList GetBody() const override;
    QString GetBoundary() const override;
    QString GetFilePath() const override;
    QStringList GetAttachedFileNames() const override;

    void SetFilePath(const QString& path) { FFilePath = path; }

private:
    QStringList FBody;
    THeaderMap FHeaderMap;
    QString FFilePath;
};
