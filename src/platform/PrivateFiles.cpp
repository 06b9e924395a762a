#include "PrivateFiles.h"

#include "FileOps.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace Platform {

bool MakePrivateDir(const QString& path, QString* error) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Each missing folder from the top down; an existing one, or one another process makes meanwhile,
    // is passed over.
    qsizetype at = 0;
    while (at >= 0) {
        at = clean.indexOf(QLatin1Char('/'), at + 1);
        const QString prefix = at < 0 ? clean : clean.left(at);
        if (prefix.isEmpty())
            continue;
        const QByteArray name = QFile::encodeName(prefix);
        struct stat st {};
        if (::stat(name.constData(), &st) != 0) {
            const bool made = errno == ENOENT && (::mkdir(name.constData(), 0700) == 0 || errno == EEXIST);
            if (!made || ::stat(name.constData(), &st) != 0) {
                if (error)
                    *error = SystemErrorText(errno);
                return false;
            }
        }
        if (!S_ISDIR(st.st_mode)) {
            if (error)
                *error = SystemErrorText(ENOTDIR);
            return false;
        }
    }
    return true;
}

bool OpenPrivateFile(QFile& file, QIODevice::OpenMode mode) {
    if (!file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    // A file that existed keeps its mode through open: narrow it on the open handle.
    ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
    return true;
}

} // namespace Platform
