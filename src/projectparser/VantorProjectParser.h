#pragma once
// The old-project converter library's one export.
#include <cstdint>

// Converts the project file at source (saved by an older release) into a current project file at
// destination, whose extension is made ".KLX" when it is another. Answers 1 when the destination is
// complete, 0 on failure with the message (at most 254 units and a zero) in error, a zeroed buffer
// of 255 UTF-16 units. Null paths read as empty ones. No exception leaves it.
extern "C" __attribute__((visibility("default"))) int32_t
Import(const char16_t* source, const char16_t* destination, char16_t* error);
