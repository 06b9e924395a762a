// Address-list header values: parsed, written back, and the written text parsed again.
#include "FuzzCommon.h"

#include "EMailAddress.h"

// Parses the input as an address list, reads the parts of each item, then parses the list's own
// text again and the whole input as a single item. Nothing is compared: the target looks for
// crashes and foreign exceptions.
KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TIdEMailAddressList list(text);
        for (const TIdEMailAddressItem& item : list) {
            item.User();
            item.Domain();
            item.Text();
        }
        TIdEMailAddressList again(list.EMailAddresses());
        TIdEMailAddressItem one(text);
        one.Text();
    } catch (const Exception&) {
    }
    return 0;
}
