// The mbox scanner: the input as a mailbox file, every mail read back, the first ones parsed.
#include "FuzzCommon.h"

#include "TBasicMail.h"
#include "TMBOXParser.h"

// Scans the input as a mailbox file, checks the extents found against the file size, then reads up
// to 64 mails and builds the first four.
KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::WriteTempFile(QStringLiteral("in.mbox"), data, size);
    const QString folder = fuzz::AttachmentFolder();
    try {
        TMBOXParser parser(path, TParseOption{});
        const int count = parser.GetCount();
        qint64 total = 0;
        for (const TMailExtent& extent : parser.Extents()) {
            if (extent.Start < 0 || extent.Length < 0 || extent.Start + extent.Length > qint64(size))
                abort();
            total += extent.Length;
        }
        // Catches overlaps the check above lets through: in 100 bytes, extents 0 to 60 and 40 to
        // 100 both fit but total 120.
        if (total > qint64(size))
            abort();
        for (int i = 0; i < count && i < 64; ++i) {
            parser.GetMail(i);
            if (i < 4)
                parser.CreateMail(i, folder);
        }
        // One past the end and one before the start: an Exception is accepted, a crash is not.
        parser.GetMail(count);
        parser.GetMail(-1);
    } catch (const Exception&) {
    }
    fuzz::ClearTempDir();
    return 0;
}
