#pragma once
// The largest mail the programs take, from a server or from a file: a mail of this size already costs
// several times its size in memory while it is parsed.
#include <QtGlobal>

namespace Platform {
inline constexpr qint64 kMaxMailBytes = qint64(256) << 20;
} // namespace Platform
