/*
 * Implements IUserInteraction with Qt widgets, so its methods belong on the GUI thread.
 */
#pragma once
// Messages, questions and the wait cursor of a window program, as Qt's boxes.
#include "UserInteraction.h"

class TWidgetUserInteraction : public IUserInteraction {
public:
    void ShowWarning(const QString& message, const QString& caption) override;
    void ShowError(const QString& message, const QString& caption) override;
    void ShowInformation(const QString& message, const QString& caption) override;
    Answer Ask(const QString& message, Buttons buttons, Answer defaultAnswer, const QString& caption) override;
    // Calls nest: after two of these, one EndWaitCursor still leaves the wait cursor showing.
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    // Pending input is handled too, so slots can run before this returns.
    void ProcessMessages() override;
    QSize PrimaryScreenSize() const override;
    // On cancel the result is false and folder keeps its old value.
    bool SelectDirectory(const QString& caption, const QString& label, const QString& initialDir,
                         const QList<std::pair<QString, QString>>& fileTypes, QString& folder) override;
    void OpenUrl(const QString& url) override;
};
