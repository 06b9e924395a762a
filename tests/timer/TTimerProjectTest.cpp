/*
 * Checks how a schedule is stored and when its rows fall due. The project tests write schedule
 * files by hand or through SaveToFile, load them and compare rows or raw bytes. The queue tests
 * need no window and no real clock: Start sets the moment from which due times count, Tick queues
 * the rows that have fallen due since, and TakeNext hands them out until it returns null. The
 * daylight saving test changes the time zone of the whole process and puts it back after each
 * case.
 */
#include "TTimerProject.h"
#include "TTimerQueue.h"
#include "TimerClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails instead
// of crashing.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT leaves only this helper. The calling test goes on, but is marked as failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The CSV name is derived from the project name: "a" gives "a.csv".
std::unique_ptr<TTimerProjectItem> Row(const QString& klx, std::unique_ptr<TBasicTask> task, int saveType = 0,
                                       int encoding = 0) {
    return std::make_unique<TTimerProjectItem>(klx, klx + ".csv", std::move(task), saveType, encoding);
}

// The file as the writer lays it out: sections in row order, an empty line after each, CR LF.
const QByteArray kWeekly =
    "[Globals]\r\nItemCount=2\r\n\r\n"
    "[Task_0]\r\nKlxFilename=/home/taro/受注.KLX\r\nCsvFilename=/home/taro/受注.csv\r\n"
    "TaskName=WeekTask\r\nSaveType=0\r\nCsvFileEncoding=1\r\nStartTimeHour=7\r\n"
    "StartTimeMin=30\r\nStartTimeSec=0\r\nStartTimeMSec=0\r\nDayOfWeek=2,6\r\n\r\n"
    "[Task_1]\r\nKlxFilename=/home/taro/b.KLX\r\nCsvFilename=/home/taro/b.csv\r\n"
    "TaskName=MonthTask\r\nSaveType=1\r\nCsvFileEncoding=0\r\nStartTimeHour=23\r\n"
    "StartTimeMin=0\r\nStartTimeSec=0\r\nStartTimeMSec=0\r\nDay=99\r\nMonth=1,4,7,10\r\n\r\n";

TEST(TTimerProjectTest, HandMadeFilesLoadAndSaveBackByteForByte) {
    QTemporaryDir tmp;
    // The system code page, and UTF-8 with a byte-order mark.
    QByteArray cp932 = kWeekly;
    // Replaces the UTF-8 bytes of the two characters by their code page bytes. The rest of the
    // file is plain ASCII and the same in both encodings.
    cp932.replace("受注", "\x8e\xf3\x92\x8d");
    for (const QByteArray& bytes : {cp932, QByteArray("\xEF\xBB\xBF") + kWeekly}) {
        const QString path = tmp.filePath("s.kpg");
        WriteBytes(path, bytes);
        TTimerProject project;
        project.LoadFromFile(path);
        ASSERT_EQ(project.Count(), 2);
        const TTimerProjectItem* row = project.GetItems()[0];
        EXPECT_EQ(row->GetKlxFilename(), "/home/taro/受注.KLX");
        // Weekdays count from 1 for Sunday, so the stored 2,6 reads as Monday and Friday.
        EXPECT_EQ(row->GetTask()->GetDescription(), "月,金曜日 7時30分");
        EXPECT_EQ(row->GetCsvFileEncoding(), 1);
        EXPECT_EQ(project.GetItems()[1]->GetSaveType(), 1);
        // Day 99 stands for the last day of the month, whatever its length.
        EXPECT_EQ(project.GetItems()[1]->GetTask()->GetDescription(), "1,4,7,10月 月末 23時0分");
        project.SaveToFile(path);
        // Saving keeps the encoding the file was loaded with, including whether it had a
        // byte-order mark.
        EXPECT_EQ(ReadBytes(path), bytes);
    }
}

