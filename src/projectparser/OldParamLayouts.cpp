/*
 * Turns the parameter list of an old project into TOrderedParamString objects, with ReadOldParams
 * picking the reader for the layout. A reader takes its bound from ParamCount, settles which
 * indexes to read, fills a TParamValues for each and appends the result of Make() to params.
 * Layouts 0 to 4 find their values through TNumbered, and all of these but layout 0 ask
 * StoredIndexes first which indexes exist. What a layout does not keep stays at the TParamValues
 * default or is derived from values already read, so the order of the assignments matters in
 * places.
 */
#include "OldParamLayouts.h"

#include "CSV.h"
#include "Exceptions.h"
#include "IniFile.h"
#include "StringList.h"
#include "TOldIniFile.h"
#include "UserInteraction.h"

#include <QSet>

#include <algorithm>
#include <set>

namespace {

const QString kEml = QStringLiteral("EML");

// The 22 values of a parameter, starting from what a missing key gives in the current layout.
struct TParamValues {
    int paramOrder = -1;
    QString key;
    int fieldOrder = -1;
    QString fieldName;
    int rowType = TOrderedParamString::rtSingleLine;
    int posType = TOrderedParamString::ptBody;
    bool regExp = false;
    bool oneLine = false;
    bool trim = false;
    int autoFormat = 0;
    bool startLine = true;
    int mailAddress = 0;
    bool mailName = false;
    int sameLine = 0;
    QString endString;
    bool endStringRegExp = false;
    bool endStringLeftMatch = false;
    bool endStringLineHead = false;
    int startLineNumber = 2;
    bool containParamString = false;
    int stringCount = 0;
    QString keySearchRange;

