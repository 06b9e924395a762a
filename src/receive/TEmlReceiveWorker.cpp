#include "TEmlReceiveWorker.h"

#include "Exceptions.h"
#include "Paths.h"
#include "PrivateFiles.h"
#include "ServerBytes.h"
#include "TMail.h"
#include "TMailReceiver.h"
#include "UserInteraction.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <memory>
#include <set>

namespace {

// Raised when a stop request is seen inside an attempt, so the attempt ends without a message.
struct TStopped {};

// Raised when the UIDL store could not be kept: another attempt cannot mend that, and whatever
// was received after it would be fetched again by the next run.
struct TRecordFailed {
    QString Message;
};

// Received mail is read as ISO-2022-JP when it names no charset.
constexpr int kDefaultCodePage = 50220;

} // namespace

TEmlReceiveWorker::TEmlReceiveWorker(TMailReveiveConfig& settings)
    : FAccounts{settings.Pop3Config},
      // Without rules the settings take every mail, and the mail need not be parsed at all.
      FTargets{
          {settings.FilterRules.empty() ? nullptr : &settings, settings.SAVE_DIR, settings.MAIL_BACKUP_DIR}},
      FUidlStore(settings.Uidl.get()),
      FWorkingCopyDir(Platform::DocumentsDir() + QStringLiteral("/KeltraLOGS")) {}

void TEmlReceiveWorker::AddLog(const QString& text, bool detail) {
    if (FOnLog)
        FOnLog(text, detail);
}

IUserInteraction& TEmlReceiveWorker::UI() const {
    return FUi ? *FUi : UserInteraction();
}

void TEmlReceiveWorker::Progress() {
    if (FOnProgress)
        FOnProgress(FProgress);
}

void TEmlReceiveWorker::Pause() {
    std::lock_guard lock(FPauseMutex);
    FPaused = true;
}

void TEmlReceiveWorker::Resume() {
    {
        std::lock_guard lock(FPauseMutex);
        FPaused = false;
    }
    FPauseChanged.notify_all();
}

bool TEmlReceiveWorker::StopRequested() {
    std::unique_lock lock(FPauseMutex);
    FPauseChanged.wait(lock, [this] { return !FPaused || FStop; });
    return FStop;
}

void TEmlReceiveWorker::Stop() {
    {
        std::lock_guard lock(FPauseMutex);
        FStop = true;
    }
    FPauseChanged.notify_all();
    std::lock_guard lock(FReceiverMutex);
    if (FReceiver)
        FReceiver->Abort();
}

int TEmlReceiveWorker::Run() {
    FReceiveResult = 2;
    FProgress.AccountCount = int(FAccounts.size());
    for (const TPop3Config& account : FAccounts) {
        ++FProgress.Account;
        Progress();
        if (!account.Enabled)
            continue;
        if (StopRequested() || !ReceiveAccount(account))
            return FReceiveResult;
    }
    FReceiveResult = 0;
    return FReceiveResult;
}

bool TEmlReceiveWorker::ReceiveAccount(const TPop3Config& account) {
    if (!Platform::MakePrivateDir(FWorkingCopyDir)) {
        UI().ShowWarning(QStringLiteral("フォルダを作成できません。\n%1").arg(FWorkingCopyDir));
        return false;
    }
    TAccountRun run;
    int attempts = 0;
    while (attempts < 3) {
        if (StopRequested())
            return false;
        run.Progressed = false;
        try {
            ReceiveAttempt(account, run);
            if (!run.Skipped.isEmpty()) {
                const QString message =
                    QStringLiteral("受信できなかったメールが%1通あります。これらのメールはサーバーに残し、"
                                   "次回の受信で再度受信します。")
                        .arg(run.Skipped.size());
                AddLog(message);
                UI().ShowWarning(message);
            }
            return true;
        } catch (const TStopped&) {
            return false;
        } catch (const TRecordFailed& e) {
            FUidlRecordFailed = true;
            UI().ShowError(e.Message);
            AddLog(QStringLiteral("ERROR:") + e.Message);
            return false;
        } catch (const Exception& e) {
            if (StopRequested())
                return false;
            UI().ShowWarning(e.Message());
            AddLog(QStringLiteral("ERROR:") + e.Message());
        }
        // Only attempts that fail without getting anywhere count towards the question.
        if (run.Progressed)
            attempts = 0;
        if (++attempts >= 3 && UI().Ask(QStringLiteral("エラーが発生しました。\n処理を継続しますか。"),
                                        IUserInteraction::Buttons::YesNo,
                                        IUserInteraction::Answer::No) == IUserInteraction::Answer::Yes)
            attempts = 0;
    }
    return false;
}

