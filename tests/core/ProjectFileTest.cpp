/*
 * Exercises loading, saving, comparing and clearing of TSettingFile with files in a temporary
 * folder. The fixture sets up a private credential store before a test body runs; Loaded() reads a
 * given path, and LoadedFrom() first writes the given bytes to in.KLX and then reads that. Round
 * trips are checked both as objects and as bytes, and the tests of refused or failed saves also
 * compare the old file's bytes afterwards. The last test covers the text encoding by itself and
 * needs no files.
 */
#include "CredentialStore.h"
#include "Exceptions.h"
#include "FileOps.h"
#include "IniFile.h"
#include "Paths.h"
#include "Pop3TestSupport.h"
#include "TSettingFile.h"
#include "Tsettingfileparserunicode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "../support/FullFileSystem.h"
#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Only the key and the field name vary; the other arguments are fixed, so two parameters built
// here differ in nothing but these two texts.
TOrderedParamString BodyParam(const QString& key, const QString& name) {
    return TOrderedParamString(0, key, 0, name, 1, 0, false, false, false, 0, true, 0, false, 0, QString(),
                               false, false, false, 2, false, 0, QString());
}

class ProjectFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    std::unique_ptr<TSettingFile> Loaded(const QString& path) {
        auto p = std::make_unique<TSettingFile>();
        p->Load(path);
        return p;
    }
    // Each call overwrites the same in.KLX, so the file left on disk is that of the last call. The
    // old-project test relies on this when it loads in.KLX by name.
    std::unique_ptr<TSettingFile> LoadedFrom(const QByteArray& text) {
        WriteFile(Path("in.KLX"), text);
        return Loaded(Path("in.KLX"));
    }

    // As a fixture member it switches the environment before the test body runs and back after it.
    // Its folder is separate from dir, so the store's file does not appear among the projects.
    TPrivateCredentialStore store;
    QTemporaryDir dir;
};

// The hand-written project in the stored format: CP932, Base64 parameter texts, a plain POP3 password
// and a Base64 SMTP password.
const QString kSample = QStringLiteral(KELTRA_TEST_DATA "/project/sample.KLX");

TEST_F(ProjectFileTest, HandWrittenProjectLoadsEverySection) {
    auto p = Loaded(kSample);
    EXPECT_EQ(p->MailType, MailType::UnixMbox);
    EXPECT_EQ(p->MailDirectory, U("/home/taro/メール/受注.mbox"));
    // A fatal check, because the lines below index into the list.
    ASSERT_EQ(p->Params().size(), 3u);
    EXPECT_EQ(p->Params()[0].GetParamKey(), U("注文番号："));
    EXPECT_TRUE(p->Params()[0].IsTrim());
    EXPECT_EQ(p->Params()[1].GetPosType(), TOrderedParamString::ptHeader);
    EXPECT_EQ(p->Params()[1].GetMailAddress(), 1);
    const TOrderedParamString& memo = p->Params()[2];
    EXPECT_EQ(memo.GetFieldName(), U(" 備考 ")); // blanks at both ends survive
    EXPECT_EQ(memo.GetParamKey(), U("^備考\\s*"));
    EXPECT_TRUE(memo.IsRegExp());
    EXPECT_EQ(memo.GetEndString(), U("以上"));
    EXPECT_EQ(memo.GetStartLineNumber(), 3);
    EXPECT_EQ(memo.GetStringCount(), 200);
    EXPECT_EQ(memo.GetKeySearchRange(), U("――――"));
    EXPECT_TRUE(p->ParamRepeat && p->WithInlineText && p->ParseBodyHtml && p->ExitOutlook);
    EXPECT_EQ(p->CsvSaveParam.FileName, U("/home/taro/受注一覧.csv"));
    EXPECT_EQ(p->CsvSaveParam.SaveType, 1);
    EXPECT_FALSE(p->CsvSaveParam.MakeBackup);
    EXPECT_EQ(p->CsvSaveParam.FileEncoding, 1);
    const TLoadMailCondition* c = p->GetLoadCondition();
    EXPECT_TRUE(c->IsCheckDate);
    EXPECT_EQ(c->LoadDateType, TLoadMailCondition::ldtContinue);
    EXPECT_EQ(c->LoadDateFrom, At(2024, 4, 1, 10));
    ASSERT_EQ(c->GetFilterRules().size(), 1u);
    EXPECT_TRUE(p->AfterTaskMoveMail);
    EXPECT_EQ(p->AfterTaskMoveDir, U("/home/taro/済み"));
    EXPECT_EQ(p->SortInfos, (std::vector<TCsvSorter::TSortInfo>{{2, 1}, {0, 0}}));
    EXPECT_TRUE(p->UseErrorMail);
    EXPECT_EQ(p->MailServerConfig->SmtpPassword(), U("smtp-秘密"));
    EXPECT_EQ(p->ErrorMail.Body, QStringList({U("変換に失敗しました。"), U("プロジェクト: 受注")}));
    EXPECT_EQ(p->ReceiveConfig->Pop3Config.Password, "pop-himitsu");
    EXPECT_EQ(p->ReceiveConfig->Pop3Config.Port, 995);
    EXPECT_EQ(p->ReceiveConfig->MAIL_BACKUP_DIR, U("/home/taro/受信/控え"));
    // Fatal as well, since the next line dereferences the pointer.
    ASSERT_NE(p->ReceiveConfig->Uidl->GetUidl("taro@pop.example.jp"), nullptr);
    EXPECT_EQ(p->ReceiveConfig->Uidl->GetUidl("taro@pop.example.jp")->size(), 3);
    EXPECT_EQ(p->AttachedFileSaveDir, U("/home/taro/添付"));
    EXPECT_TRUE(p->Timer.EnableStartUp);
    EXPECT_EQ(p->Timer.Second, 300);
}

