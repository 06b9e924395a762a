/*
 * Routes messages, questions and dialogs to whichever implementation is current, and holds the
 * bodies of the headless, recording and deferred ones. A lookup prefers the thread's own pointer
 * and falls back to the process-wide one, which starts at a static headless instance. The
 * recording one guards its state with a mutex; the deferred one collects messages in a plain list
 * that Show later replays through the same lookup.
 */
#include "UserInteraction.h"

#include <QMutexLocker>

#include <atomic>
#include <cstdio>

namespace {
THeadlessUserInteraction g_headless;
// Never null: SetUserInteraction puts the headless instance in place of a null, so UserInteraction
// can dereference it unchecked.
std::atomic<IUserInteraction*> g_current{&g_headless};
thread_local IUserInteraction* t_current = nullptr;

void Log(const char* kind, const QString& caption, const QString& message) {
    const QByteArray line =
        (caption.isEmpty() ? QString() : caption + QStringLiteral(": ")).toUtf8() + message.toUtf8();
    // The message is passed as an argument and not as the format, so percent signs in it print as
    // they are. One call writes the whole line, which keeps lines of several threads from mixing.
    std::fprintf(stderr, "[%s] %s\n", kind, line.constData());
    std::fflush(stderr);
}
} // namespace

IUserInteraction& UserInteraction() {
    return t_current ? *t_current : *g_current.load();
}

// Null takes the thread's override away, and the process-wide interface shows through again.
IUserInteraction* SetThreadUserInteraction(IUserInteraction* ui) {
    return std::exchange(t_current, ui);
}

// Appends without a lock, so one instance must not be used by two threads at once; the worker has
// to be done before its messages are taken elsewhere.
void TDeferredUserInteraction::ShowWarning(const QString& message, const QString& caption) {
    FMessages.append({Message::Kind::Warning, message, caption});
}

void TDeferredUserInteraction::ShowError(const QString& message, const QString& caption) {
    FMessages.append({Message::Kind::Error, message, caption});
}

void TDeferredUserInteraction::ShowInformation(const QString& message, const QString& caption) {
    FMessages.append({Message::Kind::Information, message, caption});
}

// The interface is looked up anew for each message. Called where a deferred interface is still
// installed for the thread, this only queues the messages there again.
void TDeferredUserInteraction::Show(const QList<Message>& messages) {
    for (const Message& m : messages) {
        switch (m.kind) {
        case Message::Kind::Warning:
            UserInteraction().ShowWarning(m.text, m.caption);
            break;
        case Message::Kind::Error:
            UserInteraction().ShowError(m.text, m.caption);
            break;
        case Message::Kind::Information:
            UserInteraction().ShowInformation(m.text, m.caption);
            break;
        }
    }
}

IUserInteraction* SetUserInteraction(IUserInteraction* ui) {
    // The headless default is reported as null, and null installs it again, so handing the
    // returned pointer back restores the earlier state in either case.
    IUserInteraction* previous = g_current.exchange(ui ? ui : &g_headless);
    return previous == &g_headless ? nullptr : previous;
}

void THeadlessUserInteraction::ShowWarning(const QString& message, const QString& caption) {
    Log("警告", caption, message);
}

void THeadlessUserInteraction::ShowError(const QString& message, const QString& caption) {
    Log("エラー", caption, message);
}

void THeadlessUserInteraction::ShowInformation(const QString& message, const QString& caption) {
    Log("情報", caption, message);
}

IUserInteraction::Answer THeadlessUserInteraction::Ask(const QString& message, Buttons, Answer defaultAnswer,
                                                       const QString& caption) {
    // Only the question is logged, not the answer taken.
    Log("確認", caption, message);
    return defaultAnswer;
}

// The caption is dropped; a record holds just the kind and the text.
void TRecordingUserInteraction::ShowWarning(const QString& message, const QString&) {
    QMutexLocker l(&mutex_);
    records_.append({QStringLiteral("warning"), message});
}

void TRecordingUserInteraction::ShowError(const QString& message, const QString&) {
    QMutexLocker l(&mutex_);
    records_.append({QStringLiteral("error"), message});
}

