#pragma once
// The folder tree of the connected Outlook, to choose the folder a project reads its mails from; and
// beside it, on demand, a preview of the first mails of the selected folder.
#include "TDialogForm.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QTreeWidget;
class TFormOutlookSelectDir;
class TOutlook;
namespace Outlook {
class TFolder;
class TMessages;
} // namespace Outlook

class TFormOutlookSelectDirMail : public QWidget {
    Q_OBJECT
public:
    explicit TFormOutlookSelectDirMail(TFormOutlookSelectDir* owner);
    // The first 20 mails with the first 5 lines of each body.
    void ShowMails(Outlook::TMessages& items);
    void ClearMails();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ListViewMailClick();

    TFormOutlookSelectDir* FOwner;
    QTreeWidget* ListViewMail;
    QPlainTextEdit* Memo1;
    QStringList FBodies;
};

class TFormOutlookSelectDir : public TDialogForm {
    Q_OBJECT
public:
    // The connection stays the caller's.
    TFormOutlookSelectDir(QWidget* owner, TOutlook& outlook);
    ~TFormOutlookSelectDir() override;

    QString GetSelectedPath() const;
    // The tree, read once on the first idle moment after the dialog is shown.
    void FillTree();
    TFormOutlookSelectDirMail& Preview() { return *FPreview; }
    // The preview closed itself: the button pops up.
    void PreviewHidden();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void AddFolder(Outlook::TFolder* folder, QTreeWidgetItem* parent);
    void TreeViewFolderChange();
    void BtnViewMailClick();
    QString PathOf(const QTreeWidgetItem* item) const;

    TOutlook& FOutlook;
    TFormOutlookSelectDirMail* FPreview;
    bool FFilled = false;
    QTreeWidget* TreeViewFolder;
    QLabel* StaticText1;
    QPushButton* BtnViewMail;
};
