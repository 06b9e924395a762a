// The common settings, version and clear-settings dialogs driven through their widgets.
#include "DialogTestSupport.h"
#include "Help.h"
#include "TFormAbout.h"
#include "TFormSetting.h"
#include "TFormSettingClear.h"
#include "Tappini.h"
#include "Tcharnkfconv.h"
#include "TkVantorInfo.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Checks which settings, files and file associations the settings, clear and about dialogs change
// when their buttons are pressed. The associator given to the dialogs only writes each request
// into calls_ as one of these records, so the desktop's real associations stay as they are.
// Settings go below a temporary configuration folder, which SetUp() names before it drops the
// shared settings instance. Messages and opened addresses are recorded by the fixture's user
// interaction and read back through Messages().
struct TAssociation {
    bool Register;
    QString Ext;
    QString FileType;
    bool AllUsers;
    // Compares all four members, which lets a test check a whole list of calls, order included, in
    // one line.
    bool operator==(const TAssociation&) const = default;
};

class SettingCommonTest : public TDialogTest {
protected:
    void SetUp() override {
        TDialogTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + QStringLiteral("/config")));
        TAppIni::FreeInstance();
    }
    // The converter switch is shared by the whole process and OK in the settings dialog changes
    // it, so it is put back for the next test.
    void TearDown() override { SetUseNkf32DLL(false); }

    // The function keeps a pointer to the fixture, so a dialog that holds it must not be used
    // after the test. The QObject argument is not recorded.
    TFileAssociator Recorder() {
        return [this](bool reg, QObject*, const QString& ext, const QString& type, bool all) {
            calls_.push_back({reg, ext, type, all});
        };
    }
    // The dialog gets the address of ini and works on it, so ini must outlive the dialog. The
    // tests declare it first for that reason.
    std::unique_ptr<TFormSetting> MakeSetting(TAppIni& ini, const QString& nkf) {
        auto d = std::make_unique<TFormSetting>(nullptr, QStringLiteral("Keltraファイル"), QStringLiteral(".KLX"),
                                                &ini, nkf);
        d->SetFileAssociator(Recorder());
        return d;
    }

    QTemporaryDir dir_;
    std::vector<TAssociation> calls_;
};

TEST_F(SettingCommonTest, WithoutTheConverterItsBoxIsOffAndOkStoresEverything) {
    TAppIni ini;
    // Switched on although the converter will not be found: the dialog must show the box off and
    // OK must store that, not leave the old value.
    ini.SetUseNkf32DLL(true);
    ini.InTaskTray = true;
    // Nothing exists at this path, which makes the converter unavailable whatever the machine has
    // installed.
    auto d = MakeSetting(ini, dir_.path() + QStringLiteral("/no-nkf"));
    auto* nkf = Child<QCheckBox>(*d, "CheckBoxNkf32DLL");
    EXPECT_FALSE(nkf->isEnabled());
    EXPECT_FALSE(nkf->isChecked());
    EXPECT_EQ(Child<QLabel>(*d, "StaticTextNkf")->text(), QStringLiteral("NKF32.DLLは使用できません。"));
    EXPECT_TRUE(Child<QCheckBox>(*d, "CheckBoxInTaskTray")->isChecked());

    // Clicks turn the boxes over: the first goes from off to on and the tray box from on to off.
    // The window-size box is left alone and must be read back as off.
    Child<QCheckBox>(*d, "CheckBoxRestoreParamFile")->click();
    Child<QCheckBox>(*d, "CheckBoxInTaskTray")->click();
    Child<QPushButton>(*d, "BtnOK")->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(ini.GetUseNkf32DLL());
    EXPECT_FALSE(TCharNkfConv::GetInstance().GetUseNkf());
    // Written at once: a fresh read sees the new values.
    TAppIni::FreeInstance();
    // The instance was dropped just above, so this one is read from the file. The reference is
    // dead after the next FreeInstance(), so the checks have to stay between the two calls.
    const TAppIni& read = TAppIni::GetInstance();
    EXPECT_TRUE(read.RestoreParamFile);
    EXPECT_FALSE(read.RestoreWindowSize);
    EXPECT_FALSE(read.InTaskTray);
    EXPECT_FALSE(read.GetUseNkf32DLL());
    TAppIni::FreeInstance();
}

TEST_F(SettingCommonTest, TheInstalledConverterCanBeSwitchedOn) {
    TAppIni ini;
    auto d = MakeSetting(ini, QString());
    auto* nkf = Child<QCheckBox>(*d, "CheckBoxNkf32DLL");
    // Needs the nkf package on the test machine; without it the test stops here.
    ASSERT_TRUE(nkf->isEnabled()) << "the nkf package is installed at /usr/bin/nkf";
    EXPECT_FALSE(nkf->isChecked());
    EXPECT_TRUE(Child<QLabel>(*d, "StaticTextNkf")->text().startsWith(QStringLiteral("NKF32.DLLが見つかりました。")));
    nkf->click();
    Child<QPushButton>(*d, "BtnOK")->click();
    // OK has to reach both the stored setting and the converter that is already running.
    EXPECT_TRUE(ini.GetUseNkf32DLL());
    EXPECT_TRUE(TCharNkfConv::GetInstance().GetUseNkf());
}

