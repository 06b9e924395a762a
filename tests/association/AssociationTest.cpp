#include "../support/HelpTestSupport.h"
#include "../support/InstallLock.h"
#include "../support/WidgetChecks.h"
#include "../support/Xvfb.h"
#include "AllUsersJob.h"
#include "IniFile.h"
#include "Paths.h"
#include "TFormAssoctraMain.h"
#include "TLinkExtention.h"
#include "Tassoctra.h"
#include "UserInteraction.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QApplication& App() {
    static int argc = 1;
    static char name[] = "association_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: widgets of static objects may outlive main.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A user's own desktop: data and config homes in a temporary folder, and a program folder holding
// stand-ins for the programs that may be registered.
class AssociationTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(tmp.isValid());
        saved = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_CONFIG_HOME"), qgetenv("XDG_DATA_DIRS"),
                 qgetenv("XDG_CONFIG_DIRS")};
        qputenv("XDG_DATA_HOME", home("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", home("config").toUtf8());
        // The system's own types stay visible; only the user's files are ours.
        qputenv("XDG_DATA_DIRS", "/usr/share");
        qputenv("XDG_CONFIG_DIRS", home("etc").toUtf8());
        programs = home("inst all");
        QDir().mkpath(programs);
        for (const char* p : {"keltramain", "keltratimer", "other"}) {
            WriteText(programs + "/" + p, "#!/bin/sh\n");
            QFile(programs + "/" + p).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        Platform::SetProgramDirForTesting(programs);
    }
    void TearDown() override {
        Platform::SetProgramDirForTesting(QString());
        TLinkExtention::SetSystemDataDirForTesting(QString());
        TLinkExtention::SetUseXdgMimeForTesting(true);
        TLinkExtention::SetToolDirForTesting(QString());
        const char* names[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};
        for (int i = 0; i < 4; ++i)
            saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
    }
    QString home(const QString& name) const { return tmp.path() + "/" + name; }
    QString command() const { return "\"" + programs + "/keltramain\" \"%1\""; }

    QString XdgMime(const QStringList& args) {
        QProcess p;
        p.start("xdg-mime", args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir tmp;
    QString programs;
    QList<QByteArray> saved;
};

TEST_F(AssociationTest, JobIsReadWithItsDefaults) {
    const QString job = home("job.ini");
    WriteText(job, "[EXT]\nEXT=KPG\nCOMMAND=x\n[TASK]\nCOMMAND=3\n");
    const TAssoctra::TParamFile p = TAssoctra::ReadParamFile(job);
    EXPECT_EQ(p.Ext, ".KPG");
    EXPECT_EQ(p.Command, "x");
    EXPECT_EQ(p.IconIndex, 0);
    EXPECT_EQ(p.TaskCommand, 3);
    EXPECT_EQ(p.CloseAfter, 0);
    EXPECT_FALSE(p.AllUsers);
    EXPECT_EQ(p.GetUserText(), "現在のユーザー");
    WriteText(job, "[EXT]\nEXT=\n[USER]\nALL=1\n");
    EXPECT_EQ(TAssoctra::ReadParamFile(job).Ext, "");
    EXPECT_EQ(TAssoctra::ReadParamFile(job).GetUserText(), "すべてのユーザー");
}

TEST_F(AssociationTest, RegisterIsWhatTheDesktopSeesAndRemoveTakesOnlyOurs) {
    if (QStandardPaths::findExecutable("xdg-mime").isEmpty() ||
        QStandardPaths::findExecutable("mimetype").isEmpty())
        GTEST_SKIP() << "xdg-mime or mimetype is missing";
    // The user's own default for another type must survive everything below.
    WriteText(home("config/mimeapps.list"), "[Default Applications]\ntext/x-other=other.desktop;\n");

    TLinkExtention::Link(".KLX", command(), programs + "/keltramain", 0, "", false);
    const QString list = ReadText(home("config/mimeapps.list"));
    const QString entry = ReadText(home("data/applications/keltra-klx.desktop"));
    TLinkExtention::Link(".KLX", command(), programs + "/keltramain", 0, "", false);
    EXPECT_EQ(ReadText(home("config/mimeapps.list")), list) << "registering again changes nothing";
    EXPECT_EQ(ReadText(home("data/applications/keltra-klx.desktop")), entry);
    EXPECT_EQ(list.count("application/x-keltra-klx="), 1);
    EXPECT_TRUE(entry.contains("Exec=\"" + programs + "/keltramain\" %f\n")) << entry.toStdString();

    WriteText(home("orders.klx"), "[PROJECT]\n");
    WriteText(home("ORDERS2.KLX"), "[PROJECT]\n");
    EXPECT_EQ(XdgMime({"query", "filetype", home("orders.klx")}), "application/x-keltra-klx");
    EXPECT_EQ(XdgMime({"query", "filetype", home("ORDERS2.KLX")}), "application/x-keltra-klx");
    EXPECT_EQ(XdgMime({"query", "default", "application/x-keltra-klx"}), "keltra-klx.desktop");

    // Read back as the window shows it, through xdg-mime and through our own reading of the lists.
    for (bool useXdgMime : {true, false}) {
        TLinkExtention::SetUseXdgMimeForTesting(useXdgMime);
        EXPECT_EQ(TLinkExtention::GetCommand(".KLX"), command());
        EXPECT_EQ(TLinkExtention::GetFileType(".KLX"), "KLXファイル");
        EXPECT_EQ(TLinkExtention::GetIconInfo(".KLX").FileName, programs + "/keltramain");
        EXPECT_EQ(TLinkExtention::GetIconInfo(".KLX").Index, 0);
    }

    TLinkExtention::Unlink(".KLX", false);
    EXPECT_FALSE(QFile::exists(home("data/applications/keltra-klx.desktop")));
    EXPECT_FALSE(QFile::exists(home("data/mime/packages/keltra-klx.xml")));
    EXPECT_EQ(ReadText(home("config/mimeapps.list")),
              "[Default Applications]\ntext/x-other=other.desktop;\n");
    EXPECT_EQ(XdgMime({"query", "default", "application/x-keltra-klx"}), "");
    EXPECT_NO_THROW(TLinkExtention::Unlink(".KLX", false)) << "nothing to remove is no error";
}

TEST_F(AssociationTest, EmptyIconFileKeepsTheEarlierIcon) {
    TLinkExtention::Link(".KPG", "\"" + programs + "/keltratimer\" \"%1\"", programs + "/keltratimer", 0,
                         "予定", false);
    TLinkExtention::Link(".KPG", "\"" + programs + "/keltratimer\" \"%1\"", "", 0, "予定", false);
    const QString entry = ReadText(home("data/applications/keltra-kpg.desktop"));
    EXPECT_TRUE(entry.contains("Icon=keltratimer\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("X-Keltra-IconFile=" + programs + "/keltratimer\n"));
}

TEST_F(AssociationTest, BadExtensionsAndLineBreaksAreRefused) {
    struct Case {
        QString ext, command, message;
    };
    const QString ext = "拡張子に間違いがあります。";
    const QString foreign = "登録できるのは Keltra のプログラムだけです。";
    const QList<Case> cases{
        {"KLX", command(), ext},
        {"", command(), ext},
        {".K/../x", command(), ext},
        {".ABCDEFGHIJKLMNOPQ", command(), ext},
        {".KLX", "\"" + programs + "/keltramain\" \"%1\"\n[Desktop Entry]", foreign},
    };
    for (const Case& c : cases) {
        try {
            TLinkExtention::Link(c.ext, c.command, "", 0, "", false);
            ADD_FAILURE() << "accepted " << c.ext.toStdString() << " " << c.command.toStdString();
        } catch (const ELinkExtentionError& e) {
            EXPECT_TRUE(e.Message().startsWith(c.message)) << e.Message().toStdString();
        }
    }
    EXPECT_FALSE(QDir(home("data")).exists()) << "nothing was written";
    EXPECT_THROW(TLinkExtention::Unlink("KLX", false), TLinkExtentionBase::IllegalExtException);
}

// A job's command is every user's once registered for all users: only the program beside this one
// that opens the extension, followed by the file, is taken, from the user's window and from the
// all-users worker alike.
TEST_F(AssociationTest, OnlyTheExtensionsOwnProgramAndTheFileAreRegistered) {
    TLinkExtention::SetSystemDataDirForTesting(home("system"));
    TLinkExtention::SetUseXdgMimeForTesting(false);
    const QString job = home("job.ini");
    const QString main = "\"" + programs + "/keltramain\"";
    // A copy of the program in a folder of the requesting user's.
    const QString copy = home("mine/keltramain");
    WriteText(copy, "#!/bin/sh\n");
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const struct {
        QString ext, command;
    } hostile[] = {
        {".KLX", main + " -platformpluginpath /tmp/x -platform evil \"%1\""},
        {".KLX", main + " \"%1\" -platform evil"},
        {".KLX", main + " \"%1\" \"%1\""},
        {".KLX", main},
        {".KLX", main + " /tmp/fixed.klx"},
        {".KLX", main + " \"%1\"\t-x"},
        {".KLX", "\"" + programs + "/keltratimer\" \"%1\""},
        {".KPG", main + " \"%1\""},
        {".TXT", main + " \"%1\""},
        {".KLX", "\"" + programs + "/other\" \"%1\""},
        {".KLX", "\"" + copy + "\" \"%1\""},
        {".KLX", "keltramain \"%1\""},
        {".KLX", "/bin/sh -c \"rm -rf ~\" \"%1\""},
    };
    const QString refused = "登録できるのは Keltra のプログラムだけです。\n";
    for (const auto& c : hostile) {
        SCOPED_TRACE((c.ext + " " + c.command).toStdString());
        try {
            TLinkExtention::Link(c.ext, c.command, programs + "/keltramain", 0, "", false);
            ADD_FAILURE() << "the user's path took it";
        } catch (const ELinkExtentionError& e) {
            EXPECT_TRUE(e.Message().startsWith(refused)) << e.Message().toStdString();
        }
        TMemIniFile ini(job);
        ini.SetStrings({"[EXT]", "EXT=" + c.ext, "COMMAND=" + c.command,
                        "ICON_FILE=" + programs + "/keltramain", "[TASK]", "COMMAND=1", "[USER]", "ALL=1"});
        ini.UpdateFile();
        ASSERT_EQ(TAssoctra::ReadParamFile(job).Command, c.command);
        const Association::TJobResult r = Association::RunAllUsersJob(job);
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(r.Message.startsWith(refused)) << r.Message.toStdString();
    }
    EXPECT_FALSE(QDir(home("data")).exists());
    EXPECT_FALSE(QDir(home("config")).exists());
    EXPECT_FALSE(QDir(home("system")).exists());

    // What the programs' own job writer asks for goes through both.
    const std::pair<QString, QString> good[] = {
        {".KLX", "keltramain"}, {".KPG", "keltratimer"}, {".klx", "keltramain"}};
    for (const auto& [ext, program] : good) {
        for (bool allUsers : {false, true}) {
            SCOPED_TRACE((ext + " " + program).toStdString() + (allUsers ? " all users" : " user"));
            TAssoctra::WriteRegisterFile(job, programs + "/" + program, ext, "", programs + "/" + program, 0,
                                         allUsers);
            if (allUsers) {
                EXPECT_EQ(Association::RunAllUsersJob(job).Code, 0);
            } else {
                const TAssoctra::TParamFile p = TAssoctra::ReadParamFile(job);
                EXPECT_NO_THROW(
                    TLinkExtention::Link(p.Ext, p.Command, p.IconFile, p.IconIndex, p.FileType, false));
            }
            const QString entry = home(allUsers ? "system" : "data") + "/applications/keltra-" +
                                  ext.mid(1).toLower() + ".desktop";
            EXPECT_TRUE(ReadText(entry).contains("\nExec=\"" + programs + "/" + program + "\" %f\n"));
        }
    }
}

// A link planted in the trees the association writes (for all users /usr/local/share, where the
// group staff may write) is never followed: the task is refused before anything changes, and what
// the link names stays as it was.
TEST_F(AssociationTest, PlantedLinksRefuseTheTaskAndTheirTargetsStayAsTheyWere) {
    TLinkExtention::SetSystemDataDirForTesting(home("system"));
    TLinkExtention::SetUseXdgMimeForTesting(false);
    const QByteArray victimText = "[Default Applications]\napplication/x-keltra-klx=keltra-klx.desktop;\n";
    const QStringList victimFiles{"file", "keltra-klx.desktop", "keltra-klx.xml", "mimeapps.list"};
    const struct {
        bool allUsers;
        QString link;
        bool folder;
    } cases[] = {
        {true, "system/applications/keltra-klx.desktop", false},
        {true, "system/applications/mimeapps.list", false},
        {true, "system/mime/packages/keltra-klx.xml", false},
        {true, "system/applications", true},
        {true, "system/mime", true},
        {true, "system/mime/packages", true},
        {true, "system", true},
        {false, "data/applications/keltra-klx.desktop", false},
        {false, "data/mime/packages/keltra-klx.xml", false},
        {false, "config/mimeapps.list", false},
        {false, "data/applications", true},
        {false, "data/mime", true},
        {false, "data/mime/packages", true},
    };
    const QString job = home("job.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        for (const char* d : {"system", "data", "config", "victim"})
            QDir(home(d)).removeRecursively();
        for (const QString& name : victimFiles)
            WriteText(home("victim/" + name), victimText);
        QDir().mkpath(QFileInfo(home(c.link)).absolutePath());
        ASSERT_TRUE(QFile::link(home(c.folder ? "victim" : "victim/file"), home(c.link)));
        for (bool remove : {false, true}) {
            QString message;
            if (c.allUsers) {
                if (remove)
                    TAssoctra::WriteUnregisterFile(job, ".KLX", true);
                else
                    TAssoctra::WriteRegisterFile(job, programs + "/keltramain", ".KLX", "",
                                                 programs + "/keltramain", 0, true);
                const Association::TJobResult r = Association::RunAllUsersJob(job);
                EXPECT_EQ(r.Code, 1);
                message = r.Message;
            } else {
                try {
                    if (remove)
                        TLinkExtention::Unlink(".KLX", false);
                    else
                        TLinkExtention::Link(".KLX", command(), programs + "/keltramain", 0, "", false);
                    ADD_FAILURE() << "not refused";
                } catch (const ELinkExtentionError& e) {
                    message = e.Message();
                }
            }
            EXPECT_TRUE(message.contains(home(c.link) + " はシンボリックリンクのため"))
                << message.toStdString();
            EXPECT_EQ(QDir(home("victim")).entryList(QDir::Files | QDir::Hidden), victimFiles);
            for (const QString& name : victimFiles)
                EXPECT_EQ(ReadText(home("victim/" + name)).toUtf8(), victimText) << name.toStdString();
            QStringList written;
            QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString f = it.next();
                if (!f.startsWith(home("victim/")) && !f.startsWith(programs + "/") && f != job)
                    written << f;
            }
            EXPECT_TRUE(written.isEmpty()) << written.join('\n').toStdString();
        }
    }
}

// The job comes from the requesting user and is read as root: only a regular file of that user's.
TEST_F(AssociationTest, TheWorkerReadsOnlyTheRequestersOwnJobFile) {
    TLinkExtention::SetSystemDataDirForTesting(home("system"));
    TLinkExtention::SetUseXdgMimeForTesting(false);
    const QString job = home("job.ini");
    TAssoctra::WriteRegisterFile(job, programs + "/keltramain", ".KLX", "", programs + "/keltramain", 0,
                                 true);
    const QString refused =
        "引数で指定されたファイルは、依頼したユーザーの通常のファイルではないため使えません。\n";
    ASSERT_TRUE(QFile::link(job, home("link.ini")));
    Association::TJobResult r = Association::RunAllUsersJob(home("link.ini"));
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Message, refused + home("link.ini"));
    if (geteuid() == 0) {
        // Somebody else's file, which root could read but the requester could not.
        const QString foreign = home("foreign.ini");
        ASSERT_TRUE(QFile::copy(job, foreign));
        ASSERT_EQ(chown(foreign.toLocal8Bit().constData(), 65534, 65534), 0);
        r = Association::RunAllUsersJob(foreign);
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Message, refused + foreign);
    }
    EXPECT_FALSE(QDir(home("system")).exists());
    EXPECT_EQ(Association::RunAllUsersJob(job).Code, 0);
}

// The database tools run as root: by their own path and with none of the requester's environment.
TEST_F(AssociationTest, DatabaseToolsRunWithACleanEnvironment) {
    TLinkExtention::SetSystemDataDirForTesting(home("system"));
    TLinkExtention::SetUseXdgMimeForTesting(false);
    const QString tools = home("tools");
    for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
        WriteText(tools + "/" + tool, "#!/bin/sh\nenv > \"$1/" + QByteArray(tool) + ".env\"\n");
        QFile(tools + "/" + tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    TLinkExtention::SetToolDirForTesting(tools);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", (home("evil") + ":").toUtf8() + savedPath);
    qputenv("QT_PLUGIN_PATH", home("evil").toUtf8());
    TLinkExtention::Link(".KLX", command(), programs + "/keltramain", 0, "", true);
    qputenv("PATH", savedPath);
    qunsetenv("QT_PLUGIN_PATH");
    for (const QString& env : {home("system/mime/update-mime-database.env"),
                               home("system/applications/update-desktop-database.env")}) {
        QStringList vars = ReadText(env).split('\n', Qt::SkipEmptyParts);
        // What the shell of the stand-in adds by itself.
        vars.removeIf([](const QString& v) {
            return v.startsWith("PWD=") || v.startsWith("SHLVL=") || v.startsWith("_=");
        });
        vars.sort();
        EXPECT_EQ(vars, QStringList({"LC_ALL=C.UTF-8", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"}))
            << env.toStdString();
    }
}

// The files as file managers and the install's own files expect them, byte for byte; a list that
// holds other lines keeps them.
TEST_F(AssociationTest, AllUsersWritesTheSystemTree) {
    TLinkExtention::SetSystemDataDirForTesting(home("system"));
    const QString list = home("system/applications/mimeapps.list");
    WriteText(list, "[Added Associations]\ntext/plain=x.desktop;\n");
    const mode_t savedMask = umask(022);
    TLinkExtention::Link(".KLX", command(), programs + "/keltramain", 0, "Keltra プロジェクト", true);
    umask(savedMask);
    EXPECT_EQ(ReadText(home("system/mime/packages/keltra-klx.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"application/x-keltra-klx\">\n"
              "    <comment>Keltra プロジェクト</comment>\n"
              "    <icon name=\"keltramain\"/>\n"
              "    <glob pattern=\"*.klx\"/>\n"
              "    <glob pattern=\"*.KLX\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n");
    EXPECT_EQ(ReadText(home("system/applications/keltra-klx.desktop")),
              "[Desktop Entry]\nType=Application\nName=Keltra プロジェクト\nExec=\"" + programs +
                  "/keltramain\" %f\nIcon=keltramain\nX-Keltra-IconFile=" + programs +
                  "/keltramain\nX-Keltra-IconIndex=0\nMimeType=application/x-keltra-klx;\nNoDisplay=true\n"
                  "Terminal=false\n");
    EXPECT_EQ(ReadText(list), "[Added Associations]\ntext/plain=x.desktop;\n[Default Applications]\n"
                              "application/x-keltra-klx=keltra-klx.desktop;\n");
    const auto mode = [&](const QString& f) {
        struct stat st {};
        return ::stat(QFile::encodeName(home("system/") + f).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    EXPECT_EQ(mode("mime/packages/keltra-klx.xml"), 0644u);
    EXPECT_EQ(mode("applications/keltra-klx.desktop"), 0644u);
    EXPECT_TRUE(QDir(home("system/applications"))
                    .entryList(QDir::Hidden | QDir::Files, QDir::Name)
                    .filter(QRegularExpression("^\\."))
                    .isEmpty())
        << "no temporary file is left";
    EXPECT_FALSE(QDir(home("data")).exists());

    TLinkExtention::Unlink(".KLX", true);
    EXPECT_FALSE(QFile::exists(home("system/applications/keltra-klx.desktop")));
    EXPECT_FALSE(QFile::exists(home("system/mime/packages/keltra-klx.xml")));
    EXPECT_EQ(ReadText(list), "[Added Associations]\ntext/plain=x.desktop;\n[Default Applications]\n");
}

TEST(AssociationNames, ExecLinesQuoteAndReadBack) {
    const QString dir = QDir::tempPath();
    // Only the conversion of the arguments is checked here; the program check needs real files.
    EXPECT_EQ(Association::CommandFromExec("\"/opt/my apps/keltramain\" %f"),
              "\"/opt/my apps/keltramain\" \"%1\"");
    EXPECT_EQ(Association::CommandFromExec("/usr/bin/keltramain %u"), "/usr/bin/keltramain \"%1\"");
    EXPECT_EQ(Association::MimeTypeName(".KLX"), "application/x-keltra-klx");
    EXPECT_EQ(Association::IconName("/usr/local/lib/keltra/keltramain"), "keltramain");
    Q_UNUSED(dir);
}

// The window, driven as a user would, with the message boxes answered by the recorder.
class AssoctraWindowTest : public AssociationTest {
protected:
    QString Job(const QString& task, int close = 0, const QString& ext = ".KLX") {
        const QString job = home("job.ini");
        // Written as the starter writes it, in the system code page.
        TMemIniFile ini(job);
        ini.SetStrings(
            QStringLiteral("[EXT]\nEXT=%1\nCOMMAND=%2\nFILE_TYPE=Keltra プロジェクト\nICON_FILE=%3\n"
                           "ICON_INDEX=0\n[TASK]\nCOMMAND=%4\nCLOSE=%5\n[USER]\nALL=0\n")
                .arg(ext, command(), programs + "/keltramain", task, QString::number(close))
                .split('\n'));
        ini.UpdateFile();
        return job;
    }
    std::unique_ptr<TFormAssoctraMain> Open(const QStringList& args) {
        auto form = std::make_unique<TFormAssoctraMain>(args);
        form->show();
        QTest::qWait(0);
        QApplication::processEvents();
        return form;
    }
    template <class T> T* Child(QWidget* w, const char* name) { return w->findChild<T*>(name); }
    QStringList Messages() {
        QStringList out;
        for (const auto& r : ui.Records())
            if (r.kind != "question")
                out << r.kind + ":" + r.message;
        return out;
    }

    TRecordingUserInteraction ui;
    TScopedUserInteraction scope{&ui};
};

TEST_F(AssoctraWindowTest, F1OpensItsPage) {
    auto form = Open({Job("0")});
    // The help pages beside the test program, not the stand-in programs' folder.
    Platform::SetProgramDirForTesting(QString());
    ExpectF1Opens(ui, form.get(), HelpPage::Assoctra);
    EXPECT_EQ(KeyboardFaults(form.get()).join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(AssoctraWindowTest, ArgumentsAreChecked) {
    auto none = Open({});
    EXPECT_FALSE(none->isVisible());
    auto missing = Open({home("nope.ini")});
    EXPECT_FALSE(missing->isVisible());
    EXPECT_EQ(Messages(),
              QStringList({"warning:引数が指定されていません。",
                           "warning:引数で指定されたファイルは見つかりませんでした。\n" + home("nope.ini")}));
    // A file the INI reader refuses: said, and the program ends.
    QByteArray damaged;
    for (qsizetype i = 0; i <= TMemIniFile::kMaxSections; ++i)
        damaged += "[s" + QByteArray::number(i) + "]\n";
    WriteText(home("damaged.ini"), damaged);
    ui.Clear();
    auto refused = Open({home("damaged.ini")});
    EXPECT_FALSE(refused->isVisible());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith("warning:" + home("damaged.ini") + " は"))
        << Messages()[0].toStdString();
}

TEST_F(AssoctraWindowTest, RegisterAsksThenShowsAndRemoveTakesItAway) {
    auto form = Open({Job("0")});
    EXPECT_EQ(Child<QLabel>(form.get(), "StaticTextExt")->text(), ".KLX");
    EXPECT_EQ(Child<QLabel>(form.get(), "LabelUser")->text(), "対象：現在のユーザー");
    EXPECT_TRUE(Child<QLabel>(form.get(), "PanelNone")->isVisible());
    auto* ok = Child<QPushButton>(form.get(), "BtnOk");
    EXPECT_EQ(ok->text(), "関連づけの登録");

    // No, then Cancel: nothing changes.
    ui.QueueAnswer(IUserInteraction::Answer::No);
    ok->click();
    ui.QueueAnswer(IUserInteraction::Answer::Cancel);
    ok->click();
    EXPECT_FALSE(QFile::exists(home("data/applications/keltra-klx.desktop")));
    EXPECT_TRUE(Messages().isEmpty());

    ui.QueueAnswer(IUserInteraction::Answer::Yes);
    ok->click();
    EXPECT_EQ(Messages(), QStringList({"information:関連づけを登録しました。"}));
    EXPECT_TRUE(form->isVisible()) << "CLOSE=0 keeps the window";
    EXPECT_EQ(ui.WaitCursorDepth(), 0);
    form.reset();

    TLinkExtention::SetUseXdgMimeForTesting(false);
    ui.Clear();
    form = Open({Job("2", 1)});
    EXPECT_FALSE(Child<QGroupBox>(form.get(), "GroupBoxNew")->isVisible());
    EXPECT_TRUE(Child<QWidget>(form.get(), "PanelOld")->isVisible());
    EXPECT_EQ(Child<QLineEdit>(form.get(), "EditOldCommand")->text(), command());
    EXPECT_EQ(Child<QLineEdit>(form.get(), "EditOldFileType")->text(), "Keltra プロジェクト");
    EXPECT_EQ(Child<QLineEdit>(form.get(), "EditOldIconFile")->text(), programs + "/keltramain");
    ok = Child<QPushButton>(form.get(), "BtnOk");
    EXPECT_EQ(ok->text(), "関連づけの削除");
    ok->click();
    EXPECT_EQ(Messages(), QStringList({"information:関連づけを削除しました。"}));
    EXPECT_FALSE(form->isVisible()) << "CLOSE=1 ends the program";
    EXPECT_FALSE(QFile::exists(home("data/applications/keltra-klx.desktop")));
}

TEST_F(AssoctraWindowTest, RegisterRefusesWhatIsMissing) {
    auto form = Open({Job("1", 0, "")});
    auto* ok = Child<QPushButton>(form.get(), "BtnOk");
    ok->click();
    EXPECT_EQ(Messages(), QStringList({"warning:拡張子が設定されていません。"}));
    form.reset();

    ui.Clear();
    form = Open({Job("1")});
    ok = Child<QPushButton>(form.get(), "BtnOk");
    auto* iconFile = Child<QLineEdit>(form.get(), "EditNewIconFile");
    iconFile->clear();
    ok->click();
    QTest::keyClicks(iconFile, home("no-icon.bin"));
    // Enter in a field presses the default button, as in a dialog.
    QTest::keyClick(iconFile, Qt::Key_Return);
    EXPECT_EQ(Messages(),
              QStringList({"warning:アイコンが設定されていません", "warning:アイコンが設定されていません"}));
    // The edits hold what is registered: a changed icon file is taken as it stands.
    iconFile->setText(programs + "/keltratimer");
    ui.QueueAnswer(IUserInteraction::Answer::Yes);
    ok->click();
    EXPECT_TRUE(ReadText(home("data/applications/keltra-klx.desktop")).contains("Icon=keltratimer\n"));
}

// The installed tree: five programs in one folder, the commands linked into bin, the desktop files;
// and the uninstall of the README takes all of it away again, the databases the install made too.
TEST(InstallTest, InstalledProgramRunsAndFindsItsSiblingsAndTheUninstallLeavesNothing) {
    QTemporaryDir prefix;
    const TInstallLock lock(KELTRA_BUILD_DIR);
    QProcess install;
    install.start(KELTRA_CMAKE, {"--install", KELTRA_BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    for (const char* f : {"lib/keltra/keltramain", "lib/keltra/Assoctra", "bin/keltramain",
                          "share/applications/keltramain.desktop", "share/mime/packages/keltra.xml",
                          "share/icons/hicolor/48x48/apps/keltramain.png"})
        EXPECT_TRUE(QFileInfo::exists(prefix.filePath(f))) << f;
    EXPECT_EQ(QFileInfo(prefix.filePath("bin/keltramain")).canonicalFilePath(),
              QFileInfo(prefix.filePath("lib/keltra/keltramain")).canonicalFilePath());

    // The file manager runs the entries' Exec lines with a PATH that need not hold the prefix: each
    // names its program by the installed path (here with "--help" for the file, which needs no
    // display).
    for (const char* program : {"keltramain", "keltratimer"}) {
        const QString entry =
            ReadText(prefix.filePath(QStringLiteral("share/applications/%1.desktop").arg(program)));
        const QRegularExpressionMatch exec =
            QRegularExpression(QStringLiteral("^Exec=\"([^\"]+)\" %f$"), QRegularExpression::MultilineOption)
                .match(entry);
        ASSERT_TRUE(exec.hasMatch()) << entry.toStdString();
        EXPECT_EQ(exec.captured(1), prefix.filePath(QStringLiteral("lib/keltra/%1").arg(program)));
        QProcess opened;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", "/usr/bin:/bin");
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        opened.setProcessEnvironment(env);
        opened.start(exec.captured(1), {"--help"});
        ASSERT_TRUE(opened.waitForFinished(60000));
        EXPECT_EQ(opened.exitCode(), 0) << program;
        EXPECT_TRUE(QString::fromUtf8(opened.readAllStandardOutput()).contains(program)) << program;
    }

    QProcess run;
    run.setWorkingDirectory(KELTRA_SOURCE_DIR);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", prefix.filePath("config"));
    run.setProcessEnvironment(env);
    const QString csv = prefix.filePath("orders.csv");
    run.start(prefix.filePath("bin/keltramain"), {"-a", "examples/orders.KLX", csv, "0", "0", "1"});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_TRUE(ReadText(csv).contains("20261201-0001"));
    ASSERT_TRUE(QFile::remove(csv));
    QDir(prefix.filePath("config")).removeRecursively();

    // The databases the install generated, where the tools are installed.
    const std::pair<const char*, const char*> databases[] = {
        {"update-mime-database", "share/mime/mime.cache"},
        {"update-desktop-database", "share/applications/mimeinfo.cache"},
    };
    for (const auto& [tool, file] : databases) {
        if (!QStandardPaths::findExecutable(tool).isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(prefix.filePath(file))) << file;
        }
    }
    QProcess uninstall;
    uninstall.start(KELTRA_CMAKE, {"--build", KELTRA_BUILD_DIR, "--target", "uninstall"});
    ASSERT_TRUE(uninstall.waitForFinished(120000));
    ASSERT_EQ(uninstall.exitCode(), 0) << uninstall.readAllStandardError().toStdString();
    QStringList left;
    QDirIterator it(prefix.path(), QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    EXPECT_TRUE(left.isEmpty()) << left.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo(prefix.filePath("bin/keltramain")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(prefix.filePath("lib/keltra")));
}

// Installs into two prefixes: each keeps its own list, so either is removed whole, also the one the
// build folder no longer remembers, and the other stays as it was.
TEST(InstallTest, InstallsIntoTwoPrefixesAreUninstalledEachOnItsOwn) {
    QTemporaryDir first, second;
    const TInstallLock lock(KELTRA_BUILD_DIR);
    auto cmake = [](const QStringList& args) {
        QProcess p;
        p.start(KELTRA_CMAKE, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << p.readAllStandardError().toStdString();
    };
    // The files under the prefix, one a line.
    auto files = [](const QString& root) {
        QStringList list;
        QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            list << it.next().mid(root.size());
        list.sort();
        return list.join('\n').toStdString();
    };
    cmake({"--install", KELTRA_BUILD_DIR, "--prefix", first.path()});
    cmake({"--install", KELTRA_BUILD_DIR, "--prefix", second.path()});
    const std::string installed = files(second.path());
    EXPECT_EQ(files(first.path()), installed);
    EXPECT_NE(installed.find("/lib/keltra/uninstall.cmake\n"), std::string::npos) << installed;

    cmake({"-P", first.filePath("lib/keltra/uninstall.cmake")});
    EXPECT_EQ(files(first.path()), "");
    EXPECT_FALSE(QFileInfo(first.filePath("bin/keltramain")).isSymLink());
    EXPECT_EQ(files(second.path()), installed);

    // The last one also by the build folder's target, as before.
    cmake({"--build", KELTRA_BUILD_DIR, "--target", "uninstall"});
    EXPECT_EQ(files(second.path()), "");
}

// Every program answers "--help" and "-h" with its own usage on standard output, also where there is
// no display and no runtime folder, as from a terminal or cron; nothing reaches standard error.
TEST(ProgramTest, EveryProgramPrintsItsUsageWithoutADisplay) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(name);
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("TMPDIR", home.path());
    for (const char* program : {"keltramain", "keltratimer", "relvox", "Assoctra"}) {
        for (const char* option : {"--help", "-h"}) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(KELTRA_BUILD_DIR "/bin/%1").arg(program), {option});
            ASSERT_TRUE(p.waitForFinished(60000)) << program;
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << program;
            EXPECT_EQ(p.exitCode(), 0) << program << option;
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            EXPECT_TRUE(out.startsWith(QStringLiteral("使い方:\n  %1 ").arg(program))) << out.toStdString();
            EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString()) << program << option;
        }
    }
}

// The README's release build has no tests: nothing may lean on a target only the tests make.
TEST(InstallTest, TheReleaseBuildOfTheReadmeConfigures) {
    QTemporaryDir tree;
    QProcess configure;
    configure.start(KELTRA_CMAKE, {"-S", KELTRA_SOURCE_DIR, "-B", tree.path(), "-G", "Ninja",
                                   "-DCMAKE_BUILD_TYPE=Release", "-DKELTRA_TESTS=OFF", "-DKELTRA_BENCH=OFF"});
    ASSERT_TRUE(configure.waitForFinished(120000));
    EXPECT_EQ(configure.exitCode(), 0) << configure.readAllStandardError().toStdString();
}

// The help installed with the programs: every page a window opens, and every link of every page
// leads to a page (and a section) that is there.
TEST(InstallTest, InstalledHelpHoldsEveryPageAndItsLinksLead) {
    QTemporaryDir prefix;
    QProcess install;
    install.start(KELTRA_CMAKE,
                  {"--install", KELTRA_BUILD_DIR, "--component", "help", "--prefix", prefix.path()});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QDir help(prefix.filePath("lib/keltra/help"));
    for (const QString& page : HelpPage::All())
        EXPECT_TRUE(help.exists(page)) << page.toStdString();
    const QRegularExpression link(QStringLiteral("href=\"([^\":]+)\""));
    for (const QString& page : help.entryList({"*.html"}, QDir::Files)) {
        const QString text = ReadText(help.filePath(page));
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            const QString file = target.section('#', 0, 0);
            const QString anchor = target.section('#', 1);
            ASSERT_TRUE(help.exists(file)) << page.toStdString() << " -> " << target.toStdString();
            if (!anchor.isEmpty()) {
                EXPECT_TRUE(ReadText(help.filePath(file)).contains("id=\"" + anchor + "\""))
                    << page.toStdString() << " -> " << target.toStdString();
            }
        }
    }
}

} // namespace

namespace {

// One start on a real X server: the window comes up with its job and waits for the user.
TEST_F(AssociationTest, ProgramStartsOnARealDisplay) {
    if (!TXvfb::Installed())
        GTEST_SKIP() << "Xvfb is missing";
    const TXvfb x;
    ASSERT_FALSE(x.Display().isEmpty());
    const QString job = home("job.ini");
    TAssoctra::WriteUnregisterFile(job, ".KLX", false);
    QProcess p;
    p.setProcessEnvironment(x.On(QProcessEnvironment::systemEnvironment()));
    p.start(QString(KELTRA_BUILD_DIR) + "/bin/Assoctra", {job});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_FALSE(p.waitForFinished(4000)) << p.readAllStandardError().toStdString();
    p.terminate();
    p.waitForFinished(10000);
    EXPECT_FALSE(QString::fromUtf8(p.readAllStandardError()).contains("could not connect to display"));
}

// As pkexec starts it: no display, no locale, a few variables. The worker needs none of them; a
// window start without a display says so and ends with 2.
TEST_F(AssociationTest, WithoutADisplayTheAllUsersWorkerRunsAndTheWindowSaysWhy) {
    QProcessEnvironment env;
    env.insert("PATH", "/usr/sbin:/usr/local/sbin:/usr/bin:/bin:/sbin");
    env.insert("HOME", tmp.path());
    env.insert("SHELL", "/bin/sh");
    env.insert("USER", "root");
    env.insert("LOGNAME", "root");
    env.insert("PKEXEC_UID", QString::number(getuid()));
    // The sanitizer build's own settings, which are no part of what pkexec passes on.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(name))
            env.insert(name, qEnvironmentVariable(name));
    const QString program = QString(KELTRA_BUILD_DIR) + "/bin/Assoctra";
    auto run = [&](const QStringList& args, QString* out, QString* err) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        *out = QString::fromUtf8(p.readAllStandardOutput());
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    // A job the worker refuses before it changes anything: its reason comes back.
    const QString job = home("job.ini");
    TAssoctra::WriteUnregisterFile(job, ".K L X", true);
    QString out, err;
    EXPECT_EQ(run({TAssoctra::kAllUsersSwitch, job}, &out, &err), 1) << err.toStdString();
    EXPECT_EQ(out, "拡張子に間違いがあります。\n");
    EXPECT_EQ(run({TAssoctra::kAllUsersSwitch, home("missing.ini")}, &out, &err), 1);
    EXPECT_EQ(out, "引数で指定されたファイルは見つかりませんでした。\n" + home("missing.ini") + "\n");

    env.insert("LC_ALL", "C.UTF-8");
    EXPECT_EQ(run({job}, &out, &err), 2);
    EXPECT_EQ(
        err,
        "画面がないため、ウィンドウを開けません。Assoctra は画面のあるデスクトップで起動してください。\n");
}

// The worker itself: what an all-users job asks for, into the system's tree (here a folder of the test).
TEST_F(AssociationTest, TheAllUsersWorkerRegistersAndRemovesWithoutAWindow) {
    TLinkExtention::SetSystemDataDirForTesting(home("system"));
    TLinkExtention::SetUseXdgMimeForTesting(false);
    const QString job = home("job.ini");
    TAssoctra::WriteRegisterFile(job, programs + "/keltramain", ".KLX", "Keltraファイル",
                                 programs + "/keltramain", 0, true);
    Association::TJobResult r = Association::RunAllUsersJob(job);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Message, "関連づけを登録しました。");
    EXPECT_TRUE(QFile::exists(home("system/mime/packages/keltra-klx.xml")));
    EXPECT_TRUE(ReadText(home("system/applications/mimeapps.list")).contains("keltra-klx.desktop"));
    EXPECT_FALSE(QFile::exists(home("data/mime/packages/keltra-klx.xml"))); // the user's tree is not touched

    // A job for the current user is none of the worker's: run as root it would change root's own.
    TAssoctra::WriteRegisterFile(job, programs + "/keltramain", ".KPG", "", programs + "/keltramain", 0,
                                 false);
    r = Association::RunAllUsersJob(job);
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Message.startsWith("すべてのユーザーの関連づけを指定したファイルではありません。"));
    EXPECT_FALSE(QFile::exists(home("system/mime/packages/keltra-kpg.xml")));

    TAssoctra::WriteUnregisterFile(job, ".KLX", true);
    r = Association::RunAllUsersJob(job);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Message, "関連づけを削除しました。");
    EXPECT_FALSE(QFile::exists(home("system/mime/packages/keltra-klx.xml")));
}

} // namespace
