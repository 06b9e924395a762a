#pragma once
#include "TMail.h"
#include "TOeDbx.h"

// A mail of a .dbx file: the store's times are added as headers the mail itself lacks.
class TDBXMail : public TMail {
public:
    TDBXMail(const QList<QByteArray>& rawLines, const TOeDbx::TExtraFields& fields, TParseOption option,
             int codePage, const QString& attachmentFolder);
    ~TDBXMail() override;
};