// The association buttons do not wait for OK: one click gives one call. The settings in the boxes
// do wait, so Cancel leaves ini as it was and no file is written.
TEST_F(SettingCommonTest, AssociationButtonsActAtOnceAndCancelWritesNothing) {
    TAppIni ini;
    auto d = MakeSetting(ini, QString());
    EXPECT_EQ(Child<QLabel>(*d, "LabelExt")->text(), QStringLiteral("拡張子「.KLX」の関連づけの設定を行います。"));
    EXPECT_EQ(Child<QAction>(*d, "ActionExtUnlinkAllUser")->statusTip(),
              QStringLiteral("すべてのユーザーの拡張子「.KLX」の関連づけを削除します。"));
    const QString type = QStringLiteral("Keltraファイル");
    const struct {
        const char* button;
        TAssociation call;
    } cases[] = {
        {"BtnExtLinkAllUser", {true, QStringLiteral(".KLX"), type, true}},
        {"BtnExtUnlinkAllUser", {false, QStringLiteral(".KLX"), type, true}},
        {"BtnExtLink", {true, QStringLiteral(".KLX"), type, false}},
        {"BtnExtUnlink", {false, QStringLiteral(".KLX"), type, false}},
    };
    for (const auto& c : cases) {
        // Emptied for each button, so that the count of 1 and the first entry belong to this click
        // alone.
        calls_.clear();
        Child<QPushButton>(*d, c.button)->click();
        ASSERT_EQ(calls_.size(), 1u) << c.button;
        EXPECT_EQ(calls_[0], c.call) << c.button;
    }
    Child<QCheckBox>(*d, "CheckBoxRestoreWindowSize")->click();
    Child<QPushButton>(*d, "BtnCancel")->click();
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_FALSE(ini.RestoreWindowSize);
    EXPECT_FALSE(QFile::exists(ini.GetFileName()));
}

TEST_F(SettingCommonTest, ClearRemovesTheSettingsTheRecentListTheAssociationsAndTheEmptyFolder) {
    TAppIni ini;
    ini.AddRecentFile(dir_.path() + QStringLiteral("/a.KLX"));
    // Creates the file and its folder, which the dialog is then expected to remove.
    ini.Save();
    const QString file = ini.GetFileName();
    const QString folder = QFileInfo(file).absolutePath();
    ASSERT_TRUE(QFile::exists(file));

    TFormSettingClear d(nullptr, QStringLiteral(".KLX"), file);
    d.SetFileAssociator(Recorder());
    Child<QPushButton>(d, "BtnOK")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The current user's association is removed first and then the one for all users. Removal
    // names no file type.
    const std::vector<TAssociation> removed{{false, QStringLiteral(".KLX"), QString(), false},
                                            {false, QStringLiteral(".KLX"), QString(), true}};
    EXPECT_EQ(calls_, removed);
    EXPECT_FALSE(QFile::exists(file));
    // The folder goes as well, because the settings file was the only thing in it.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(Messages(QStringLiteral("information")).size(), 1);
    // The dialog was given only the path, never ini, yet the list asked of ini must be empty.
    EXPECT_TRUE(ini.GetRecentFiles().isEmpty());
}

TEST_F(SettingCommonTest, ClearKeepsAFolderWithOtherFilesAndReportsWhatItCouldNotDelete) {
    const QString folder = dir_.path() + QStringLiteral("/settings");
    // Makes the settings path itself a folder with another folder inside, which cannot be deleted
    // like a file. This gives a failure that does not depend on access rights.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Keltra.ini/locked")));
    QFile(folder + QStringLiteral("/other.txt")).open(QIODevice::WriteOnly);

    // A settings path that cannot be deleted (a folder with contents) is reported, never hidden.
    TFormSettingClear d(nullptr, QStringLiteral(".KLX"), folder + QStringLiteral("/Keltra.ini"));
    d.SetFileAssociator(Recorder());
    Child<QPushButton>(d, "BtnOK")->click();
    // One warning and no success message: the two exclude each other.
    EXPECT_EQ(Messages(QStringLiteral("warning")).size(), 1);
    EXPECT_TRUE(Messages(QStringLiteral("information")).isEmpty());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/other.txt")));

    // Empties the messages and, below, the recorded calls of the first dialog, so that what Cancel
    // does is judged by itself.
    ui_.Clear();
    TFormSettingClear cancelled(nullptr, QStringLiteral(".KLX"), folder + QStringLiteral("/other.txt"));
    cancelled.SetFileAssociator(Recorder());
    calls_.clear();
    Child<QPushButton>(cancelled, "BtnCancel")->click();
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/other.txt")));
}

TEST_F(SettingCommonTest, AboutShowsTheVersionAndOpensOnlyTheHelp) {
    TFormAbout d(nullptr);
    const TkVantorInfo& info = TkVantorInfo::GetInstance();
    EXPECT_EQ(Child<QLabel>(d, "lblProductName")->text(), info.GetValue(9));
    EXPECT_FALSE(Child<QLabel>(d, "lblVersionNo")->text().isEmpty());
    auto* url = Child<QLabel>(d, "lblURL");
    EXPECT_EQ(url->text(), QStringLiteral("Keltra ヘルプ"));
    // The label now shows a different address. The click must still open the help page, so the
    // target cannot come from the label's text.
    url->setText(QStringLiteral("file:///etc/passwd"));
    QTest::mouseClick(url, Qt::LeftButton);
    // The whole list is compared, so a second address opened by the same click would fail too.
    EXPECT_EQ(
        Messages(QStringLiteral("url")),
        QStringList{QUrl::fromLocalFile(Platform::HelpDir() + QStringLiteral("/index.html")).toString()});
    Child<QPushButton>(d, "BtnOK")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

} // namespace
