/*
 * Converts Japanese text between encodings, kana forms and MIME forms by handing bytes and an nkf
 * option string to one Platform::TNkfProgram. The conversion methods differ mainly in their
 * options and end in ConvertToBytes, which checks that the program is loaded, sets the options and
 * then converts. QString input goes in as UTF-8, and QString results are read back as UTF-8, so
 * their options must ask for UTF-8 output with -w. Empty input gives an empty result even when the
 * program is not loaded; failures raise ENkfException.
 */
#include "Nkf.h"

#include "NkfProgram.h"

namespace Nkf {

namespace {

// Drops U+0000 from the end only: "AB" followed by two zeros gives "AB", while a zero between
// characters stays.
QString TextOut(const QByteArray& bytes) {
    QString s = QString::fromUtf8(bytes);
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QChar(0))
        --n;
    s.truncate(n);
    return s;
}

} // namespace

// The plain name NKF32.DLL, in upper or lower case, is passed on as an empty path; another path
// goes through unchanged.
TNkfDllAutoHandle::TNkfDllAutoHandle(const QString& dllPath)
    : FHandle(std::make_unique<Platform::TNkfProgram>(
          dllPath.compare(QLatin1String("NKF32.DLL"), Qt::CaseInsensitive) == 0 ? QString() : dllPath)) {}

TNkfDllAutoHandle::~TNkfDllAutoHandle() = default;

bool TNkfDllAutoHandle::Enabled() const {
    return FHandle && FHandle->Loaded();
}

TNkf::TNkf(const QString& dllPath) : FNkfDllAutoHandle(std::make_unique<TNkfDllAutoHandle>(dllPath)) {}

TNkf::~TNkf() = default;

bool TNkf::GetEnabled() const {
    return FNkfDllAutoHandle->Enabled();
}

// Empty both when the program is not loaded and when it gives no version. The check comes first,
// so Version is not called on a program that is not loaded.
QString TNkf::GetNkfVersion() const {
    QString v;
    if (!GetEnabled() || !FNkfDllAutoHandle->Handle()->Version(&v))
        return QString();
    return v;
}

QByteArray TNkf::ConvertToBytes(const QByteArray& bytes, const QByteArray& option) {
    if (bytes.isEmpty())
        return QByteArray();
    if (!GetEnabled())
        throw ENkfException(QStringLiteral("NKF32.DLL not found."));
    Platform::TNkfProgram* nkf = FNkfDllAutoHandle->Handle();
    // The options must be in place before Convert, which takes only the bytes. A negative answer
    // is the failure; zero and above go on.
    if (nkf->SetNkfOption(option) < 0)
        throw ENkfException(QStringLiteral("SetNkfOption error."));
    QByteArray out;
    if (!nkf->Convert(bytes, &out))
        throw ENkfException(QStringLiteral("NkfConvertSafe error."));
    return out;
}

