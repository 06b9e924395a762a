// The library's export: what a caller can rely on, and what it never has to survive.
#include "../support/ChildCost.h"
#include "../support/InstallLock.h"
#include "ParserTestSupport.h"

#include "Exceptions.h"
#include "IniFile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

namespace {

// Expected in two places: as the text in the library's buffer and as the message of the exception
// the project reader throws.
const QString kMailTypeMessage = QStringLiteral(
    "メールの処理方法が不正です。\nこのエラーはバグです。\n作者まで連絡していただけると喜びます。");

TEST(ImportExportTest, TheLibraryExportsImportAlone) {
    QProcess nm;
    // -D lists the dynamic symbol table and --defined-only drops what the library merely imports,
    // so what remains is what a loader can find in it.
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(PROJECT_PARSER)});
    ASSERT_TRUE(nm.waitForFinished(60000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QStringList symbols;
    // A line of nm is address, type letter and name, so the last field is the name. The output
    // ends in a line break, which leaves an empty last piece to skip.
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            symbols.append(QString::fromLatin1(line.split(' ').last()));
    EXPECT_EQ(symbols, QStringList{QStringLiteral("Import")});
}

class ImportTest : public ParserTest {};

TEST_F(ImportTest, BadSourcesFailWithAMessageAndWriteNothing) {
    const QByteArray v5 = FileBytes(Fixture(QStringLiteral("orders-v5.KLX")));
    const QString notProject = QStringLiteral("プロジェクトファイルの形式が正しくありません。");
    struct Case {
        const char* name;
        QByteArray bytes; // null: the file is not there
        QString message;
    };
    // The binary case passes its length because the data starts with a zero byte; without it the
    // array would end there and be one more empty file. order.ini has no parameters at all, and
    // still the x in its order list is an error.
    const Case cases[] = {
        {"missing.KLX", QByteArray(), QStringLiteral("変換元のプロジェクトファイルが見つかりません。(%1)")},
        {"empty.KLX", QByteArray(""), notProject},
        {"empty.ini", QByteArray(""), notProject},
        {"binary.KLX", QByteArray("\x00\x01\xff\xfe\x89PNG\r\n\x1a\n\x00\x00", 13), notProject},
        {"truncated.KLX", v5.left(20), notProject},
        {"mailtype.KLX", "[SYSTEM]\r\nVERSION=5\r\n[EML]\r\nMAILTYPE=8\r\n", kMailTypeMessage},
        {"mailtype.ini", "[EML]\r\nMAILTYPE=-2\r\nPARAM=1\r\nPARAM0=a\r\n", kMailTypeMessage},
        {"order.ini", "[SYSTEM]\r\nVERSION=1\r\n[EML]\r\nPARAM=0\r\nPARAM_ORDER=0,x,1\r\n",
         QStringLiteral("'x' は有効な整数値ではありません")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = Path(QString::fromLatin1(c.name));
        // QByteArray() is null but QByteArray("") is only empty: missing.KLX is not written, while
        // empty.KLX becomes a file of zero bytes.
        if (!c.bytes.isNull())
            WriteBytes(source, c.bytes);
        const QString out = Path(QStringLiteral("out.KLX"));
        // The destination exists before the call, so a failed import that truncates, replaces or
        // deletes it shows up below.
        WriteBytes(out, "kept");
        const TImportResult r = CallImport(source, out);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.Message(), c.message.contains(QLatin1String("%1")) ? c.message.arg(source) : c.message);
        EXPECT_EQ(FileBytes(out), "kept");
        // Nothing half written is left beside it either.
        EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("out*")}, QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("out.KLX")});
    }
}

TEST_F(ImportTest, EveryCutOfAnOldProjectConvertsOrFailsWithAMessage) {
    for (const char* name : {"orders-v0.ini", "orders-v4.KLX", "orders-v6.KLX"}) {
        const QByteArray bytes = FileBytes(Fixture(QString::fromLatin1(name)));
        ASSERT_FALSE(bytes.isEmpty());
        const QString source = Path(QString::fromLatin1(name));
        // Prefixes of 0, 7, 14 and so on bytes, so cuts fall at varied places within lines; the
        // whole file is left out.
        for (qsizetype n = 0; n < bytes.size(); n += 7) {
            WriteBytes(source, bytes.left(n));
            const QString out = Path(QStringLiteral("cut.KLX"));
            QFile::remove(out);
            const TImportResult r = CallImport(source, out);
            // Both outcomes are allowed, but not silence: success must leave a file whose version
            // is 7 or more (0 is read when there is none), and failure must say something.
            if (r.result == 1)
                EXPECT_GE(
                    TMemIniFile(out).ReadInteger(QStringLiteral("SYSTEM"), QStringLiteral("VERSION"), 0), 7);
            else
                EXPECT_FALSE(r.Message().isEmpty()) << name << " cut at " << n;
        }
    }
}

