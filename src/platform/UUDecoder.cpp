/*
 * Turns one uuencoded line into bytes, for example "#0V%T" into "Cat": "#" announces three bytes
 * and the group after it carries them.
 */
#include "UUDecoder.h"

#include <algorithm>

namespace Platform {

namespace {
inline int Sixbits(char c) {
    return (static_cast<unsigned char>(c) - 0x20) & 0x3F;
}
} // namespace

QByteArray UUDecodeLine(QByteArrayView line) {
    if (line.isEmpty())
        return {};
    const qsizetype want = Sixbits(line[0]);
    QByteArray out;
    out.reserve(want);
    const qsizetype n = line.size();
    // i starts behind the count character, and characters past the announced count are ignored.
    for (qsizetype i = 1; i < n && out.size() < want; i += 4) {
        const int a = Sixbits(line[i]);
        const int b = i + 1 < n ? Sixbits(line[i + 1]) : 0;
        const int c = i + 2 < n ? Sixbits(line[i + 2]) : 0;
        const int d = i + 3 < n ? Sixbits(line[i + 3]) : 0;
        const char bytes[3] = {char((a << 2) | (b >> 4)), char(((b & 0xF) << 4) | (c >> 2)),
                               char(((c & 0x3) << 6) | d)};
        // A group cut short by the end of the line yields only the bytes its characters cover.
        const qsizetype have = std::min<qsizetype>(n - i, 4);
        // Two characters left yield one byte, three yield two, and a single one yields none.
        const qsizetype produce = std::min<qsizetype>({qsizetype(3), have - 1, want - out.size()});
        out.append(bytes, produce);
    }
    return out;
}

} // namespace Platform