TEST_F(ProjectFileTest, SavingWritesTheSameBytesWithThePasswordsMovedToTheStore) {
    auto p = Loaded(kSample);
    EXPECT_EQ(p->Save(Path("out.KLX")), Path("out.KLX"));
    // The expected file is the sample itself with the two password values cut out, so a change in
    // any other byte, section order and line ends included, fails the comparison.
    QByteArray expected = FileBytes(kSample);
    // The search text includes the value, so the SmtpPassword line, which also ends in
    // "Password=", is not touched by this replacement.
    expected.replace("Password=pop-himitsu", "Password=");
    expected.replace("SmtpPassword=" + QByteArray("smtp-秘密").toBase64(), "SmtpPassword=");
    EXPECT_EQ(FileBytes(Path("out.KLX")), expected);
    using Platform::TCredentialStore;
    // The key is built from the kind of account, the user and the host. Both accounts belong to
    // the same user, so the kind and the host keep the two passwords apart.
    EXPECT_EQ(TCredentialStore::Read(TCredentialStore::AccountKey("pop3", "taro", "pop.example.jp")),
              "pop-himitsu");
    EXPECT_EQ(TCredentialStore::Read(TCredentialStore::AccountKey("smtp", "taro", "smtp.example.jp")),
              U("smtp-秘密"));
    EXPECT_FALSE(FileBytes(Path("out.KLX")).contains("himitsu"));

    // The saved file loads equal, passwords from the store, and saves to the same bytes again.
    auto again = Loaded(Path("out.KLX"));
    EXPECT_TRUE(again->Equals(*p));
    // This time the passwords came from the store rather than from the file, and saving must still
    // leave them out of the file.
    again->Save(Path("again.KLX"));
    EXPECT_EQ(FileBytes(Path("again.KLX")), expected);
}

