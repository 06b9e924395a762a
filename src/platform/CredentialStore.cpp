#include "CredentialStore.h"

#include "Exceptions.h"
#include "Paths.h"
#include "SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace Platform {

namespace {

const QString kService = QStringLiteral("Keltra");

bool KeychainWanted() {
    if (qEnvironmentVariable("KELTRA_CREDENTIAL_STORE") == QLatin1String("file"))
        return false;
    // Without a session bus there is no Secret Service; asking would only wait or start a bus.
    return QCoreApplication::instance() && qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

// Runs a keychain job to its end (at most a few seconds). True when it succeeded.
bool RunJob(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished] { finished = true; });
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished && job.error() == QKeychain::NoError;
}

QString SettingsDir() {
    return AppDataDir() + QStringLiteral("/Orbanis/Keltra");
}

QJsonObject ReadFile() {
    QFile f(TCredentialStore::FilePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The file holds little; anything large is not ours.
    if (f.size() > 4 * 1024 * 1024)
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

void WriteFile(const QJsonObject& entries) {
    const QString path = TCredentialStore::FilePath();
    // Owner-only from the first byte, then moved over the old file in one step.
    if (!WriteFileSafely(path, QJsonDocument(entries).toJson(QJsonDocument::Compact), nullptr, 0600))
        throw EInOutError(QString::fromUtf8("パスワードを保存できません。(%1)").arg(path));
}

} // namespace

QString TCredentialStore::AccountKey(const QString& protocol, const QString& user, const QString& host) {
    return protocol + QLatin1Char(':') + user + QLatin1Char('@') + host;
}

QString TCredentialStore::FilePath() {
    return SettingsDir() + QStringLiteral("/credentials");
}

QString TCredentialStore::Read(const QString& key) {
    if (key.isEmpty())
        return {};
    if (KeychainWanted()) {
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(key);
        if (RunJob(job))
            return job.textData();
    }
    return ReadFile().value(key).toString();
}

void TCredentialStore::Write(const QString& key, const QString& secret) {
    if (key.isEmpty())
        return;
    if (KeychainWanted()) {
        bool stored;
        if (secret.isEmpty()) {
            QKeychain::DeletePasswordJob job(kService);
            job.setKey(key);
            stored = RunJob(job) || job.error() == QKeychain::EntryNotFound;
        } else {
            QKeychain::WritePasswordJob job(kService);
            job.setKey(key);
            job.setTextData(secret);
            stored = RunJob(job);
        }
        // The file must not keep an old copy once the keychain holds the secret.
        if (stored && !ReadFile().contains(key))
            return;
        if (stored) {
            QLockFile lock(FilePath() + QStringLiteral(".lock"));
            lock.lock();
            QJsonObject entries = ReadFile();
            entries.remove(key);
            WriteFile(entries);
            return;
        }
    }
    if (!QDir().mkpath(SettingsDir()))
        throw EInOutError(QString::fromUtf8("設定フォルダを作成できません。(%1)").arg(SettingsDir()));
    // Several programs may write at once: read, change and write under one lock.
    QLockFile lock(FilePath() + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000))
        throw EInOutError(QString::fromUtf8("パスワードの保存先が使用中です。(%1)").arg(FilePath()));
    QJsonObject entries = ReadFile();
    if (secret.isEmpty()) {
        if (!entries.contains(key))
            return;
        entries.remove(key);
    } else {
        if (entries.value(key).toString() == secret && QFileInfo::exists(FilePath()))
            return;
        entries.insert(key, secret);
    }
    WriteFile(entries);
}

} // namespace Platform