TEST(TTimerProjectTest, ReadingIsForgiving) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("s.kpg");
    // Each section tries one defect. Task_0 has a SaveType outside its range, Task_1 spells its
    // rule in lower case, Task_2 lacks most keys, and Task_3 lies beyond ItemCount=3, which covers
    // only 0 to 2.
    WriteBytes(
        path,
        "[Globals]\r\nItemCount=3\r\n"
        "[Task_0]\r\nKlxFilename=a\r\nTaskName=HourTask\r\nMinute=5\r\nSaveType=2\r\nCsvFileEncoding=5\r\n"
        "[Task_1]\r\nKlxFilename=b\r\nTaskName=daytask\r\n"
        "[Task_2]\r\nKlxFilename=c\r\nTaskName=WeekTask\r\nStartTimeHour=1\r\n"
        "[Task_3]\r\nKlxFilename=d\r\nTaskName=DayTask\r\n");
    TTimerProject project;
    project.LoadFromFile(path);
    // Rows a and c remain. A section with an unknown rule is dropped on its own and does not stop
    // the ones after it.
    ASSERT_EQ(project.Count(), 2);
    EXPECT_EQ(project.GetItems()[0]->GetKlxFilename(), "a");
    // The SaveType of 2 falls back to 0, while the encoding of 5 below is kept as read.
    EXPECT_EQ(project.GetItems()[0]->GetSaveType(), 0);
    EXPECT_EQ(project.GetItems()[0]->GetCsvFileEncoding(), 5);
    EXPECT_EQ(project.GetItems()[1]->GetKlxFilename(), "c");

    // A huge count costs nothing; an empty schedule is one section.
    WriteBytes(path, "[Globals]\r\nItemCount=2147483647\r\n");
    // The same object is loaded again: the two earlier rows must be gone, so loading replaces and
    // does not add.
    project.LoadFromFile(path);
    EXPECT_EQ(project.Count(), 0);
    project.SaveToFile(path);
    EXPECT_EQ(ReadBytes(path), "[Globals]\r\nItemCount=0\r\n\r\n");
    project.LoadFromFile(tmp.filePath("missing.kpg"));
    EXPECT_EQ(project.Count(), 0);
}

// As a scripting user writes a schedule: blanks around names, keys and values are no part of them.
TEST(TTimerProjectTest, BlanksAroundEqualsSignsAreDropped) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("s.kpg");
    // Covers blanks inside the section brackets, before a key, after a value, and tabs around the
    // equals sign.
    WriteBytes(path, "[ Globals ]\r\nItemCount = 1\r\n"
                     "[Task_0]\r\n KlxFilename = /a.KLX \r\nCsvFilename\t=\t/a.csv\r\nTaskName = DayTask\r\n"
                     "SaveType = 1\r\nCsvFileEncoding = 1\r\nStartTimeHour = 7\r\nStartTimeMin = 30\r\n"
                     "StartTimeSec = 0\r\nStartTimeMSec = 0\r\n");
    TTimerProject project;
    project.LoadFromFile(path);
    ASSERT_EQ(project.Count(), 1);
    const TTimerProjectItem* row = project.GetItems()[0];
    EXPECT_EQ(row->GetKlxFilename(), "/a.KLX");
    EXPECT_EQ(row->GetCsvFilename(), "/a.csv");
    EXPECT_EQ(row->GetSaveType(), 1);
    EXPECT_EQ(row->GetCsvFileEncoding(), 1);
    EXPECT_EQ(row->GetTask()->GetDescription(), "毎日 7時30分");
}