void TEmlReceiveWorker::RecordUidl(const QString& key, const QString& uidl, qint64 sizeToDelete) {
    FUidlStore->Add(key, uidl);
    if (sizeToDelete >= 0)
        FUidlStore->AddToDelete(key, uidl, sizeToDelete);
    UidlStoreChanged();
}

void TEmlReceiveWorker::FinishUnpublished(const TPop3Config& account) {
    const QString key = account.GetUidlKey();
    std::vector<TReceivedMail> found;
    for (const TReceiveTarget& target : FTargets) {
        std::vector<TReceivedMail> more = TSaveMail::FindUnpublished(target.SaveDir, key);
        found.insert(found.end(), more.begin(), more.end());
    }
    if (found.empty())
        return;
    const QStringList* stored = FUidlStore->GetUidl(key);
    const QStringList known = stored ? *stored : QStringList();
    std::vector<TReceivedMail> toPublish;
    bool recorded = false;
    for (const TReceivedMail& mail : found) {
        const bool isKnown =
            std::any_of(known.begin(), known.end(), [&mail](const QString& uidl) { return mail.IsOf(uidl); });
        if (!isKnown && mail.Uidl.isEmpty()) {
            // Not recorded and its UIDL not to be had from the name: it is fetched again.
            QFile::remove(mail.Path);
            continue;
        }
        if (!isKnown && !FUidlStore->Contains(key, mail.Uidl)) {
            FUidlStore->Add(key, mail.Uidl);
            if (account.DeleteMail && mail.Size >= 0)
                FUidlStore->AddToDelete(key, mail.Uidl, mail.Size);
            recorded = true;
        }
        toPublish.push_back(mail);
    }
    if (recorded)
        UidlStoreChanged();
    for (const TReceivedMail& mail : toPublish)
        mail.Publish(TDateTime::Now());
    if (!toPublish.empty())
        AddLog(
            QStringLiteral("中断された受信で保存したメールが%1通あります。受信したメールとして保存しました。")
                .arg(toPublish.size()));
}

void TEmlReceiveWorker::AddEarlierRunsToDelete(const std::vector<TUidlEntry>& server, const QString& key,
                                               const TAccountRun& run, std::set<int>& numbers,
                                               TMailReceiver& receiver) {
    QSet<QString> thisRun; // judged by their numbers already
    for (const auto& [number, saved] : run.ToDelete)
        thisRun.insert(saved.Uidl);
    QHash<QString, std::vector<int>> listed;
    for (const TUidlEntry& entry : server)
        listed[entry.Uidl].push_back(entry.Number);
    // Gone from the server: deleted by a run whose QUIT answer was lost, or by someone else.
    FUidlStore->RemoveToDelete(key,
                               [&listed](const TUidl::TToDelete& d) { return !listed.contains(d.Uidl); });
    for (const TUidl::TToDelete& saved : FUidlStore->ToDelete(key)) {
        if (thisRun.contains(saved.Uidl))
            continue;
        const std::vector<int>& at = listed[saved.Uidl];
        // A message that merely shares the UIDL of the one saved must not go: with the UIDL listed
        // more than once, or another size, which one was saved cannot be told.
        if (at.size() != 1 || receiver.ListSize(at.front()) != saved.Size) {
            AddLog(QStringLiteral("%1番のメールは受信したメールと同じか確かめられないため、サーバーから削除し"
                                  "ません。(UIDL %2)")
                       .arg(at.front())
                       .arg(Platform::ShowServerText(saved.Uidl)));
            continue;
        }
        numbers.insert(at.front());
    }
}

void TEmlReceiveWorker::UidlStoreChanged() {
    if (!FOnUidlRecorded)
        return;
    try {
        FOnUidlRecorded();
    } catch (const Exception& e) {
        throw TRecordFailed{e.Message()};
    }
}

