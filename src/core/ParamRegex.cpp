#include "ParamRegex.h"

#include "Exceptions.h"

#include <QHash>

// Boost's cap on the states of one search, which otherwise lets one long line take seconds. Only this
// file instantiates the matcher for UTF-16 text.
#define BOOST_REGEX_MAX_STATE_COUNT 20000000
#include <boost/regex/icu.hpp>

#include <optional>

namespace ParamRegex {

struct TCompiled {
    QString pattern;
    std::optional<boost::u32regex> regex;
    QString error;
};

namespace {

const UChar* Begin(const QString& s) {
    return reinterpret_cast<const UChar*>(s.utf16());
}

// Why a pattern does not compile, in the user's words, and where.
QString Reason(const boost::regex_error& e, const QString& pattern) {
    namespace rc = boost::regex_constants;
    QString what;
    switch (e.code()) {
    case rc::error_collate:
        what = QStringLiteral("[[. .]] の中の文字名が正しくありません。");
        break;
    case rc::error_ctype:
        what = QStringLiteral("[[: :]] の中の文字クラス名が正しくありません。");
        break;
    case rc::error_escape:
        what = QStringLiteral("\\ の後に続く文字が正しくありません。");
        break;
    case rc::error_backref:
        what = QStringLiteral("後方参照の番号に当たるかっこがありません。");
        break;
    case rc::error_brack:
        what = QStringLiteral("[ と ] の対応が取れていません。");
        break;
    case rc::error_paren:
        what = QStringLiteral("( と ) の対応が取れていません。");
        break;
    case rc::error_brace:
        what = QStringLiteral("{ と } の対応が取れていません。");
        break;
    case rc::error_badbrace:
        what = QStringLiteral("{ } の中の回数が正しくありません。");
        break;
    case rc::error_range:
        what = QStringLiteral("文字の範囲（a-z など）の始めと終わりが逆か、正しくありません。");
        break;
    case rc::error_space:
        what = QStringLiteral("メモリが足りません。");
        break;
    case rc::error_badrepeat:
        what = QStringLiteral("繰り返し（*、+、?、{ }）の前に繰り返すものがありません。");
        break;
    case rc::error_complexity:
    case rc::error_stack:
        what = QStringLiteral("複雑すぎます。");
        break;
    case rc::error_perl_extension:
        what = QStringLiteral("(? で始まる書き方が正しくありません。");
        break;
    case rc::error_empty:
        what = QStringLiteral("空です。");
        break;
    default:
        what = QStringLiteral("書き方が正しくありません。");
        break;
    }
    // Boost counts the position from 0 in characters of the pattern; a pattern left open (an unclosed
    // "(" or "[") is found wrong at its end, past its last character.
    if (e.position() >= pattern.toUcs4().size())
        what += QStringLiteral("（末尾）");
    else if (e.position() >= 0)
        what += QStringLiteral("（%1 文字目）").arg(qint64(e.position()) + 1);
    return what;
}

std::shared_ptr<const TCompiled> Build(const QString& pattern) {
    auto compiled = std::make_shared<TCompiled>();
    compiled->pattern = pattern;
    try {
        compiled->regex = boost::make_u32regex(Begin(pattern), Begin(pattern) + pattern.size(),
                                               boost::regex_constants::perl);
    } catch (const boost::regex_error& e) {
        compiled->error = Reason(e, pattern);
    } catch (const std::exception&) {
        compiled->error = QStringLiteral("書き方が正しくありません。");
    }
    return compiled;
}

} // namespace

std::shared_ptr<const TCompiled> Compile(const QString& pattern) {
    // A run asks for the same few patterns on every line of every mail.
    thread_local QHash<QString, std::shared_ptr<const TCompiled>> cache;
    auto it = cache.constFind(pattern);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() >= 256)
        cache.clear();
    auto compiled = Build(pattern);
    cache.insert(pattern, compiled);
    return compiled;
}

bool IsValid(const TCompiled& compiled) {
    return compiled.regex.has_value();
}

QString ErrorText(const TCompiled& compiled) {
    return compiled.error;
}

void RaiseInvalid(const TCompiled& compiled) {
    throw ERegularExpressionError(
        QStringLiteral("正規表現「%1」が正しくありません。\r\n%2").arg(compiled.pattern, compiled.error));
}

namespace {

// The matcher refuses unpaired surrogates; U+FFFD in their place keeps every position.
QString WithoutLoneSurrogates(const QString& text) {
    QString s = text;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            s[i] = QChar::ReplacementCharacter;
    }
    return s;
}

bool SearchText(const TCompiled& compiled, const QString& text, qsizetype& start, qsizetype& length) {
    const UChar* begin = Begin(text);
    boost::match_results<const UChar*> m;
    bool found = false;
    try {
        // Boost bounds the states one search may visit and raises error_complexity past them.
        found = boost::u32regex_search(begin, begin + text.size(), m, *compiled.regex);
    } catch (const std::runtime_error& e) {
        throw ERegularExpressionError(
            QStringLiteral("正規表現「%1」の照合が複雑すぎるため中断しました。\r\n%2")
                .arg(compiled.pattern, QString::fromLocal8Bit(e.what())));
    }
    if (!found)
        return false;
    start = m[0].first - begin;
    length = m[0].second - m[0].first;
    return true;
}

} // namespace

bool Search(const TCompiled& compiled, const QString& text, qsizetype& start, qsizetype& length) {
    if (!compiled.regex)
        RaiseInvalid(compiled);
    try {
        return SearchText(compiled, text, start, length);
    } catch (const std::out_of_range&) {
        return SearchText(compiled, WithoutLoneSurrogates(text), start, length);
    }
}

} // namespace ParamRegex
