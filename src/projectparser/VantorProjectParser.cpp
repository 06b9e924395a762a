#include "VantorProjectParser.h"

#include "Exceptions.h"
#include "FileOps.h"
#include "IniFile.h"
#include "TSettingFile.h"
#include "TSettingFileParser.h"
#include "UserInteraction.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr qsizetype kErrorUnits = 254;

// The library's own copy of the engine has its own user-interaction slot; during a call it lets
// the caller's pending events run, so the caller's windows keep responding.
class TCallerEvents : public THeadlessUserInteraction {
public:
    void ProcessMessages() override {
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread())
            QCoreApplication::processEvents();
    }
};

void WriteError(char16_t* error, const QString& message) {
    if (!error)
        return;
    qsizetype n = std::min(message.size(), kErrorUnits);
    // Never half a character.
    if (n < message.size() && message.at(n - 1).isHighSurrogate())
        --n;
    std::copy_n(reinterpret_cast<const char16_t*>(message.utf16()), n, error);
    error[n] = 0;
}

QString PathFrom(const char16_t* path) {
    return path ? QString::fromUtf16(path) : QString();
}

QByteArray ReadSource(const QString& path) {
    if (path.isEmpty() || !QFileInfo::exists(path))
        throw EInOutError(QStringLiteral("変換元のプロジェクトファイルが見つかりません。(%1)").arg(path));
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("プロジェクトファイルを開けません。(%1)").arg(path));
    const QByteArray bytes = Platform::ReadBounded(file, TMemIniFile::kMaxFileBytes);
    if (bytes.size() > TMemIniFile::kMaxFileBytes)
        TMemIniFile::RaiseLimit(path, TMemIniFile::Limit::FileSize);
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("プロジェクトファイルを開けません。(%1)").arg(path));
    return bytes;
}

// The project is always saved as ".KLX"; a renamed destination never replaces a file that is there.
QString DestinationPath(const QString& destination) {
    if (destination.isEmpty())
        throw EInOutError(QStringLiteral("変換先のファイル名が指定されていません。"));
    const QString target = TSettingFile::ProjectFileName(destination);
    if (target != destination && QFileInfo::exists(target))
        throw EInOutError(QStringLiteral("変換先のファイル %1 がすでにあります。").arg(target));
    return target;
}

bool ImportProjectFile(const QString& source, const QString& destination, char16_t* error) {
    try {
        const QString target = DestinationPath(destination);
        const auto project = std::make_unique<TSettingFile>();
        LoadFromOldFormat(*project, source, ReadSource(source));
        // Written through a temporary file and a rename: a failure leaves no half-written project.
        project->Save(target);
        return true;
    } catch (const Exception& e) {
        WriteError(error, e.Message());
    } catch (const std::bad_alloc&) {
        WriteError(error, QStringLiteral("メモリが不足しているため、プロジェクトを変換できません。"));
    } catch (...) {
        WriteError(error, QStringLiteral("プロジェクトを変換できません。"));
    }
    return false;
}

} // namespace

extern "C" int32_t Import(const char16_t* source, const char16_t* destination, char16_t* error) {
    try {
        TCallerEvents events;
        const TScopedUserInteraction scope(&events);
        return ImportProjectFile(PathFrom(source), PathFrom(destination), error) ? 1 : 0;
    } catch (...) {
        // Even the message could not be made.
        return 0;
    }
}