void TEmlReceiveWorker::ReportDuplicateUidls(const std::vector<TUidlEntry>& server, TAccountRun& run) {
    if (run.DuplicatesReported)
        return;
    QHash<QString, int> first;
    for (const TUidlEntry& entry : server) {
        const auto it = first.constFind(entry.Uidl);
        if (it == first.constEnd()) {
            first.insert(entry.Uidl, entry.Number);
            continue;
        }
        run.DuplicatesReported = true;
        AddLog(QStringLiteral("%1番と%2番のメールのUIDLが同じです。(UIDL %3) "
                              "受信済みのUIDLのメールは受信せず、サーバーに残します。")
                   .arg(*it)
                   .arg(entry.Number)
                   .arg(Platform::ShowServerText(entry.Uidl)));
    }
}

std::set<int> TEmlReceiveWorker::MessagesToDelete(const std::vector<TUidlEntry>& server, TAccountRun& run,
                                                  TMailReceiver& receiver) {
    std::set<int> numbers;
    for (const TUidlEntry& entry : server) {
        const auto saved = run.ToDelete.find(entry.Number);
        // A message that merely shares a saved message's UIDL was never saved itself.
        if (saved == run.ToDelete.end() || saved->second.Uidl != entry.Uidl)
            continue;
        // Another connection may number the messages differently: the size must still match.
        if (saved->second.Attempt != run.Attempt &&
            (saved->second.Size < 0 || receiver.ListSize(entry.Number) != saved->second.Size)) {
            AddLog(QStringLiteral("%1番のメールは受信したメールと同じか確かめられないため、サーバーから削除し"
                                  "ません。(UIDL %2)")
                       .arg(entry.Number)
                       .arg(Platform::ShowServerText(entry.Uidl)));
            continue;
        }
        numbers.insert(entry.Number);
    }
    return numbers;
}

