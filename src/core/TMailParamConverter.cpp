/*
 * Fills one map from parameter to value and turns it into rows of cells. MakeHeaderMap puts in the
 * header values and Convert adds the body values to the same map, so header values must be there
 * before Convert runs if its rows are to show them. Convert eats up the body lines and changes the
 * body parameters, whose line counters it does not reset between mails. MakeAddressFields only
 * rewrites values already in the map.
 */
#include "TMailParamConverter.h"

#include "Exceptions.h"
#include "MailUtils.h"
#include "StringUtility.h"

#include <algorithm>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

} // namespace

QString TMailParamConverter::FormatDate(const QString& text) {
    try {
        const TDateTime dt = TMailUtils::ConvertDateTime_RFC2822(text);
        return dt.ToText(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    } catch (const Exception&) {
        return text;
    }
}

void TMailParamConverter::MakeHeaderMap(const THeaderMap& headerMap,
                                        const std::vector<TOrderedParamString>& headerParams,
                                        TParamValueMap& values) {
    for (const TOrderedParamString& param : headerParams) {
        const QString name = param.GetParamKey().toUpper();
        // The name is looked up in upper case with its colon, as the test for "DATE:" shows, so
        // the map's keys must have that form.
        const auto it = headerMap.find(name);
        if (it == headerMap.end()) {
            values.emplace(param, QString());
            continue;
        }
        QString value = it->second.join(kCRLF);
        if (name == QLatin1String("DATE:"))
            value = FormatDate(value);
        // An entry that is already in the map keeps its value, since emplace does not overwrite.
        values.emplace(param, value);
    }
}

void TMailParamConverter::MakeAddressFields(TParamValueMap& values) {
    for (auto& [param, value] : values) {
        switch (param.GetMailAddress()) {
        case 1:
            value = TMailUtils::GetMailAddress(value);
            break;
        case -1: {
            QStringList all;
            TMailUtils::GetMailAddressAll(value, all);
            value = TUtility::Trim(all.join(kCRLF));
            break;
        }
        default:
            // GetMailName is false whenever an address is asked for, so a value is reduced one way
            // or the other, not both.
            if (param.GetMailName())
                value = TMailUtils::GetMailName(value);
            break;
        }
    }
}

void TMailParamConverter::Convert(TBodyLines& bodyLines, std::vector<TOrderedParamString>& bodyParams,
                                  const std::vector<TOrderedParamString>& allParams, bool repeat,
                                  TParamValueMap& values, TParamRows& rows) {
    std::vector<TOrderedParamString> columns = allParams;
    std::stable_sort(columns.begin(), columns.end());
    // The rows may already hold those of earlier mails, so this mail's first row is told by
    // position and not by an empty list.
    const size_t firstRow = rows.size();
    for (;;) {
        for (size_t i = 0; i < bodyParams.size(); ++i) {
            TOrderedParamString* next = i + 1 < bodyParams.size() ? &bodyParams[i + 1] : nullptr;
            QString value =
                bodyParams[i].ExtractValue(bodyLines, next, TOrderedParamString::NextKeyed(bodyParams, i));
            // Each round overwrites the value of the last one, even with an empty text; a value
            // left over would count as found and keep the loop going.
            values.insert_or_assign(bodyParams[i], std::move(value));
        }
        TParamRow row;
        row.reserve(columns.size());
        for (const TOrderedParamString& column : columns)
            row.push_back(values[column]);

        // A line-number column always has a value, so it cannot tell whether the body still gives
        // rows; left out here, repetition ends once the other body parameters find nothing.
        bool found = false;
        if (repeat) {
            // Header values are not tested, because they stay filled in every round and would
            // never let the repetition end.
            for (const TOrderedParamString& param : bodyParams) {
                if (param.GetRowType() == TOrderedParamString::rtLineNumber)
                    continue;
                const auto it = values.find(param);
                if (it != values.end() && !it->second.isEmpty()) {
                    found = true;
                    break;
                }
            }
        }
        // The first evaluation gives a row even when nothing was found. With repeat and two
        // entries in the body, rounds one and two add rows, round three adds none, and a counter
        // that reached 3 goes back to 2.
        if (rows.size() == firstRow || found) {
            rows.push_back(std::move(row));
        } else {
            // The evaluation that found nothing gives no row, so it takes no number either.
            for (TOrderedParamString& param : bodyParams) {
                if (param.GetRowType() == TOrderedParamString::rtLineNumber)
                    param.SetLineNumber(param.GetLineNumber() - 1);
            }
        }
        if (!repeat || !found)
            break;
    }
}

void TMailParamConverter::Convert(const QStringList& bodyLines, std::vector<TOrderedParamString>& bodyParams,
                                  const std::vector<TOrderedParamString>& allParams, bool repeat,
                                  TParamValueMap& values, TParamRows& rows) {
    TBodyLines lines(bodyLines.cbegin(), bodyLines.cend());
    Convert(lines, bodyParams, allParams, repeat, values, rows);
}
