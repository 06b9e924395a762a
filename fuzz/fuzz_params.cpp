// Parameter extraction over a fixed project: header values, address fields and body parameters of
// every kind, run over the mail the input makes.
#include "FuzzCommon.h"

#include "TMail.h"
#include "TMailParamConverter.h"
#include "TOrderedParamString.h"
#include "Tcharnkfconv.h"

namespace {

// Builds a fixed set of ten parameters once, and each input is then turned into a mail whose
// headers and body are searched with them. The header parameters fill a value map, the address
// fields are worked out in that map, and the body conversion combines it with the body lines into
// rows. The first input byte picks the options, so the same mail text can be tried under different
// settings. The parameters are numbered 0 to 9 in the order they are added.
std::vector<TOrderedParamString> MakeProject() {
    using P = TOrderedParamString;
    std::vector<P> params;
    // order, key, column, name, row type, position, regexp, one line, trim, auto format, start line,
    // mail address, mail name, same line, end string, end regexp, end left match, end line head,
    // start line number, contain key, string count, key search range
    params.emplace_back(0, QStringLiteral("注文番号："), 0, QStringLiteral("注文番号"), P::rtSingleLine,
                        P::ptBody, false, false, true, 0, true, 0, false, 0, QString(), false, false, false,
                        2, false, 0, QString());
    // From: asks for the mail address and To: below for the mail name, so the two address settings
    // are tried apart.
    params.emplace_back(1, QStringLiteral("From:"), 1, QStringLiteral("差出人"), P::rtSingleLine, P::ptHeader,
                        false, false, false, 0, false, 1, false, 0, QString(), false, false, false, 2, false,
                        0, QString());
    params.emplace_back(2, QStringLiteral("To:"), 2, QStringLiteral("宛先名"), P::rtSingleLine, P::ptHeader,
                        false, false, false, 0, false, 0, true, 0, QString(), false, false, false, 2, false,
                        0, QString());
    params.emplace_back(3, QStringLiteral("Date:"), 3, QStringLiteral("日付"), P::rtSingleLine, P::ptHeader,
                        false, false, false, 0, false, 0, false, 0, QString(), false, false, false, 2, false,
                        0, QString());
    // The busiest entry: a regexp key over several lines, with an end string, a search range and a
    // string count all set at once.
    params.emplace_back(4, QStringLiteral("^お届け先\\s*"), 4, QStringLiteral("お届け先"), P::rtMultiLine,
                        P::ptBody, true, true, false, 40, false, 0, false, 0, QStringLiteral("以上"), false,
                        true, true, 3, true, 200, QStringLiteral("――――"));
    // Here the end string is a regexp too, and the key has a capture group.
    params.emplace_back(5, QStringLiteral("([0-9,]+)円"), 5, QStringLiteral("金額"), P::rtSingleLine,
                        P::ptBody, true, false, true, 0, false, 0, false, 1, QStringLiteral("[。.]$"), true,
                        false, false, 2, false, 10, QString());
    params.emplace_back(6, QStringLiteral("商品"), 6, QStringLiteral("商品"), P::rtMultiLine, P::ptBody,
                        false, false, true, 0, true, 0, false, 2, QStringLiteral("-"), false, false, true, 2,
                        false, 0, QString());
    // Uses -1 for the mail address setting, where the other entries have 0 or 1.
    params.emplace_back(7, QStringLiteral("Subject:"), 7, QStringLiteral("件名"), P::rtSingleLine,
                        P::ptHeader, false, false, false, 0, false, -1, false, 0, QString(), false, false,
                        false, 2, false, 0, QString());
    params.push_back(P::CreateLineNumberParam(QStringLiteral("行")));
    // The factory call takes only a name, so the place after the eight entries above is set by
    // hand.
    params.back().SetFieldOrder(8);
    params.push_back(P::CreateBlankParam(QStringLiteral("空")));
    params.back().SetFieldOrder(9);
    return params;
}

} // namespace

KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<TOrderedParamString> project = MakeProject();
    const uint8_t choice = fuzz::TakeByte(data, size);
    TParseOption option;
    option.ParseBodyHtml = (choice & 1) ? 1 : 0;
    // Bits 1 and 2 of the same byte: a value of 6 turns repeat and inline text on and leaves HTML
    // parsing off.
    const bool repeat = choice & 2;
    const bool inlineText = choice & 4;

    // Each input works on a fresh copy with its line numbers reset. Otherwise one input could
    // change the result of the next, and a crash would not repeat from its input alone.
    std::vector<TOrderedParamString> params = project;
    TOrderedParamString::ResetLineNumbers(params);
    std::vector<TOrderedParamString> headerParams, bodyParams;
    for (const TOrderedParamString& param : params) {
        // A parameter with another position goes into neither list, but it stays in params, which
        // the conversion also receives.
        if (param.GetPosType() == TOrderedParamString::ptBody)
            bodyParams.push_back(param);
        else if (param.GetPosType() == TOrderedParamString::ptHeader)
            headerParams.push_back(param);
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TMail mail(fuzz::SplitCrLf(bytes), option, kNoCodePage, QString());
        TParamValueMap values;
        // The order matters: this call puts the header values into the map, the next one works on
        // them there, and Convert takes the finished map.
        TMailParamConverter::MakeHeaderMap(mail.GetHeaderMapWithAttachedFileNames(), headerParams, values);
        TMailParamConverter::MakeAddressFields(values);
        const QStringList body = inlineText ? mail.GetBodyWithInlineText() : mail.GetBody();
        TBodyLines lines(body.begin(), body.end());
        TParamRows rows;
        TMailParamConverter::Convert(lines, bodyParams, params, repeat, values, rows);
        // Every row must have one cell for each parameter, ten here, whatever the mail contains
        // and whether or not repeat is on.
        for (const TParamRow& row : rows)
            if (row.size() != params.size())
                abort();
    } catch (const Exception&) {
    }
    return 0;
}
