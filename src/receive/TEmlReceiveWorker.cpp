#include "TEmlReceiveWorker.h"

#include "Exceptions.h"
#include "Paths.h"
#include "PrivateFiles.h"
#include "TMail.h"
#include "TMailReceiver.h"
#include "UserInteraction.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>

#include <set>

namespace {

// Raised when a stop request is seen inside an attempt, so the attempt ends without a message.
struct TStopped {};

// Received mail is read as ISO-2022-JP when it names no charset.
constexpr int kDefaultCodePage = 50220;

} // namespace

TEmlReceiveWorker::TEmlReceiveWorker(TMailReveiveConfig& settings)
    : FAccounts{settings.Pop3Config}, FTargets{{&settings, settings.SAVE_DIR, settings.MAIL_BACKUP_DIR}},
      FUidlStore(settings.Uidl.get()),
      FWorkingCopyDir(Platform::DocumentsDir() + QStringLiteral("/KeltraLOGS")) {}

void TEmlReceiveWorker::AddLog(const QString& text, bool detail) {
    if (FOnLog)
        FOnLog(text, detail);
}

void TEmlReceiveWorker::Stop() {
    FStop = true;
    std::lock_guard lock(FReceiverMutex);
    if (FReceiver)
        FReceiver->Abort();
}

int TEmlReceiveWorker::Run() {
    FReceiveResult = 2;
    for (const TPop3Config& account : FAccounts) {
        if (!account.Enabled)
            continue;
        if (FStop || !ReceiveAccount(account))
            return FReceiveResult;
    }
    FReceiveResult = 0;
    return FReceiveResult;
}

bool TEmlReceiveWorker::ReceiveAccount(const TPop3Config& account) {
    QStringList known;
    if (!Platform::MakePrivateDir(FWorkingCopyDir)) {
        UserInteraction().ShowWarning(QStringLiteral("フォルダを作成できません。\n%1").arg(FWorkingCopyDir));
        return false;
    }
    int counter = 1;
    int attempts = 0;
    while (attempts < 3) {
        if (FStop)
            return false;
        try {
            return ReceiveAttempt(account, known, counter);
        } catch (const TStopped&) {
            return false;
        } catch (const Exception& e) {
            if (FStop)
                return false;
            UserInteraction().ShowWarning(e.Message());
            AddLog(QStringLiteral("ERROR:") + e.Message());
        }
        if (++attempts >= 3 &&
            UserInteraction().Ask(QStringLiteral("エラーが発生しました。\n処理を継続しますか。"),
                                  IUserInteraction::Buttons::YesNo,
                                  IUserInteraction::Answer::No) == IUserInteraction::Answer::Yes)
            attempts = 0;
    }
    return false;
}

bool TEmlReceiveWorker::ReceiveAttempt(const TPop3Config& account, QStringList& known, int& counter) {
    const auto checkStop = [this] {
        if (FStop)
            throw TStopped{};
    };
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

    AddLog(QStringLiteral("UIDLを取得します。"));
    QStringList lines;
    if (!receiver.GetUidl(lines))
        throw EPop3Error(QStringLiteral("UIDLの取得に失敗しました。"));
    AddLog(QStringLiteral("UIDLを取得しました。"));
    checkStop();

    const std::vector<TUidlEntry> server = ParseUidlList(lines);
    const QString key = account.GetUidlKey();
    if (const QStringList* stored = FUidlStore->GetUidl(key))
        known += *stored;
    const std::vector<TUidlEntry> fresh = SelectNewMessages(server, known);

    AddLog(QStringLiteral("%1通の新着メールがあります。").arg(fresh.size()));
    AddLog(QStringLiteral("メールを受信します。"));
    std::set<int> deleteSet;
    for (const TUidlEntry& entry : fresh) {
        checkStop();
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        if (!receiver.RetrieveRaw(entry.Number, stream))
            throw EPop3Error(QStringLiteral("メールの受信に失敗しました。"));

        ++counter;
        const QString copyPath =
            FWorkingCopyDir + QStringLiteral("/%1.eml").arg(counter, 5, 10, QLatin1Char('0'));
        QFile copy(copyPath);
        if (!Platform::OpenPrivateFile(copy, QIODevice::WriteOnly | QIODevice::Truncate) ||
            copy.write(stream.data()) != stream.size())
            throw EInOutError(QStringLiteral("ファイルに書き込めません。\n%1").arg(copyPath));
        copy.close();
        checkStop();

        stream.seek(0);
        const TMail mail(stream, TParseOption{}, kDefaultCodePage, QString());
        for (const TReceiveTarget& target : FTargets) {
            if (!target.Filter->IsMatch(mail))
                continue;
            stream.seek(0);
            // Save raises when no file name is free, so a message that was not saved is never
            // deleted on the server.
            TSaveMail::Save(target.SaveDir, TDateTime::Now(), stream);
            if (!target.BackupDir.isEmpty()) {
                stream.seek(0);
                TSaveMail::Backup(target.BackupDir, stream);
            }
            if (account.DeleteMail)
                deleteSet.insert(entry.Number);
        }
        known.append(entry.Uidl);
    }
    checkStop();

    FUidlStore->SetUidl(key, known);
    AddLog(QStringLiteral("メールを受信しました。"));
    if (account.DeleteMail) {
        AddLog(QStringLiteral("メールを削除します。"));
        receiver.Delete(deleteSet);
        AddLog(QStringLiteral("メールを削除しました。"));
    }
    receiver.Disconnect();
    return true;
}
