#pragma once
// A Thunderbird mailbox: an mbox file whose mails Thunderbird has marked as deleted are left out.
#include "TMBOXParser.h"

class TThunderbirdParser : public TMBOXParser {
public:
    // The flag is not used.
    TThunderbirdParser(const QString& path, TParseOption option, bool flag = false);
    ~TThunderbirdParser() override;

    bool AcceptMail(const QList<QByteArray>& lines) override;
    std::optional<bool> AcceptMailBytes(const QByteArray& bytes) const override;
    bool WantsLines() const override { return true; }
};

// Whether the first "X-Mozilla-Status:" line of the mail has the deleted bit (0x0008) set.
bool IsMozillaDeleted(const QList<QByteArray>& lines);
// The same told from the bytes of a mail, without making its lines: none where the lines the scan
// collects would differ from the bytes (a CR inside a line) or the first status line may lie past
// what it collects.
std::optional<bool> IsMozillaDeletedInBytes(QByteArrayView bytes);
// The hexadecimal digits of the text as a number; other characters count as a zero digit.
int HexToInt(const QByteArray& text);
// The "Mail" folder of Thunderbird's first profile (~/.thunderbird/profiles.ini, section "Profile0",
// key "Path", relative to ~/.thunderbird); empty when there is none.
QString GetThunderbirdMailFolder();
