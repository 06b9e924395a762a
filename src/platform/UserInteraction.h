#pragma once
// What engine code may ask of the person in front of the program: a warning, an error, a question,
// the wait cursor and letting pending events run. The programs install the Qt implementation;
// unattended runs and worker threads use the headless one; tests use the recording one.
#include <QList>
#include <QMutex>
#include <QSize>
#include <QString>

#include <memory>
#include <utility>

class IUserInteraction {
public:
    enum class Answer { Yes, No, Ok, Cancel };
    enum class Buttons { YesNo, YesNoCancel, OkCancel };

    virtual ~IUserInteraction() = default;
    virtual void ShowWarning(const QString& message, const QString& caption = QString()) = 0;
    virtual void ShowError(const QString& message, const QString& caption = QString()) = 0;
    virtual void ShowInformation(const QString& message, const QString& caption = QString()) = 0;
    // defaultAnswer is what a headless run takes, and the button that has the focus.
    virtual Answer Ask(const QString& message, Buttons buttons, Answer defaultAnswer,
                       const QString& caption = QString()) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    virtual void ProcessMessages() = 0;
    // Size of the primary screen in pixels, for placing windows whose geometry the engine keeps.
    virtual QSize PrimaryScreenSize() const = 0;
    // The folder chooser: true with the chosen folder in `folder`, false (folder untouched) when the
    // user cancels. fileTypes are "display name" / "mask" pairs for the dialog.
    virtual bool SelectDirectory(const QString& caption, const QString& label, const QString& initialDir,
                                 const QList<std::pair<QString, QString>>& fileTypes, QString& folder) = 0;
    // Opens a web address or a file with the desktop's handler for it.
    virtual void OpenUrl(const QString& url) = 0;
    // The file dialogs: `path` gives the start folder or file and receives the chosen file; false
    // (path untouched) when the user cancels. filter is a dialog filter such as "名前(*.KLX)". The save
    // dialog asks before an existing file is overwritten.
    virtual bool GetOpenFileName(const QString& caption, const QString& filter, QString& path) = 0;
    virtual bool GetSaveFileName(const QString& caption, const QString& filter, QString& path) = 0;
    // The save dialog of a text file with its encoding, "ANSI" or "UTF-8": preset by the caller, the
    // user's choice on return. Without a choice of encoding, the plain save dialog keeps the preset.
    virtual bool GetSaveTextFileName(const QString& caption, const QString& filter, QString& path,
                                     QString& encoding) {
        (void)encoding;
        return GetSaveFileName(caption, filter, path);
    }
};

// The interface installed for this thread, else the one installed for the process (the headless one
// until a program installs its own).
IUserInteraction& UserInteraction();
// Installs an implementation for the process; returns the previous one. Not owned: the caller keeps
// it alive while it is installed.
IUserInteraction* SetUserInteraction(IUserInteraction* ui);

// Installs an implementation for the calling thread only, over the process's; returns the previous
// one of the thread. Not owned.
IUserInteraction* SetThreadUserInteraction(IUserInteraction* ui);

// What stands in for a window where there is none: no cursor, no events of its own, nobody to choose
// a folder or a file (a cancel) and a screen of a common small size, so stored geometry stays
// sensible. Messages and questions are the subclass's.
class TNoWindowUserInteraction : public IUserInteraction {
public:
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ProcessMessages() override {}
    QSize PrimaryScreenSize() const override { return QSize(1024, 768); }
    bool SelectDirectory(const QString&, const QString&, const QString&,
                         const QList<std::pair<QString, QString>>&, QString&) override {
        return false;
    }
    void OpenUrl(const QString&) override {}
    bool GetOpenFileName(const QString&, const QString&, QString&) override { return false; }
    bool GetSaveFileName(const QString&, const QString&, QString&) override { return false; }
};

