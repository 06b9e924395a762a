#include "TTimerReceive.h"

#include "TFormEmlReceive.h"
#include "TMailReveiveConfig.h"
#include "TTimerLog.h"

#include <QApplication>

bool ReceiveForSchedule(TMailReveiveConfig& settings, TTimerLog& log, std::function<void()> onUidlRecorded) {
    const QString problem = settings.Validate();
    if (!problem.isEmpty()) {
        log.AddError(problem);
        return false;
    }
    // The receive window of the main program, answering its own questions, so no box waits for a
    // click while later runs come due.
    TFormEmlReceive window(QApplication::activeWindow(), settings);
    window.SetUnattended(true);
    if (onUidlRecorded)
        window.SetOnUidlRecorded(std::move(onUidlRecorded));
    window.OnLog = [&log](const QString& text, bool detail) {
        if (!detail)
            log.Add(text);
    };
    if (window.Receive() != 0) {
        log.AddError(QStringLiteral("メールの受信に失敗しました。"));
        return false;
    }
    return true;
}