TEST_F(ProjectFileTest, SavesOnAFullDiskFailAndKeepTheOldFileByteForByte) {
    TFullFileSystem fs;
    KELTRA_NEED_FULL_FILE_SYSTEM(fs);
    const QByteArray old = FileBytes(kSample);
    // The project has to go in before Fill() uses up the space; afterwards there would be no room
    // for it.
    ASSERT_TRUE(fs.Put("p.KLX", old));
    ASSERT_TRUE(fs.Fill());
    auto p = Loaded(fs.Path("p.KLX"));
    // Makes the project differ from the file, so a save that got through would show up in the byte
    // comparison.
    p->MailDirectory = U("/home/taro/別のフォルダ");
    // Three ways to write the same file: the whole project, the parameters alone, and the POP3
    // part with its UIDLs. They must fail alike.
    const std::function<void()> saves[] = {
        [&] { p->Save(fs.Path("p.KLX")); },
        [&] { p->Save(fs.Path("p.KLX"), true); },
        [&] {
            // The UIDL store after a receive.
            p->ReceiveConfig->Uidl->SetUidl(QStringLiteral("taro@pop.example.jp"), QStringList{"a", "b"});
            p->SavePop3Config(fs.Path("p.KLX"));
        },
    };
    for (const auto& save : saves) {
        try {
            save();
            ADD_FAILURE() << "saved on a full disk";
        } catch (const EIniFileException& e) {
            // The message has to name the file and carry the system's text for ENOSPC, so a save
            // that failed for some other reason does not pass.
            EXPECT_TRUE(e.Message().startsWith(fs.Path("p.KLX") + QStringLiteral(" に書き込めません。")));
            EXPECT_TRUE(e.Message().contains(Platform::SystemErrorText(ENOSPC))) << e.Message().toStdString();
        }
        EXPECT_EQ(FileBytes(fs.Path("p.KLX")), old);
    }
    // Hidden files are listed too, so a temporary file left behind by a failed save would be
    // found. Besides the project only the filler may remain.
    EXPECT_EQ(QDir(fs.Path(".")).entryList(QDir::Files | QDir::Hidden), QStringList({".filler", "p.KLX"}));
}

TEST_F(ProjectFileTest, ALineBreakInAValueIsRefusedAndTheSavedProjectKept) {
    auto p = Loaded(kSample);
    // Saved once while the values are still good, so there is a project on disk that the refused
    // save could damage.
    p->Save(Path("p.KLX"));
    const QByteArray saved = FileBytes(Path("p.KLX"));
    // Saved as it stood, the folder name would turn on the after-task that deletes the mails.
    p->MailDirectory = U("/mail\n[AFTER_TASK]\nAFTER_TASK_MOVE_MAIL=1\nAFTER_TASK_MOVE_TYPE=2");
    EXPECT_THROW(p->Save(Path("p.KLX")), EIniFileException);
    // The exception alone is not enough: the file must also hold the same bytes as before the
    // attempt.
    EXPECT_EQ(FileBytes(Path("p.KLX")), saved);
}

TEST_F(ProjectFileTest, ANewProjectRoundTripsThroughSaveAndLoad) {
    TSettingFile p;
    auto header = BodyParam("Subject:", U("件名"));
    header.SetPosType(TOrderedParamString::ptHeader);
    header.SetEndString("ignored for headers"); // not saved for a header parameter
    p.AddParam(header);
    // The key tests two things at once: blanks at both ends, which a plain INI value could lose,
    // and a wave dash (U+301C), which decoding returns as U+FF5E.
    p.AddParam(BodyParam(U(" 波〜ダッシュ "), U("金額")));
    p.AddParam(TOrderedParamString::CreateBlankParam(QString()));
    p.Save(Path("new.KLX"));

    TMemIniFile ini(Path("new.KLX"));
    // The order of the sections is part of what is checked. There is no UIDL section here, while a
    // saved sample, which has stored UIDLs, shows one between POP3 and ATTACHED_FILE.
    EXPECT_EQ(ini.ReadSections(),
              QStringList({"EML", "PARAM_0", "PARAM_1", "PARAM_2", "CSV", "LoadCondition", "AFTER_TASK",
                           "AFTER_EXIT_OUTLOOK", "ERROR_MAIL", "POP3", "ATTACHED_FILE", "TIMER", "SYSTEM"}));
    EXPECT_EQ(ini.ReadSection("EML"), QStringList({"PARAM", "ParamRepeat", "MAILTYPE", "DIRECTORY",
                                                   "WithInlineText", "ParseBodyHtml"}));
    // A header parameter still gets the full set of 22 keys; the end string it does not use is
    // written as an empty value.
    EXPECT_EQ(ini.ReadSection("PARAM_0").size(), 22);
    EXPECT_EQ(ini.ReadString("PARAM_0", "ENDSTR"), "");
    EXPECT_EQ(ini.ReadString("PARAM_2", "PARAM_KEY"), ""); // an empty key stays an empty value
    EXPECT_EQ(ini.ReadString("SYSTEM", "VERSION"), "7");

    auto back = Loaded(Path("new.KLX"));
    ASSERT_EQ(back->Params().size(), 3u);
    EXPECT_EQ(back->Params()[0].GetEndString(), "");
    // The wave dash comes back in the one form decoded text always uses.
    EXPECT_EQ(back->Params()[1].GetParamKey(), U(" 波～ダッシュ "));
    EXPECT_FALSE(back->ReceiveConfig->Pop3Config.Enabled);
    EXPECT_EQ(back->ReceiveConfig->Pop3Config.Port, 110);
    // From then on what is saved loads back equal and saves to the same bytes.
    back->Save(Path("new2.KLX"));
    auto third = Loaded(Path("new2.KLX"));
    // The comparison is with back and not with p, because p still holds the wave dash as typed
    // while back has the decoded form.
    EXPECT_TRUE(third->Equals(*back));
    third->Save(Path("new3.KLX"));
    EXPECT_EQ(FileBytes(Path("new3.KLX")), FileBytes(Path("new2.KLX")));
}

