// The Outlook Express folder reader over a damaged or hostile .dbx file.
#include "FuzzCommon.h"

#include "TBasicMail.h"
#include "TOeDbx.h"

// Writes the input to a file, opens it as a folder, reads up to 32 mails and builds the first two
// in full with an attachment folder.
KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::WriteTempFile(QStringLiteral("in.dbx"), data, size);
    const QString folder = fuzz::AttachmentFolder();
    try {
        TOeDbx::TDBXParser parser(path, TParseOption{});
        const int count = parser.GetCount();
        for (int i = 0; i < count && i < 32; ++i) {
            // Caught for each mail, so one damaged mail does not keep the later ones from being
            // read.
            try {
                parser.GetMail(i);
                if (i < 2)
                    parser.CreateMail(i, folder);
            } catch (const Exception&) {
            }
        }
    } catch (const Exception&) {
    }
    fuzz::ClearTempDir();
    return 0;
}