void TRecordingUserInteraction::ShowInformation(const QString& message, const QString&) {
    QMutexLocker l(&mutex_);
    records_.append({QStringLiteral("information"), message});
}

IUserInteraction::Answer TRecordingUserInteraction::Ask(const QString& message, Buttons, Answer defaultAnswer,
                                                        const QString&) {
    QMutexLocker l(&mutex_);
    records_.append({QStringLiteral("question"), message});
    // Queued answers are used up in the order they were queued, and are not checked against the
    // buttons offered.
    return answers_.isEmpty() ? defaultAnswer : answers_.takeFirst();
}

void TRecordingUserInteraction::BeginWaitCursor() {
    QMutexLocker l(&mutex_);
    ++waitDepth_;
}

void TRecordingUserInteraction::EndWaitCursor() {
    QMutexLocker l(&mutex_);
    // Not held at zero: an end without a begin shows as a negative depth.
    --waitDepth_;
}

void TRecordingUserInteraction::ProcessMessages() {
    QMutexLocker l(&mutex_);
    ++processCalls_;
}

QSize TRecordingUserInteraction::PrimaryScreenSize() const {
    QMutexLocker l(&mutex_);
    return screen_;
}

void TRecordingUserInteraction::SetPrimaryScreenSize(QSize size) {
    QMutexLocker l(&mutex_);
    screen_ = size;
}

void THeadlessUserInteraction::OpenUrl(const QString& url) {
    Log("URL", QString(), url);
}

bool TRecordingUserInteraction::SelectDirectory(const QString& caption, const QString&, const QString&,
                                                const QList<std::pair<QString, QString>>&, QString& folder) {
    QMutexLocker l(&mutex_);
    // Recorded before the queue is looked at, so a cancelled request leaves a record too.
    records_.append({QStringLiteral("folder"), caption});
    if (folders_.isEmpty())
        return false;
    folder = folders_.takeFirst();
    return true;
}

void TRecordingUserInteraction::OpenUrl(const QString& url) {
    QMutexLocker l(&mutex_);
    records_.append({QStringLiteral("url"), url});
}

bool TRecordingUserInteraction::GetOpenFileName(const QString&, const QString&, QString& path) {
    QMutexLocker l(&mutex_);
    // The start path has to be recorded before the queued name overwrites it.
    records_.append({QStringLiteral("open"), path});
    if (fileNames_.isEmpty())
        return false;
    path = fileNames_.takeFirst();
    return true;
}

bool TRecordingUserInteraction::GetSaveFileName(const QString&, const QString&, QString& path) {
    QMutexLocker l(&mutex_);
    records_.append({QStringLiteral("save"), path});
    if (fileNames_.isEmpty())
        return false;
    // Open and save dialogs draw from the same queue, so names must be queued in the order the
    // dialogs will come, whichever kind they are.
    path = fileNames_.takeFirst();
    return true;
}

void TRecordingUserInteraction::QueueFileName(const QString& path) {
    QMutexLocker l(&mutex_);
    fileNames_.append(path);
}

void TRecordingUserInteraction::QueueFolder(const QString& folder) {
    QMutexLocker l(&mutex_);
    folders_.append(folder);
}

void TRecordingUserInteraction::QueueAnswer(Answer a) {
    QMutexLocker l(&mutex_);
    answers_.append(a);
}

// Returns a copy made under the lock, so the caller can go through it while other threads go on
// recording.
QList<TRecordingUserInteraction::Record> TRecordingUserInteraction::Records() const {
    QMutexLocker l(&mutex_);
    return records_;
}

int TRecordingUserInteraction::WaitCursorDepth() const {
    QMutexLocker l(&mutex_);
    return waitDepth_;
}

int TRecordingUserInteraction::ProcessMessagesCalls() const {
    QMutexLocker l(&mutex_);
    return processCalls_;
}

// Drops unused answers, folders and file names along with the records; the screen size set earlier
// stays.
void TRecordingUserInteraction::Clear() {
    QMutexLocker l(&mutex_);
    records_.clear();
    answers_.clear();
    folders_.clear();
    fileNames_.clear();
    waitDepth_ = 0;
    processCalls_ = 0;
}
