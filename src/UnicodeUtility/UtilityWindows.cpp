#include "UtilityWindows.h"

#include "FileUtils.h"
#include "UserInteraction.h"

#include <QProcess>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

int TCreateProcess::ExecAndWait(const QString& CommandLine, int) {
    QStringList args = QProcess::splitCommand(CommandLine);
    if (args.isEmpty())
        return -1;
    QProcess process;
    process.setProgram(args.takeFirst());
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted())
        return -1;
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        UserInteraction().ProcessMessages();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

namespace Utility::Windows {

namespace {
bool Transliterate(icu::UnicodeString& text, const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString(id, -1, US_INV), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !t)
        return false;
    t->transliterate(text);
    return true;
}
} // namespace

QString TStringUtils::Convert(const QString& Text, unsigned dwMapFlags) {
    constexpr unsigned known = LCMAP_LOWERCASE | LCMAP_UPPERCASE | LCMAP_HIRAGANA | LCMAP_KATAKANA |
                               LCMAP_HALFWIDTH | LCMAP_FULLWIDTH;
    if (dwMapFlags == 0 || (dwMapFlags & ~known) != 0 ||
        ((dwMapFlags & LCMAP_LOWERCASE) && (dwMapFlags & LCMAP_UPPERCASE)) ||
        ((dwMapFlags & LCMAP_HIRAGANA) && (dwMapFlags & LCMAP_KATAKANA)) ||
        ((dwMapFlags & LCMAP_HALFWIDTH) && (dwMapFlags & LCMAP_FULLWIDTH)))
        return Text;
    QString out = Text;
    if (dwMapFlags & LCMAP_LOWERCASE)
        out = out.toLower();
    if (dwMapFlags & LCMAP_UPPERCASE)
        out = out.toUpper();
    icu::UnicodeString u(reinterpret_cast<const UChar*>(out.utf16()), int32_t(out.size()));
    if ((dwMapFlags & LCMAP_HIRAGANA) && !Transliterate(u, "Katakana-Hiragana"))
        return Text;
    if ((dwMapFlags & LCMAP_KATAKANA) && !Transliterate(u, "Hiragana-Katakana"))
        return Text;
    if ((dwMapFlags & LCMAP_HALFWIDTH) && !Transliterate(u, "Fullwidth-Halfwidth"))
        return Text;
    if ((dwMapFlags & LCMAP_FULLWIDTH) && !Transliterate(u, "Halfwidth-Fullwidth"))
        return Text;
    return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
}

} // namespace Utility::Windows

QString TShell::GetSpecialFolderLocation(int CSIDL, quintptr Handle) {
    return TFileUtils::GetSpecialFolderLocation(CSIDL, Handle);
}