QByteArray TNkf::ConvertToRawByteString(const QByteArray& bytes, const QByteArray& option) {
    return ConvertToBytes(bytes, option);
}
QString TNkf::ConvertToString(const QString& s, const QByteArray& option) {
    return TextOut(ConvertToBytes(s.toUtf8(), option));
}
QString TNkf::ConvertToString(const QByteArray& bytes, const QByteArray& option) {
    return TextOut(ConvertToBytes(bytes, option));
}
// The small x keeps half-width katakana as they are; nkf would otherwise widen them.
QString TNkf::ToHiragana(const QString& s) {
    return ConvertToString(s, "-wWx --hiragana");
}
QString TNkf::ToKatakana(const QString& s) {
    return ConvertToString(s, "-wWx --katakana");
}
QString TNkf::ToHankakuKatakana(const QString& s) {
    return ConvertToString(s, "-wW -Z4");
}
QString TNkf::ToZenkakuKatakana(const QString& s) {
    return ConvertToString(s, "-wW -X");
}
QString TNkf::ToHankaku(const QString& s) {
    return ConvertToString(s, "-wW -Z1");
}
QByteArray TNkf::ToSjisBytes(const QByteArray& bytes) {
    return ConvertToBytes(bytes, "-s");
}
QByteArray TNkf::ToSjisString(const QByteArray& bytes) {
    return ConvertToBytes(bytes, "-s");
}
// The capital W tells nkf that the input is UTF-8, which toUtf8 guarantees. The overloads taking
// bytes leave the input encoding out, so nkf guesses it, and short texts can be guessed wrongly.
QByteArray TNkf::ToSjisString(const QString& s) {
    return ConvertToBytes(s.toUtf8(), "-Ws");
}
QByteArray TNkf::ToJisBytes(const QByteArray& bytes) {
    return ConvertToBytes(bytes, "-j");
}
QByteArray TNkf::ToJisString(const QByteArray& bytes) {
    return ConvertToBytes(bytes, "-j");
}
QByteArray TNkf::ToJisString(const QString& s) {
    return ConvertToBytes(s.toUtf8(), "-Wj --ms-ucs-map");
}
QByteArray TNkf::ToEucBytes(const QByteArray& bytes) {
    return ConvertToBytes(bytes, "-e");
}
QByteArray TNkf::ToEucString(const QByteArray& bytes) {
    return ConvertToBytes(bytes, "-e");
}
QByteArray TNkf::ToEucString(const QString& s) {
    return ConvertToBytes(s.toUtf8(), "-We --ms-ucs-map");
}
QByteArray TNkf::ToUTF8Bytes(const QByteArray& bytes) {
    return ConvertToBytes(bytes, "-w");
}
QByteArray TNkf::ToUTF8String(const QByteArray& bytes) {
    return ConvertToBytes(bytes, "-w");
}
QByteArray TNkf::ToUTF8String(const QString& s) {
    return ConvertToBytes(s.toUtf8(), "-Ww --ms-ucs-map");
}
QString TNkf::ToUnicodeString(const QByteArray& bytes) {
    return ConvertToString(bytes, "-w");
}
// The code page describes the input bytes; the result is a QString whichever one is given. A page
// ToUnicodeOption does not list leaves nkf to guess.
QString TNkf::ToUnicodeString(const QByteArray& bytes, int codePage) {
    return ConvertToString(bytes, ToUnicodeOption(codePage));
}
QByteArray TNkf::B64DecodeToBytes(const QString& s) {
    return ConvertToBytes(s.toUtf8(), "-mB");
}
QByteArray TNkf::B64DecodeToRawByteString(const QString& s) {
    return B64DecodeToBytes(s);
}
// Two passes through nkf: the output of the -mB pass is the input of the second, which reads it in
// the given code page. Code page 0 means unknown and leaves the guess to nkf. When the first pass
// gives nothing, the second returns empty at once.
QString TNkf::B64DecodeToString(const QString& s, int codePage) {
    const QByteArray b = B64DecodeToBytes(s);
    return codePage == 0 ? ToUnicodeString(b) : ToUnicodeString(b, codePage);
}
QByteArray TNkf::QPDecodeToBytes(const QString& s) {
    return ConvertToBytes(s.toUtf8(), "-mQ");
}
QByteArray TNkf::QPDecodeToRawByteString(const QString& s) {
    return QPDecodeToBytes(s);
}
QString TNkf::QPDecodeToString(const QString& s, int codePage) {
    const QByteArray b = QPDecodeToBytes(s);
    return codePage == 0 ? ToUnicodeString(b) : ToUnicodeString(b, codePage);
}
QByteArray TNkf::B64HeaderEncodeJisBytes(const QString& s) {
    return ConvertToBytes(s.toUtf8(), "-MWj --ms-ucs-map");
}
QByteArray TNkf::B64HeaderEncodeJisString(const QString& s) {
    return B64HeaderEncodeJisBytes(s);
}
QByteArray TNkf::B64HeaderEncodeUtf8Bytes(const QString& s) {
    return ConvertToBytes(s.toUtf8(), "-MWw");
}
QByteArray TNkf::B64HeaderEncodeUtf8String(const QString& s) {
    return B64HeaderEncodeUtf8Bytes(s);
}
// Only 50220 gives ISO-2022-JP words. Every other page, 932 included, gives UTF-8 words, so a
// caller must not label the result with the page it passed.
QByteArray TNkf::B64HeaderEncodeBytes(const QString& s, int codePage) {
    return codePage == 50220 ? B64HeaderEncodeJisBytes(s) : B64HeaderEncodeUtf8Bytes(s);
}
QByteArray TNkf::B64HeaderEncodeString(const QString& s, int codePage) {
    return B64HeaderEncodeBytes(s, codePage);
}
QString TNkf::B64HeaderDecodeString(const QString& s) {
    return ConvertToString(s, "-mWw --ms-ucs-map");
}
QString TNkf::B64HeaderDecodeString(const QByteArray& raw) {
    return ConvertToString(raw, "-mw --ms-ucs-map");
}
// Loads nothing itself: it reports the state the constructor left, 0 for ready and -1 for not.
int TNkf::Init() {
    return GetEnabled() ? 0 : -1;
}

// Does not check that the program was loaded. Callers can ask GetEnabled or Init; otherwise the
// first conversion of non-empty input raises the exception.
INkfPtr CreateNkf(const QString& dllPath) {
    return std::make_shared<TNkf>(dllPath);
}

// The same six pages have their own case in ToUnicodeOption; a page added to one belongs in the
// other as well.
bool IsEnabledCodePage(int codePage) {
    switch (codePage) {
    case 932:
    case 1200:
    case 1201:
    case 20932:
    case 50220:
    case 65001:
        return true;
    default:
        return false;
    }
}

// The leading -w fixes UTF-8 as the output, and what follows names the input: 1200 gives W16L,
// little-endian UTF-16, and 1201 gives W16B, big-endian. The default names no input, so nkf
// guesses.
QByteArray ToUnicodeOption(int codePage) {
    switch (codePage) {
    case 932:
        return "-wS";
    case 1200:
        return "-wW16L";
    case 1201:
        return "-wW16B";
    case 20932:
        return "-wE";
    case 50220:
        return "-wJ";
    case 65001:
        return "-wW";
    default:
        return "-w";
    }
}

} // namespace Nkf
