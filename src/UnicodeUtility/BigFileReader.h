#pragma once
// Reads a file or stream of any size through one bounded buffer, byte by byte or in ranges.
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

class TBigFileReader {
public:
    // Opens the file for reading; the buffer holds BufSize KiB (at least 1 KiB, at most 64 MiB).
    // Raises EInOutError when the file cannot be opened.
    TBigFileReader(const QString& FileName, int BufSize);
    // Reads the given stream, which the reader owns from now on; reading starts at offset 0.
    TBigFileReader(std::unique_ptr<QIODevice> Stream, int BufSize);
    ~TBigFileReader();
    TBigFileReader(const TBigFileReader&) = delete;
    TBigFileReader& operator=(const TBigFileReader&) = delete;

    // The next byte; false at the end. Raises EInOutError when the stream cannot be read.
    bool Read(char& Byte) {
        if (FPos >= FReadSize && !Fill())
            return false;
        Byte = FBuffer[FPos++];
        return true;
    }
    // Exactly Count bytes from offset Start of the stream; a range outside the stream raises
    // EInOutError. Leaves the byte buffer alone: once it is used up, Read(Byte) goes on from the
    // stream's new position.
    void Read(qint64 Start, qint64 Count, QByteArray& Buffer);

    // The unread rest of the buffer (refilled when used up), all of it taken: the fast path for
    // readers that scan whole runs of bytes. False at the end.
    bool ReadChunk(const char*& Data, qint64& Length);

    qint64 StreamSize() const;

private:
    bool Fill();

    std::unique_ptr<QIODevice> FStream;
    QByteArray FBuffer;
    qint64 FBufferSize = 0;
    qint64 FReadSize = 0;
    qint64 FPos = 0;
    qint64 FKnownSize = -1; // the stream's size when last asked; asked again only past it
};
