#include "UtilityFiles.h"

#include "BigFileReader.h"
#include "Exceptions.h"
#include "FileOps.h"
#include "FileUtils.h"
#include "MailSize.h"
#include "UserInteraction.h"
#include "UtilityStrings.h"
#include "UtilityWindows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QList<QByteArray> TUtilityFiles::LoadArrayFromFile(const QString& FileName, int BufferSize) {
    return SplitFileLines(LoadFileBytes(FileName, BufferSize));
}

QByteArray TUtilityFiles::LoadFileBytes(const QString& FileName, int BufferSize) {
    TBigFileReader reader(FileName, BufferSize);
    QByteArray buffer;
    buffer.reserve(qsizetype(std::max<qint64>(reader.StreamSize(), 0)));
    const char* data = nullptr;
    qint64 length = 0;
    while (reader.ReadChunk(data, length))
        buffer.append(data, length);
    return buffer;
}

QByteArray TUtilityFiles::LoadMailFileBytes(const QString& FileName) {
    auto fail = [&](const QString& reason) {
        throw EInOutError(QStringLiteral("ファイル %1 を開けません。%2").arg(FileName, reason));
    };
    // Without waiting: a FIFO put in the file's place would wait for a writer.
    const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail(Platform::SystemErrorText(errno));
    QFile file;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        const int error = errno;
        ::close(fd);
        fail(S_ISREG(st.st_mode) || st.st_mode == 0 ? Platform::SystemErrorText(error)
                                                    : QStringLiteral("通常のファイルではありません。"));
    }
    const QString tooLarge = QStringLiteral("%1 は大きすぎる（%2 MB まで）ため、読み込めません。")
                                 .arg(FileName)
                                 .arg(Platform::kMaxMailBytes >> 20);
    if (st.st_size > Platform::kMaxMailBytes)
        throw EMailTooLargeError(tooLarge);
    QByteArray bytes = Platform::ReadBounded(file, Platform::kMaxMailBytes);
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    if (bytes.size() > Platform::kMaxMailBytes)
        throw EMailTooLargeError(tooLarge);
    return bytes;
}

QList<QByteArray> TUtilityFiles::SplitFileLines(QByteArray buffer) {
    // Every CR goes; the lines share the one buffer: a line costs no allocation of its own, so a
    // file of many short lines stays within a small multiple of its size. A line is cut out where it
    // stands, its CR bytes taken out of it alone: most have just the one at their end.
    char* d = buffer.data();
    const qsizetype n = buffer.size();
    QList<QByteArray> lines;
    lines.reserve(qsizetype(std::count(d, d + n, '\n')) + 1);
    for (qsizetype start = 0;;) {
        const auto* found = static_cast<char*>(std::memchr(d + start, '\n', size_t(n - start)));
        const qsizetype end = found ? found - d : n;
        qsizetype kept = end;
        if (auto* cr = static_cast<char*>(std::memchr(d + start, '\r', size_t(end - start)))) {
            char* out = cr;
            for (const char* in = cr + 1; in < d + end; ++in)
                if (*in != '\r')
                    *out++ = *in;
            kept = out - d;
        }
        // Every line ends in a NUL, as a byte string of its own would; the last at the buffer's own.
        if (kept < n)
            d[kept] = '\0';
        lines.append(TUtilityStrings::SharedSlice(buffer, start, kept - start));
        if (!found)
            return lines;
        start = end + 1;
    }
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
