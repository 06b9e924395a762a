#pragma once
// The parameter lists of project versions 0 to 6, each in its own layout.
//
// Layouts 0 to 2 are the oldest format's (read with the profile reader), 3 and 4 keep numbered keys
// in [EML], 5 and 6 one section "PARAM_<i>" per parameter (both read with the older in-memory INI).
// Every layout counts its parameters in [EML] PARAM, of which no more than the CSV column limit are
// read, and only those the file stores: an index with no key of its own (or no section) is skipped.
#include "TOrderedParamString.h"

#include <vector>

class TOldIniFile;

// Appends the parameters stored in the given layout (0 to 6). Layout 1 raises EConvertError when an
// item of [EML] PARAM_ORDER is not an integer.
void ReadOldParams(int layout, const TOldIniFile& ini, std::vector<TOrderedParamString>& params);
