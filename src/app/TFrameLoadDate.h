#pragma once
// The date condition of a project on the main window's load-condition page: whether mails are chosen
// by their send date at all, and which window of dates counts.
#include "DateTime.h"
#include "TLoadMailCondition.h"

#include <QFrame>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTimeEdit;
class QToolButton;
class TSettingFileBase;

class TFrameLoadDate : public QFrame {
    Q_OBJECT
public:
    explicit TFrameLoadDate(QWidget* owner);

    // A new condition made from the controls, without header filter rules.
    std::unique_ptr<TLoadMailCondition> GetDateCondition() const;
    void ResetControls();
    // The start of "前回の続き", shown as yyyy/MM/dd HH:mm:ss.
    void SetLastReceivedTime(TDateTime time);
    void SetDateCondition(const TSettingFileBase& project);
    void SetDateCondition(const TLoadMailCondition& condition);

signals:
    // The user changed the condition.
    void Changed();

private:
    void CheckBoxLoadDateClick();
    void ComboBoxLoadDateTypeChange();

    QLabel* Label1;
    QCheckBox* CheckBoxLoadDate;
    QWidget* PanelLoadDateCondition;
    QComboBox* ComboBoxLoadDateType;
    QLineEdit* EditLoadDate;
    QComboBox* ComboBoxLoadDateReriod;
    QDateEdit* DateTimePickerLoadDateFromDate;
    QTimeEdit* DateTimePickerLoadDateFromTime;
    QDateEdit* DateTimePickerLoadDateToDate;
    QTimeEdit* DateTimePickerLoadDateToTime;
    QLabel* StaticTextLoadDateLastReceivedTime;
    QToolButton* BtnLoadDateLastReceivedTimeReset;
};
