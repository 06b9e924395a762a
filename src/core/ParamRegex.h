#pragma once
// The regular expressions of parameter keys and end strings: Perl syntax over the UTF-16 of the text,
// compiled once per pattern and thread and reused, searched with a bound on the matcher's work so
// that a pathological pattern from a project ends with an error instead of hanging a run.
#include <QString>

#include <memory>

namespace ParamRegex {

struct TCompiled;

// The compiled pattern, kept for reuse. Never null; an invalid pattern gives an object whose
// IsValid is false.
std::shared_ptr<const TCompiled> Compile(const QString& pattern);
bool IsValid(const TCompiled& compiled);
// Why the pattern does not compile, in Japanese, with the position; empty for a valid one.
QString ErrorText(const TCompiled& compiled);
// Raises ERegularExpressionError naming the pattern and the reason it does not compile.
[[noreturn]] void RaiseInvalid(const TCompiled& compiled);

// The first, leftmost match in the text: its start and length in UTF-16 units. Raises
// ERegularExpressionError for an invalid pattern and when the search exceeds the work limit.
bool Search(const TCompiled& compiled, const QString& text, qsizetype& start, qsizetype& length);

} // namespace ParamRegex
