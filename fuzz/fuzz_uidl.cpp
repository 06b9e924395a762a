// The UIDL listing a server sends, as the receiver reads it.
#include "FuzzCommon.h"

#include "TMailReceiver.h"

KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    try {
        const std::vector<TUidlEntry> entries = ParseUidlList(lines);
        SelectNewMessages(entries, lines.mid(0, 8));
    } catch (const Exception&) {
    }
    return 0;
}
