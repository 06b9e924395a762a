#pragma once
// The user-interaction services as the window programs show them: modal message boxes with Japanese
// buttons, the wait cursor, the folder and file dialogs and the desktop's handler for addresses.
#include "UserInteraction.h"

// A box or dialog belongs to the window that asked for it, the active one (or the one active last,
// while a dialog that just closed leaves none active), and gives that window the focus back.
class TQtUserInteraction : public IUserInteraction {
public:
    TQtUserInteraction();
    void ShowWarning(const QString& message, const QString& caption) override;
    void ShowError(const QString& message, const QString& caption) override;
    void ShowInformation(const QString& message, const QString& caption) override;
    Answer Ask(const QString& message, Buttons buttons, Answer defaultAnswer,
               const QString& caption) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void ProcessMessages() override;
    QSize PrimaryScreenSize() const override;
    bool SelectDirectory(const QString& caption, const QString& label, const QString& initialDir,
                         const QList<std::pair<QString, QString>>& fileTypes, QString& folder) override;
    void OpenUrl(const QString& url) override;
    bool GetOpenFileName(const QString& caption, const QString& filter, QString& path) override;
    bool GetSaveFileName(const QString& caption, const QString& filter, QString& path) override;
    bool GetSaveTextFileName(const QString& caption, const QString& filter, QString& path,
                             QString& encoding) override;
};
