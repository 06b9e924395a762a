/*
 * Registers an extension by writing three files: a MIME type package, a desktop entry and a
 * default line in mimeapps.list. Changes go through TNoFollowDir, with every check made before the
 * first write, and the system's databases are rebuilt last. Lookups run the other way: extension
 * to MIME type, type to desktop entry, entry to command or icon. The static TLinkExtention methods
 * pass each call to a fresh TLinkExtentionXdg, so the only lasting state is the three globals that
 * the testing setters change.
 */
#include "TLinkExtention.h"

#include "NoFollowDir.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// Root of the all-users files, used both for writing them and for their default list.
QString g_systemDataDir = QStringLiteral("/usr/local/share");
bool g_useXdgMime = true;
// Empty means that RunIfPresent searches /usr/bin and /bin.
QString g_toolDir;

const QString kChangeFailed = QStringLiteral("レジストリを変更できませんでした。");
// Compared with whole lines when a list is read, and written as the header when a list has none.
const QString kDefaults = QStringLiteral("[Default Applications]");

// The programs of this system that open files, each for its own extension; nothing else may be
// registered.
struct TOpener {
    const char* ext;
    const char* program;
};
// ExecLine looks for the program in the folder of this program, so a new pair here also needs its
// executable there.
constexpr TOpener kOpeners[] = {{".klx", "keltramain"}, {".kpg", "keltratimer"}};