    // The arguments go by position, and several neighbours share a type, so two swapped flags
    // would still compile. Keep this list in step with the constructor of TOrderedParamString.
    TOrderedParamString Make() const {
        return TOrderedParamString(paramOrder, key, fieldOrder, fieldName, rowType, posType, regExp, oneLine,
                                   trim, autoFormat, startLine, mailAddress, mailName, sameLine, endString,
                                   endStringRegExp, endStringLeftMatch, endStringLineHead, startLineNumber,
                                   containParamString, stringCount, keySearchRange);
    }
    bool IsMultiLineBody() const {
        return rowType == TOrderedParamString::rtMultiLine && posType == TOrderedParamString::ptBody;
    }
};

// [EML] PARAM, at most the CSV column limit.
int ParamCount(const TOldIniFile& ini) {
    // Only the upper end is bounded. A missing, zero or negative PARAM reads nothing: the counting
    // loops do not start, and StoredIndexes finds no index below the count.
    return std::min(ini.ReadInteger(kEml, QStringLiteral("PARAM"), 0), int(Csv::TCsvUtility::MAX_COL_COUNT));
}

// The indexes below count for which [EML] holds one of the numbered keys: a count larger than what
// was saved then makes no parameters of defaults. "KEY01" is no key of index 1, as in the lookup.
std::set<int> StoredIndexes(const TOldIniFile& ini, const QStringList& numberedKeys, int count) {
    // Lower-cased because ReadSection hands back lower-cased key names.
    QSet<QString> names;
    for (const QString& k : numberedKeys)
        names.insert(k.toLower());
    // An ordered set, since ReadSection gives the keys in no order: the parameters come out by
    // rising index, and an index with several keys is listed once.
    std::set<int> indexes;
    for (const QString& key : ini.ReadSection(kEml)) {
        qsizetype digits = key.size();
        // Walks back over the trailing digits: "param_row_type12" splits into "param_row_type" and
        // "12". Only ASCII digits count, as isDigit() also accepts those of other scripts, which
        // QString::number never writes in TNumbered.
        while (digits > 0 && key[digits - 1].isDigit() && key[digits - 1].unicode() < 0x80)
            --digits;
        const QString number = key.mid(digits);
        // A key without a number drops out here, which keeps the count PARAM itself from passing
        // as a parameter in layout 1, where "PARAM" is also a numbered key. A single "0" is let
        // through as index 0.
        if (number.isEmpty() || (number.size() > 1 && number.front() == u'0') ||
            !names.contains(key.left(digits)))
            continue;
        // A number too large for an int fails the conversion and is skipped.
        bool ok = false;
        const int i = number.toInt(&ok);
        if (ok && i < count)
            indexes.insert(i);
    }
    return indexes;
}

// Numbered keys of [EML]: the key with the parameter's index appended.
class TNumbered {
public:
    // With index 3, Text("PARAM_KEY") reads PARAM_KEY3.
    TNumbered(const TOldIniFile& ini, int index) : ini_(ini), suffix_(QString::number(index)) {}
    QString Text(const char* key) const { return ini_.ReadString(kEml, Name(key)); }
    int Integer(const char* key, int def) const { return ini_.ReadInteger(kEml, Name(key), def); }
    bool Flag(const char* key, bool def) const { return ini_.ReadBool(kEml, Name(key), def); }

private:
    QString Name(const char* key) const { return QLatin1String(key) + suffix_; }
    // A reference, so a TNumbered must not outlive the reader it was made from.
    const TOldIniFile& ini_;
    QString suffix_;
};

// The only end string the layouts before version 4 kept: the one of the last parameter, when that
// one is a multi-line body value.
void ApplyLastEndString(const TOldIniFile& ini, TParamValues& v) {
    // Tests the row and position types, so call it after both are read. For any other kind of
    // parameter ENDSTR is ignored and endString stays empty.
    if (v.IsMultiLineBody())
        v.endString = ini.ReadString(kEml, QStringLiteral("ENDSTR"));
}

// Reads indexes from 0 upwards without StoredIndexes and ends at the first empty key: with PARAM=5
// and keys at 0, 1 and 3, only 0 and 1 are read. Search order and field order are both the index,
// and the key doubles as the field name.
void ReadLayout0(const TOldIniFile& ini, std::vector<TOrderedParamString>& params) {
    const int count = ParamCount(ini);
    // Collected first because the loop may end early: which parameter is the last, and so takes
    // the end string, is known only afterwards.
    std::vector<TParamValues> read;
    for (int i = 0; i < count; ++i) {
        const TNumbered k(ini, i);
        TParamValues v;
        v.key = k.Text("PARAM");
        if (v.key.isEmpty())
            break;
        v.paramOrder = i;
        v.fieldOrder = i;
        v.fieldName = v.key;
        v.rowType = k.Integer("PARAM_ROW_TYPE", 1);
        v.posType = k.Integer("PARAM_POS_TYPE", 0);
        v.regExp = k.Flag("PARAM_REGEXT", false);
        v.endStringLineHead = true;
        read.push_back(v);
    }
    // The layout kept an end string as the later ones did; it belongs to the last parameter read.
    if (!read.empty())
        ApplyLastEndString(ini, read.back());
    for (const TParamValues& v : read)
        params.push_back(v.Make());
}

// Takes the field order from one comma list, whose item i belongs to parameter i. The whole list
// is converted before the first parameter is appended, so a bad item raises with params untouched.
void ReadLayout1(const TOldIniFile& ini, std::vector<TOrderedParamString>& params) {
    const QStringList items = Platform::SplitCommaText(ini.ReadString(kEml, QStringLiteral("PARAM_ORDER")));
    std::vector<int> orders;
    for (const QString& item : items) {
        int order = 0;
        if (!TMemIniFile::ParseInteger(item, &order))
            throw EConvertError(QStringLiteral("'%1' は有効な整数値ではありません").arg(item));
        orders.push_back(order);
    }
    const int count = ParamCount(ini);
    const std::set<int> stored = StoredIndexes(
        ini,
        {QStringLiteral("PARAM"), QStringLiteral("PARAM_FIELD_NAME"), QStringLiteral("PARAM_ROW_TYPE"),
         QStringLiteral("PARAM_POS_TYPE"), QStringLiteral("PARAM_REGEXT")},
        count);
    for (const int i : stored) {
        const TNumbered k(ini, i);
        TParamValues v;
        v.paramOrder = i;
        // With three parameters and the list "1,0", the field orders are 1, 0 and 2.
        v.key = k.Text("PARAM");
        // A list shorter than the parameters leaves the rest in their place.
        v.fieldOrder = size_t(i) < orders.size() ? orders[size_t(i)] : i;
        v.fieldName = k.Text("PARAM_FIELD_NAME");
        v.rowType = k.Integer("PARAM_ROW_TYPE", 1);
        v.posType = k.Integer("PARAM_POS_TYPE", 0);
        v.regExp = k.Flag("PARAM_REGEXT", false);
        v.endStringLineHead = true;
        // Last means index count - 1, not the last one stored: if that index has no key, no
        // parameter takes ENDSTR.
        if (i == count - 1)
            ApplyLastEndString(ini, v);
        params.push_back(v.Make());
    }
}

// Layout 2 and versions 3 and 4 share their first eleven numbered keys.
const QStringList kCommonNumberedKeys = {
    QStringLiteral("PARAM_ORDER"),  QStringLiteral("PARAM_KEY"),      QStringLiteral("FIELD_ORDER"),
    QStringLiteral("FIELD_NAME"),   QStringLiteral("PARAM_ROW_TYPE"), QStringLiteral("PARAM_POS_TYPE"),
    QStringLiteral("PARAM_REGEXT"), QStringLiteral("ONE_LINE"),       QStringLiteral("TRIM"),
    QStringLiteral("AUTO_FORMAT"),  QStringLiteral("START_LINE"),
};

// Fills the eleven shared values and leaves the others at their defaults. searchOrderDefault is
// used only when PARAM_ORDER is missing or no integer.
void ReadCommonNumbered(const TNumbered& k, int searchOrderDefault, TParamValues& v) {
    v.paramOrder = k.Integer("PARAM_ORDER", searchOrderDefault);
    v.key = k.Text("PARAM_KEY");
    v.fieldOrder = k.Integer("FIELD_ORDER", -1);
    v.fieldName = k.Text("FIELD_NAME");
    v.rowType = k.Integer("PARAM_ROW_TYPE", 1);
    v.posType = k.Integer("PARAM_POS_TYPE", 0);
    v.regExp = k.Flag("PARAM_REGEXT", false);
    v.oneLine = k.Flag("ONE_LINE", false);
    v.trim = k.Flag("TRIM", false);
    v.autoFormat = k.Integer("AUTO_FORMAT", 0);
    v.startLine = k.Flag("START_LINE", true);
}

// Layout 2 and version 3: numbered keys, and the end string of the last parameter only.
void ReadLayout2Or3(int layout, const TOldIniFile& ini, std::vector<TOrderedParamString>& params) {
    const int count = ParamCount(ini);
    for (const int i : StoredIndexes(ini, kCommonNumberedKeys, count)) {
        const TNumbered k(ini, i);
        TParamValues v;
        // Layout 2 kept the search order as version 3 did; a file without it searches in list order.
        ReadCommonNumbered(k, layout == 2 ? i : -1, v);
        // Has to stand between the common keys, which give the types it tests, and the line-head
        // flag below, which looks at the end string it sets.
        if (i == count - 1)
            ApplyLastEndString(ini, v);
        // Layout 2 turns the flag on for every parameter; in version 3 only the one at count - 1
        // can have it, and only with an end string.
        v.endStringLineHead = layout == 2 || !v.endString.isEmpty();
        params.push_back(v.Make());
    }
}

// Here each parameter has an end string of its own, with its own flags, so ApplyLastEndString
// plays no part.
void ReadVersion4(const TOldIniFile& ini, std::vector<TOrderedParamString>& params) {
    const int count = ParamCount(ini);
    // A copy, as the common list also serves ReadLayout2Or3. The added names make an index count
    // as stored even if, say, ENDSTR4 is its only key.
    QStringList keys = kCommonNumberedKeys;
    keys << QStringLiteral("MAIL_ADDRESS") << QStringLiteral("MAIL_NAME") << QStringLiteral("SAME_LINE")
         << QStringLiteral("ENDSTR") << QStringLiteral("ENDSTR_REGEXP") << QStringLiteral("ENDSTR_LEFTMATCH");
    for (const int i : StoredIndexes(ini, keys, count)) {
        const TNumbered k(ini, i);
        TParamValues v;
        ReadCommonNumbered(k, -1, v);
        // Read as on/off and turned into the integer mode: any stored number other than 0 becomes
        // 1.
        v.mailAddress = k.Flag("MAIL_ADDRESS", false) ? 1 : 0;
        v.mailName = k.Flag("MAIL_NAME", false);
        v.sameLine = k.Flag("SAME_LINE", false) ? 1 : 0;
        v.endString = k.Text("ENDSTR");
        v.endStringRegExp = k.Flag("ENDSTR_REGEXP", false);
        v.endStringLeftMatch = k.Flag("ENDSTR_LEFTMATCH", false);
        // Derived, as this reader takes no key for it: a plain end string on a multi-line
        // parameter gives true, the same string with ENDSTR_REGEXP=1 gives false. The position
        // type is not asked, unlike in IsMultiLineBody.
        v.endStringLineHead =
            !v.endString.isEmpty() && !v.endStringRegExp && v.rowType == TOrderedParamString::rtMultiLine;
        params.push_back(v.Make());
    }
}

// Reads one section per index, where the key names are fixed and the section name carries the
// number. Version 6 differs only in the branch at the end.
void ReadVersion5Or6(int version, const TOldIniFile& ini, std::vector<TOrderedParamString>& params) {
    const int count = ParamCount(ini);
    for (int i = 0; i < count; ++i) {
        const QString s = QStringLiteral("PARAM_") + QString::number(i);
        // A gap does not end the list: with PARAM=4 and no PARAM_2, parameters 0, 1 and 3 are
        // read. A section that is there but has no keys still gives a parameter, made of defaults.
        if (!ini.SectionExists(s))
            continue;
        UserInteraction().ProcessMessages();
        const auto text = [&](const char* key) { return ini.ReadString(s, QLatin1String(key)); };
        const auto integer = [&](const char* key, int def) {
            return ini.ReadInteger(s, QLatin1String(key), def);
        };
        const auto flag = [&](const char* key, bool def) { return ini.ReadBool(s, QLatin1String(key), def); };
        TParamValues v;
        v.paramOrder = integer("PARAM_ORDER", -1);
        v.key = text("PARAM_KEY");
        v.fieldOrder = integer("FIELD_ORDER", -1);
        v.fieldName = text("FIELD_NAME");
        v.rowType = integer("PARAM_ROW_TYPE", 1);
        v.posType = integer("PARAM_POS_TYPE", 0);
        v.regExp = flag("PARAM_REGEXT", false);
        v.oneLine = flag("ONE_LINE", false);
        v.trim = flag("TRIM", false);
        v.autoFormat = integer("AUTO_FORMAT", 0);
        v.startLine = flag("START_LINE", true);
        v.mailName = flag("MAIL_NAME", false);
        v.endString = text("ENDSTR");
        v.endStringRegExp = flag("ENDSTR_REGEXP", false);
        v.endStringLeftMatch = flag("ENDSTR_LEFTMATCH", false);
        // Stored by these versions, so it is taken as it stands and not derived from the end
        // string.
        v.endStringLineHead = flag("ENDSTR_LINEHEAD", false);
        if (version == 5) {
            // Version 5 stored the two modes as on/off.
            v.mailAddress = flag("MAIL_ADDRESS", false) ? 1 : 0;
            v.sameLine = flag("SAME_LINE", false) ? 1 : 0;
        } else {
            // Kept as integers, so a mode of 2 survives, where the version 5 branch would make it
            // 1. The four values after these are read for version 6 only; in version 5 they keep
            // their defaults, such as 2 for startLineNumber.
            v.mailAddress = integer("MAIL_ADDRESS", 0);
            v.sameLine = integer("SAME_LINE", 0);
            v.startLineNumber = integer("START_LINE_NUMBER", 2);
            v.containParamString = flag("CONTAIN_PARAMSTRING", false);
            v.stringCount = integer("STRING_COUNT", 0);
            v.keySearchRange = text("KEY_SEARCH_RANGE");
        }
        params.push_back(v.Make());
    }
}

} // namespace

// Only appends; entries already in params stay, so the caller clears the list first if it wants a
// fresh one.
void ReadOldParams(int layout, const TOldIniFile& ini, std::vector<TOrderedParamString>& params) {
    switch (layout) {
    case 0:
        ReadLayout0(ini, params);
        break;
    case 1:
        ReadLayout1(ini, params);
        break;
    case 2:
    // One reader serves both and needs the number to tell their defaults apart.
    case 3:
        ReadLayout2Or3(layout, ini, params);
        break;
    case 4:
        ReadVersion4(ini, params);
        break;
    case 5:
    case 6:
        ReadVersion5Or6(layout, ini, params);
        break;
    default:
        // Any other number leaves params as it was.
        break;
    }
}
