#include "UtilityFiles.h"

#include "BigFileReader.h"
#include "FileOps.h"
#include "FileUtils.h"
#include "UserInteraction.h"
#include "UtilityWindows.h"

#include <cerrno>

#include <cstring>

QList<QByteArray> TUtilityFiles::LoadArrayFromFile(const QString& FileName, int BufferSize) {
    TBigFileReader reader(FileName, BufferSize);
    QList<QByteArray> lines;
    QByteArray current;
    const char* data = nullptr;
    qint64 length = 0;
    while (reader.ReadChunk(data, length)) {
        const char* end = data + length;
        while (data < end) {
            const char* lf = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
            const char* stop = lf ? lf : end;
            for (const char* p = data; p < stop;) {
                const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(stop - p)));
                const char* runEnd = cr ? cr : stop;
                current.append(p, runEnd - p);
                p = cr ? cr + 1 : stop;
            }
            if (lf) {
                lines.append(current);
                current.clear();
                data = lf + 1;
            } else {
                data = end;
            }
        }
    }
    lines.append(current);
    return lines;
}

ITempDirectoryPtr TUtilityFiles::CreateTempDirectory(bool GoTrashBox) {
    return CreateTempDirectory(QString(), GoTrashBox);
}

ITempDirectoryPtr TUtilityFiles::CreateTempDirectory(const QString& Directory, bool GoTrashBox) {
    return std::make_shared<TTempDirectory>(TFileUtils::CreateTempDirectory(Directory, QString()),
                                            GoTrashBox);
}

QString TUtilityFiles::ExtractFileBaseName(const QString& FileName) {
    const QString name = FileName.mid(FileName.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

void TUtilityFiles::OpenWebSite(const QString& URL, quintptr) {
    UserInteraction().OpenUrl(URL);
}

QString TUtilityFiles::GetErrorMessage(int ErrorID) {
    const QString text = Platform::SystemErrorText(ErrorID).trimmed();
    return text.startsWith(QLatin1String("Unknown error")) ? QString() : text;
}

QString TUtilityFiles::GetLastErrorMessage() {
    return GetErrorMessage(errno);
}

QString TUtilityFiles::Convert(const QString& Text, unsigned dwMapFlags) {
    return Utility::Windows::TStringUtils::Convert(Text, dwMapFlags);
}
