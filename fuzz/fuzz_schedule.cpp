// The schedule-file reader: an INI file of rows and their rules, then everything a row is asked.
#include "FuzzCommon.h"

#include "TTimerProject.h"

KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::WriteTempFile(QStringLiteral("in.kpg"), data, size);
    try {
        TTimerProject project;
        project.LoadFromFile(path);
        const TDateTime now = TDateTime::EncodeDate(2026, 12, 17);
        for (const TTimerProjectItem* item : project.GetItems()) {
            item->GetTask()->GetDescription();
            item->GetTask()->IsDue(TDateTime(now.Value() - 40), now);
            item->Clone();
        }
        project.SaveToFile(path);
    } catch (const Exception&) {
    }
    fuzz::ClearTempDir();
    return 0;
}
