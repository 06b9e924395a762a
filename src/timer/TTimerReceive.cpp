#include "TTimerReceive.h"

#include "TEmlReceiveWorker.h"
#include "TMailReveiveConfig.h"
#include "TTimerLog.h"

bool ReceiveForSchedule(TMailReveiveConfig& settings, TTimerLog& log) {
    const QString problem = settings.Validate();
    if (!problem.isEmpty()) {
        log.AddError(problem);
        return false;
    }
    TEmlReceiveWorker worker(settings);
    worker.SetOnLog([&log](const QString& text, bool detail) {
        if (!detail)
            log.Add(text);
    });
    if (worker.Run() != 0) {
        log.AddError(QStringLiteral("メールの受信に失敗しました。"));
        return false;
    }
    return true;
}
