/*
 * Runs child processes, maps letter case and Japanese character forms, and creates, finds, reads
 * and deletes shortcuts kept as desktop entries or symbolic links. Creating a shortcut quotes the
 * program path and then escapes it; reading undoes the two layers in reverse order. Finding
 * resolves the shortcuts of a folder to their targets and compares these with the wanted path, and
 * deleting removes the file that finding returns. The startup variants supply the folder and
 * otherwise take the same path.
 */
#include "UtilityWindows.h"

#include "FileUtils.h"
#include "UserInteraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

// Gives the program's exit code, or -1 when the command line is empty, the program does not start
// or it crashes. Pending events are handled during the wait, so their handlers may re-enter the
// caller.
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
    // A false result means either that 100 ms passed or that the process is no longer running. The
    // state check tells the two apart; without it, a process already ended could keep the loop
    // going forever.
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        UserInteraction().ProcessMessages();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

namespace Utility::Windows {

namespace {
// Changes text in place; false, with text untouched, when ICU cannot create the transform named by
// id.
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

// Applies case, then kana, then width. The order matters: hiragana has no half-width form, so
// LCMAP_KATAKANA with LCMAP_HALFWIDTH turns か into カ first and then into ｶ. A failing step returns
// the original Text, not a half-converted one.
QString TStringUtils::Convert(const QString& Text, unsigned dwMapFlags) {
    constexpr unsigned known = LCMAP_LOWERCASE | LCMAP_UPPERCASE | LCMAP_HIRAGANA | LCMAP_KATAKANA |
                               LCMAP_HALFWIDTH | LCMAP_FULLWIDTH;
    // No flags, an unknown flag or two opposing flags, such as lower and upper case together,
    // leave the text as it is.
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
    // Both types hold UTF-16 units, so the buffer can be passed directly; the explicit length
    // keeps embedded NULs.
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

namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");
// Desktop entries are a few hundred bytes; anything far bigger is not one.
constexpr qint64 kMaxDesktopEntrySize = 1 << 20;

// The escapes of a desktop entry's string values.
QString EscapeValue(const QString& value) {
    QString out;
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Unknown escapes keep their backslash, so that the quoting inside Exec survives files that write
// it without doubling the backslash.
QString UnescapeValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has no partner and is kept as it stands.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value[++i].unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'\\':
            out += u'\\';
            break;
        default:
            // Both \\$ and \$ in a file come out as \$, which ExecProgram then reads as a plain $.
            out += u'\\';
            out += value[i];
        }
    }
    return out;
}

// A program path as one quoted argument of Exec.
QString QuoteExecArgument(const QString& arg) {
    QString out = QStringLiteral("\"");
    for (QChar c : arg) {
        // These four characters stay special inside Exec's double quotes. A percent sign starts a
        // field code such as %f, so it is doubled instead: /a/50%$x becomes "/a/50%%\$x".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
        if (c == u'%')
            out += u'%';
    }
    return out + u'"';
}

// The first argument of an Exec value: the program.
QString ExecProgram(const QString& exec) {
    qsizetype i = 0;
    while (i < exec.size() && exec[i].isSpace())
        ++i;
    QString out;
    // A quoted program may contain blanks: "/opt/my app" %f gives /opt/my app. A backslash makes
    // the next character literal, so an escaped quote does not end the program; without a closing
    // quote the rest of the value is taken.
    if (i < exec.size() && exec[i] == u'"') {
        for (++i; i < exec.size() && exec[i] != u'"'; ++i) {
            if (exec[i] == u'\\' && i + 1 < exec.size())
                ++i;
            out += exec[i];
        }
    } else {
        for (; i < exec.size() && !exec[i].isSpace(); ++i)
            out += exec[i];
    }
    return out.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// The target of a desktop entry: Exec's program for an application, URL for a link.
QString DesktopEntryTarget(const QString& fileName) {
    QFile file(fileName);
    // The size is tested before opening, and the read below has the same limit in case the file
    // grows in between. A file that cannot be opened has an empty target.
    if (file.size() > kMaxDesktopEntrySize || !file.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = QString::fromUtf8(file.read(kMaxDesktopEntrySize)).split(u'\n');
    bool inEntry = false;
    QString type, exec, url;
    for (QString line : lines) {
        line = line.trimmed();
        // Other groups, such as desktop actions, can have an Exec of their own, which must not
        // replace the main one.
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        // Only the first equals sign separates key and value, so a URL containing a=b stays whole.
        // When a key is repeated, its last value counts.
        const qsizetype eq = line.indexOf(u'=');
        if (!inEntry || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = UnescapeValue(line.mid(eq + 1).trimmed());
        if (key == QStringLiteral("Type"))
            type = value;
        else if (key == QStringLiteral("Exec"))
            exec = value;
        else if (key == QStringLiteral("URL"))
            url = value;
    }
    // An entry with no Type, or with one other than Link, is treated as an application.
    return type == QStringLiteral("Link") ? url : ExecProgram(exec);
}

// Absolute paths are compared after cleaning, so /a/../b equals /b, but symbolic links are not
// resolved. Other targets, such as URLs or bare program names, must match exactly.
bool SamePath(const QString& a, const QString& b) {
    if (a.startsWith(u'/') && b.startsWith(u'/'))
        return QDir::cleanPath(a) == QDir::cleanPath(b);
    return a == b;
}

} // namespace

bool TShell::CreateShortCutLink(const QString& AExeFileName, const QString& ADirectory,
                                const QString& AShortCutFileName) {
    const QFileInfo target(AExeFileName);
    const QString name = AShortCutFileName.isEmpty()
                             ? target.fileName() + QStringLiteral("へのショートカット")
                             : AShortCutFileName;
    // A slash in the name would place the shortcut outside ADirectory.
    if (AExeFileName.isEmpty() || name.contains(u'/') || name == QStringLiteral(".") ||
        name == QStringLiteral(".."))
        return false;
    const QString path = QDir(ADirectory).filePath(name + kDesktopSuffix);
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failure leaves
    // an existing shortcut intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // One arg call with three values fills the placeholders together; chained calls would also
    // replace a %2 that happens to occur in the name.
    const QString entry =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nPath=%3\n")
            .arg(EscapeValue(name), EscapeValue(QuoteExecArgument(target.absoluteFilePath())),
                 EscapeValue(target.absolutePath()));
    // A failed write makes commit return false, so the check there covers both.
    file.write(entry.toUtf8());
    if (!file.commit())
        return false;
    // File managers start only entries whose owner may execute them.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return true;
}

bool TShell::CreateShortCutLinkToStartup(const QString& AExeFileName, const QString& AShortCutFileName) {
    const QString startup = GetSpecialFolderLocation(CSIDL_STARTUP);
    // mkpath also succeeds when the folder already exists.
    return QDir().mkpath(startup) && CreateShortCutLink(AExeFileName, startup, AShortCutFileName);
}

QString TShell::FindFileShortCutLink(const QString& FindPath, const QString& SearchFolder) {
    // A relative path is resolved against the current directory, so it matches only while that
    // directory is the one used at creation.
    const QString wanted = QDir::isAbsolutePath(FindPath) ? FindPath : QFileInfo(FindPath).absoluteFilePath();
    // QDir::System also lists links whose target is gone, so stale shortcuts can be found. Sorting
    // by name decides which of several matches is returned.
    const QFileInfoList entries =
        QDir(SearchFolder)
            .entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const bool shortcut =
            entry.isSymLink() ||
            (entry.isFile() && entry.fileName().endsWith(kDesktopSuffix, Qt::CaseInsensitive));
        if (shortcut && SamePath(GetLinkPathName(entry.filePath()), wanted))
            return entry.filePath();
    }
    return QString();
}

bool TShell::DeleteShorCutLink(const QString& FindPath, const QString& SearchFolder) {
    const QString link = FindFileShortCutLink(FindPath, SearchFolder);
    // Removing a symbolic link leaves its target alone. One call deletes at most one shortcut,
    // even if several point to the same program.
    return !link.isEmpty() && QFile::remove(link);
}

bool TShell::DeleteShortCutLinkFromStartup(const QString& AExeFileName) {
    return DeleteShorCutLink(AExeFileName, GetSpecialFolderLocation(CSIDL_STARTUP));
}

QString TShell::GetLinkPathName(const QString& LinkFile) {
    const QFileInfo info(LinkFile);
    // Links are tested first because isFile follows them: a link to a desktop entry yields that
    // entry's path, not the program it starts.
    if (info.isSymLink())
        return info.symLinkTarget();
    return info.isFile() ? DesktopEntryTarget(LinkFile) : QString();
}