TEST_F(ImportTest, ALongMessageIsCutAt254Units) {
    // No such file is made; the path only has to make the message longer than the buffer. Each あ
    // is one UTF-16 unit, so the cut cannot split a character.
    const QString source = Path(QString(300, u'あ') + QStringLiteral(".KLX"));
    const TImportResult r = CallImport(source, Path(QStringLiteral("out.KLX")));
    EXPECT_EQ(r.result, 0);
    const QString full = QStringLiteral("変換元のプロジェクトファイルが見つかりません。(%1)").arg(source);
    EXPECT_EQ(r.Message(), full.left(254));
    // CallImport starts with 255 zeroed units, so a zero in the last one shows that no text was
    // put there and Message() finds its end.
    EXPECT_EQ(r.buffer[254], 0);
}

TEST_F(ImportTest, NullOrEmptyPathsFailWithAMessage) {
    const QString source = Fixture(QStringLiteral("orders-v5.KLX"));
    const auto* src = reinterpret_cast<const char16_t*>(source.utf16());
    const QString out = Path(QStringLiteral("out.KLX"));
    const auto* dst = reinterpret_cast<const char16_t*>(out.utf16());
    // No destination, no source, and an empty destination. The casts give the pairs one type: a
    // bare nullptr would make a pair of nullptr_t, and a list of mixed types does not compile
    // here.
    for (const auto& [s, d] : {std::pair{src, (const char16_t*)nullptr},
                               std::pair{(const char16_t*)nullptr, dst}, std::pair{src, u""}}) {
        const TImportResult r = CallImport(s, d);
        EXPECT_EQ(r.result, 0);
        EXPECT_FALSE(r.Message().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(out));
    // An empty name plus the added extension would be ".KLX" in the current folder, so a stray
    // file would turn up there and not in the temporary one.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral(".KLX"))));
}

TEST_F(ImportTest, TheDestinationIsAlwaysAProjectFileAndNothingElseIsReplaced) {
    const QString source = Fixture(QStringLiteral("orders-v5.KLX"));

    // Another extension becomes ".KLX"; the file under the given name stays as it was.
    WriteBytes(Path(QStringLiteral("a.tmp")), "tmp");
    TImportResult r = CallImport(source, Path(QStringLiteral("a.tmp")));
    EXPECT_EQ(r.result, 1) << r.Message().toStdString();
    EXPECT_EQ(FileBytes(Path(QStringLiteral("a.tmp"))), "tmp");
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("a.KLX"))));
    r = CallImport(source, Path(QStringLiteral("noext")));
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("noext.KLX"))));

    // Any letter case of the extension keeps the name; what the file held is dropped.
    WriteBytes(Path(QStringLiteral("b.klx")), "[OLD]\r\nKEY=1\r\n");
    r = CallImport(source, Path(QStringLiteral("b.klx")));
    EXPECT_EQ(r.result, 1);
    const TMemIniFile written(Path(QStringLiteral("b.klx")));
    EXPECT_FALSE(written.SectionExists(QStringLiteral("OLD")));
    EXPECT_EQ(written.ReadInteger(QStringLiteral("SYSTEM"), QStringLiteral("VERSION"), 0), 7);
    // Where file names differ by case, b.klx and b.KLX are two files; the converter must not make
    // the second.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("b.KLX"))));

    // A rename never overwrites a file that is there.
    WriteBytes(Path(QStringLiteral("c.KLX")), "mine");
    // c.tmp would turn into c.KLX, which exists. The caller did not name that file, so the call is
    // refused, whereas b.klx above was named outright and is replaced.
    r = CallImport(source, Path(QStringLiteral("c.tmp")));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.Message(),
              QStringLiteral("変換先のファイル %1 がすでにあります。").arg(Path(QStringLiteral("c.KLX"))));
    EXPECT_EQ(FileBytes(Path(QStringLiteral("c.KLX"))), "mine");
}

