/*
 * Cuts the value of one parameter out of a mail body and shapes it as the parameter's settings
 * ask. ExtractValue leads: MatchKey finds the key, OneLineCut or CollectLines takes the text up to
 * an end string or the next key, and PostProcess finishes it. All parameters work on one shared
 * queue of lines, taking from its front and sometimes putting a remainder back, so they must run
 * in search order. FFound passes from one parameter to the next whether the key before was found,
 * and FLineNumber lasts until ResetLineNumbers.
 */
#include "TOrderedParamString.h"

#include "MailUtils.h"
#include "ParamRegex.h"
#include "StringUtility.h"

#include <algorithm>
#include <atomic>

namespace {

// Atomic, so objects built on several threads at once still draw different numbers.
std::atomic<int> gSerialNumber{0};

int NextSerialNumber() {
    return ++gSerialNumber;
}

} // namespace

TOrderedParamString::TOrderedParamString() : FSerialNumber(NextSerialNumber()) {}

// The start line counts the key's own line as 1, so the earliest line below it is 2 and smaller
// values are raised to that. ExtractValue relies on this when it subtracts 2 to get the lines to
// skip.
TOrderedParamString::TOrderedParamString(int paramOrder, const QString& paramKey, int fieldOrder,
                                         const QString& fieldName, int rowType, int posType, bool regExp,
                                         bool oneLine, bool trim, int autoFormat, bool startLine,
                                         int mailAddress, bool mailName, int sameLine,
                                         const QString& endString, bool endStringRegExp,
                                         bool endStringLeftMatch, bool endStringLineHead, int startLineNumber,
                                         bool containParamString, int stringCount,
                                         const QString& keySearchRange)
    : FSerialNumber(NextSerialNumber()), FParamOrder(paramOrder), FParamKey(paramKey), FFieldName(fieldName),
      FFieldOrder(fieldOrder), FRowType(static_cast<ROW_TYPE>(rowType)),
      FPosType(static_cast<POS_TYPE>(posType)), FRegExp(regExp), FOneLine(oneLine), FTrim(trim),
      FStringCount(stringCount), FAutoFormat(autoFormat), FStartLine(startLine),
      FStartLineNumber(startLineNumber < 2 ? 2 : startLineNumber), FEndString(endString),
      FEndStringRegExp(endStringRegExp), FMailAddress(mailAddress), FMailName(mailName), FSameLine(sameLine),
      FEndStringLeftMatch(endStringLeftMatch), FEndStringLineHead(endStringLineHead),
      FContainParamString(containParamString), FKeySearchRange(keySearchRange) {}

TOrderedParamString::~TOrderedParamString() = default;

// Wrapping can break even a one-line value into several, so it overrules the other settings.
bool TOrderedParamString::IsSingleLine() const {
    if (FAutoFormat > 0)
        return false;
    return FOneLine || FRowType != rtMultiLine;
}

// A value outside -1 to 1 is ignored and the old one stays: -1 takes all addresses, 1 takes a
// single one, 0 leaves the text alone.
void TOrderedParamString::SetMailAddress(int value) {
    if (value >= -1 && value <= 1)
        FMailAddress = value;
}

int TOrderedParamString::GetMailAddress() const {
    return FPosType == ptNone ? 0 : FMailAddress;
}

// Ignored while an address is asked for, so the address setting has to be 0 before the name can be
// changed.
void TOrderedParamString::SetMailName(bool value) {
    if (GetMailAddress() == 0)
        FMailName = value;
}

bool TOrderedParamString::GetMailName() const {
    if (GetMailAddress() != 0 || FPosType != ptHeader)
        return false;
    return FMailName;
}

