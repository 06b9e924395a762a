/*
 * Filters deleted mails out of an mbox source by the X-Mozilla-Status line and finds the folder
 * where Thunderbird keeps its mail. The same test exists twice, over split lines and over a mail's
 * raw bytes, and both end in IsDeletedStatus. The two must agree, so the byte scan gives no answer
 * where splitting into lines could change the result.
 */
#include "TThunderbirdParser.h"

#include "Exceptions.h"
#include "IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>
#include <cstring>

TThunderbirdParser::TThunderbirdParser(const QString& path, TParseOption option, bool /*flag*/)
    : TMBOXParser(path, option) {}

TThunderbirdParser::~TThunderbirdParser() = default;

bool TThunderbirdParser::AcceptMail(const QList<QByteArray>& lines) {
    return !IsMozillaDeleted(lines);
}

namespace {

// The colon belongs to the name, so that "X-Mozilla-Status2:" does not match.
constexpr QByteArrayView kStatusName("X-Mozilla-Status:");

// Skips the name and one blank, then tests bit 3: "0009" is 9, which has the bit, while "0001"
// does not.
bool IsDeletedStatus(const QByteArray& line) {
    return (HexToInt(line.mid(kStatusName.size() + 1)) & 0x0008) != 0;
}

} // namespace

// Turns "deleted" into "accept"; an undecided scan stays undecided.
std::optional<bool> TThunderbirdParser::AcceptMailBytes(const QByteArray& bytes) const {
    const std::optional<bool> deleted = IsMozillaDeletedInBytes(bytes);
    return deleted ? std::optional<bool>(!*deleted) : std::nullopt;
}

// The first status line decides; a mail without one counts as not deleted.
bool IsMozillaDeleted(const QList<QByteArray>& lines) {
    for (const QByteArray& line : lines) {
        if (line.startsWith(kStatusName))
            return IsDeletedStatus(line);
    }
    return false;
}

std::optional<bool> IsMozillaDeletedInBytes(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return false;
    const char* data = bytes.data();
    const char* end = data + bytes.size();
    // The scan leaves out a CR that does not end its line, which only its lines show.
    for (const char* cr = data; (cr = static_cast<const char*>(std::memchr(cr, '\r', size_t(end - cr))));
         ++cr)
        if (cr + 1 < end && cr[1] != '\n')
            return std::nullopt;
    for (const char* at = data; at < end; ++at) {
        at = static_cast<const char*>(
            memmem(at, size_t(end - at), kStatusName.data(), size_t(kStatusName.size())));
        if (!at)
            return false;
        // A match inside a line is passed over and the search resumes one byte later.
        if (at != data && at[-1] != '\n')
            continue;
        // Every line before it is collected, each no longer than its bytes.
        if (at - data >= TMBOXParser::kMaxCollectedBytes)
            return std::nullopt;
        const auto* lineFeed = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        qsizetype length =
            std::min<qsizetype>((lineFeed ? lineFeed : end) - at, TMBOXParser::kMaxCollectedLineBytes);
        // HexToInt would count the CR as a digit: "0008" would become 0x80 and lose the tested
        // bit.
        if (at[length - 1] == '\r')
            --length;
        return IsDeletedStatus(QByteArray(at, length));
    }
    return false;
}

// Any other character shifts like a digit 0. The unsigned result lets digits beyond eight push the
// highest ones out without signed overflow.
int HexToInt(const QByteArray& text) {
    std::uint32_t result = 0;
    for (const char c : text) {
        result <<= 4;
        if (c >= '0' && c <= '9')
            result += std::uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            result += std::uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            result += std::uint32_t(c - 'A' + 10);
    }
    return int(result);
}

QString GetThunderbirdMailFolder() {
    const QString base = QDir::homePath() + QStringLiteral("/.thunderbird/");
    const QString profiles = base + QStringLiteral("profiles.ini");
    if (!QFileInfo::exists(profiles))
        return QString();
    QString path;
    try {
        path = TMemIniFile(profiles).ReadString(QStringLiteral("Profile0"), QStringLiteral("Path"));
    } catch (const Exception&) {
        // Only the folder a file dialog opens in: a file the reader refuses gives none.
    }
    if (path.isEmpty())
        return QString();
    // Profiles written on Windows separate folders with "\".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The profile path is taken as relative to the base folder.
    const QString folder = base + path + QStringLiteral("/Mail");
    return QFileInfo(folder).isDir() ? folder : QString();
}
