#pragma once
// The schedule-item editor: the project to run, the CSV to write, how to write it and when. The
// values of its controls live in TTimerTaskInput, whose checks and row building need no widgets.
#include "TTimerProject.h"

#include <QDate>
#include <QDialog>
#include <QTime>

#include <array>
#include <memory>
#include <set>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QStackedWidget;
class QStatusBar;
class QTimeEdit;

struct TTimerTaskInput {
    enum TKind { HourKind = 0, DayKind = 1, WeekKind = 2, MonthKind = 3 };
    enum TField { NoField, KlxField, CsvField, DayField };

    QString KlxFilename;
    QString CsvFilename;
    int SaveType = 0; // 0 append, 1 overwrite
    int Encoding = 0; // 0 system code page, 1 UTF-8
    int Kind = HourKind;
    QDate HourStartDate;
    QString HourMinute = QStringLiteral("0");
    QDate DayStartDate;
    QTime DayStartTime;
    QTime WeekStartTime;
    std::set<int> DayOfWeek; // 1 Sunday … 7 Saturday
    QTime MonthStartTime;
    QString MonthDay = QStringLiteral("1"); // 99 the last day
    std::set<int> Month;

    // A new dialog's values: today, the current time without its seconds.
    static TTimerTaskInput Initial(const QDateTime& now);
    // The values of a row, over the initial ones for the kinds the row does not use.
    void Load(const TTimerProjectItem& item);

    struct TProblem {
        QString Message;
        TField Field = NoField;
    };
    // The first input error, in the order the dialog checks; an empty message when all is well.
    // The month day is trimmed on the way.
    TProblem Check();
    // A new row from the values; start times keep no seconds.
    std::unique_ptr<TTimerProjectItem> MakeItem() const;
};

// Starts the main program from the folder of this program, detached, with the project when it
// exists (else an empty argument). The error text when it is missing, else empty.
QString StartMainProgram(const QString& programDir, const QString& project);

class TFormTimerTask : public QDialog {
    Q_OBJECT
public:
    explicit TFormTimerTask(QWidget* parent = nullptr);

    void LoadItem(const TTimerProjectItem& item);
    std::unique_ptr<TTimerProjectItem> MakeItem() const;
    TTimerTaskInput Input() const;
    void SetInput(const TTimerTaskInput& input);

    void BtnOKClick();

private:
    void ComboBoxTaskTypeChange();
    void BtnKlxFileClick();
    void BtnCsvFileClick();
    void BtnOpenKlxClick();
    void EditHourTaskMinuteExit();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

    QLineEdit* EditKlxFilename;
    QLineEdit* EditCsvFilename;
    QComboBox* ComboBoxSaveType;
    QComboBox* ComboBoxEncoding;
    QComboBox* ComboBoxTaskType;
    QStackedWidget* StackTaskFrames;
    std::array<QGroupBox*, 4> GroupBoxes;
    QDateEdit* DateTimePickerHourTaskStartDate;
    QLineEdit* EditHourTaskMinute;
    QDateEdit* DateTimePickerDayTaskStartDate;
    QTimeEdit* DateTimePickerDayTaskStartTime;
    QTimeEdit* DateTimePickerWeekTaskStartTime;
    std::array<QCheckBox*, 7> WeekBoxes; // Sunday first
    QTimeEdit* DateTimePickerMonthTaskStartTime;
    QLineEdit* EditMonthStartDay;
    std::array<QCheckBox*, 12> MonthBoxes;
    QStatusBar* StatusBar1;
};