TEST_F(ProjectFileTest, ReaderTakesDefaultsAndBoundsWhatTheFileSays) {
    // Parameters: only listed sections that exist, in section order, no more than the column limit.
    QByteArray params = "[SYSTEM]\r\nVERSION=7\r\n[EML]\r\nPARAM=3\r\n";
    // PARAM=3 admits the indexes 0 to 2. Section 1 does not exist and is skipped, section 3 lies
    // past the count, so f0 and f2 remain. The lower-case section names are found all the same.
    for (int i : {0, 2, 3})
        params += "[param_" + QByteArray::number(i) +
                  "]\r\nFIELD_NAME=" + QString("f%1").arg(i).toUtf8().toBase64() +
                  "\r\nSTART_LINE_NUMBER=0\r\n";
    auto p = LoadedFrom(params);
    ASSERT_EQ(p->Params().size(), 2u);
    EXPECT_EQ(p->Params()[0].GetFieldName(), "f0");
    EXPECT_EQ(p->Params()[1].GetFieldName(), "f2");
    // The file says 0 and the loaded value is 2. The row type and the order below are absent from
    // the file and show their defaults.
    EXPECT_EQ(p->Params()[1].GetStartLineNumber(), 2);
    EXPECT_EQ(p->Params()[1].GetRowType(), TOrderedParamString::rtSingleLine);
    EXPECT_EQ(p->Params()[1].GetParamOrder(), -1);

    // Index 16383 is the last one inside the limit of 16384 columns, so the second section is
    // dropped although PARAM=20000 would admit it. VERSION=8 shows that a version above 7 is read
    // directly.
    QByteArray many = "[SYSTEM]\r\nVERSION=8\r\n[EML]\r\nPARAM=20000\r\n[PARAM_16383]\r\n[PARAM_16384]\r\n";
    EXPECT_EQ(LoadedFrom(many)->Params().size(), 1u);
    // A negative count means no parameters, even though a PARAM_0 section is there.
    EXPECT_EQ(LoadedFrom("[SYSTEM]\r\nVERSION=7\r\n[EML]\r\nPARAM=-4\r\n[PARAM_0]\r\n")->Params().size(), 0u);

    struct Case {
        QByteArray text;
        std::function<void(const TSettingFile&)> check;
    };
    // Each text holds only the keys that matter; the loop adds the SYSTEM section. For the date
    // check, LoadDate=0 wins over IsCheckDate=1, and without a LoadDate key IsCheckDate decides
    // alone.
    const Case cases[] = {
        {"[AFTER_TASK]\nSORT=3,1,0",
         [](const TSettingFile& s) {
             // SORT is a flat list of column and order pairs: "3,1,0" gives the pair 3 and 1, and
             // the 0 without a partner is dropped.
             EXPECT_EQ(s.SortInfos, (std::vector<TCsvSorter::TSortInfo>{{3, 1}}));
         }},
        {"[AFTER_TASK]\nSORT=\nAFTER_TASK_MOVE_TYPE=7",
         [](const TSettingFile& s) {
             EXPECT_TRUE(s.SortInfos.empty());
             // A move type of 7 is out of range and falls back to 0.
             EXPECT_EQ(s.AfterTaskMoveType, 0);
         }},
        {"[CSV]\nSAVEFILEENCODING=2\nSAVETYPE=5\nMAKEBACKUP=x",
         [](const TSettingFile& s) {
             // Not every number is bounded: encoding 2 falls back to 0, but save type 5 is kept as
             // read. The unreadable backup flag becomes true, which is also its default.
             EXPECT_EQ(s.CsvSaveParam.FileEncoding, 0);
             EXPECT_EQ(s.CsvSaveParam.SaveType, 5);
             EXPECT_TRUE(s.CsvSaveParam.MakeBackup);
         }},
        {"[EML]\nMAILTYPE=3", [](const TSettingFile& s) { EXPECT_EQ(s.MailType, 3); }},
        {"[LoadCondition]\nLoadDate=0\nIsCheckDate=1",
         [](const TSettingFile& s) { EXPECT_FALSE(s.GetLoadCondition()->IsCheckDate); }},
        {"[LoadCondition]\nIsCheckDate=1",
         [](const TSettingFile& s) { EXPECT_TRUE(s.GetLoadCondition()->IsCheckDate); }},
        // The date decides nothing while LoadDate switches the check off.
        {"[LoadCondition]\nLoadDate=0\nIsCheckDate=1\nLoadDateType=4\nLoadDateFrom=soon",
         [](const TSettingFile& s) { EXPECT_FALSE(s.GetLoadCondition()->IsCheckDate); }},
        {"[EML]\nPARAM=0",
         [](const TSettingFile& s) {
             // With next to nothing in the file, these are the values a missing key or section
             // takes.
             EXPECT_FALSE(s.Timer.EnableStartUp);
             EXPECT_EQ(s.Timer.Second, 600);
             EXPECT_FALSE(s.ReceiveConfig->Pop3Config.Enabled);
             EXPECT_EQ(s.ReceiveConfig->Pop3Config.Name, "POP3");
             EXPECT_TRUE(s.CsvSaveParam.MakeBackup);
         }},
        {"[AFTER_TASK]\nSORT=" + QByteArray("1,").repeated(70000),
         [](const TSettingFile& s) { EXPECT_EQ(s.SortInfos.size(), 16384u); }},
    };
    for (const Case& c : cases) {
        // Cut to 60 bytes because the last row is 140000 bytes long. Its 70000 numbers would make
        // 35000 sort pairs, of which the first 16384 are kept.
        SCOPED_TRACE(c.text.left(60).toStdString());
        // Without version 7 in the SYSTEM section the text would be sent to the converter library
        // instead of being read here.
        c.check(*LoadedFrom(c.text + "\n[SYSTEM]\nVERSION=7\n"));
    }

    // LoadDate alone switching the check on makes an unreadable date an error, as IsCheckDate does.
    EXPECT_THROW(LoadedFrom("[LoadCondition]\nLoadDate=1\nLoadDateType=6\nLoadDateFrom=soon\n"
                            "[SYSTEM]\nVERSION=7\n"),
                 EConvertError);

    // An unknown mail type stops the load, unlike the values above that fall back to a default.
    try {
        LoadedFrom("[EML]\r\nMAILTYPE=9\r\n[SYSTEM]\r\nVERSION=7\r\n");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(U("メールの処理方法が不正です。")));
    }
}

