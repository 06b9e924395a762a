#pragma once
// Japanese code conversion through the external nkf converter. Optional: without the converter every
// operation but the status queries raises ENkfException, and callers take their own road.
#include "Exceptions.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Platform {
class TNkfProgram;
}

namespace Nkf {

KELTRA_EXCEPTION_CLASS(ENkfException, Exception);

// Owns the loaded converter.
class TNkfDllAutoHandle {
public:
    explicit TNkfDllAutoHandle(const QString& dllPath);
    ~TNkfDllAutoHandle();
    TNkfDllAutoHandle(const TNkfDllAutoHandle&) = delete;
    TNkfDllAutoHandle& operator=(const TNkfDllAutoHandle&) = delete;

    Platform::TNkfProgram* Handle() const { return FHandle.get(); }
    bool Enabled() const;

private:
    std::unique_ptr<Platform::TNkfProgram> FHandle;
};

// Whole-buffer conversions. "Raw" results are byte strings; text arguments are sent as UTF-8 and
// text results are read as UTF-8 with trailing NULs cut. Bytes and raw byte strings are one type
// here, so the byte and raw overloads of one operation are a single function.
class INkf {
public:
    virtual ~INkf() = default;
    virtual bool GetEnabled() const = 0;
    virtual QString GetNkfVersion() const = 0;
    virtual QByteArray ConvertToBytes(const QByteArray& bytes, const QByteArray& option) = 0;
    virtual QByteArray ConvertToRawByteString(const QByteArray& bytes, const QByteArray& option) = 0;
    virtual QString ConvertToString(const QString& s, const QByteArray& option) = 0;
    virtual QString ConvertToString(const QByteArray& bytes, const QByteArray& option) = 0;
    virtual QString ToHiragana(const QString& s) = 0;
    virtual QString ToKatakana(const QString& s) = 0;
    virtual QString ToHankakuKatakana(const QString& s) = 0;
    virtual QString ToZenkakuKatakana(const QString& s) = 0;
    virtual QString ToHankaku(const QString& s) = 0;
    virtual QByteArray ToSjisBytes(const QByteArray& bytes) = 0;
    virtual QByteArray ToSjisString(const QByteArray& bytes) = 0;
    virtual QByteArray ToSjisString(const QString& s) = 0;
    virtual QByteArray ToJisBytes(const QByteArray& bytes) = 0;
    virtual QByteArray ToJisString(const QByteArray& bytes) = 0;
    virtual QByteArray ToJisString(const QString& s) = 0;
    virtual QByteArray ToEucBytes(const QByteArray& bytes) = 0;
    virtual QByteArray ToEucString(const QByteArray& bytes) = 0;
    virtual QByteArray ToEucString(const QString& s) = 0;
    virtual QByteArray ToUTF8Bytes(const QByteArray& bytes) = 0;
    virtual QByteArray ToUTF8String(const QByteArray& bytes) = 0;
    virtual QByteArray ToUTF8String(const QString& s) = 0;
    virtual QString ToUnicodeString(const QByteArray& bytes) = 0;
    virtual QString ToUnicodeString(const QByteArray& bytes, int codePage) = 0;
    virtual QByteArray B64DecodeToBytes(const QString& s) = 0;
    virtual QByteArray B64DecodeToRawByteString(const QString& s) = 0;
    virtual QString B64DecodeToString(const QString& s, int codePage) = 0;
    virtual QByteArray QPDecodeToBytes(const QString& s) = 0;
    virtual QByteArray QPDecodeToRawByteString(const QString& s) = 0;
    virtual QString QPDecodeToString(const QString& s, int codePage) = 0;
    virtual QByteArray B64HeaderEncodeJisBytes(const QString& s) = 0;
    virtual QByteArray B64HeaderEncodeJisString(const QString& s) = 0;
    virtual QByteArray B64HeaderEncodeUtf8Bytes(const QString& s) = 0;
    virtual QByteArray B64HeaderEncodeUtf8String(const QString& s) = 0;
    virtual QByteArray B64HeaderEncodeBytes(const QString& s, int codePage) = 0;
    virtual QByteArray B64HeaderEncodeString(const QString& s, int codePage) = 0;
    virtual QString B64HeaderDecodeString(const QString& s) = 0;
    virtual QString B64HeaderDecodeString(const QByteArray& raw) = 0;
    virtual int Init() = 0;
};

class TNkf : public INkf {
public:
    explicit TNkf(const QString& dllPath);
    ~TNkf() override;

