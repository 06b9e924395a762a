#include "BigFileReader.h"

#include "Exceptions.h"

#include <QFile>

namespace {
constexpr qint64 kMaxBuffer = qint64(64) * 1024 * 1024;

qint64 BufferBytes(int kib) {
    return qBound(qint64(1024), qint64(kib) * 1024, kMaxBuffer);
}

[[noreturn]] void RaiseReadError(QIODevice* stream) {
    throw EInOutError(QStringLiteral("ストリームの読み込みエラーです。") + stream->errorString());
}
} // namespace

TBigFileReader::TBigFileReader(const QString& FileName, int BufSize) : FBufferSize(BufferBytes(BufSize)) {
    auto file = std::make_unique<QFile>(FileName);
    // Unbuffered: the reader keeps its own buffer, and a second one below would copy every byte twice.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EInOutError(QStringLiteral("ファイル %1 を開けません。%2").arg(FileName, file->errorString()));
    FStream = std::move(file);
}

TBigFileReader::TBigFileReader(std::unique_ptr<QIODevice> Stream, int BufSize)
    : FStream(std::move(Stream)), FBufferSize(BufferBytes(BufSize)) {
    if (!FStream)
        throw EArgumentException(QStringLiteral("ストリームがありません。"));
    if (!FStream->isOpen() && !FStream->open(QIODevice::ReadOnly))
        RaiseReadError(FStream.get());
    if (!FStream->isSequential())
        FStream->seek(0);
}

TBigFileReader::~TBigFileReader() = default;

qint64 TBigFileReader::StreamSize() const {
    return FStream->size();
}

bool TBigFileReader::Fill() {
    FPos = 0;
    FReadSize = 0;
    // Never larger than what is left, so a small file never costs the whole buffer.
    qint64 want = FBufferSize;
    if (!FStream->isSequential())
        want = qMin(want, qMax<qint64>(FStream->size() - FStream->pos(), 0));
    if (want == 0)
        return false;
    if (FBuffer.size() < want)
        FBuffer.resize(want);
    const qint64 n = FStream->read(FBuffer.data(), want);
    if (n < 0)
        RaiseReadError(FStream.get());
    FReadSize = n;
    return n > 0;
}

bool TBigFileReader::ReadChunk(const char*& Data, qint64& Length) {
    if (FPos >= FReadSize && !Fill())
        return false;
    Data = FBuffer.constData() + FPos;
    Length = FReadSize - FPos;
    FPos = FReadSize;
    return true;
}

void TBigFileReader::Read(qint64 Start, qint64 Count, QByteArray& Buffer) {
    // One system call less per mail: the size is asked again only for a range past the known one.
    if (Start < 0 || Count < 0 || FKnownSize < 0 || Count > FKnownSize - Start)
        FKnownSize = FStream->size();
    const qint64 size = FKnownSize;
    if (Start < 0 || Count < 0 || Start > size || Count > size - Start)
        throw EInOutError(QStringLiteral("ストリームの読み込みエラーです。"));
    if (!FStream->seek(Start))
        RaiseReadError(FStream.get());
    Buffer.resize(Count);
    qint64 done = 0;
    while (done < Count) {
        const qint64 n = FStream->read(Buffer.data() + done, Count - done);
        if (n <= 0)
            RaiseReadError(FStream.get());
        done += n;
    }
}
