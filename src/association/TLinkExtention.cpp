#include "TLinkExtention.h"

#include "Paths.h"
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

namespace {

QString g_systemDataDir = QStringLiteral("/usr/local/share");
bool g_useXdgMime = true;

const QString kChangeFailed = QStringLiteral("レジストリを変更できませんでした。");
const QString kDefaults = QStringLiteral("[Default Applications]");

// The programs of this system that open files; nothing else may be registered.
const QStringList kOpeners{QStringLiteral("keltramain"), QStringLiteral("keltratimer")};

QString DataHome(bool allUsers) {
    if (allUsers)
        return g_systemDataDir;
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    return !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? QDir::cleanPath(xdg)
                                                         : QDir::homePath() + QStringLiteral("/.local/share");
}

QString MimeAppsList(bool allUsers) {
    return allUsers ? g_systemDataDir + QStringLiteral("/applications/mimeapps.list")
                    : Platform::AppDataDir() + QStringLiteral("/mimeapps.list");
}

QStringList DataDirs() {
    QStringList dirs{DataHome(false)};
    QString sys = qEnvironmentVariable("XDG_DATA_DIRS");
    if (sys.isEmpty())
        sys = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : sys.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << QDir::cleanPath(d);
    return dirs;
}

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A full disk keeps the old file.
void WriteText(const QString& path, const QString& text) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw ELinkExtentionError(kChangeFailed + QLatin1Char('\n') + QFileInfo(path).absolutePath());
    QString reason;
    if (!Platform::WriteFileSafely(path, text.toUtf8(), &reason))
        throw ELinkExtentionError(kChangeFailed + QLatin1Char('\n') + path + QLatin1Char('\n') + reason);
}

void RemoveFile(const QString& path) {
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw ELinkExtentionError(kChangeFailed + QLatin1Char('\n') + path);
}