    bool GetEnabled() const override;
    QString GetNkfVersion() const override;
    QByteArray ConvertToBytes(const QByteArray& bytes, const QByteArray& option) override;
    QByteArray ConvertToRawByteString(const QByteArray& bytes, const QByteArray& option) override;
    QString ConvertToString(const QString& s, const QByteArray& option) override;
    QString ConvertToString(const QByteArray& bytes, const QByteArray& option) override;
    QString ToHiragana(const QString& s) override;
    QString ToKatakana(const QString& s) override;
    QString ToHankakuKatakana(const QString& s) override;
    QString ToZenkakuKatakana(const QString& s) override;
    QString ToHankaku(const QString& s) override;
    QByteArray ToSjisBytes(const QByteArray& bytes) override;
    QByteArray ToSjisString(const QByteArray& bytes) override;
    QByteArray ToSjisString(const QString& s) override;
    QByteArray ToJisBytes(const QByteArray& bytes) override;
    QByteArray ToJisString(const QByteArray& bytes) override;
    QByteArray ToJisString(const QString& s) override;
    QByteArray ToEucBytes(const QByteArray& bytes) override;
    QByteArray ToEucString(const QByteArray& bytes) override;
    QByteArray ToEucString(const QString& s) override;
    QByteArray ToUTF8Bytes(const QByteArray& bytes) override;
    QByteArray ToUTF8String(const QByteArray& bytes) override;
    QByteArray ToUTF8String(const QString& s) override;
    QString ToUnicodeString(const QByteArray& bytes) override;
    QString ToUnicodeString(const QByteArray& bytes, int codePage) override;
    QByteArray B64DecodeToBytes(const QString& s) override;
    QByteArray B64DecodeToRawByteString(const QString& s) override;
    QString B64DecodeToString(const QString& s, int codePage) override;
    QByteArray QPDecodeToBytes(const QString& s) override;
    QByteArray QPDecodeToRawByteString(const QString& s) override;
    QString QPDecodeToString(const QString& s, int codePage) override;
    QByteArray B64HeaderEncodeJisBytes(const QString& s) override;
    QByteArray B64HeaderEncodeJisString(const QString& s) override;
    QByteArray B64HeaderEncodeUtf8Bytes(const QString& s) override;
    QByteArray B64HeaderEncodeUtf8String(const QString& s) override;
    QByteArray B64HeaderEncodeBytes(const QString& s, int codePage) override;
    QByteArray B64HeaderEncodeString(const QString& s, int codePage) override;
    QString B64HeaderDecodeString(const QString& s) override;
    QString B64HeaderDecodeString(const QByteArray& raw) override;
    int Init() override;

    bool Enabled() const { return GetEnabled(); }

private:
    std::unique_ptr<TNkfDllAutoHandle> FNkfDllAutoHandle;
};

using INkfPtr = std::shared_ptr<INkf>;

// A new converter; never fails, also when the converter program is missing. Empty path: the system's.
INkfPtr CreateNkf(const QString& dllPath = QString());
// The code pages for which the mail decoding uses the converter when it is on.
bool IsEnabledCodePage(int codePage);
// Bytes and raw byte strings are one type here.
inline QByteArray BytesToRawByteString(const QByteArray& bytes) {
    return bytes;
}
// The nkf input option that reads a code page; "-w" (output UTF-8, input guessed) for others.
QByteArray ToUnicodeOption(int codePage);

} // namespace Nkf