// The serial number is left out, but FFound and FLineNumber count, so two equal definitions can
// differ once one of them has been used for extraction.
bool TOrderedParamString::operator==(const TOrderedParamString& o) const {
    return FParamOrder == o.FParamOrder && FParamKey == o.FParamKey && FFieldName == o.FFieldName &&
           FFieldOrder == o.FFieldOrder && FRowType == o.FRowType && FPosType == o.FPosType &&
           FRegExp == o.FRegExp && FOneLine == o.FOneLine && FTrim == o.FTrim &&
           FStringCount == o.FStringCount && FAutoFormat == o.FAutoFormat && FStartLine == o.FStartLine &&
           FStartLineNumber == o.FStartLineNumber && FEndString == o.FEndString &&
           FEndStringRegExp == o.FEndStringRegExp && FMailAddress == o.FMailAddress &&
           FMailName == o.FMailName && FSameLine == o.FSameLine &&
           FEndStringLeftMatch == o.FEndStringLeftMatch && FEndStringLineHead == o.FEndStringLineHead &&
           FContainParamString == o.FContainParamString && FFound == o.FFound &&
           FKeySearchRange == o.FKeySearchRange && FLineNumber == o.FLineNumber;
}

TOrderedParamString TOrderedParamString::CreateBlankParam(const QString& fieldName) {
    return TOrderedParamString(-1, QString(), -1, fieldName, rtBlank, ptNone, false, false, false, 0, true, 0,
                               false, 0, QString(), false, false, false, 2, false, 0, QString());
}

TOrderedParamString TOrderedParamString::CreateLineNumberParam(const QString& fieldName) {
    return TOrderedParamString(-1, QString(), -1, fieldName, rtLineNumber, ptBody, false, false, false, 0,
                               true, 0, false, 0, QString(), false, false, false, 2, false, 0, QString());
}

void TOrderedParamString::ResetLineNumbers(std::vector<TOrderedParamString>& params) {
    for (auto& p : params)
        p.FLineNumber = 0;
}

// ---- extraction

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// The last line gets a line break too; PostProcess takes it off for multi-line values.
QString ListText(const QStringList& list) {
    QString text;
    for (const QString& line : list) {
        text += line;
        text += kCRLF;
    }
    return text;
}

// The count is held between 0 and the number of lines, so a start line past the end of the body
// just empties the queue.
void DropFront(TBodyLines& lines, qsizetype count) {
    const auto n = std::min<size_t>(static_cast<size_t>(std::max<qsizetype>(count, 0)), lines.size());
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n));
}

} // namespace

// A plain key must stand at the start of the line, while a regular expression may match anywhere
// and the text before the match is lost. Plain "Name:" on "Name: Ann" gives the rest " Ann"; the
// expression "[0-9]+" on "No 12 ok" gives the key "12" and the rest " ok".
bool TOrderedParamString::MatchKey(const QString& line, const QString& key, bool regExp, QString& rest,
                                   QString& matchedKey) {
    rest.clear();
    matchedKey.clear();
    if (regExp) {
        // This key takes the whole line, even an empty one, which other expressions never match.
        if (key == QLatin1String("^")) {
            rest = line;
            return true;
        }
        if (line.isEmpty())
            return false;
        const auto compiled = ParamRegex::Compile(key);
        qsizetype start = 0, length = 0;
        if (!ParamRegex::Search(*compiled, line, start, length))
            return false;
        matchedKey = line.mid(start, length);
        rest = line.mid(start + length);
        return true;
    }
    if (!line.startsWith(key))
        return false;
    matchedKey = line.left(key.size());
    rest = line.mid(key.size());
    return true;
}