TEST_F(ProjectFileTest, GarbageOrMissingFilesGiveErrorsNotCrashes) {
    TSettingFile p;
    EXPECT_THROW(p.Load(Path("missing.KLX")), EInOutError);
    // Bytes that are no INI text at all, with a version: every key takes its default.
    QByteArray junk(4096, '\0');
    // Since 131 is odd, 256 steps run through each byte value once, starting 7, 138, 13, so the
    // junk holds NULs, line ends and brackets; 4096 bytes make 16 such rounds.
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 131 + 7) % 256);
    // The version comes first so that the text is read here and not converted. The count does not
    // fit a 32-bit integer and yields no parameters, and the empty mail type reads as 0.
    auto loaded = LoadedFrom("[SYSTEM]\nVERSION=7\n[EML]\nPARAM=99999999999\nMAILTYPE=\n" + junk);
    EXPECT_TRUE(loaded->Params().empty());
    EXPECT_EQ(loaded->MailType, 0);
}

TEST_F(ProjectFileTest, SaveWritesTheNameWithTheProjectExtension) {
    // The last suffix is replaced unless it is already the project's in either letter case:
    // "b.klx" stays, "f.x.y" becomes "f.x.KLX". A dot in a folder name is no suffix, so "d.v2/e"
    // gets one added.
    const struct {
        const char* given;
        const char* written;
    } cases[] = {
        {"a.txt", "a.KLX"},       {"b.klx", "b.klx"},   {"c", "c.KLX"},
        {"d.v2/e", "d.v2/e.KLX"}, {"f.x.y", "f.x.KLX"},
    };
    QDir(dir.path()).mkpath("d.v2");
    // This file has the very name passed to Save, and it must survive, since the project goes to
    // a.KLX beside it.
    WriteFile(Path("a.txt"), "keep");
    TSettingFile p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // Save returns the path it really wrote, which can differ from the one given, so a caller
        // should go on with the returned one.
        EXPECT_EQ(p.Save(Path(c.given)), Path(c.written));
        EXPECT_TRUE(QFile::exists(Path(c.written)));
    }
    EXPECT_EQ(FileBytes(Path("a.txt")), "keep");
}

