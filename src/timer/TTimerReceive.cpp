#include "TTimerReceive.h"

#include "TEmlReceiveWorker.h"
#include "TMailReveiveConfig.h"
#include "TTimerLog.h"
#include "UserInteraction.h"

namespace {

// Writes what the receive would show into the run log and answers every question with its default.
class TLogUserInteraction : public IUserInteraction {
public:
    TLogUserInteraction(TTimerLog& log, IUserInteraction& outer) : log_(log), outer_(outer) {}
    void ShowWarning(const QString& message, const QString&) override { log_.AddError(message); }
    void ShowError(const QString& message, const QString&) override { log_.AddError(message); }
    void ShowInformation(const QString& message, const QString&) override { log_.Add(message); }
    Answer Ask(const QString& message, Buttons, Answer defaultAnswer, const QString&) override {
        log_.Add(message);
        return defaultAnswer;
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ProcessMessages() override { outer_.ProcessMessages(); }
    QSize PrimaryScreenSize() const override { return outer_.PrimaryScreenSize(); }
    bool SelectDirectory(const QString&, const QString&, const QString&,
                         const QList<std::pair<QString, QString>>&, QString&) override {
        return false;
    }
    void OpenUrl(const QString&) override {}
    bool GetOpenFileName(const QString&, const QString&, QString&) override { return false; }
    bool GetSaveFileName(const QString&, const QString&, QString&) override { return false; }

private:
    TTimerLog& log_;
    IUserInteraction& outer_;
};

} // namespace

bool ReceiveForSchedule(TMailReveiveConfig& settings, TTimerLog& log) {
    const QString problem = settings.Validate();
    if (!problem.isEmpty()) {
        log.AddError(problem);
        return false;
    }
    TLogUserInteraction ui(log, UserInteraction());
    TScopedUserInteraction scope(&ui);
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
