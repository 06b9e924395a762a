#pragma once
// One parameter of a project, that is one CSV column: where its value lies in a mail, the key that
// marks it, how far the value runs and how the value is cleaned afterwards.
#include <QString>
#include <QStringList>

#include <boost/operators.hpp>

#include <cstdint>
#include <deque>
#include <vector>

// The body lines a mail gives to extraction. Extraction consumes them from the front and may put one
// line back there, so a deque keeps both steps cheap on long bodies.
using TBodyLines = std::deque<QString>;

class TOrderedParamString : boost::equality_comparable<TOrderedParamString> {
public:
    enum ROW_TYPE : int32_t {
        rtMultiLine = 0,
        rtSingleLine = 1,
        rtBlank = 2,
        rtLineNumber = 3,
    };
    enum POS_TYPE : int32_t {
        ptBody = 0,
        ptHeader = 1,
        ptNone = 2,
    };

    // What a project file holds for a missing key.
    TOrderedParamString();
    // The 22 stored settings. A start line number below 2 is stored as 2; the mail-address mode and
    // the mail name are stored unchecked.
    TOrderedParamString(int paramOrder, const QString& paramKey, int fieldOrder, const QString& fieldName,
                        int rowType, int posType, bool regExp, bool oneLine, bool trim, int autoFormat,
                        bool startLine, int mailAddress, bool mailName, int sameLine,
                        const QString& endString, bool endStringRegExp, bool endStringLeftMatch,
                        bool endStringLineHead, int startLineNumber, bool containParamString, int stringCount,
                        const QString& keySearchRange);
    TOrderedParamString(const TOrderedParamString& other) = default;
    TOrderedParamString& operator=(const TOrderedParamString& other) = default;
    virtual ~TOrderedParamString();

    // False when the value is wrapped (auto format); otherwise true for a one-line value or any row
    // type but multi-line.
    virtual bool IsSingleLine() const;
    // Stores -1, 0 or 1; other values are ignored.
    virtual void SetMailAddress(int value);
    // 0 for position none, otherwise the stored mode.
    virtual int GetMailAddress() const;
    // Stored only while GetMailAddress() is 0.
    virtual void SetMailName(bool value);
    // The stored flag for a header parameter whose mail-address mode is 0, otherwise false.
    virtual bool GetMailName() const;

    // Every field but the serial number; the found flag and the line counter take part.
    bool operator==(const TOrderedParamString& other) const;
    // By column order only.
    bool operator<(const TOrderedParamString& other) const { return FFieldOrder < other.FFieldOrder; }

    static TOrderedParamString CreateBlankParam(const QString& fieldName);
    static TOrderedParamString CreateLineNumberParam(const QString& fieldName);
    static void ResetLineNumbers(std::vector<TOrderedParamString>& params);
    int NextLineNumber() { return ++FLineNumber; }
    // Gives its strings copies of their own, for a copy used on another thread: threads that copy
    // one shared string fight over its reference count.
    void Detach() {
        FParamKey.detach();
        FFieldName.detach();
        FEndString.detach();
        FKeySearchRange.detach();
    }