TEST_F(ImportTest, AnUnwritableDestinationFailsWithAMessage) {
    const TImportResult r =
        CallImport(Fixture(QStringLiteral("orders-v5.KLX")), Path(QStringLiteral("no/such/folder/out.KLX")));
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.Message().contains(Path(QStringLiteral("no/such/folder/out.KLX"))))
        << r.Message().toStdString();
}

TEST_F(ImportTest, TheCallersEventsRunWhileSectionsAreRead) {
    int argc = 1;
    char name[] = "projectparser_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    bool ran = false;
    // A timer of 0 ms fires only when events are processed on this thread. The test itself does
    // not do that, so ran can turn true only inside CallImport.
    QTimer::singleShot(0, [&] { ran = true; });
    const TImportResult r =
        CallImport(Fixture(QStringLiteral("orders-v6.KLX")), Path(QStringLiteral("out.KLX")));
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(ran);
}

// The project reader of the programs: an old project goes through the library next to the program,
// and its failure arrives as the library's message.
TEST_F(ImportTest, TheProjectReaderConvertsThroughTheLibraryBesideTheProgram) {
    ASSERT_TRUE(QFileInfo::exists(OldProjectParserLibraryPath()))
        << OldProjectParserLibraryPath().toStdString();
    TSettingFile project;
    project.Load(Fixture(QStringLiteral("orders-v5.KLX")));
    EXPECT_EQ(project.Params().size(), 6u);

    const QString bad = Path(QStringLiteral("bad.KLX"));
    WriteBytes(bad, "[SYSTEM]\r\nVERSION=4\r\n[EML]\r\nMAILTYPE=9\r\n");
    try {
        project.Load(bad);
        ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kMailTypeMessage);
    }
}

// Old projects kept passwords in the clear; the converted project keeps them in the credential store.
TEST_F(ImportTest, PasswordsLeaveTheProjectFile) {
    const QString out = Path(QStringLiteral("out.KLX"));
    // The order counts: the v6 password contains the v5 one, so with v6 first a store that keeps
    // its entries would satisfy the v5 check from the earlier round.
    for (const char* name : {"orders-v5.KLX", "orders-v6.KLX"}) {
        QFile::remove(out);
        ASSERT_EQ(CallImport(Fixture(QString::fromLatin1(name)), out).result, 1);
        const QByteArray written = FileBytes(out);
        EXPECT_FALSE(written.contains("himitsu")) << name;
        EXPECT_TRUE(
            store_.StoreBytes().contains(name == std::string("orders-v5.KLX") ? "himitsu" : "pop-himitsu"));
    }
}

