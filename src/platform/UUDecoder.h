#pragma once
// Decoding one line of uuencoded data.
#include <QByteArray>
#include <QByteArrayView>

namespace Platform {

// The bytes of one uuencoded line: the first character gives the byte count, each further group of
// four characters three bytes. A line shorter than its count gives the bytes it holds; characters
// are read modulo 64, so "`" and blank both stand for zero. An empty line gives nothing.
QByteArray UUDecodeLine(QByteArrayView line);

} // namespace Platform