TEST(TTimerProjectTest, RowsRoundTripAndKeepTheirPlaces) {
    QTemporaryDir tmp;
    TTimerProject project;
    const TDateTime date = TDateTime::EncodeDate(2026, 12, 17);
    project.Add(Row("a", std::make_unique<THourTask>(15, date)));
    project.Add(Row("b", std::make_unique<TDayTask>(TDateTime::EncodeTime(9, 5, 0, 0), date), 1, 1));
    // Index 5 lies beyond the two rows present, and the row is added all the same. The DeleteAt(9)
    // further down has no row to delete and changes nothing, which leaves four.
    project.Insert(5,
                   Row("c", std::make_unique<TWeekTask>(TDateTime::EncodeTime(7, 0, 0, 0), std::set<int>{})));
    project.Insert(
        0, Row("z", std::make_unique<TMonthTask>(TDateTime::EncodeTime(1, 0, 0, 0), std::set<int>{2}, 29)));
    project.DeleteAt(9);
    ASSERT_EQ(project.Count(), 4);
    const QString path = tmp.filePath("s.kpg");
    project.SaveToFile(path);
    EXPECT_FALSE(ReadBytes(path).contains("DayOfWeek")) << "a week without weekdays writes no key";

    TTimerProject back;
    back.LoadFromFile(path);
    ASSERT_EQ(back.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const TTimerProjectItem* a = project.GetItems()[i];
        const TTimerProjectItem* b = back.GetItems()[i];
        EXPECT_EQ(a->GetKlxFilename(), b->GetKlxFilename());
        EXPECT_EQ(a->GetCsvFilename(), b->GetCsvFilename());
        EXPECT_EQ(a->GetSaveType(), b->GetSaveType());
        EXPECT_EQ(a->GetCsvFileEncoding(), b->GetCsvFileEncoding());
        EXPECT_TRUE(a->GetTask()->Equals(b->GetTask())) << i;
    }
    const auto copy = back.GetItems()[1]->Clone();
    // A copy has the same rule but an id of its own, so the two rows can be told apart.
    EXPECT_NE(copy->GetId(), back.GetItems()[1]->GetId());
    EXPECT_TRUE(copy->GetTask()->Equals(back.GetItems()[1]->GetTask()));
}

// Local time as the scheduler sees it, from a moment in UTC.
TDateTime Local(const QDateTime& utc) {
    return TDateTime::FromQDateTime(utc.toLocalTime());
}

// Sets the process's time zone for one scope. tzset is needed after each change of TZ, so that the
// C library takes up the new value.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) : saved_(qgetenv("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~ScopedTimeZone() {
        // A null array means that TZ was not set before. It is then removed again, because an
        // empty TZ is not the same as none.
        saved_.isNull() ? qunsetenv("TZ") : qputenv("TZ", saved_);
        tzset();
    }

private:
    QByteArray saved_;
};

// Runs per rule over a night, ticking every ten seconds of real time.
int Runs(TBasicTask* rule, const QDateTime& fromUtc, int hours, int tickSeconds = 10) {
    TTimerProject project;
    // The rule is cloned because the row takes ownership, and the caller keeps its own.
    project.Add(Row("p", rule->Clone()));
    TTimerQueue queue;
    queue.Start(Local(fromUtc));
    int runs = 0;
    for (qint64 s = tickSeconds; s <= qint64(hours) * 3600; s += tickSeconds) {
        queue.Tick(project, Local(fromUtc.addSecs(s)));
        // The queue is emptied after each tick. A row still waiting is not queued again, so
        // leaving it there would hide a second run.
        while (queue.TakeNext(project))
            ++runs;
    }
    return runs;
}

