#pragma once
// Class operations on texts, bytes and files that the mail sources and the engine call. TUtility gathers
// the members of several units through its base classes.
#include "DateTime.h"
#include "MailUtils.h"
#include "UtilityCodePage.h"
#include "UtilityFiles.h"
#include "UtilityStrings.h"

#include <QRegularExpression>

class TUtility : public TUtilityFiles, public TUtilityStrings, public TUtilityCodePage {};

class TRegexUtility {
public:
    // The first capture group of the first match; empty when the text or pattern is empty, nothing
    // matches or the pattern has no group. ERegularExpressionError for a pattern that does not compile.
    static QString
    GetRegexText(const QString& S, const QString& Regex,
                 QRegularExpression::PatternOptions Options = QRegularExpression::NoPatternOption);
};
