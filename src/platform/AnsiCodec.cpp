#include "AnsiCodec.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace Platform {

unsigned AnsiCodePage() {
    static const unsigned cp = [] {
        bool ok = false;
        const unsigned v = qEnvironmentVariable("KELTRA_ANSI_CODEPAGE").toUInt(&ok);
        return ok && v > 0 && v < 0xFFFF ? v : 932u;
    }();
    return cp;
}

QByteArray IcuNameForCodePage(unsigned codePage) {
    switch (codePage) {
    case 932:
        // ICU's Windows-31J table: the NEC and IBM extensions as Windows maps them.
        return "ibm-943_P15A-2003";
    case 65001:
        return "UTF-8";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 20127:
        return "US-ASCII";
    case 28591:
        return "ISO-8859-1";
    default:
        break;
    }
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = "windows-" + QByteArray::number(codePage);
    UConverter* c = ucnv_open(name.constData(), &status);
    if (U_FAILURE(status))
        return {};
    ucnv_close(c);
    return name;
}

namespace {
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr OpenAnsi() {
    UErrorCode status = U_ZERO_ERROR;
    QByteArray name = IcuNameForCodePage(AnsiCodePage());
    if (name.isEmpty())
        name = IcuNameForCodePage(932);
    ConverterPtr c(ucnv_open(name.constData(), &status));
    return U_SUCCESS(status) ? std::move(c) : nullptr;
}
} // namespace

QString AnsiToUnicode(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    ConverterPtr c = OpenAnsi();
    if (!c)
        return QString::fromLatin1(bytes);
    QString out(bytes.size() * 2 + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), out.size(), bytes.constData(),
                                    bytes.size(), &status);
    if (U_FAILURE(status))
        return QString::fromLatin1(bytes);
    out.truncate(n);
    return out;
}

QByteArray UnicodeToAnsi(const QString& text, bool* lossless) {
    if (lossless)
        *lossless = true;
    if (text.isEmpty())
        return {};
    ConverterPtr c = OpenAnsi();
    if (!c) {
        if (lossless)
            *lossless = false;
        return text.toLatin1();
    }
    UErrorCode status = U_ZERO_ERROR;
    if (lossless) {
        // Stop at the first unmappable character so the caller learns of it.
        ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    QByteArray out(text.size() * 4 + 4, Qt::Uninitialized);
    const int32_t n = ucnv_fromUChars(c.get(), out.data(), out.size(), reinterpret_cast<const UChar*>(text.utf16()),
                                      text.size(), &status);
    if (U_FAILURE(status)) {
        if (lossless)
            *lossless = false;
        // Second pass with substitution so the caller still gets bytes.
        ConverterPtr sub = OpenAnsi();
        status = U_ZERO_ERROR;
        const int32_t m = ucnv_fromUChars(sub.get(), out.data(), out.size(),
                                          reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
        out.truncate(U_SUCCESS(status) ? m : 0);
        return out;
    }
    out.truncate(n);
    return out;
}

} // namespace Platform