TEST(TTimerQueueTest, DaylightSavingNeverRunsARowTwice) {
    struct Case {
        const char* tz;
        QDateTime fromUtc; // local midnight of the day the clocks change
        // Six in each case. When the clocks go back, 2:30 in Berlin comes twice but runs once.
        // When they go forward, 2:30 does not exist and its run is made up after the jump.
        int hourlyRuns;    // hh:30 over the next six local hours
    };
    const QList<Case> cases{
        {"Europe/Berlin", QDateTime(QDate(2026, 10, 24), QTime(22, 0), Qt::UTC), 6}, // back: 03:00 → 02:00
        {"Europe/Berlin", QDateTime(QDate(2026, 3, 28), QTime(23, 0), Qt::UTC), 6}, // forward: 02:00 → 03:00
        {"America/New_York", QDateTime(QDate(2026, 11, 1), QTime(4, 0), Qt::UTC), 6}, // back: 02:00 → 01:00
        {"America/New_York", QDateTime(QDate(2026, 3, 8), QTime(5, 0), Qt::UTC), 6}, // forward: 02:00 → 03:00
    };
    for (const Case& c : cases) {
        // Must come before the local times below, which depend on the zone. The start moments
        // themselves are in UTC and do not.
        ScopedTimeZone tz(c.tz);
        const TDateTime day = Local(c.fromUtc).DatePart();
        // Real hours from local midnight to 06:00. Berlin in October runs from 22:00 to 05:00 UTC,
        // which is 7 hours; in March from 23:00 to 04:00, which is 5.
        const int realHours =
            int(c.fromUtc.secsTo(QDateTime(c.fromUtc.toLocalTime().date(), QTime(6, 0)).toUTC()) / 3600);
        THourTask hourly(30, day);
        // The daily moment lies in the hour that is repeated or skipped.
        TDayTask daily(TDateTime::EncodeTime(c.tz[0] == 'E' ? 2 : 1, 30, 0, 0), day);
        TWeekTask weekly(TDateTime::EncodeTime(c.tz[0] == 'E' ? 2 : 1, 30, 0, 0), {1, 2, 3, 4, 5, 6, 7});
        // The day of the month is taken from the local date, for example 25 for Berlin in October,
        // where the UTC date is still 24.
        TMonthTask monthly(TDateTime::EncodeTime(c.tz[0] == 'E' ? 2 : 1, 30, 0, 0),
                           {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, Local(c.fromUtc).ToQDate().day());
        EXPECT_EQ(Runs(&hourly, c.fromUtc, realHours), c.hourlyRuns) << c.tz << " " << realHours;
        EXPECT_EQ(Runs(&daily, c.fromUtc, realHours), 1) << c.tz;
        EXPECT_EQ(Runs(&weekly, c.fromUtc, realHours), 1) << c.tz;
        EXPECT_EQ(Runs(&monthly, c.fromUtc, realHours), 1) << c.tz;
    }
}

TEST(TTimerQueueTest, ASleptMachineRunsOnceAndDeletedRowsAreSkipped) {
    TTimerProject project;
    const TDateTime day = TDateTime::EncodeDate(2026, 12, 17);
    project.Add(Row("a", std::make_unique<THourTask>(0, day)));
    project.Add(Row("b", std::make_unique<THourTask>(0, day)));
    TTimerQueue queue;
    // One twenty-fourth of a day is an hour, so this is 01:00, and 6.01 / 24 below is 36 seconds
    // past 06:00.
    queue.Start(TDateTime(day.Value() + 1.0 / 24));
    // Asleep from 01:00 to 06:00: five due moments, one run each.
    EXPECT_TRUE(queue.Tick(project, TDateTime(day.Value() + 6.01 / 24)));
    // The 07:00 moment is due now, but both rows are still waiting from the tick before. Tick
    // returns true all the same.
    EXPECT_TRUE(queue.Tick(project, TDateTime(day.Value() + 7.01 / 24)))
        << "still queued rows are not queued twice";
    // Row b is edited (replaced) while it waits: the old row's turn is skipped.
    const auto edited = project.GetItems()[1]->Clone();
    project.DeleteAt(1);
    // The replacement is a copy of row a at the place where b was. A queue that went by position
    // would hand it out as a second "a".
    project.Insert(1, project.GetItems()[0]->Clone());
    EXPECT_EQ(queue.TakeNext(project)->GetKlxFilename(), "a");
    // The entry for the old row b finds no row with its identity and is passed over, so nothing is
    // left to run.
    EXPECT_EQ(queue.TakeNext(project), nullptr);
    EXPECT_TRUE(queue.IsEmpty());
}

} // namespace