// Gives the text before the pattern, or the whole text and false when nothing was cut. For a plain
// pattern lineHead goes before leftMatch: "a/b/c" cut at "/" gives "a" with leftMatch and "a/b"
// without, and lineHead cuts only at position 0. Expressions ignore both flags.
bool TOrderedParamString::CutText(const QString& text, const QString& pattern, bool regExp, bool leftMatch,
                                  bool lineHead, QString& result) {
    if (regExp) {
        const auto compiled = ParamRegex::Compile(pattern);
        qsizetype start = 0, length = 0;
        // An end string that does not compile cuts nothing; one that runs away still raises.
        if (!ParamRegex::IsValid(*compiled) || !ParamRegex::Search(*compiled, text, start, length)) {
            result = text;
            return false;
        }
        result = text.left(start);
        return true;
    }
    qsizetype at = -1;
    if (pattern.isEmpty())
        at = -1;
    else if (lineHead)
        at = text.startsWith(pattern) ? 0 : -1;
    else if (leftMatch)
        at = text.indexOf(pattern);
    else
        at = text.lastIndexOf(pattern);
    if (at < 0) {
        result = text;
        return false;
    }
    result = text.left(at);
    return true;
}

bool TOrderedParamString::CutAtEndString(const QString& text, QString& result) const {
    if (FPosType != ptBody) {
        result = text;
        return false;
    }
    return CutText(text, FEndString, IsEndStringRegExp(), FEndStringLeftMatch, FEndStringLineHead, result);
}

void TOrderedParamString::CollectLines(TBodyLines& lines, QStringList& output,
                                       const TOrderedParamString* next, int /*firstLines*/) const {
    const QString endString = GetEndString();
    if (!endString.isEmpty()) {
        const bool regExp = IsEndStringRegExp();
        // The end string is sought through all the lines before the next key is tried, so it wins
        // even when it stands below that key.
        for (size_t i = 0; i < lines.size(); ++i) {
            QString cut;
            if (CutText(lines[i], endString, regExp, FEndStringLeftMatch, FEndStringLineHead, cut)) {
                for (size_t j = 0; j < i; ++j)
                    output.append(lines[j]);
                DropFront(lines, static_cast<qsizetype>(i));
                // A line-head end string stays in the queue for the next parameter. Otherwise the
                // text before it is taken and the remainder of its line is dropped: "a", "b--c",
                // "d" cut at "--" gives "a" and "b" and leaves "d".
                if (!FEndStringLineHead) {
                    output.append(cut);
                    lines.pop_front();
                }
                return;
            }
        }
    }
    if (next && next->HasKey()) {
        QString rest, matched;
        // The search starts at the second line, so the front line belongs to this value even if it
        // matches the next key.
        for (size_t i = 1; i < lines.size(); ++i) {
            if (MatchKey(lines[i], next->FParamKey, next->FRegExp, rest, matched)) {
                for (size_t j = 0; j < i; ++j)
                    output.append(lines[j]);
                DropFront(lines, static_cast<qsizetype>(i));
                return;
            }
        }
    }
    for (const QString& line : lines)
        output.append(line);
    lines.clear();
}

QString TOrderedParamString::OneLineCut(const QString& value, const QString& source, TBodyLines& lines,
                                        const TOrderedParamString* next) const {
    QString v = value;
    bool cut = false;
    if (!GetEndString().isEmpty())
        cut = CutAtEndString(value, v);
    const bool nextOnSameLine = next && next->FSameLine > 0;
    if (!cut && nextOnSameLine && !next->FParamKey.isEmpty()) {
        const qsizetype at =
            next->FSameLine == 2 ? v.indexOf(next->FParamKey) : v.lastIndexOf(next->FParamKey);
        if (at >= 0)
            v.truncate(at);
    }
    // What follows the cut goes back to the front, where a same-line parameter looks for its key.
    // With " Ann Age: 5" and the next key "Age:", the value is " Ann " and "Age: 5" is put back.
    // Without a cut an empty line goes back.
    if (nextOnSameLine)
        lines.push_front(source.mid(v.size()));
    return v;
}

