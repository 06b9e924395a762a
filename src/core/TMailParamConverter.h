#pragma once
// Turns one mail into rows: header parameters take their values from the header map, body parameters
// cut theirs out of the body lines, and with the repeat flag the body parameters run again on what is
// left of the body while they still find values.
#include "TBasicMail.h"
#include "TOrderedParamString.h"

#include <QString>

#include <map>
#include <vector>

// Parameter -> value, one entry per column order.
using TParamValueMap = std::map<TOrderedParamString, QString>;
using TParamRow = std::vector<QString>;
using TParamRows = std::vector<TParamRow>;

class TMailParamConverter {
public:
    // A Date header value as "yyyy/mm/dd hh:nn:ss" in local time, or the text itself when it is no date.
    static QString FormatDate(const QString& text);
    // One entry per header parameter: the header's lines joined with CR LF ("DATE:" reformatted), or
    // empty when the mail lacks the header.
    static void MakeHeaderMap(const THeaderMap& headerMap,
                              const std::vector<TOrderedParamString>& headerParams, TParamValueMap& values);
    // Reduces the values to mail addresses or display names as their parameters ask.
    static void MakeAddressFields(TParamValueMap& values);
    // Evaluates the body parameters (in search order) on the lines and appends the mail's rows, one
    // cell per parameter of allParams in column order.
    static void Convert(TBodyLines& bodyLines, std::vector<TOrderedParamString>& bodyParams,
                        const std::vector<TOrderedParamString>& allParams, bool repeat,
                        TParamValueMap& values, TParamRows& rows);
    // The same over a mail's body as the mail model gives it.
    static void Convert(const QStringList& bodyLines, std::vector<TOrderedParamString>& bodyParams,
                        const std::vector<TOrderedParamString>& allParams, bool repeat,
                        TParamValueMap& values, TParamRows& rows);
};