TEST_F(ProjectFileTest, SavingTheParametersAloneKeepsTheRestOfASavedProject) {
    auto p = Loaded(kSample);
    p->Save(Path("full.KLX"));
    const QByteArray full = FileBytes(Path("full.KLX"));
    // One parameter fewer, so the file now holds a PARAM_2 section that the next save has to
    // remove.
    p->Params().pop_back();
    p->Params()[0].SetFieldName(U("受注番号"));
    p->ParamRepeat = false;
    p->MailDirectory = "/changed"; // not written by a parameters-only save
    p->Save(Path("full.KLX"), true);

    TMemIniFile ini(Path("full.KLX"));
    // PARAM_2 is gone and the sections outside the parameters are still in place, UIDL among them.
    EXPECT_EQ(ini.ReadSections(), QStringList({"EML", "PARAM_0", "PARAM_1", "CSV", "LoadCondition",
                                               "AFTER_TASK", "AFTER_EXIT_OUTLOOK", "ERROR_MAIL", "POP3",
                                               "UIDL", "ATTACHED_FILE", "TIMER", "SYSTEM"}));
    auto back = Loaded(Path("full.KLX"));
    ASSERT_EQ(back->Params().size(), 2u);
    EXPECT_EQ(back->Params()[0].GetFieldName(), U("受注番号"));
    EXPECT_FALSE(back->ParamRepeat);
    EXPECT_EQ(back->MailDirectory, U("/home/taro/メール/受注.mbox"));
    // The folder was changed in memory but not saved; taking the file's value lets Equals compare
    // the remainder.
    p->MailDirectory = back->MailDirectory;
    EXPECT_TRUE(back->Equals(*p)); // UIDLs, POP3 account, error mail and all the rest are still there

    // A file that is no saved project yet gets the parameters alone.
    TSettingFile fresh;
    fresh.AddParam(BodyParam("k", "n"));
    fresh.Save(Path("params.KLX"), true);
    // SYSTEM is written along with the parameters, because loading looks there for the version.
    EXPECT_EQ(TMemIniFile(Path("params.KLX")).ReadSections(), QStringList({"EML", "PARAM_0", "SYSTEM"}));
    EXPECT_EQ(TMemIniFile(Path("params.KLX")).ReadSection("EML"), QStringList({"PARAM", "ParamRepeat"}));
    EXPECT_NE(full, FileBytes(Path("full.KLX")));
}

