#pragma once
// A mail read from an EML file, which remembers the file's path.
#include "TMail.h"

class TEMLMail : public TMail {
public:
    // One empty last line (the file's final line break) is dropped before parsing.
    // Taken by value: the EML source hands over its lines, which then need no copy.
    TEMLMail(QList<QByteArray> rawLines, TParseOption option, const QString& attachmentFolder);
    ~TEMLMail() override;

    QString GetFilePath() const override;
    void SetFilePath(const QString& path) { FFilePath = path; }

private:
    QString FFilePath;
};
