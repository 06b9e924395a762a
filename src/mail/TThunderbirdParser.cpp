#include "TThunderbirdParser.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>

TThunderbirdParser::TThunderbirdParser(const QString& path, TParseOption option, bool /*flag*/)
    : TMBOXParser(path, option) {}

TThunderbirdParser::~TThunderbirdParser() = default;

bool TThunderbirdParser::AcceptMail(const QList<QByteArray>& lines) {
    return !IsMozillaDeleted(lines);
}

bool IsMozillaDeleted(const QList<QByteArray>& lines) {
    static const QByteArray name = QByteArrayLiteral("X-Mozilla-Status:");
    for (const QByteArray& line : lines) {
        if (line.startsWith(name))
            return (HexToInt(line.mid(name.size() + 1)) & 0x0008) != 0;
    }
    return false;
}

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
    const TMemIniFile ini(profiles);
    QString path = ini.ReadString(QStringLiteral("Profile0"), QStringLiteral("Path"));
    if (path.isEmpty())
        return QString();
    // Profiles written on Windows separate folders with "\".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString folder = base + path + QStringLiteral("/Mail");
    return QFileInfo(folder).isDir() ? folder : QString();
}
