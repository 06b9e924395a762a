#include "Paths.h"

#include "Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace Platform {

namespace {
QString g_programDirForTesting;
}

void SetProgramDirForTesting(const QString& dir) {
    g_programDirForTesting = dir;
}

QString ProgramPath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? QString() : QString::fromStdString(exe.string());
}

QString ProgramDir() {
    if (!g_programDirForTesting.isEmpty())
        return g_programDirForTesting;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (or in tests without one) ask the kernel.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? QDir::currentPath() : QFileInfo(QString::fromStdString(exe.string())).absolutePath();
}

QString AppDataDir() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString DocumentsDir() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir::homePath() : docs;
}

namespace {
QMutex g_tempMutex;
QString g_tempDir;

void RemoveTempDir() {
    if (!g_tempDir.isEmpty()) {
        std::error_code ec;
        std::filesystem::remove_all(g_tempDir.toStdString(), ec);
    }
}
} // namespace

QString PrivateTempDir() {
    QMutexLocker lock(&g_tempMutex);
    if (!g_tempDir.isEmpty() && QFileInfo(g_tempDir).isDir())
        return g_tempDir;
    QByteArray templ = QFile::encodeName(QDir::tempPath() + QStringLiteral("/keltra-XXXXXX"));
    // mkdtemp creates the folder with mode 0700, so no other user can place files in it.
    if (!mkdtemp(templ.data()))
        throw EInOutError(QStringLiteral("一時フォルダを作成できません。"));
    const bool first = g_tempDir.isEmpty();
    g_tempDir = QFile::decodeName(templ);
    if (first)
        std::atexit(RemoveTempDir);
    return g_tempDir;
}

} // namespace Platform
