#pragma once
// Decoding of header texts (RFC 2047 encoded words) and of body bytes into text, either by the
// system's own conversions or, when the user turned it on, through the nkf converter.
#include "Nkf.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>

// "No code page known: detect it from the bytes."
constexpr int kNoCodePage = 0xFFFF;

class TCharNkfConv {
public:
    struct TEncodedWord {
        QByteArray Charset;  // upper-cased
        QByteArray Encoding; // upper-cased
        QByteArray Text;
        QByteArray Word; // the whole word from "=?" to "?="
    };

    static TCharNkfConv& GetInstance();

    // True when the road is now as asked; false when the converter could not be loaded.
    bool SetUseNkf(bool flag);
    bool GetUseNkf() const;

    // The converter conversion of bytes of a code page, or of a whole header; serialised, because the
    // converter keeps its options between the two steps of one conversion.
    QString NkfToUnicodeString(const QByteArray& raw, int codePage);
    QString NkfB64HeaderDecodeString(const QByteArray& raw);

    // An explicit converter program for the road (tests); empty means the system's.
    void SetNkfPathForTesting(const QString& path) { nkfPath_ = path; }

private:
    TCharNkfConv() = default;
    mutable QMutex mutex_;
    std::atomic<bool> UseNkf = false;
    Nkf::INkfPtr nkf_;
    QString nkfPath_;
};

void SetUseNkf32DLL(bool flag);

QString DecodeMimeHeader(const QByteArray& raw, int codePage);
QString BytesToText(const QByteArray& raw, int codePage);
QString BytesToTextDetect(const QByteArray& raw);
// Each line as BytesToText(line, codePage). Through the converter the lines of a known code page go in
// one conversion, since each conversion starts the converter program.
QStringList LinesToText(const QList<QByteArray>& lines, int codePage);
// The same for the lines from first up to, not including, end.
QStringList LinesToText(const QList<QByteArray>& lines, qsizetype first, qsizetype end, int codePage);
QByteArray FindEncodedWord(const QByteArray& text);
TCharNkfConv::TEncodedWord SplitEncodedWord(const QByteArray& word);
QString DecodeEncodedWord(const TCharNkfConv::TEncodedWord& word);
QByteArray DecodeBase64Text(const QByteArray& text);
QByteArray DecodeQuotedPrintableText(const QByteArray& text);
QByteArray DecodeQuotedPrintableLines(const QList<QByteArray>& lines);
