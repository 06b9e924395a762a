/*
 * Gives the four kinds of rule one interface, so that code holding them need not know which kind
 * it has. Create turns a type name and a row's entries into a rule; GetTypeName and SaveTo give
 * back that name and those entries. Fields are set at construction and have no setters, so a
 * changed rule is a new object.
 */
#pragma once
// When one row of the schedule runs: every hour, day, week or month. The timer asks each rule on
// every tick whether one of its due moments fell between the previous tick and now.
#include "DateTime.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <set>

class TBasicTask {
public:
    // Virtual because Create and Clone hand out rules through a base pointer that deletes them.
    virtual ~TBasicTask() = default;
    // The rule remembers nothing between calls: passing the last call's now as lastTick is what
    // keeps a moment from being missed or counted twice.
    virtual bool IsDue(TDateTime lastTick, TDateTime now) const = 0;
    // The rule's fields as name=value entries of the schedule file.
    virtual void SaveTo(QStringList& list) const = 0;
    virtual QString GetTypeName() const = 0;
    // Compares by content, not by identity.
    virtual bool Equals(const TBasicTask* other) const;
    // The grid's "実行予定" text.
    virtual QString GetDescription() const = 0;
    // The caller owns the copy, which shares nothing with this rule.
    virtual std::unique_ptr<TBasicTask> Clone() const = 0;

    // A rule of the named type read from a row's entries; null for an unknown type name.
    static std::unique_ptr<TBasicTask> Create(const QString& typeName, const QStringList& values);
};

class THourTask : public TBasicTask {
public:
    // Limits the minute to 0..59 and drops the time of day from the date.
    THourTask(int minute, TDateTime startDate);
    explicit THourTask(const QStringList& values);

    bool IsDue(TDateTime lastTick, TDateTime now) const override;
    void SaveTo(QStringList& list) const override;
    QString GetTypeName() const override { return QStringLiteral("HourTask"); }
    bool Equals(const TBasicTask* other) const override;
    QString GetDescription() const override;
    std::unique_ptr<TBasicTask> Clone() const override;

    int GetMinute() const { return minute_; }
    TDateTime GetStartDate() const { return startDate_; }

private:
    int minute_ = 0;
    // No moment before this day counts.
    TDateTime startDate_;
};

class TDayTask : public TBasicTask {
public:
    // Keeps only the time of day of the first argument and only the date of the second.
    TDayTask(TDateTime startTime, TDateTime startDate);
    explicit TDayTask(const QStringList& values);

    bool IsDue(TDateTime lastTick, TDateTime now) const override;
    void SaveTo(QStringList& list) const override;
    QString GetTypeName() const override { return QStringLiteral("DayTask"); }
    bool Equals(const TBasicTask* other) const override;
    QString GetDescription() const override;
    std::unique_ptr<TBasicTask> Clone() const override;

    TDateTime GetStartTime() const { return startTime_; }
    TDateTime GetStartDate() const { return startDate_; }

private:
    // A fraction of a day: 0.375 is 9:00.
    TDateTime startTime_;
    TDateTime startDate_;
};

class TWeekTask : public TBasicTask {
public:
    // Weekdays: 1 Sunday … 7 Saturday.
    TWeekTask(TDateTime startTime, const std::set<int>& dayOfWeek);
    explicit TWeekTask(const QStringList& values);

    bool IsDue(TDateTime lastTick, TDateTime now) const override;
    void SaveTo(QStringList& list) const override;
    QString GetTypeName() const override { return QStringLiteral("WeekTask"); }
    bool Equals(const TBasicTask* other) const override;
    QString GetDescription() const override;
    std::unique_ptr<TBasicTask> Clone() const override;

    TDateTime GetStartTime() const { return startTime_; }
    // The reference is valid only as long as the rule lives.
    const std::set<int>& GetDayOfWeek() const { return dayOfWeek_; }

private:
    TDateTime startTime_;
    // An empty set means the rule never runs.
    std::set<int> dayOfWeek_;
};

class TMonthTask : public TBasicTask {
public:
    // Stands for the month's last day; it lies above 31, so it cannot clash with a real day.
    static constexpr int LastDay = 99;

    TMonthTask(TDateTime startTime, const std::set<int>& month, int day);
    explicit TMonthTask(const QStringList& values);

    bool IsDue(TDateTime lastTick, TDateTime now) const override;
    void SaveTo(QStringList& list) const override;
    QString GetTypeName() const override { return QStringLiteral("MonthTask"); }
    bool Equals(const TBasicTask* other) const override;
    QString GetDescription() const override;
    std::unique_ptr<TBasicTask> Clone() const override;

    TDateTime GetStartTime() const { return startTime_; }
    const std::set<int>& GetMonth() const { return month_; }
    int GetDay() const { return day_; }

private:
    TDateTime startTime_;
    // Month numbers, 1 January to 12 December; empty means never due.
    std::set<int> month_;
    // A day of the month or LastDay.
    int day_ = 1;
};