QString TOrderedParamString::PostProcess(const QString& value) const {
    QString v = value;
    if (FRowType == rtMultiLine)
        v = TUtility::DeleteLastReturn(v);
    if (FTrim)
        v = TUtility::TrimMultiLine(v);
    // Lines are joined with nothing between them, before the length is applied, so breaks do not
    // count towards it. Breaks added by wrapping come later and stay.
    if (FOneLine) {
        v.remove(u'\r');
        v.remove(u'\n');
    }
    if (FStringCount > 0)
        v = TUtility::SetByteLength(v, FStringCount);
    // The address is taken before wrapping, which could split it.
    switch (GetMailAddress()) {
    case -1: {
        QStringList all;
        TMailUtils::GetMailAddressAll(v, all);
        v = TUtility::Trim(all.join(kCRLF));
        break;
    }
    case 1:
        v = TMailUtils::GetMailAddress(v);
        break;
    default:
        break;
    }
    if (FAutoFormat > 0)
        v = TUtility::WordRapSingleLine(v, FAutoFormat, kCRLF);
    return v;
}

bool TOrderedParamString::HasKey() const {
    return (FRowType == rtMultiLine || FRowType == rtSingleLine) && !FParamKey.isEmpty();
}

// Blank and line-number columns are passed over, since they have no key that could end a
// multi-line value.
const TOrderedParamString* TOrderedParamString::NextKeyed(const std::vector<TOrderedParamString>& params,
                                                          size_t i) {
    for (size_t j = i + 1; j < params.size(); ++j)
        if (params[j].HasKey())
            return &params[j];
    return nullptr;
}

QString TOrderedParamString::ExtractValue(TBodyLines& lines, TOrderedParamString* next,
                                          const TOrderedParamString* keyed) {
    if (FRowType == rtLineNumber)
        return QString::number(NextLineNumber());
    if (!keyed)
        keyed = next;
    // Cleared before any search, so every later return without a match leaves the next parameter
    // marked as not found.
    if (next)
        next->FFound = false;
    // A same-line parameter needs the remainder left by the one before it; without that it gives
    // nothing and leaves the queue untouched.
    if (FSameLine > 0 && !FFound)
        return QString();

    QString rest, matchedKey;
    bool found = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Tested before the key, so a line that starts with the search limit is not searched
        // itself. The lines passed so far stay in the queue for other parameters.
        if (!FKeySearchRange.isEmpty() && line.startsWith(FKeySearchRange))
            return QString();
        if (MatchKey(line, FParamKey, FRegExp, rest, matchedKey)) {
            // The lines above the key go together with the key's line, so later parameters can
            // only find keys below it.
            DropFront(lines, static_cast<qsizetype>(i) + 1);
            found = true;
            break;
        }
        // Only the front line is tried here. If it lacks the key it is dropped, unless the next
        // parameter is on the same line too.
        if (FSameLine > 0) {
            if (!(next && next->FSameLine != 0))
                lines.pop_front();
            return QString();
        }
    }
    if (!found)
        return QString();
    if (next)
        next->FFound = true;

    QString value;
    if (FStartLine && FRowType == rtSingleLine) {
        value = OneLineCut(rest, rest, lines, next);
    } else if (FStartLine && FRowType == rtMultiLine) {
        // The text after the key becomes the front line again, so CollectLines can find an end
        // string in it but will not take it for the next key.
        lines.push_front(rest);
        QStringList list;
        CollectLines(lines, list, keyed);
        value = ListText(list);
    } else if (FRowType == rtSingleLine) {
        DropFront(lines, static_cast<qsizetype>(FStartLineNumber) - 2);
        if (!lines.empty()) {
            const QString source = lines.front();
            lines.pop_front();
            value = OneLineCut(source, source, lines, next);
        }
    } else if (FRowType == rtMultiLine) {
        DropFront(lines, static_cast<qsizetype>(FStartLineNumber) - 2);
        QStringList list;
        CollectLines(lines, list, keyed);
        value = ListText(list);
    }
    // The key is put in before PostProcess, so trimming and the length limit cover it too, and a
    // key with no text after it still gives a value.
    if (GetContainParamString())
        value = matchedKey + value;
    if (!value.isEmpty())
        value = PostProcess(value);
    return value;
}