// Installed, the library lies beside keltramain, which opens old projects through it.
TEST_F(ImportTest, TheInstalledProgramConvertsThroughTheInstalledLibrary) {
    const QString prefix = Path(QStringLiteral("prefix"));
    const TInstallLock lock(QStringLiteral(KELTRA_BUILD_DIR));
    QProcess install;
    install.start(
        QStringLiteral(KELTRA_CMAKE),
        {QStringLiteral("--install"), QStringLiteral(KELTRA_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString programs = prefix + QStringLiteral("/" KELTRA_INSTALL_DIR);
    ASSERT_TRUE(QFileInfo::exists(programs + QStringLiteral("/libVantorProjectParser.so")));

    // The program gets copies of the mails and the project and runs in the temporary folder, so
    // whatever it does to them leaves the examples alone.
    QDir(dir_.path()).mkpath(QStringLiteral("mail"));
    const QDir mails(QStringLiteral(KELTRA_EXAMPLES "/mail"));
    for (const QString& m : mails.entryList({QStringLiteral("*.eml")}, QDir::Files))
        QFile::copy(mails.filePath(m), Path(QStringLiteral("mail/") + m));
    QFile::copy(Fixture(QStringLiteral("orders-v6.KLX")), Path(QStringLiteral("orders.KLX")));
    QProcess run;
    run.setWorkingDirectory(dir_.path());
    const QString csv = Path(QStringLiteral("orders.csv"));
    run.start(programs + QStringLiteral("/keltramain"),
              {QStringLiteral("-a"), Path(QStringLiteral("orders.KLX")), csv, QStringLiteral("0"),
               QStringLiteral("0"), QStringLiteral("1")});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_EQ(FileBytes(csv).count("\r\n"), 6);
}

// Projects written by hand: the readers that drop blanks around names and values do so (the older
// in-memory reader of versions 3 to 6 never did, and its parameters keep that).
TEST_F(ImportTest, BlanksAroundEqualsSignsAreDroppedByTheReadersThatDropThem) {
    // Three different ways in: an old project file, one already in version 7, whose version must
    // itself be found behind blanks, and an .ini of the oldest layout.
    const std::pair<const char*, const char*> cases[] = {
        {"v5.KLX", "[SYSTEM]\nVERSION=5\n"},
        {"v7.KLX", "[ SYSTEM ]\nVERSION = 7\n"},
        {"v0.ini", "[SYSTEM]\nVERSION=0\n"},
    };
    for (const auto& [name, head] : cases) {
        SCOPED_TRACE(name);
        // Blanks stand in the section name, around the keys and at both ends of values; "DIRECTORY
        // = /mail/x " has to arrive as "/mail/x". PARAM=0 keeps parameters out of the test.
        const QString source =
            WriteOld(QString::fromLatin1(name),
                     QString::fromLatin1(head) +
                         QStringLiteral("[ EML ]\nMAILTYPE = 0\nDIRECTORY = /mail/x \nPARAM=0\n"
                                        "[CSV]\nSAVEFILENAME =  受注.csv \n"));
        const auto project = Convert(source);
        EXPECT_EQ(project->MailDirectory, QStringLiteral("/mail/x"));
        EXPECT_EQ(project->CsvSaveParam.FileName, QStringLiteral("受注.csv"));
    }
}

// A damaged or hand-made old project costs a small multiple of its size, its blank lines nothing,
// and one past the limits is refused with a message naming it.
TEST_F(ImportTest, LargeOldProjectsCostASmallMultipleOfTheirSize) {
    // Some 33.5 million empty lines of one byte each; a reader that kept an object for each would
    // go far past the memory limit below.
    const QByteArray blank(32 * 1024 * 1024, '\n');
    const std::pair<const char*, QByteArray> cases[] = {
        {"big.KLX", "[SYSTEM]\r\nVERSION=5\r\n[EML]\r\nPARAM=1\r\n" + blank + "[PARAM_0]\r\nPARAM_KEY=k\r\n"},
        {"big.ini", "[SYSTEM]\r\nVERSION=2\r\n[EML]\r\nPARAM=1\r\n" + blank + "PARAM_KEY0=k\r\n"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString source = Path(QString::fromLatin1(name));
        WriteBytes(source, bytes);
        const QString out = Path(QStringLiteral("out.KLX"));
        // Run in a child process so that the time and the peak memory are those of this one call.
        // Only a yes or no comes back; the converted file is read from disk afterwards.
        const TChildCost cost = RunInChild([&] { return CallImport(source, out).result == 1; });
        EXPECT_TRUE(cost.ok);
        EXPECT_LT(cost.seconds, 20 * kTimeFactor);
        if (kMemoryIsMeasurable) {
            // For these files of about 33.6 million bytes the bound is 3.5 times that plus 32
            // million, about 149 million bytes. The factor 1024 turns KiB into bytes.
            EXPECT_LT(cost.peakKiB * 1024.0, 3.5 * double(bytes.size()) + 32e6) << cost.peakKiB;
        }
        // The key stands after the blank lines, so finding it proves that reading went on past
        // them. The converted file holds it in Base64: k becomes aw==.
        EXPECT_EQ(TMemIniFile(out).ReadString(QStringLiteral("PARAM_0"), QStringLiteral("PARAM_KEY")),
                  QString::fromLatin1(QByteArray("k").toBase64()));
    }

    QByteArray sections = "[SYSTEM]\r\nVERSION=5\r\n";
    // The loop runs once more than the limit, and with SYSTEM the file has kMaxSections + 2
    // sections.
    for (qsizetype i = 0; i <= TMemIniFile::kMaxSections; ++i)
        sections += "[PARAM_" + QByteArray::number(i) + "]\r\n";
    const QString source = Path(QStringLiteral("sections.KLX"));
    WriteBytes(source, sections);
    const TImportResult r = CallImport(source, Path(QStringLiteral("out2.KLX")));
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.Message().startsWith(source + QStringLiteral(" は"))) << r.Message().toStdString();
}

} // namespace
