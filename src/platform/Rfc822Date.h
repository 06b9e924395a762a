#pragma once
// Date header texts: reading the RFC 822/2822 form in the dialects mail programs write, and the local
// zone that a written Date header carries. Local time is the C library's (TZ is honoured).
#include "DateTime.h"

#include <QString>

namespace Platform {

// Reads "[Day,] D Mon YYYY H:MM[:SS] [zone]" and the usual variants: no day name or a full one,
// two- or three-digit years, "D-Mon-YYYY", the asctime order "Day Mon D H:MM:SS [zone] YYYY", numeric
// zones with or without a colon, zone names (UT, GMT, Z, the US zones, JST; unknown names count as
// UTC), comments in parentheses. The result is the instant in local time. False, with *out untouched,
// when the text is not such a date.
bool TryParseRfc822Date(const QString& text, TDateTime* out);

// The local zone's offset from UTC in minutes at a local date-time.
int LocalUtcOffsetMinutes(TDateTime local);
// The offset as a Date header writes it: "+0900", "-0530".
QString FormatUtcOffset(int minutes);
// The local zone's abbreviation at a local date-time ("JST"), empty when the system has none.
QString LocalZoneAbbreviation(TDateTime local);

} // namespace Platform
