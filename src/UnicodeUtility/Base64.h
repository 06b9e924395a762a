#pragma once
// Byte codecs of mail and project texts (Base64, quoted-printable, one uuencoded line), a tokenizer
// over delimiter characters, and the split of a whole stream into CR LF lines.
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

class TBase64 {
public:
    // One line when LineBreak is off; otherwise CR LF after every 76 characters (also after a last line
    // of exactly 76).
    static QByteArray Encode(const QByteArray& Bytes, bool LineBreak);
    // The whole stream from its start, as one line.
    static QByteArray Encode(QIODevice& Stream);
    // Characters outside the alphabet are skipped; a last group of two or three characters still gives
    // its one or two bytes. Never fails.
    static QByteArray Decode(const QByteArray& Text);
    static void Decode(QIODevice& Output, const QByteArray& Text);
    // The text in the ANSI code page, then decoded.
    static QByteArray Decode(const QString& Text);
    // True when the byte at the 1-based Index is the lead or trail byte of a CP932 double-byte character.
    static bool IsKanji(const QByteArray& Bytes, int Index);
};

class TQuotedPrintable {
public:
    // Soft line breaks (blanks allowed before the line end) vanish, "=XX" gives its byte, except "=0D",
    // which is dropped (every caller decodes text and splits it into lines afterwards); an "=" that starts
    // neither stays as written. Never fails.
    static QByteArray Decode(const QByteArray& Text);
};

class TUuencode {
public:
    // Appends the bytes of one uuencoded data line to the stream.
    static void Decode(QIODevice& Output, const QByteArray& Line);
};

// A read-write stream over a caller's buffer of fixed size; a write past its end raises EInOutError.
class TPointerStream : public QIODevice {
public:
    TPointerStream(char* Buffer, qint64 Size);
    TPointerStream(const char* Buffer, qint64 Size); // read-only
    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    char* buffer_ = nullptr;
    const char* constBuffer_ = nullptr;
    qint64 size_ = 0;
};

// Tokens of a text: maximal runs of characters that are not delimiters.
class TStringSeparator {
public:
    TStringSeparator(const QString& Text, const QString& Delimiters);
    int GetCount() const { return int(FList.size()); }
    // EStringListError for an index outside 0 .. count - 1.
    QString GetItem(int Index) const;

private:
    QStringList FList;
};

class TStringUtility {
public:
    // The stream from its start split at every CR LF; a lone CR or LF stays in its line, and a stream
    // ending in CR LF gives an empty last line.
    static QList<QByteArray> SplitStreamLines(QIODevice& Stream);
};