// Writes every message to the log (standard error) and answers with the default.
class THeadlessUserInteraction : public TNoWindowUserInteraction {
public:
    void ShowWarning(const QString& message, const QString& caption) override;
    void ShowError(const QString& message, const QString& caption) override;
    void ShowInformation(const QString& message, const QString& caption) override;
    Answer Ask(const QString& message, Buttons buttons, Answer defaultAnswer,
               const QString& caption) override;
    void OpenUrl(const QString& url) override;
};

// Records what was shown and answers from a queue (the default when the queue is empty).
class TRecordingUserInteraction : public IUserInteraction {
public:
    struct Record {
        QString kind; // "warning", "error", "information", "question"
        QString message;
    };
    void ShowWarning(const QString& message, const QString& caption) override;
    void ShowError(const QString& message, const QString& caption) override;
    void ShowInformation(const QString& message, const QString& caption) override;
    Answer Ask(const QString& message, Buttons buttons, Answer defaultAnswer,
               const QString& caption) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void ProcessMessages() override;
    QSize PrimaryScreenSize() const override;
    // Recorded as "folder" with the caption; answers the queued folder, a cancel when none is queued.
    bool SelectDirectory(const QString& caption, const QString& label, const QString& initialDir,
                         const QList<std::pair<QString, QString>>& fileTypes, QString& folder) override;
    // Recorded as "url".
    void OpenUrl(const QString& url) override;
    // Recorded as "open" and "save" with the start path; answer the queued file name, a cancel when
    // none is queued.
    bool GetOpenFileName(const QString& caption, const QString& filter, QString& path) override;
    bool GetSaveFileName(const QString& caption, const QString& filter, QString& path) override;

    void QueueAnswer(Answer a);
    void QueueFolder(const QString& folder);
    void QueueFileName(const QString& path);
    void SetPrimaryScreenSize(QSize size);
    QList<Record> Records() const;
    int WaitCursorDepth() const;
    int ProcessMessagesCalls() const;
    void Clear();

private:
    mutable QMutex mutex_;
    QList<Record> records_;
    QList<Answer> answers_;
    QList<QString> folders_;
    QList<QString> fileNames_;
    int waitDepth_ = 0;
    int processCalls_ = 0;
    QSize screen_{1024, 768};
};

// Keeps the messages of work done away from the window thread, so that they can be shown later, in
// order, where the work's result is taken. Questions take their default answer; nothing else is
// done.
class TDeferredUserInteraction : public TNoWindowUserInteraction {
public:
    struct Message {
        enum class Kind { Warning, Error, Information };
        Kind kind;
        QString text;
        QString caption;
    };
    void ShowWarning(const QString& message, const QString& caption) override;
    void ShowError(const QString& message, const QString& caption) override;
    void ShowInformation(const QString& message, const QString& caption) override;
    Answer Ask(const QString&, Buttons, Answer defaultAnswer, const QString&) override { return defaultAnswer; }

    // Hands the kept messages over, leaving none.
    QList<Message> TakeMessages() { return std::exchange(FMessages, {}); }
    // Shows the messages through the interface the calling thread has.
    static void Show(const QList<Message>& messages);

private:
    QList<Message> FMessages;
};

// Installs a user-interaction implementation for a scope, for the process (TScopedUserInteraction)
// or for the calling thread (TScopedThreadUserInteraction), and puts the previous one back.
template <IUserInteraction* (*Install)(IUserInteraction*)>
class TScopedInstall {
public:
    explicit TScopedInstall(IUserInteraction* ui) : previous_(Install(ui)) {}
    ~TScopedInstall() { Install(previous_); }
    TScopedInstall(const TScopedInstall&) = delete;
    TScopedInstall& operator=(const TScopedInstall&) = delete;

private:
    IUserInteraction* previous_;
};

using TScopedUserInteraction = TScopedInstall<SetUserInteraction>;
using TScopedThreadUserInteraction = TScopedInstall<SetThreadUserInteraction>;