    // ---- settings
    int GetSerialNumber() const { return FSerialNumber; }
    int GetParamOrder() const { return FParamOrder; } // search order, PARAM_ORDER
    void SetParamOrder(int value) { FParamOrder = value; }
    const QString& GetParamKey() const { return FParamKey; } // PARAM_KEY
    void SetParamKey(const QString& value) { FParamKey = value; }
    const QString& GetFieldName() const { return FFieldName; } // FIELD_NAME
    void SetFieldName(const QString& value) { FFieldName = value; }
    int GetFieldOrder() const { return FFieldOrder; } // column order, FIELD_ORDER
    void SetFieldOrder(int value) { FFieldOrder = value; }
    ROW_TYPE GetRowType() const { return FRowType; } // PARAM_ROW_TYPE
    void SetRowType(int value) { FRowType = static_cast<ROW_TYPE>(value); }
    POS_TYPE GetPosType() const { return FPosType; } // PARAM_POS_TYPE
    void SetPosType(int value) { FPosType = static_cast<POS_TYPE>(value); }
    bool IsRegExp() const { return FRegExp; } // PARAM_REGEXT
    void SetRegExp(bool value) { FRegExp = value; }
    bool IsOneLine() const { return FOneLine; } // ONE_LINE
    void SetOneLine(bool value) { FOneLine = value; }
    bool IsTrim() const { return FTrim; } // TRIM
    void SetTrim(bool value) { FTrim = value; }
    int GetStringCount() const { return FStringCount; } // STRING_COUNT
    void SetStringCount(int value) { FStringCount = value; }
    int GetAutoFormat() const { return FAutoFormat; } // AUTO_FORMAT
    void SetAutoFormat(int value) { FAutoFormat = value; }
    bool IsStartLine() const { return FStartLine; } // START_LINE
    void SetStartLine(bool value) { FStartLine = value; }
    int GetStartLineNumber() const { return FStartLineNumber; } // START_LINE_NUMBER
    void SetStartLineNumber(int value) { FStartLineNumber = value < 2 ? 2 : value; }
    // ENDSTR: empty unless the position is body.
    QString GetEndString() const { return FPosType == ptBody ? FEndString : QString(); }
    void SetEndString(const QString& value) { FEndString = value; }
    // ENDSTR_REGEXP: false unless the position is body and the end string is not empty.
    bool IsEndStringRegExp() const { return FPosType == ptBody && !FEndString.isEmpty() && FEndStringRegExp; }
    void SetEndStringRegExp(bool value) { FEndStringRegExp = value; }
    int GetSameLine() const { return FSameLine; } // SAME_LINE
    void SetSameLine(int value) { FSameLine = value; }
    bool IsEndStringLeftMatch() const { return FEndStringLeftMatch; } // ENDSTR_LEFTMATCH
    void SetEndStringLeftMatch(bool value) { FEndStringLeftMatch = value; }
    bool IsEndStringLineHead() const { return FEndStringLineHead; } // ENDSTR_LINEHEAD
    void SetEndStringLineHead(bool value) { FEndStringLineHead = value; }
    // CONTAIN_PARAMSTRING: false unless the position is body.
    bool GetContainParamString() const { return FPosType == ptBody && FContainParamString; }
    void SetContainParamString(bool value) { FContainParamString = value; }
    const QString& GetKeySearchRange() const { return FKeySearchRange; } // KEY_SEARCH_RANGE
    void SetKeySearchRange(const QString& value) { FKeySearchRange = value; }
    bool IsFound() const { return FFound; }
    void SetFound(bool value) { FFound = value; }
    int GetLineNumber() const { return FLineNumber; }
    void SetLineNumber(int value) { FLineNumber = value; }

    // ---- extraction

    // The value of this body parameter for one row. Consumes lines from the front of `lines` and may
    // put one back there; may change the found flag of `next`, the body parameter that follows in
    // search order (none for the last). A multi-line value ends at the key of `keyed`, the first
    // following body parameter that has a key; when it is not given, at the key of `next`.
    // Raises ERegularExpressionError for a key that is not a valid expression, or whose search
    // exceeds the matcher's work limit.
    QString ExtractValue(TBodyLines& lines, TOrderedParamString* next,
                         const TOrderedParamString* keyed = nullptr);
    // Whether the parameter has a key to search: line-number and blank columns and an empty key
    // have none, and so never end the value of the parameter before them.
    bool HasKey() const;
    // The first parameter after index `i` that has a key, or none.
    static const TOrderedParamString* NextKeyed(const std::vector<TOrderedParamString>& params, size_t i);

    // Whether the line holds the key; `rest` is the text after it and `matchedKey` the text that
    // matched, both empty when it does not.
    static bool MatchKey(const QString& line, const QString& key, bool regExp, QString& rest,
                         QString& matchedKey);
    // Whether the pattern was found; `result` is the text before the cut, or the whole text. An
    // invalid expression cuts nothing.
    static bool CutText(const QString& text, const QString& pattern, bool regExp, bool leftMatch,
                        bool lineHead, QString& result);
    bool CutAtEndString(const QString& text, QString& result) const;
    // The lines of a multi-line value, up to the end string or the key of `next` (when it has one).
    void CollectLines(TBodyLines& lines, QStringList& output, const TOrderedParamString* next,
                      int firstLines = 1) const;

private:
    QString OneLineCut(const QString& value, const QString& source, TBodyLines& lines,
                       const TOrderedParamString* next) const;
    QString PostProcess(const QString& value) const;

    int FSerialNumber = 0;
    int FParamOrder = -1;
    QString FParamKey;
    QString FFieldName;
    int FFieldOrder = -1;
    ROW_TYPE FRowType = rtSingleLine;
    POS_TYPE FPosType = ptBody;
    bool FRegExp = false;
    bool FOneLine = false;
    bool FTrim = false;
    int FStringCount = 0;
    int FAutoFormat = 0;
    bool FStartLine = true;
    int FStartLineNumber = 2;
    QString FEndString;
    bool FEndStringRegExp = false;
    int FMailAddress = 0;
    bool FMailName = false;
    int FSameLine = 0;
    bool FEndStringLeftMatch = false;
    bool FEndStringLineHead = false;
    bool FContainParamString = false;
    bool FFound = false;
    QString FKeySearchRange;
    int FLineNumber = 0;
};