// A value of a desktop entry: the string escapes of the format.
QString DesktopValue(const QString& s) {
    QString out;
    for (const QChar c : s) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString DesktopUnescaped(const QString& s) {
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar n = s[++i];
            out += n == QLatin1Char('n') ? QChar('\n') : n == QLatin1Char('t') ? QChar('\t')
                 : n == QLatin1Char('r') ? QChar('\r') : n == QLatin1Char('s') ? QChar(' ') : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Key=value of the [Desktop Entry] group.
QString DesktopKey(const QString& entryText, const QString& key) {
    bool inGroup = false;
    for (const QString& raw : entryText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inGroup && line.startsWith(key + QLatin1Char('=')))
            return DesktopUnescaped(line.mid(key.size() + 1));
    }
    return {};
}

QString FindDesktopEntry(const QString& id) {
    for (const QString& d : DataDirs()) {
        const QString path = d + QStringLiteral("/applications/") + id;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// The default entries of one mimeapps.list for a type.
QStringList DefaultsIn(const QString& listPath, const QString& mimeType) {
    bool inDefaults = false;
    for (const QString& raw : ReadText(listPath).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inDefaults = line == kDefaults;
            continue;
        }
        if (inDefaults && line.startsWith(mimeType + QLatin1Char('=')))
            return line.mid(mimeType.size() + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return {};
}

// The .desktop file that opens the type now, or an empty text.
QString DefaultEntryPath(const QString& mimeType) {
    if (g_useXdgMime) {
        const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"),
                                                               {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        if (!xdgMime.isEmpty()) {
            QProcess p;
            p.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
            if (p.waitForFinished(10000) && p.exitCode() == 0) {
                const QString id = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
                if (!id.isEmpty())
                    return FindDesktopEntry(id);
            }
        }
    }
    // The lookup order of the freedesktop specification: the user's lists, then the system's.
    QStringList lists{Platform::AppDataDir() + QStringLiteral("/mimeapps.list")};
    QString configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (configDirs.isEmpty())
        configDirs = QStringLiteral("/etc/xdg");
    for (const QString& d : configDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        lists << d + QStringLiteral("/mimeapps.list");
    for (const QString& d : DataDirs())
        lists << d + QStringLiteral("/applications/mimeapps.list");
    for (const QString& list : lists)
        for (const QString& id : DefaultsIn(list, mimeType)) {
            const QString path = FindDesktopEntry(id);
            if (!path.isEmpty())
                return path;
        }
    return {};
}

QString UnescapedXml(QString s) {
    return s.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

void RunIfPresent(const QString& program, const QStringList& args) {
    const QString path = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (path.isEmpty())
        return;
    QProcess p;
    p.start(path, args);
    p.waitForFinished(60000);
}

// The databases file managers read, rebuilt after every change.
void UpdateDatabases(const QString& dataHome) {
    RunIfPresent(QStringLiteral("update-mime-database"), {dataHome + QStringLiteral("/mime")});
    RunIfPresent(QStringLiteral("update-desktop-database"), {dataHome + QStringLiteral("/applications")});
}

bool HasControl(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

QString ExecQuoted(const QString& arg) {
    static const QRegularExpression reserved(QStringLiteral("[\\s\"'\\\\><~|&;$*?#()`%]"));
    if (!arg.contains(reserved))
        return arg;
    QString out;
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QStringList ExecSplit(const QString& exec) {
    QStringList args;
    QString cur;
    bool quoted = false, any = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                cur += exec[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                cur += c;
        } else if (c == QLatin1Char('"')) {
            quoted = any = true;
        } else if (c.isSpace()) {
            if (any)
                args << cur;
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any)
        args << cur;
    return args;
}

} // namespace

namespace Association {

QString MimeTypeName(const QString& ext) {
    return QStringLiteral("application/x-keltra-") + ext.mid(1).toLower();
}

QString EntryBaseName(const QString& ext) {
    return QStringLiteral("keltra-") + ext.mid(1).toLower();
}

QString ExecLine(const QString& command) {
    const QStringList args = QProcess::splitCommand(command);
    const QString refused = QStringLiteral("登録できるのは Keltra のプログラムだけです。\n") + command;
    if (args.isEmpty() || HasControl(command))
        throw ELinkExtentionError(refused);
    const QFileInfo program(args[0]);
    const QString ours = QFileInfo(Platform::ProgramDir()).canonicalFilePath();
    if (!program.isAbsolute() || !program.isFile() || !program.isExecutable() ||
        !kOpeners.contains(program.fileName()) || QFileInfo(program.absolutePath()).canonicalFilePath() != ours)
        throw ELinkExtentionError(refused);
    QStringList out{ExecQuoted(program.absoluteFilePath())};
    for (int i = 1; i < args.size(); ++i)
        out << (args[i] == QStringLiteral("%1") ? QStringLiteral("%f") : ExecQuoted(args[i]));
    return out.join(QLatin1Char(' '));
}

QString CommandFromExec(const QString& exec) {
    QStringList out;
    for (const QString& a : ExecSplit(exec)) {
        if (a == QStringLiteral("%f") || a == QStringLiteral("%F") || a == QStringLiteral("%u") ||
            a == QStringLiteral("%U"))
            out << QStringLiteral("\"%1\"");
        else {
            QString arg = a;
            arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
            out << (arg.contains(QLatin1Char(' ')) ? QLatin1Char('"') + arg + QLatin1Char('"') : arg);
        }
    }
    return out.join(QLatin1Char(' '));
}

QString IconName(const QString& iconFile) {
    return QFileInfo(iconFile).completeBaseName().toLower();
}

} // namespace Association

void TLinkExtentionBase::CheckExtension(const QString& ext) {
    static const QRegularExpression rx(QStringLiteral("^\\.[A-Za-z0-9]{1,16}$"));
    if (!rx.match(ext).hasMatch())
        throw IllegalExtException(QStringLiteral("拡張子に間違いがあります。"));
}

void TLinkExtentionXdg::Link(const QString& ext, const QString& command, const QString& iconFile, int iconIndex,
                             const QString& fileType, bool allUsers) {
    CheckExtension(ext);
    const QString exec = Association::ExecLine(command);
    const QString type = Association::MimeTypeName(ext);
    const QString base = Association::EntryBaseName(ext);
    const QString dataHome = DataHome(allUsers);
    QString comment = fileType.isEmpty() ? ext.mid(1) + QStringLiteral("ファイル") : fileType;
    comment.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    const QString icon = Association::IconName(iconFile);

    const QString lower = ext.toLower(), upper = ext.toUpper();
    QString globs = QStringLiteral("    <glob pattern=\"*%1\"/>\n").arg(lower);
    if (upper != lower)
        globs += QStringLiteral("    <glob pattern=\"*%1\"/>\n").arg(upper);
    WriteText(dataHome + QStringLiteral("/mime/packages/") + base + QStringLiteral(".xml"),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                             "  <mime-type type=\"%1\">\n"
                             "    <comment>%2</comment>\n"
                             "%3%4"
                             "  </mime-type>\n"
                             "</mime-info>\n")
                  .arg(type, comment.toHtmlEscaped(),
                       icon.isEmpty() ? QString() : QStringLiteral("    <icon name=\"%1\"/>\n").arg(icon.toHtmlEscaped()),
                       globs));

    // An empty icon file keeps the icon an earlier registration wrote.
    const QString entryPath = dataHome + QStringLiteral("/applications/") + base + QStringLiteral(".desktop");
    const QString old = ReadText(entryPath);
    QString iconLines;
    if (!iconFile.isEmpty())
        iconLines = QStringLiteral("Icon=%1\nX-Keltra-IconFile=%2\nX-Keltra-IconIndex=%3\n")
                        .arg(DesktopValue(icon), DesktopValue(iconFile))
                        .arg(iconIndex);
    else if (!DesktopKey(old, QStringLiteral("Icon")).isEmpty())
        iconLines = QStringLiteral("Icon=%1\nX-Keltra-IconFile=%2\nX-Keltra-IconIndex=%3\n")
                        .arg(DesktopValue(DesktopKey(old, QStringLiteral("Icon"))),
                             DesktopValue(DesktopKey(old, QStringLiteral("X-Keltra-IconFile"))),
                             DesktopKey(old, QStringLiteral("X-Keltra-IconIndex")));
    WriteText(entryPath, QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n%3"
                                        "MimeType=%4;\nNoDisplay=true\nTerminal=false\n")
                             .arg(DesktopValue(comment), DesktopValue(exec), iconLines, type));

    // The default line for our type; every other line of the list stays as it is.
    const QString listPath = MimeAppsList(allUsers);
    QStringList lines = ReadText(listPath).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString line = type + QLatin1Char('=') + base + QStringLiteral(".desktop;");
    int section = -1;
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        const QString t = lines[i].trimmed();
        if (t.startsWith(QLatin1Char('[')))
            section = t == kDefaults ? i : -1;
        else if (section >= 0 && t.startsWith(type + QLatin1Char('='))) {
            lines[i] = line;
            done = true;
        }
    }
    if (!done) {
        const int at = int(lines.indexOf(kDefaults));
        if (at < 0)
            lines << kDefaults << line;
        else
            lines.insert(at + 1, line);
    }
    WriteText(listPath, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    UpdateDatabases(dataHome);
}

void TLinkExtentionXdg::Unlink(const QString& ext, bool allUsers) {
    CheckExtension(ext);
    const QString type = Association::MimeTypeName(ext);
    const QString base = Association::EntryBaseName(ext);
    const QString dataHome = DataHome(allUsers);
    // Only our own entries: a default the user set for another program stays.
    RemoveFile(dataHome + QStringLiteral("/mime/packages/") + base + QStringLiteral(".xml"));
    RemoveFile(dataHome + QStringLiteral("/applications/") + base + QStringLiteral(".desktop"));
    const QString listPath = MimeAppsList(allUsers);
    const QString text = ReadText(listPath);
    if (!text.isEmpty()) {
        QStringList lines = text.split(QLatin1Char('\n'));
        const qsizetype before = lines.size();
        lines.removeIf([&](const QString& l) {
            return l.trimmed() == type + QLatin1Char('=') + base + QStringLiteral(".desktop;");
        });
        if (lines.size() != before)
            WriteText(listPath, lines.join(QLatin1Char('\n')));
    }
    UpdateDatabases(dataHome);
}

QString TLinkExtentionXdg::GetProgId(const QString& ext) {
    if (ext.isEmpty())
        return {};
    // Our own type is known by its file, so a change shows at once; the database may lag behind.
    for (const QString& d : DataDirs())
        if (QFileInfo::exists(d + QStringLiteral("/mime/packages/") + Association::EntryBaseName(ext) + QStringLiteral(".xml")))
            return Association::MimeTypeName(ext);
    const QMimeType t = QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
    return t.isDefault() ? QString() : t.name();
}

QString TLinkExtentionXdg::GetCommand(const QString& ext) {
    const QString type = GetProgId(ext);
    if (type.isEmpty())
        return {};
    const QString entry = DefaultEntryPath(type);
    return entry.isEmpty() ? QString() : Association::CommandFromExec(DesktopKey(ReadText(entry), QStringLiteral("Exec")));
}

QString TLinkExtentionXdg::GetProgramPath(const QString& ext) {
    const QString type = GetProgId(ext);
    const QString entry = type.isEmpty() ? QString() : DefaultEntryPath(type);
    const QStringList args = ExecSplit(DesktopKey(ReadText(entry), QStringLiteral("Exec")));
    return args.isEmpty() ? QString() : args[0];
}

QString TLinkExtentionXdg::GetFileType(const QString& ext) {
    const QString type = GetProgId(ext);
    if (type.isEmpty())
        return {};
    static const QRegularExpression commentRx(QStringLiteral("<comment>([^<]*)</comment>"));
    for (const QString& d : DataDirs()) {
        const QString ours = ReadText(d + QStringLiteral("/mime/packages/") + Association::EntryBaseName(ext) + QStringLiteral(".xml"));
        const auto m = commentRx.match(ours);
        if (m.hasMatch())
            return UnescapedXml(m.captured(1));
    }
    return QMimeDatabase().mimeTypeForName(type).comment();
}

TLinkExtention::TIconInfo TLinkExtentionXdg::GetIconInfo(const QString& ext) {
    const QString type = GetProgId(ext);
    const QString entry = type.isEmpty() ? QString() : DefaultEntryPath(type);
    if (entry.isEmpty())
        return {};
    const QString text = ReadText(entry);
    const QString file = DesktopKey(text, QStringLiteral("X-Keltra-IconFile"));
    if (!file.isEmpty())
        return {file, DesktopKey(text, QStringLiteral("X-Keltra-IconIndex")).toInt()};
    return {DesktopKey(text, QStringLiteral("Icon")), 0};
}

namespace {
std::unique_ptr<TLinkExtentionBase> Create() {
    return std::make_unique<TLinkExtentionXdg>();
}
} // namespace

void TLinkExtention::Link(const QString& ext, const QString& command, const QString& iconFile, int iconIndex,
                          const QString& fileType, bool allUsers) {
    Create()->Link(ext, command, iconFile, iconIndex, fileType, allUsers);
}

void TLinkExtention::Unlink(const QString& ext, bool allUsers) {
    Create()->Unlink(ext, allUsers);
}

QString TLinkExtention::GetCommand(const QString& ext) {
    return Create()->GetCommand(ext);
}

QString TLinkExtention::GetFileType(const QString& ext) {
    return Create()->GetFileType(ext);
}

TLinkExtention::TIconInfo TLinkExtention::GetIconInfo(const QString& ext) {
    return Create()->GetIconInfo(ext);
}

void TLinkExtention::SetSystemDataDirForTesting(const QString& dir) {
    g_systemDataDir = dir.isEmpty() ? QStringLiteral("/usr/local/share") : dir;
}

void TLinkExtention::SetUseXdgMimeForTesting(bool use) {
    g_useXdgMime = use;
}
