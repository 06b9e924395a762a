#include "AllUsersJob.h"

#include "Exceptions.h"
#include "IniFile.h"
#include "TLinkExtention.h"
#include "Tassoctra.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Association {

namespace {

// Job files are a few lines.
constexpr qint64 kMaxJobBytes = 64 * 1024;

// The user who asked for the job: pkexec names the caller; started any other way, whoever runs it.
uid_t Requester() {
    bool ok = false;
    const uint uid = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
    return ok ? uid_t(uid) : getuid();
}

// Root reads the job only as a regular file of the requesting user's (or root's own), never through
// a link and never a device or a pipe: nothing the user could not read themselves, nothing that hangs.
bool ReadJob(const QString& path, QByteArray* bytes, QString* error) {
    const int fd = path.isEmpty() ? -1
                                  : ::open(QFile::encodeName(path).constData(),
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (path.isEmpty() || errno == ENOENT || errno == ENOTDIR)) {
        *error = QStringLiteral("引数で指定されたファイルは見つかりませんでした。\n") + path;
        return false;
    }
    const QString refused =
        QStringLiteral(
            "引数で指定されたファイルは、依頼したユーザーの通常のファイルではないため使えません。\n") +
        path;
    if (fd < 0) {
        *error = refused;
        return false;
    }
    struct stat st {};
    const bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      (st.st_uid == Requester() || st.st_uid == 0) && st.st_size <= kMaxJobBytes;
    if (ours) {
        char buf[4096];
        ssize_t n = 0;
        while (bytes->size() <= kMaxJobBytes &&
               ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
            if (n > 0)
                bytes->append(buf, n);
    }
    ::close(fd);
    if (!ours || bytes->size() > kMaxJobBytes) {
        *error = refused;
        return false;
    }
    return true;
}

} // namespace

TJobResult RunAllUsersJob(const QString& jobPath) {
    QByteArray bytes;
    QString error;
    if (!ReadJob(jobPath, &bytes, &error))
        return {1, error};
    TAssoctra::TParamFile param;
    try {
        TMemIniFile ini;
        ini.Rename(jobPath, false);
        ini.SetText(TMemIniFile::DecodeBytes(bytes));
        param = TAssoctra::ReadParamFile(ini);
    } catch (const Exception& e) {
        return {1, e.Message()};
    }
    // Run as root, it changes nothing of root's own.
    if (!param.AllUsers)
        return {1,
                QStringLiteral("すべてのユーザーの関連づけを指定したファイルではありません。\n") + jobPath};
    if (param.Ext.isEmpty())
        return {1, QStringLiteral("拡張子が設定されていません。")};
    try {
        if (param.TaskCommand == 2) {
            TLinkExtention::Unlink(param.Ext, true);
            return {0, QStringLiteral("関連づけを削除しました。")};
        }
        if (param.Command.isEmpty())
            return {1, QStringLiteral("実行プログラムが設定されていません。")};
        if (param.IconIndex < 0)
            return {1, QStringLiteral("アイコンが設定されていません")};
        TLinkExtention::Link(param.Ext, param.Command, param.IconFile, param.IconIndex, param.FileType, true);
        return {0, QStringLiteral("関連づけを登録しました。")};
    } catch (const ELinkExtentionError& e) {
        return {1, e.Message()};
    }
}

} // namespace Association
