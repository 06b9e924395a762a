// The mail-source chooser and the Outlook folder dialogs over the in-memory Outlook.
#include "DialogTestSupport.h"
#include "HelpTestSupport.h"
#include "MemoryOutlook.h"
#include "Outlook.h"
#include "SelectMailSource.h"
#include "TFormOutlookSelectDir.h"
#include "TOutlookParser.h"
#include "WidgetChecks.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using namespace OutlookApi;
using namespace OutlookApi::Memory;

// Fixture for SelectMailSource. The base's ui_ answers each chooser from queued values and records
// it, so a test can check both what was asked and what came back.
class MailSourceTest : public TDialogTest {
protected:
    // Creates an empty file in the temporary folder and returns its full path. The QFile closes
    // when it goes out of scope, so the file is on disk before the path is used.
    QString Touch(const QString& name) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    // The one recorded dialog: its kind and the start path or caption it was given.
    QStringList Asked() const {
        // Every record is listed, so a second, unexpected dialog makes the comparison in the test
        // fail too.
        QStringList asked;
        for (const auto& r : ui_.Records())
            asked.append(r.kind + QLatin1Char(' ') + r.message);
        return asked;
    }

    QTemporaryDir dir_;
};

TEST_F(MailSourceTest, EachMailTypeOpensItsChooserAtTheLocationEntered) {
    const QString dbx = Touch(QStringLiteral("Inbox.dbx"));
    const QString mbox = Touch(QStringLiteral("mbox"));
    struct Case {
        TMailType type;
        QString location;
        QString asked; // empty: no chooser
    };
    // The same location can give different start paths: "mbox" has no ".dbx" extension, so
    // OutlookExpress opens with an empty start path, while UnixMbox and Thunderbird open at that
    // file.
    const Case cases[] = {
        {MailType::EmlFolder, dir_.path(), QStringLiteral("folder EMLファイルのあるフォルダー")},
        {MailType::TextFolder, dir_.path(), QStringLiteral("folder テキストファイルのあるフォルダー")},
        // The extension is compared upper-cased, so a lower-case ".dbx" is preset.
        {MailType::OutlookExpress, dbx, QStringLiteral("open ") + dbx},
        {MailType::OutlookExpress, mbox, QStringLiteral("open ")},
        {MailType::UnixMbox, mbox, QStringLiteral("open ") + mbox},
        {MailType::UnixMbox, QString(), QStringLiteral("open ")},
        {MailType::Thunderbird, mbox, QStringLiteral("open ") + mbox},
        {MailType::Shuriken, dir_.path(), QString()},
        {MailType::None, dir_.path(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Asked() is compared with at most one entry, so the records of the case before must be
        // gone.
        ui_.Clear();
        // Both answers are queued because the mail type decides which kind of chooser takes one.
        ui_.QueueFolder(QStringLiteral("/chosen/folder"));
        ui_.QueueFileName(QStringLiteral("/chosen/file"));
        // A marker value, to show that a type without a chooser leaves the caller's path alone.
        QString path = QStringLiteral("unchanged");
        const bool chosen = SelectMailSource(c.type, c.location, nullptr, path);
        EXPECT_EQ(chosen, !c.asked.isEmpty());
        EXPECT_EQ(Asked(), c.asked.isEmpty() ? QStringList() : QStringList{c.asked});
        if (c.asked.startsWith(QStringLiteral("folder")))
            EXPECT_EQ(path, QStringLiteral("/chosen/folder"));
        else if (chosen)
            EXPECT_EQ(path, QStringLiteral("/chosen/file"));
        else
            EXPECT_EQ(path, QStringLiteral("unchanged"));
    }
    QString path;
    // An unknown type throws, unlike Shuriken and None, which only return false.
    EXPECT_THROW(SelectMailSource(42, QString(), nullptr, path), Exception);
}

// Fixture with an in-memory Outlook of one store: an inbox with an orders folder below it, and a
// calendar with a subfolder. Tests change the server through the shared pointers while the dialogs
// reach it through GetOutlook().
class OutlookDialogTest : public TDialogTest {
protected:
    OutlookDialogTest() : server(std::make_shared<TMemServer>()), scoped(server) {
        store = server->nameSpace->AddStore(QStringLiteral("個人用フォルダ"));
        inbox = store->AddFolder(QStringLiteral("受信トレイ"));
        orders = inbox->AddFolder(QStringLiteral("注文"));
        calendar = store->AddFolder(QStringLiteral("予定表"), olAppointmentItem);
        // Added without an item type, just like the mail folders, so its absence from the tree
        // shows that everything below a non-mail folder is left out as well.
        calendar->AddFolder(QStringLiteral("祝日"));
        server->nameSpace->defaultFolders.insert(olFolderInbox, inbox);
        server->running = true;
    }
    // The body runs before the members are destroyed, so Outlook is released while scoped and
    // server still exist.
    ~OutlookDialogTest() override { ReleaseOutlook(); }

    // Lists the folder names depth first, each parent before its children. The iterator takes a
    // non-const widget, hence the cast; nothing is changed.
    QStringList Tree(const QTreeWidget* tree) {
        QStringList names;
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
            names.append((*it)->text(0));
        return names;
    }

    // Must stay declared before scoped, which is constructed from it; members are initialised in
    // order of declaration.
    std::shared_ptr<TMemServer> server;
    TScopedServer scoped;
    std::shared_ptr<TMemFolder> store, inbox, orders, calendar;
};

TEST_F(OutlookDialogTest, TheTreeHoldsOnlyMailFoldersAndGivesTheirPath) {
    TFormOutlookSelectDir dialog(nullptr, *GetOutlook());
    dialog.FillTree();
    auto* tree = Child<QTreeWidget>(dialog, "TreeViewFolder");
    EXPECT_EQ(Tree(tree), (QStringList{QStringLiteral("個人用フォルダ"), QStringLiteral("受信トレイ"),
                                       QStringLiteral("注文")}));
    // Nothing has been picked yet: after FillTree the path is already that of the top store.
    EXPECT_EQ(dialog.GetSelectedPath(), QStringLiteral("\\個人用フォルダ"));
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    EXPECT_EQ(dialog.GetSelectedPath(), QStringLiteral("\\個人用フォルダ\\受信トレイ\\注文"));
    EXPECT_TRUE(Child<QPushButton>(dialog, "BtnOK")->isEnabled());
    EXPECT_EQ(GetOutlook()->FindFolder(dialog.GetSelectedPath()) != nullptr, true);

    // A folder removed in Outlook meanwhile cannot be chosen.
    inbox->folders->list.clear();
    // The orders item is still current from above, and setting the same item again would signal no
    // change. Going to the inbox first makes the next line a real selection, which checks the
    // folder anew.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    EXPECT_FALSE(Child<QPushButton>(dialog, "BtnOK")->isEnabled());
}

TEST_F(OutlookDialogTest, F1AndHelpOpenTheFolderPageInTheDialogAndItsPreview) {
    TFormOutlookSelectDir dialog(nullptr, *GetOutlook());
    ExpectF1Opens(ui_, &dialog, HelpPage::OutlookFolder);
    EXPECT_EQ(KeyboardFaults(&dialog).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(HelpOpened(ui_, [&] { Child<QPushButton>(dialog, "BtnHelp")->click(); }),
              HelpUrl(HelpPage::OutlookFolder));
    ExpectF1Opens(ui_, &dialog.Preview(), HelpPage::OutlookFolder + QStringLiteral("#preview"));
    EXPECT_EQ(KeyboardFaults(&dialog.Preview()).join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(OutlookDialogTest, ThePreviewListsTheFirstTwentyMailsUpToAFailingOne) {
    // Kept so that a single mail can be made to fail by its index further down.
    std::vector<std::shared_ptr<TMemMailItem>> mails;
    for (int i = 0; i < 100; ++i) {
        auto mail = orders->AddMail(QStringLiteral("注文 %1").arg(i));
        mails.push_back(mail);
        mail->senderName = QStringLiteral("山田 太郎");
        // Seven lines, two more than the preview shows.
        mail->body = QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7");
        mail->receivedTime = TDateTime::FromQDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 15)));
    }
    TFormOutlookSelectDir dialog(nullptr, *GetOutlook());
    dialog.FillTree();
    auto* tree = Child<QTreeWidget>(dialog, "TreeViewFolder");
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    auto* view = Child<QPushButton>(dialog, "BtnViewMail");
    // The switch stands apart on the left, OK and cancel together.
    dialog.show();
    QApplication::processEvents();
    const auto left = [&dialog](const char* name) {
        // Mapped to the dialog, so that buttons in different containers can be compared.
        return Child<QPushButton>(dialog, name)->mapTo(&dialog, QPoint()).x();
    };
    EXPECT_LT(left("BtnViewMail"), left("BtnOK"));
    EXPECT_LT(left("BtnOK"), left("BtnCancel"));
    view->click();
    EXPECT_TRUE(view->isChecked());
    auto* list = Child<QTreeWidget>(dialog.Preview(), "ListViewMail");
    EXPECT_EQ(list->topLevelItemCount(), 20);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("2024/05/01(水) 10:15"));
    list->setCurrentItem(list->topLevelItem(1));
    // The body is cut after its fifth line, and its CRLF line ends come back as plain line feeds.
    EXPECT_EQ(Child<QPlainTextEdit>(dialog.Preview(), "Memo1")->toPlainText(),
              QStringLiteral("差出人：山田 太郎\n件名：注文 1\n受信日時：2024/05/01(水) 10:15\n---\n1\n2\n3\n4\n5"));

    // Closing the preview only hides it, and the button pops up.
    dialog.Preview().close();
    EXPECT_FALSE(dialog.Preview().isVisible());
    EXPECT_FALSE(view->isChecked());

    // The seventh mail fails when its subject is read, so the refilled list keeps the six before
    // it, indexes 0 to 5, and the failure's text is shown as a warning.
    mails[6]->FailOn(QStringLiteral("Subject"), FailKind::Automation, QStringLiteral("読めません"));
    view->click();
    EXPECT_EQ(list->topLevelItemCount(), 6);
    EXPECT_EQ(TakeWarning(), QStringLiteral("読めません"));
}

TEST_F(OutlookDialogTest, AnUnreachableOutlookIsAnErrorAndChangesNothing) {
    // Together these two lines leave no Outlook to reach: none is running and creating one fails.
    server->running = false;
    server->FailOn(QStringLiteral("CreateObject"), FailKind::System, QStringLiteral("起動できません"));
    QString path = QStringLiteral("unchanged");
    EXPECT_FALSE(SelectMailSource(MailType::Outlook, QString(), nullptr, path));
    EXPECT_EQ(path, QStringLiteral("unchanged"));
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(Messages(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(Messages(QStringLiteral("error"))[0].startsWith(QStringLiteral("Outlook")));
}

} // namespace
