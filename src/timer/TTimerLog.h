#pragma once
// The scheduler's run log: lines in memory for the life of the process, with listeners (the log
// window) told of every change.
#include <QStringList>

#include <vector>

class TTimerLog;

class TTimerLogNotifyEvent {
public:
    virtual ~TTimerLogNotifyEvent() = default;
    virtual void OnChanged(TTimerLog* log) = 0;
};

class TTimerLog {
public:
    void Add(const QString& text);
    // "[ERROR]" directly followed by the text.
    void AddError(const QString& text);
    void Clear();
    const QStringList& GetLines() const { return lines_; }
    // A listener is held at most once; adding or removing one notifies nobody.
    void AddListener(TTimerLogNotifyEvent* listener);
    void RemoveListener(TTimerLogNotifyEvent* listener);
    void Notify();

private:
    QStringList lines_;
    std::vector<TTimerLogNotifyEvent*> listeners_;
};