// Case does not matter: ".KPG" gives "keltratimer". An unknown extension gives an empty text,
// which ExecLine turns into an error.
QString OpenerOf(const QString& ext) {
    for (const TOpener& o : kOpeners)
        if (ext.compare(QLatin1String(o.ext), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(o.program);
    return {};
}

// For all users the environment is not consulted, so the requesting user's variables cannot move
// the target.
QString DataHome(bool allUsers) {
    if (allUsers)
        return g_systemDataDir;
    // A relative XDG_DATA_HOME is ignored, as the base directory specification asks: "data" leads
    // to ~/.local/share just as an unset variable does.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    return !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? QDir::cleanPath(xdg)
                                                         : QDir::homePath() + QStringLiteral("/.local/share");
}

// The user's folder comes first and the callers stop at the first hit, so a user's file hides one
// of the same name in the system folders.
QStringList DataDirs() {
    QStringList dirs{DataHome(false)};
    QString sys = qEnvironmentVariable("XDG_DATA_DIRS");
    if (sys.isEmpty())
        sys = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : sys.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << QDir::cleanPath(d);
    return dirs;
}

// A file that cannot be opened reads as empty, which the lookups treat as nothing found. It
// follows links, so it serves lookups only; the files that Link and Unlink change are read through
// TNoFollowDir.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Where one of our files lives: a trusted root, the folders below it, and the file's name.
struct TPlace {
    QString root;
    QStringList sub;
    QString name;
    bool strictRoot;

    // Opens the folder anew at each call; a caller that reads and then writes keeps one result, so
    // that both happen in the same folder.
    TNoFollowDir Open(bool create) const { return TNoFollowDir::Open(root, sub, strictRoot, create); }
};

// The type, the entry and the default list of an extension. For all users the whole path from "/"
// is taken without links; the user's own homes may be reached through links of the user's making.
QList<TPlace> Places(const QString& base, bool allUsers) {
    // The order is fixed: 0 is the type, 1 the entry, 2 the default list. Link and Unlink pick
    // them by these numbers.
    const QString data = DataHome(allUsers);
    QList<TPlace> places{
        {data, {QStringLiteral("mime"), QStringLiteral("packages")}, base + QStringLiteral(".xml"), allUsers},
        {data, {QStringLiteral("applications")}, base + QStringLiteral(".desktop"), allUsers},
    };
    // The user's own list lies directly in the configuration folder, the all-users list beside the
    // entries in applications. DefaultEntryPath searches both kinds of place.
    if (allUsers)
        places.append(
            {g_systemDataDir, {QStringLiteral("applications")}, QStringLiteral("mimeapps.list"), true});
    else
        places.append({Platform::AppDataDir(), {}, QStringLiteral("mimeapps.list"), false});
    return places;
}

// Every place is looked at before anything changes, so a planted link refuses the whole task.
void CheckPlaces(const QList<TPlace>& places) {
    // Opens without create, so a refused task leaves no new folders behind. A folder that does not
    // exist yet passes, as every name in it counts as missing.
    for (const TPlace& p : places)
        p.Open(false).CheckFile(p.name);
}

// A value of a desktop entry: the string escapes of the format.
QString DesktopValue(const QString& s) {
    // A raw line break in a value would end the line and start a new key; as "\n" it stays inside
    // the value. DesktopUnescaped turns these escapes back.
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

// Also knows "\s" for a space. An unknown escape gives the bare character, and a lone backslash at
// the end stays.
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
    // The first matching line of the group wins. The key must be followed directly by "=", so
    // asking for "Name" skips a translated "Name[ja]=" line.
    bool inGroup = false;
    for (const QString& raw : entryText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Every other header ends the group, so the Exec of an action group further down is not
        // taken for the program's own.
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inGroup && line.startsWith(key + QLatin1Char('=')))
            return DesktopUnescaped(line.mid(key.size() + 1));
    }
    return {};
}

// The first data folder that holds the id decides, which lets a user's entry override the
// system's.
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
    // Only lines below the defaults header count, and the first line of the type ends the search.
    // "type=a.desktop;b.desktop;" gives two ids, in order of preference.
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
    // xdg-mime is asked first because it knows the desktop's own rules; the lists below serve when
    // it is absent, fails or names nothing.
    if (g_useXdgMime) {
        const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"),
                                                               {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        if (!xdgMime.isEmpty()) {
            QProcess p;
            p.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
            // False when the tool did not start or took longer than ten seconds; both lead on to
            // the lists.
            if (p.waitForFinished(10000) && p.exitCode() == 0) {
                const QString id = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
                // A named id is final: when no data folder holds it, the result is empty and the
                // lists are not tried.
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
    // An id whose entry no longer exists is passed over, so a removed program does not hide the
    // next default.
    for (const QString& list : lists)
        for (const QString& id : DefaultsIn(list, mimeType)) {
            const QString path = FindDesktopEntry(id);
            if (!path.isEmpty())
                return path;
        }
    return {};
}

// The ampersand comes last. "&amp;lt;" stands for the text "&lt;"; with the ampersand first it
// would become "&lt;" and then wrongly "<".
QString UnescapedXml(QString s) {
    return s.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// By absolute path and with an environment of our own: as root nothing of the requesting user's
// environment may choose what runs or what it loads.
void RunIfPresent(const QString& program, const QStringList& args) {
    // With folders given, findExecutable does not look at PATH. A tool that is not installed is
    // skipped without an error, as the files themselves are already written.
    const QString path = QStandardPaths::findExecutable(
        program, g_toolDir.isEmpty() ? QStringList{QStringLiteral("/usr/bin"), QStringLiteral("/bin")}
                                     : QStringList{g_toolDir});
    if (path.isEmpty())
        return;
    // Starts out empty instead of from the system environment, so these two variables are all that
    // the tool is given.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess p;
    p.setProcessEnvironment(env);
    // A tool that reads its input gets end of file at once instead of waiting.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(path, args);
    // At most a minute for each tool. The outcome is not examined, so a failed rebuild does not
    // undo or fail the change.
    p.waitForFinished(60000);
}

// The databases file managers read, rebuilt after every change.
void UpdateDatabases(const QString& dataHome) {
    // The tool takes the mime folder, the parent of the packages folder in which Link puts its
    // file.
    RunIfPresent(QStringLiteral("update-mime-database"), {dataHome + QStringLiteral("/mime")});
    RunIfPresent(QStringLiteral("update-desktop-database"), {dataHome + QStringLiteral("/applications")});
}

bool HasControl(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Makes one Exec argument. A path without reserved characters stays bare; "/opt/a b/50%" becomes
// "/opt/a b/50%%" inside double quotes.
QString ExecQuoted(const QString& arg) {
    static const QRegularExpression reserved(QStringLiteral("[\\s\"'\\\\><~|&;$*?#()`%]"));
    if (!arg.contains(reserved))
        return arg;
    QString out;
    for (const QChar c : arg) {
        // These four keep a special meaning inside double quotes and need a backslash.
        // DesktopValue later doubles that backslash, so "$" stands as "\\$" in the file; reading
        // undoes the two layers in reverse, DesktopKey first, then ExecSplit.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        // A single percent sign would start a field code such as %f.
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Undoes the quoting but leaves "%%" as it is. A quote that is never closed runs to the end of the
// text.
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
            // Marks an argument as begun even when nothing follows, so "" counts as an empty
            // argument instead of vanishing.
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

// ".KLX" gives "application/x-keltra-klx". The first character is dropped unseen, so ext must
// begin with its dot.
QString MimeTypeName(const QString& ext) {
    return QStringLiteral("application/x-keltra-") + ext.mid(1).toLower();
}

// Names both the type's .xml file and the .desktop file, and GetProgId recognises a registration
// by it. A change here would orphan the files already written.
QString EntryBaseName(const QString& ext) {
    return QStringLiteral("keltra-") + ext.mid(1).toLower();
}

// The given command is only compared, never written: the result is built from our own path. For
// ".klx" the command must be the full path of keltramain followed by "%1", and the result is that
// path followed by %f.
QString ExecLine(const QString& ext, const QString& command) {
    const QString refused = QStringLiteral("登録できるのは Keltra のプログラムだけです。\n");
    const QString name = OpenerOf(ext);
    if (name.isEmpty())
        throw ELinkExtentionError(
            refused + QStringLiteral("拡張子「%1」を開く Keltra のプログラムはありません。").arg(ext));
    // Ours, from the folder of this program, and the file: whatever else a command line could hold
    // (options, plug-in folders) would be run by every user who opens such a file.
    const QString ours = Platform::ProgramDir() + QLatin1Char('/') + name;
    // Both sides are compared in canonical form, so a path through a link or ".." still matches if
    // it ends at the same file.
    const QString canonical = QFileInfo(ours).canonicalFilePath();
    const QStringList args = QProcess::splitCommand(command);
    const QFileInfo program(args.isEmpty() ? QString() : args[0]);
    // The empty test matters because canonicalFilePath is empty for a missing file: without it a
    // missing program of ours would equal any other missing path.
    if (HasControl(command) || args.size() != 2 || args[1] != QStringLiteral("%1") || !program.isAbsolute() ||
        canonical.isEmpty() || program.canonicalFilePath() != canonical || !program.isExecutable())
        throw ELinkExtentionError(
            refused +
            QStringLiteral("拡張子「%1」に登録できる実行プログラムは「\"%2\" \"%3\"」だけです。\n")
                .arg(ext, ours, QStringLiteral("%1")) +
            QStringLiteral("指定された実行プログラム：") + command);
    return ExecQuoted(ours) + QStringLiteral(" %f");
}

// Translates an Exec line into the notation that ExecLine accepts: "/opt/a b/x" in quotes with %f
// gives the same quoted path with "%1". The four file codes all become "%1"; other codes pass
// through unchanged.
QString CommandFromExec(const QString& exec) {
    QStringList out;
    for (const QString& a : ExecSplit(exec)) {
        if (a == QStringLiteral("%f") || a == QStringLiteral("%F") || a == QStringLiteral("%u") ||
            a == QStringLiteral("%U"))
            out << QStringLiteral("\"%1\"");
        else {
            // Doubled percent signs are reduced only after the test for field codes, so an escaped
            // "%%f" becomes the text "%f" and not a file argument.
            QString arg = a;
            arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
            out << (arg.contains(QLatin1Char(' ')) ? QLatin1Char('"') + arg + QLatin1Char('"') : arg);
        }
    }
    return out.join(QLatin1Char(' '));
}

// "/opt/x/Foo.ico" gives "foo", and only the last suffix is cut. Link writes this name as the
// theme icon and the window finds its built-in picture by it, so both must use the same rule.
QString IconName(const QString& iconFile) {
    return QFileInfo(iconFile).completeBaseName().toLower();
}

} // namespace Association

void TLinkExtentionBase::CheckExtension(const QString& ext) {
    // Asks for a dot and 1 to 16 ASCII letters or digits, since the extension goes into file
    // names, the type and the glob: ".klx" passes, "klx" and ".tar.gz" throw.
    static const QRegularExpression rx(QStringLiteral("^\\.[A-Za-z0-9]{1,16}$"));
    if (!rx.match(ext).hasMatch())
        throw IllegalExtException(QStringLiteral("拡張子に間違いがあります。"));
}

void TLinkExtentionXdg::Link(const QString& ext, const QString& command, const QString& iconFile, int iconIndex,
                             const QString& fileType, bool allUsers) {
    CheckExtension(ext);
    // Throws for a foreign program or an unknown extension before the disk is touched.
    const QString exec = Association::ExecLine(ext, command);
    const QString type = Association::MimeTypeName(ext);
    const QString base = Association::EntryBaseName(ext);
    const QString dataHome = DataHome(allUsers);
    const QList<TPlace> places = Places(base, allUsers);
    CheckPlaces(places);
    // All three folders are opened, and made if missing, before the first write, so a folder that
    // cannot be made stops the task with no file written.
    const TNoFollowDir mimeDir = places[0].Open(true);
    const TNoFollowDir entryDir = places[1].Open(true);
    const TNoFollowDir listDir = places[2].Open(true);
    QString comment = fileType.isEmpty() ? ext.mid(1) + QStringLiteral("ファイル") : fileType;
    // Control characters are not allowed in the XML file, apart from a few, and a line break would
    // also spoil the one-line name. The same cleaned text goes into both files.
    comment.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    const QString icon = Association::IconName(iconFile);

    // Both spellings get a glob, "*.klx" and "*.KLX". An extension made of digits alone has only
    // one spelling and gets one line.
    const QString lower = ext.toLower(), upper = ext.toUpper();
    QString globs = QStringLiteral("    <glob pattern=\"*%1\"/>\n").arg(lower);
    if (upper != lower)
        globs += QStringLiteral("    <glob pattern=\"*%1\"/>\n").arg(upper);
    // The four texts go in with a single arg call, which replaces in one pass, so a "%3" typed in
    // the description stays text and is not filled by the icon line.
    mimeDir.Write(
        places[0].name,
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"%1\">\n"
                       "    <comment>%2</comment>\n"
                       "%3%4"
                       "  </mime-type>\n"
                       "</mime-info>\n")
            .arg(type, comment.toHtmlEscaped(),
                 icon.isEmpty() ? QString()
                                : QStringLiteral("    <icon name=\"%1\"/>\n").arg(icon.toHtmlEscaped()),
                 globs)
            .toUtf8());

    // An empty icon file keeps the icon an earlier registration wrote.
    const QString old = QString::fromUtf8(entryDir.Read(places[1].name));
    // Three cases: a new icon, the icon kept from the old entry, or no icon lines at all. The old
    // entry must be read before the write below replaces it; its values are unescaped by
    // DesktopKey and escaped again here.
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
    // Exec gets its second layer of escapes here, on top of the quoting from ExecQuoted. The icon
    // lines are already escaped and end with their own line break, so they go in unchanged.
    entryDir.Write(places[1].name, QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n%3"
                                                  "MimeType=%4;\nNoDisplay=true\nTerminal=false\n")
                                       .arg(DesktopValue(comment), DesktopValue(exec), iconLines, type)
                                       .toUtf8());

    // The default line for our type; every other line of the list stays as it is.
    QStringList lines = QString::fromUtf8(listDir.Read(places[2].name)).split(QLatin1Char('\n'));
    // Leaves exactly one line break at the end after the join below. An empty or missing list
    // splits into one empty line, which goes too, so the result is just the header and our line.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString line = type + QLatin1Char('=') + base + QStringLiteral(".desktop;");
    // -1 outside the defaults group. A line of the same type in another group, such as the added
    // associations, is therefore left alone.
    int section = -1;
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        const QString t = lines[i].trimmed();
        if (t.startsWith(QLatin1Char('[')))
            section = t == kDefaults ? i : -1;
        else if (section >= 0 && t.startsWith(type + QLatin1Char('='))) {
            // Replaces the whole line, including other programs listed as further choices for this
            // type.
            lines[i] = line;
            done = true;
        }
    }
    if (!done) {
        // With a header present, the new line goes directly below it; otherwise header and line
        // are added at the end.
        const int at = int(lines.indexOf(kDefaults));
        if (at < 0)
            lines << kDefaults << line;
        else
            lines.insert(at + 1, line);
    }
    // The list is written last, so the default names an entry that already exists.
    listDir.Write(places[2].name, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    UpdateDatabases(dataHome);
}

// Finds everything by the extension alone and does not ask ExecLine, so a registration can be
// removed even when its program is gone.
void TLinkExtentionXdg::Unlink(const QString& ext, bool allUsers) {
    CheckExtension(ext);
    const QString type = Association::MimeTypeName(ext);
    const QString base = Association::EntryBaseName(ext);
    const QString dataHome = DataHome(allUsers);
    const QList<TPlace> places = Places(base, allUsers);
    CheckPlaces(places);
    // Only our own entries: a default the user set for another program stays.
    places[0].Open(false).Remove(places[0].name);
    // Without create, a missing folder gives an absent one, in which there is nothing to remove,
    // and no error follows.
    places[1].Open(false).Remove(places[1].name);
    const TNoFollowDir listDir = places[2].Open(false);
    const QString text = QString::fromUtf8(listDir.Read(places[2].name));
    if (!text.isEmpty()) {
        QStringList lines = text.split(QLatin1Char('\n'));
        const qsizetype before = lines.size();
        // Matches just the line that Link writes. A line that the user extended, as in
        // "type=keltra-klx.desktop;other.desktop;", stays whole.
        lines.removeIf([&](const QString& l) {
            return l.trimmed() == type + QLatin1Char('=') + base + QStringLiteral(".desktop;");
        });
        // Without a removed line the file is not touched. No line break is added here, because the
        // split kept the empty piece after the last one.
        if (lines.size() != before)
            listDir.Write(places[2].name, lines.join(QLatin1Char('\n')).toUtf8());
    }
    UpdateDatabases(dataHome);
}

// Gives the MIME type that the other lookups start from, or an empty text when the extension is
// unknown.
QString TLinkExtentionXdg::GetProgId(const QString& ext) {
    if (ext.isEmpty())
        return {};
    // Our own type is known by its file, so a change shows at once; the database may lag behind.
    for (const QString& d : DataDirs())
        if (QFileInfo::exists(d + QStringLiteral("/mime/packages/") + Association::EntryBaseName(ext) + QStringLiteral(".xml")))
            return Association::MimeTypeName(ext);
    // Matches by name alone, so the file "x.klx" need not exist and no content is read.
    const QMimeType t = QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
    // The default type, application/octet-stream, means that nothing matched, so it is reported as
    // unknown.
    return t.isDefault() ? QString() : t.name();
}

// Empty when the type, its entry or the Exec key is missing; the window shows that as no
// association.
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
    // An empty path reads as empty text, which splits into no arguments, so a missing type or
    // entry needs no test of its own.
    const QStringList args = ExecSplit(DesktopKey(ReadText(entry), QStringLiteral("Exec")));
    return args.isEmpty() ? QString() : args[0];
}

QString TLinkExtentionXdg::GetFileType(const QString& ext) {
    const QString type = GetProgId(ext);
    if (type.isEmpty())
        return {};
    // Link escapes "<" in the description, so the text up to the next "<" is all of it;
    // UnescapedXml then restores it.
    static const QRegularExpression commentRx(QStringLiteral("<comment>([^<]*)</comment>"));
    // Our own package file is preferred, as its text is current even before the database is
    // rebuilt. The MIME database answers only when no folder has a package with a comment.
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
    // Link stores the original path and index under its own keys, because Icon holds only the
    // theme name. Entries of other programs have only Icon, which is returned with index 0; an
    // index that is not a number also reads as 0.
    const QString file = DesktopKey(text, QStringLiteral("X-Keltra-IconFile"));
    if (!file.isEmpty())
        return {file, DesktopKey(text, QStringLiteral("X-Keltra-IconIndex")).toInt()};
    return {DesktopKey(text, QStringLiteral("Icon")), 0};
}

namespace {
// The one place that chooses the implementation behind the static methods below.
std::unique_ptr<TLinkExtentionBase> Create() {
    return std::make_unique<TLinkExtentionXdg>();
}
} // namespace

// Errors thrown by the implementation pass straight through to the caller, here and in the methods
// below.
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
    // An empty text brings back the normal folder, so a test can undo its change.
    g_systemDataDir = dir.isEmpty() ? QStringLiteral("/usr/local/share") : dir;
}

void TLinkExtention::SetToolDirForTesting(const QString& dir) {
    // Affects only the database tools run by RunIfPresent; xdg-mime is always searched in the
    // fixed folders.
    g_toolDir = dir;
}

void TLinkExtention::SetUseXdgMimeForTesting(bool use) {
    // With false, DefaultEntryPath goes straight to the lists, so the result does not depend on
    // the desktop's own tool.
    g_useXdgMime = use;
}
