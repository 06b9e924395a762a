/*
 * Pins down how search parameters, applied in order, pull values out of the lines of one mail. A
 * builder sets up a parameter with its options, a table pairs lines and parameters with the
 * expected values, and one runner passes the parameters over a shared line list. That list links
 * them: an extraction removes what it used and may put the rest of a line back for the next
 * parameter, so both the values and the lines left over are compared. The other tests cover the
 * line-number column, failing expressions, the static helpers and broken UTF-16.
 */
#include "Exceptions.h"
#include "TOrderedParamString.h"

#include <gtest/gtest.h>


namespace {

using P = TOrderedParamString;

// A body parameter: one line, starting on the key line, every option off.
struct B {
    P p;
    explicit B(const QString& key, int rowType = P::rtSingleLine)
        : p(0, key, 0, QString(), rowType, P::ptBody, false, false, false, 0, true, 0, false, 0, QString(),
            false, false, false, 2, false, 0, QString()) {}
    // These setters return the object itself so that options chain. The chain usually hangs on a
    // temporary, so the object or its p has to be copied before the statement ends.
    B& Regex() { return p.SetRegExp(true), *this; }
    B& Trim() { return p.SetTrim(true), *this; }
    B& OneLine() { return p.SetOneLine(true), *this; }
    B& StartAt(int n) { return p.SetStartLine(false), p.SetStartLineNumber(n), *this; }
    B& End(const QString& s) { return p.SetEndString(s), *this; }
    B& EndRegex() { return p.SetEndStringRegExp(true), *this; }
    B& EndLeft() { return p.SetEndStringLeftMatch(true), *this; }
    // The end string then counts only at the head of a line or of the rest after the key. In a
    // multi-line value the line that has it stays for later parameters; without this option it is
    // consumed.
    B& EndHead() { return p.SetEndStringLineHead(true), *this; }
    // Looks for the key on the line where the parameter before was found. The earlier value is cut
    // in front of this key, at its last occurrence for 1 and at its first for 2, and the remainder
    // is put back as a line.
    B& SameLine(int n) { return p.SetSameLine(n), *this; }
    B& Contain() { return p.SetContainParamString(true), *this; }
    B& Range(const QString& s) { return p.SetKeySearchRange(s), *this; }
    // The limit is display width, not characters: 日本語 cut to 5 gives 日本, width 4, as a third
    // character would make 6.
    B& Count(int n) { return p.SetStringCount(n), *this; }
    B& Wrap(int n) { return p.SetAutoFormat(n), *this; }
    B& Address(int mode) { return p.SetMailAddress(mode), *this; }
};

struct Case {
    const char* name;
    std::vector<QString> lines;
    std::vector<B> params;
    // One value for each parameter, in the same order; a key that is not found gives an empty
    // string.
    std::vector<QString> values;
    // Tells a consumed line from one that was put back or never touched.
    std::vector<QString> left;
};

// Runs the parameters over the lines in search order, as one row of a mail.
std::vector<QString> Extract(std::vector<P>& params, TBodyLines& lines) {
    std::vector<QString> values;
    // The next parameter goes along because a multi-line value stops at its key and a same-line
    // key cuts the value before it; the last one gets null and has no such limit.
    for (size_t i = 0; i < params.size(); ++i)
        values.push_back(params[i].ExtractValue(lines, i + 1 < params.size() ? &params[i + 1] : nullptr));
    return values;
}

const QString CRLF = QStringLiteral("\r\n");

} // namespace