void TEmlReceiveWorker::ReceiveAttempt(const TPop3Config& account, TAccountRun& run) {
    const auto checkStop = [this] {
        if (StopRequested())
            throw TStopped{};
    };
    ++run.Attempt;
    TMailReceiver receiver(account);
    {
        std::lock_guard lock(FReceiverMutex);
        FReceiver = &receiver;
    }
    struct Release {
        TEmlReceiveWorker* self;
        ~Release() {
            std::lock_guard lock(self->FReceiverMutex);
            self->FReceiver = nullptr;
        }
    } release{this};
    if (FStop) // a stop that came before the receiver could be aborted
        throw TStopped{};

    // What a receive that stopped left hidden is finished before the server is asked for anything,
    // so that none of it is fetched again.
    FinishUnpublished(account);

    TPop3Client& client = receiver.Client();
    client.SetOnStatus([this](const QString& s) { AddLog(s, true); });
    client.SetOnSent([this](const QString& s) { AddLog(s, true); });
    client.SetOnReceived([this](const QString& s) { AddLog(s, true); });

    AddLog(QStringLiteral("メールサーバーに接続します。(%1@%2)").arg(account.Username, account.Host));
    receiver.Connect();
    AddLog(QStringLiteral("メールサーバーに接続しました。"));
    AddLog(
        QStringLiteral(">>> Connecting to \"%1\" [%2] <<<")
            .arg(account.Host, QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))),
        true);
    checkStop();

    const int count = receiver.CheckMessages();
    AddLog(QString::number(count) + QStringLiteral("通のメールがあります。"));
    checkStop();

    FProgress.Label = QStringLiteral("UIDLの取得中");
    Progress();
    AddLog(QStringLiteral("UIDLを取得します。"));
    QStringList lines;
    if (!receiver.GetUidl(lines))
        throw EPop3Error(QStringLiteral("UIDLの取得に失敗しました。"));
    AddLog(QStringLiteral("UIDLを取得しました。"));
    checkStop();

    const std::vector<TUidlEntry> server = ParseUidlList(lines);
    lines.clear();
    ReportDuplicateUidls(server, run);
    const QString key = account.GetUidlKey();
    // The store holds every message saved so far, those of earlier attempts included.
    const QStringList* stored = FUidlStore->GetUidl(key);
    const std::vector<TUidlEntry> fresh = SelectNewMessages(server, stored ? *stored : QStringList());

    FProgress.MessageCount = int(fresh.size());
    FProgress.Message = 0;
    Progress();
    AddLog(QStringLiteral("%1通の新着メールがあります。").arg(fresh.size()));
    FProgress.Label = QStringLiteral("メールの受信中");
    Progress();
    AddLog(QStringLiteral("メールを受信します。"));
    for (const TUidlEntry& entry : fresh) {
        FProgress.Message = int(&entry - fresh.data());
        Progress();
        checkStop();
        if (run.Failures.value(entry.Uidl) >= kMaxMessageFailures) {
            if (!run.Skipped.contains(entry.Uidl)) {
                run.Skipped.append(entry.Uidl);
                run.Progressed = true;
                AddLog(QStringLiteral("受信できないメールを次回にまわします。(%1番, UIDL %2)")
                           .arg(entry.Number)
                           .arg(Platform::ShowServerText(entry.Uidl)));
            }
            continue;
        }
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        // A message the server refuses or breaks off is counted against it, not against the others.
        bool fetched = false;
        qint64 listedSize = -1;
        try {
            fetched = receiver.RetrieveRaw(entry.Number, stream, &listedSize);
        } catch (const Exception&) {
            if (!FStop)
                ++run.Failures[entry.Uidl];
            throw;
        }
        if (!fetched) {
            ++run.Failures[entry.Uidl];
            throw EPop3Error(QStringLiteral("メールの受信に失敗しました。"));
        }

        ++run.Counter;
        const QString copyPath =
            FWorkingCopyDir + QStringLiteral("/%1.eml").arg(run.Counter, 5, 10, QLatin1Char('0'));
        QFile copy(copyPath);
        if (!Platform::OpenPrivateFile(copy, QIODevice::WriteOnly | QIODevice::Truncate) ||
            copy.write(stream.data()) != stream.size() || !copy.flush())
            throw EInOutError(QStringLiteral("ファイルに書き込めません。\n%1").arg(copyPath));
        copy.close();
        checkStop();

        std::unique_ptr<TMail> mail; // parsed only when a filter asks
        std::vector<TReceivedMail> saved;
        for (const TReceiveTarget& target : FTargets) {
            if (target.Filter) {
                if (!mail) {
                    stream.seek(0);
                    try {
                        mail = std::make_unique<TMail>(stream, TParseOption{}, kDefaultCodePage, QString());
                    } catch (const Exception&) {
                        ++run.Failures[entry.Uidl];
                        throw;
                    }
                }
                if (!target.Filter->IsMatch(*mail))
                    continue;
            }
            stream.seek(0);
            // Hidden until its UIDL is recorded: a stop before that leaves nothing to convert that
            // the next run would fetch again.
            saved.push_back(TSaveMail::SaveReceived(target.SaveDir, key, entry.Uidl, listedSize, stream));
            if (!target.BackupDir.isEmpty()) {
                stream.seek(0);
                TSaveMail::Backup(target.BackupDir, stream);
            }
        }
        // Recorded at once, whether or not a target took it: a failure later in the run must not
        // make the next run fetch it again. A saved message is recorded for deletion with it, so a
        // later run deletes it when this one cannot.
        RecordUidl(key, entry.Uidl, account.DeleteMail && !saved.empty() ? listedSize : -1);
        run.Progressed = true;
        for (const TReceivedMail& file : saved)
            file.Publish(TDateTime::Now());
        if (account.DeleteMail && !saved.empty())
            run.ToDelete[entry.Number] = {entry.Uidl, listedSize, run.Attempt};
    }
    checkStop();

    const QStringList* received = FUidlStore->GetUidl(key);
    FUidlStore->SetUidl(key, received ? *received : QStringList());
    UidlStoreChanged();
    AddLog(QStringLiteral("メールを受信しました。"));
    if (!account.DeleteMail) {
        receiver.Disconnect();
        return;
    }
    AddLog(QStringLiteral("メールを削除します。"));
    // Messages saved in an earlier attempt or run are deleted on this connection too.
    std::set<int> numbers = MessagesToDelete(server, run, receiver);
    AddEarlierRunsToDelete(server, key, run, numbers, receiver);
    std::set<int> marked;
    receiver.Delete(numbers, &marked);
    AddLog(QStringLiteral("メールを削除しました。"));
    // The deletions take effect with the QUIT the server answers; until then they stay recorded.
    if (receiver.Disconnect()) {
        QSet<QString> deleted;
        for (const TUidlEntry& entry : server)
            if (marked.count(entry.Number))
                deleted.insert(entry.Uidl);
        FUidlStore->RemoveToDelete(
            key, [&deleted](const TUidl::TToDelete& d) { return deleted.contains(d.Uidl); });
    }
}
