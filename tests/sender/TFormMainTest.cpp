// The program's window, offscreen: its controls, the cancel button and a whole run.
#include "TFormMain.h"
#include "HelpTestSupport.h"
#include "SenderTestSupport.h"
#include "WidgetChecks.h"

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace sender;

namespace {

// Builds the window directly, with an empty job path where no job is needed, and finds its
// controls by object name, so renaming a control breaks these tests. Without Run, a cancel is
// checked as a request recorded in the window's flow. With Run, the outcome is read from the
// return value, the controls and the local server's message count.
TEST(TFormMainTest, ControlsAndCancel) {
    TFormMain form{QString()};
    EXPECT_EQ(form.windowTitle(), "Relvox");
    EXPECT_FALSE(form.isVisible()); // hidden until the job says how to show itself
    auto* bar = form.findChild<QProgressBar*>("ProgressBar1");
    auto* label = form.findChild<QLabel*>("LabelState");
    auto* cancel = form.findChild<QPushButton*>("BtnCancel");
    // The checks below dereference these pointers, so a control that is not found has to end the
    // test here.
    ASSERT_TRUE(bar && label && cancel);
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(label->text(), "");
    EXPECT_EQ(cancel->text(), "キャンセル");
    QStringList menu;
    for (QAction* a : form.findChild<QMenu*>("PopupMenuTrayIcon")->actions())
        menu << a->text();
    EXPECT_EQ(menu, QStringList({"元のサイズに戻す(&R)", "キャンセル"}));

    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(form.Flow().CancelRequested());
    EXPECT_EQ(label->text(), "キャンセルされました。");

    // A second window is needed because the click has already set the first one's cancel request,
    // which would hide whether Escape works.
    TFormMain other{QString()};
    other.show();
    other.activateWindow();
    // Key focus depends on the window being active, and activation can arrive later through the
    // event loop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_TRUE(other.Flow().CancelRequested());
}

TEST(TFormMainTest, F1OpensItsPage) {
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope(&ui);
    TFormMain form{QString()};
    ExpectF1Opens(ui, &form, HelpPage::Relvox);
    // Joined into one string, so a failure prints the faults themselves, one a line.
    EXPECT_EQ(KeyboardFaults(&form).join(QLatin1Char('\n')).toStdString(), "");
}

TEST(TFormMainTest, ARunShowsItsProgressAndEnds) {
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    QTemporaryDir dir;
    const QString job =
        WriteJob(dir.filePath("job.ini"),
                 QStringLiteral("[MAIL_SERVER]\nSmtpServer=127.0.0.1\nSmtpServerPort=%1\n"
                                "[MAIL_DATA]\nFromAddress=f@example.jp\nToAddress=t@example.jp\n")
                     .arg(server.Port()));
    TFormMain form(job);
    EXPECT_EQ(form.Run(), TSendMailFlow::Sent);
    // A successful run ends at 3 of the bar's maximum of 4.
    EXPECT_EQ(form.findChild<QProgressBar*>("ProgressBar1")->value(), 3);
    // 221 is the SMTP reply to QUIT, so the label still holds the server's closing line when Run
    // returns.
    EXPECT_EQ(form.findChild<QLabel*>("LabelState")->text(), "221 Bye");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(server.MessageCount(), 1);

    // No screen to show a box on: the failure ends the run instead of waiting for a click.
    TFormMain missing(dir.filePath("missing.ini"));
    EXPECT_EQ(missing.Run(), TSendMailFlow::Failed);
    EXPECT_EQ(missing.findChild<QLabel*>("LabelState")->text(),
              "設定ファイルが見つかりません。\n" + dir.filePath("missing.ini"));
}

} // namespace