TEST(ExtractValueTest, Table) {
    const Case cases[] = {
        {"worked example 1",
         {"Order: 1234", "Name: Hanako  Tel: 090-1111-2222", "Items:", "pen", "ink", "--", "Thanks"},
         {B("Order:").Trim(), B("Name:").Trim(), B("Tel:").Trim().SameLine(1),
          B("Items:", P::rtMultiLine).StartAt(2).End("--")},
         {"1234", "Hanako", "090-1111-2222", "pen" + CRLF + "ink"},
         {"Thanks"}},
        {"worked example 2",
         {"Note: first", "second", "Sign: X"},
         {B("Note:", P::rtMultiLine), B("Sign:")},
         {" first" + CRLF + "second", " X"},
         {}},
        {"multi-line without a next parameter takes the rest of the mail",
         {"Note: first", "second", "Sign: X"},
         {B("Note:", P::rtMultiLine)},
         {" first" + CRLF + "second" + CRLF + "Sign: X"},
         {}},
        {"empty plain key takes the first line", {"abc", "def"}, {B("")}, {"abc"}, {"def"}},
        {"regex ^ matches an empty line", {"", "x"}, {B("^").Regex()}, {""}, {"x"}},
        {"other regex keys pass over empty lines", {"", "xaab", "z"}, {B("a+").Regex()}, {"b"}, {"z"}},
        {"regex key with the matched text in front",
         {"ID 12: foo"},
         {B("[0-9]+:").Regex().Contain()},
         {"12: foo"},
         {}},
        {"regex rest follows the first occurrence of the matched text",
         {"ab xb rest"},
         {B("(?<=x)b").Regex()},
         {" xb rest"},
         {}},
        {"key search range ends the search",
         {"--", "Key: v"},
         {B("Key:").Range("--")},
         {""},
         {"--", "Key: v"}},
        {"key search range goes before the key", {"Key: v"}, {B("Key:").Range("Ke")}, {""}, {"Key: v"}},
        {"line-head end string at the start of the rest", {"K:- x"}, {B("K:").End("-").EndHead()}, {""}, {}},
        {"line-head end string elsewhere cuts nothing",
         {"K: a-b"},
         {B("K:").End("-").EndHead()},
         {" a-b"},
         {}},
        {"plain end string cut at its last occurrence", {"K:a x b x c"}, {B("K:").End("x")}, {"a x b "}, {}},
        {"plain end string cut at its first occurrence",
         {"K:a x b x c"},
         {B("K:").End("x").EndLeft()},
         {"a "},
         {}},
        {"regex end string", {"K:a 12 b 34"}, {B("K:").End("[0-9]+").EndRegex()}, {"a "}, {}},
        {"invalid regex end string cuts nothing", {"K:a (b"}, {B("K:").End("(").EndRegex()}, {"a (b"}, {}},
        {"multi-line runs to the next key and starts with a line break",
         {"M:", "l1", "N: v"},
         {B("M:", P::rtMultiLine).End("none"), B("N:")},
         {CRLF + "l1", " v"},
         {}},
        {"line-head end string stays for the next parameters",
         {"M:", "a", "--x", "b"},
         {B("M:", P::rtMultiLine).StartAt(2).End("--").EndHead()},
         {"a"},
         {"--x", "b"}},
        {"end string line is consumed with its part before the end",
         {"M:", "a", "c--x", "b"},
         {B("M:", P::rtMultiLine).StartAt(2).End("--")},
         {"a" + CRLF + "c"},
         {"b"}},
        {"trim then one line",
         {"K:", "a ", " b"},
         {B("K:", P::rtMultiLine).StartAt(2).Trim().OneLine()},
         {"ab"},
         {}},
        {"string count by display width", {"K:日本語"}, {B("K:").Count(5)}, {"日本"}, {}},
        {"auto format wraps", {"K:abcdefgh"}, {B("K:").Wrap(4)}, {"abcd" + CRLF + "efgh"}, {}},
        {"start line N skips lines",
         {"K:", "skip", "take", "rest"},
         {B("K:").StartAt(3)},
         {"take"},
         {"rest"}},
        {"start line past the end", {"K:", "x"}, {B("K:").StartAt(4)}, {""}, {}},
        {"multi-line from line N without end",
         {"K: x", "a", "b"},
         {B("K:", P::rtMultiLine).StartAt(2)},
         {"a" + CRLF + "b"},
         {}},
        {"same line on the first parameter is never searched",
         {"T: 1"},
         {B("T:").SameLine(1)},
         {""},
         {"T: 1"}},
        {"same line after a key that was not found",
         {"T: 1"},
         {B("Z:"), B("T:").SameLine(1)},
         {"", ""},
         {"T: 1"}},
        {"same line 2 cuts before the first occurrence",
         {"Name: a Tel: b Tel: c"},
         {B("Name:").Trim(), B("Tel:").Trim().SameLine(2)},
         {"a", "b Tel: c"},
         {}},
        {"same line 1 cuts before the last occurrence",
         {"Name: a Tel: b Tel: c"},
         {B("Name:").Trim(), B("Tel:").Trim().SameLine(1)},
         {"a Tel: b", "c"},
         {}},
        {"same-line key missing from the put-back line consumes it",
         {"Name: a", "Tel: b"},
         {B("Name:"), B("Tel:").SameLine(1)},
         {" a", ""},
         {"Tel: b"}},
        {"same-line key missing keeps the line for a same-line successor",
         {"A: 1 C: 3"},
         {B("A:"), B("B:").SameLine(1), B("C:").SameLine(1)},
         {" 1 C: 3", "", ""},
         {""}},
        {"all addresses, one per line",
         {"To: a@x.jp, B <b@y.jp>, a@x.jp"},
         {B("To:").Address(-1)},
         {"a@x.jp" + CRLF + "b@y.jp"},
         {}},
        {"first address", {"To: A <a@x.jp>, b@y.jp"}, {B("To:").Address(1)}, {"a@x.jp"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each case, because extraction eats the lines and works on the
        // parameters themselves, while the table is const.
        TBodyLines lines(c.lines.begin(), c.lines.end());
        std::vector<P> params;
        for (const B& b : c.params)
            params.push_back(b.p);
        EXPECT_EQ(Extract(params, lines), c.values);
        EXPECT_EQ(std::vector<QString>(lines.begin(), lines.end()), c.left);
    }
}

TEST(ExtractValueTest, LineNumberColumnCountsAndTouchesNothing) {
    std::vector<P> params{P::CreateLineNumberParam("No"), B("K:").p};
    TBodyLines lines{"x"};
    // The count lives in the parameter, so the second call gives 2 although no line was read in
    // between.
    EXPECT_EQ(params[0].ExtractValue(lines, &params[1]), "1");
    params[1].SetFound(true);
    EXPECT_EQ(params[0].ExtractValue(lines, &params[1]), "2");
    EXPECT_TRUE(params[1].IsFound());
    EXPECT_EQ(lines.size(), 1u);
}

TEST(ExtractValueTest, InvalidKeyExpressionRaises) {
    P p = B("(abc").Regex().p;
    TBodyLines lines{"abc"};
    EXPECT_THROW(p.ExtractValue(lines, nullptr), ERegularExpressionError);
    // Only lines that are tested compile the key.
    TBodyLines empty{""};
    // A key like this passes over empty lines, so the broken expression is never compiled and
    // nothing is thrown.
    EXPECT_NO_THROW(p.ExtractValue(empty, nullptr));
}

TEST(ExtractValueTest, CatastrophicExpressionEndsWithAnError) {
    // Nested repeats can split a run of a's in a number of ways that doubles with each further a,
    // and the b at the end makes every one of them fail.
    P key = B("(a+)+$").Regex().p;
    P end = B("K:").End("(a+)+$").EndRegex().p;
    const QString line = QString(5000, u'a') + u'b';
    // The engine's step limit ends the match with an error instead of running for hours.
    TBodyLines lines{line};
    EXPECT_THROW(key.ExtractValue(lines, nullptr), ERegularExpressionError);
    // The plain key matches at once, so the error comes from the end string. An end expression
    // that does not compile is treated otherwise: it cuts nothing and does not throw.
    TBodyLines endLines{"K:" + line};
    EXPECT_THROW(end.ExtractValue(endLines, nullptr), ERegularExpressionError);
}

TEST(ExtractValueTest, StaticHelpers) {
    QString rest, matched;
    EXPECT_FALSE(P::MatchKey("abc", "x", false, rest, matched));
    EXPECT_TRUE(rest.isEmpty());
    EXPECT_TRUE(P::MatchKey("Key: v", "Key:", false, rest, matched));
    EXPECT_EQ(rest, " v");
    EXPECT_EQ(matched, "Key:");
    EXPECT_FALSE(P::MatchKey("key: v", "Key:", false, rest, matched)); // case matters
    EXPECT_TRUE(P::MatchKey("日付：2024", "日付：", false, rest, matched));
    EXPECT_EQ(rest, "2024");

    QString result;
    // Without a hit the result is still filled, with the whole text.
    EXPECT_FALSE(P::CutText("abc", "x", false, false, false, result));
    EXPECT_EQ(result, "abc");
    EXPECT_TRUE(P::CutText("a-b-c", "-", false, true, false, result));
    EXPECT_EQ(result, "a");
    EXPECT_TRUE(P::CutText("-b", "-", false, true, true, result));
    EXPECT_EQ(result, "");

    // A header parameter's end string is never applied.
    P header = B("From:").End("x").p;
    header.SetPosType(P::ptHeader);
    EXPECT_FALSE(header.CutAtEndString("axb", result));
    EXPECT_EQ(result, "axb");
}

TEST(ExtractValueTest, LoneSurrogatesInTheBody) {
    // A high surrogate without its partner is not valid UTF-16, which a regular expression engine
    // may refuse. Key and end string are both expressions here, so both have to cope with it and
    // keep the character in the value.
    const QString bad = QStringLiteral("K:a") + QChar(0xD800) + QStringLiteral("b--c");
    P key = B("K:").Regex().End("--").EndRegex().p;
    TBodyLines lines{bad};
    EXPECT_EQ(key.ExtractValue(lines, nullptr), QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"));
}