TEST_F(ProjectFileTest, OldProjectsGoThroughTheConverterLibrary) {
    // Lists the project files in the private temporary folder, so the lists before and after show
    // whether a converted copy stayed behind.
    const auto tempKlx = [] { return QDir(Platform::PrivateTempDir()).entryList({"*.KLX"}, QDir::Files); };
    const QStringList before = tempKlx();
    // The setting is static and outlives the test, which is why it is reset at the end.
    TSettingFile::SetOldProjectLibrary(FAKE_PROJECT_PARSER);
    // The stand-in library writes a version-7 project with nothing but its version.
    for (const char* text :
         {"[SYSTEM]\r\nVERSION=6\r\n", "[EML]\r\nDIRECTORY=/x\r\n", "[SYSTEM]\r\nVERSION=-1\r\n"}) {
        auto p = LoadedFrom(text);
        // The second text names the folder /x, so an empty value shows that the converted file was
        // loaded and not the original.
        EXPECT_EQ(p->MailDirectory, "");
    }
    WriteFile(Path("fail-long.KLX"), "[SYSTEM]\r\nVERSION=5\r\n");
    TSettingFile p;
    try {
        p.Load(Path("fail-long.KLX"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().size(), 254);
    }
    // Points to a library that does not exist. in.KLX still holds the text with version -1, so
    // loading it needs the library and fails; the message gives the library's file name without
    // its folder.
    TSettingFile::SetOldProjectLibrary(dir.filePath("nowhere/libVantorProjectParser.so"));
    try {
        p.Load(Path("in.KLX"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("libVantorProjectParser.soの読み込みに失敗しました。"));
    }
    TSettingFile::SetOldProjectLibrary(QString());
    EXPECT_EQ(tempKlx(), before); // the converted copies are gone
}

TEST_F(ProjectFileTest, EqualityComparesEveryPartExactly) {
    TSettingFile a, b;
    a.AddParam(BodyParam("x", "1"));
    a.AddParam(BodyParam("y", "2"));
    b.AddParam(BodyParam("y", "2"));
    b.AddParam(BodyParam("x", "1"));
    // The same two parameters in opposite order are not equal, because their order counts. After
    // the swap they are.
    EXPECT_FALSE(a.Equals(b));
    std::swap(b.Params()[0], b.Params()[1]);
    EXPECT_TRUE(a.Equals(b));
    a.AttachedFileSaveDir = "/Att";
    b.AttachedFileSaveDir = "/att";
    EXPECT_FALSE(a.Equals(b));
    // Each difference is undone before the next one is made, so every false result has a single
    // cause.
    b.AttachedFileSaveDir = "/Att";
    b.Timer.EnableStartUp = true;
    EXPECT_FALSE(a.Equals(b));
    b.Timer.EnableStartUp = false;
    b.ReceiveConfig->Uidl->Add("u@h", "1");
    EXPECT_FALSE(a.Equals(b));

    TSettingFileBase base;
    TSettingFile empty;
    // Comparison is not symmetric across the two classes: a full project never equals a plain base
    // object, while the base looks only at the fields it has itself.
    EXPECT_FALSE(empty.Equals(base));
    EXPECT_TRUE(base.Equals(empty)); // the base compares its own part only
    // The two setters treat a bad value differently: this one throws and leaves the type at 0,
    // while the move type below ends as 0 without an exception.
    EXPECT_THROW(empty.SetMailType(8), Exception);
    EXPECT_EQ(empty.MailType, 0);
    empty.SetAfterTaskMoveType(5);
    EXPECT_EQ(empty.AfterTaskMoveType, 0);
}

TEST_F(ProjectFileTest, ClearKeepsOnlyTheSourceAndTheMoveFolder) {
    auto p = Loaded(kSample);
    p->Clear();
    EXPECT_EQ(p->MailDirectory, U("/home/taro/メール/受注.mbox"));
    EXPECT_EQ(p->AfterTaskMoveDir, U("/home/taro/済み"));
    EXPECT_EQ(p->MailType, 2);
    // Sets the three surviving values to those of a new project, so the comparison below shows
    // that everything Equals looks at was reset.
    p->MailDirectory.clear();
    p->AfterTaskMoveDir.clear();
    p->MailType = 0;
    EXPECT_TRUE(p->Equals(TSettingFile()));
}

TEST(ProjectStringTest, EncodesUtf8AsBase64) {
    EXPECT_EQ(EncodeProjectString(""), "");
    EXPECT_EQ(DecodeProjectString(""), "");
    EXPECT_EQ(EncodeProjectString(U("注文")), QString::fromLatin1(QByteArray("注文").toBase64()));
    // Blanks at the ends and the tab survive because Base64 hides them from the INI text.
    EXPECT_EQ(DecodeProjectString(EncodeProjectString(U("  a\tb  "))), U("  a\tb  "));
    EXPECT_EQ(DecodeProjectString(U("5rOo\n5paH!")), U("注文")); // foreign characters skipped
    // Encoding keeps the wave dash U+301C; it is decoding that returns U+FF5E, so the round trip
    // is not exact for this character.
    EXPECT_EQ(DecodeProjectString(EncodeProjectString(U("〜"))), U("～"));
}

} // namespace
