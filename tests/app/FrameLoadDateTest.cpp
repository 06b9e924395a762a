// The load-date frame driven through its widgets.
#include "DialogTestSupport.h"
#include "TFrameLoadDate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <QToolButton>

namespace {

// Drives a TFrameLoadDate through its child widgets, looked up by object name, and checks the
// TLoadMailCondition it returns. A test either loads a stored condition with SetDateCondition and
// reads the widgets, or picks a kind with ChooseType and fills the widgets in; both ways end in
// GetDateCondition. SetUp builds a new frame for each test, so no widget state carries over.
class FrameLoadDateTest : public TDialogTest {
protected:
    void SetUp() override {
        TDialogTest::SetUp();
        frame_ = std::make_unique<TFrameLoadDate>(nullptr);
    }
    template <class T> T* W(const char* name) { return Child<T>(*frame_, name); }
    void ChooseType(int type) {
        // click() toggles, so this counts on the box starting unticked; a second ChooseType in one
        // test would switch the date check off again.
        W<QCheckBox>("CheckBoxLoadDate")->click();
        W<QComboBox>("ComboBoxLoadDateType")->setCurrentIndex(type);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand. The type doubles as the combo index.
        emit W<QComboBox>("ComboBoxLoadDateType")->activated(type);
    }
    TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return TDateTime::FromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
    }

    std::unique_ptr<TFrameLoadDate> frame_;
};

TEST_F(FrameLoadDateTest, AConditionWithoutDateCheckShowsTheDefaultsAndGivesTodayUnchecked) {
    TLoadMailCondition stored(At(2024, 5, 1), At(2024, 6, 1), {});
    stored.IsCheckDate = false;
    frame_->SetDateCondition(stored);
    EXPECT_FALSE(W<QCheckBox>("CheckBoxLoadDate")->isChecked());
    // isHidden reads the widget's own hidden state; isVisible would be no use here, since the test
    // never shows the frame.
    EXPECT_TRUE(W<QWidget>("PanelLoadDateCondition")->isHidden());
    EXPECT_EQ(W<QComboBox>("ComboBoxLoadDateType")->currentIndex(), 0);
    const auto c = frame_->GetDateCondition();
    EXPECT_EQ(c->LoadDateType, TLoadMailCondition::ldtToday);
    EXPECT_FALSE(c->IsCheckDate);
}

TEST_F(FrameLoadDateTest, RecentCountFallsBackToSevenOnlyWhenEmpty) {
    ChooseType(TLoadMailCondition::ldtRecent);
    EXPECT_FALSE(W<QLineEdit>("EditLoadDate")->isHidden());
    EXPECT_TRUE(W<QDateEdit>("DateTimePickerLoadDateFromDate")->isHidden());
    W<QComboBox>("ComboBoxLoadDateReriod")->setCurrentIndex(1);
    // The "0" case tells empty from zero: a fallback that tested the parsed number would turn 0
    // into 7.
    for (const auto& [text, count] : {std::pair{QString(), 7}, std::pair{QStringLiteral("0"), 0},
                                      std::pair{QStringLiteral("30"), 30}}) {
        W<QLineEdit>("EditLoadDate")->setText(text);
        const auto c = frame_->GetDateCondition();
        EXPECT_TRUE(c->IsCheckDate);
        EXPECT_EQ(c->LoadDateType, TLoadMailCondition::ldtRecent);
        EXPECT_EQ(c->LoadDateValue, count) << text.toStdString();
        EXPECT_EQ(c->LoadDateValueType, TLoadMailCondition::ldvHours);
    }
}

TEST_F(FrameLoadDateTest, ARangePutsTheEarlierDateFirst) {
    ChooseType(TLoadMailCondition::ldtRange);
    EXPECT_FALSE(W<QDateEdit>("DateTimePickerLoadDateToDate")->isHidden());
    W<QDateEdit>("DateTimePickerLoadDateFromDate")->setDate(QDate(2024, 6, 1));
    W<QTimeEdit>("DateTimePickerLoadDateFromTime")->setTime(QTime(9, 30));
    // The To side is the earlier one, and its time must move with its date: swapping the dates
    // alone would give 2024-05-01 09:30 instead of 08:00.
    W<QDateEdit>("DateTimePickerLoadDateToDate")->setDate(QDate(2024, 5, 1));
    W<QTimeEdit>("DateTimePickerLoadDateToTime")->setTime(QTime(8, 0));
    const auto c = frame_->GetDateCondition();
    EXPECT_EQ(c->LoadDateFrom.Value(), At(2024, 5, 1, 8).Value());
    EXPECT_EQ(c->LoadDateTo.Value(), At(2024, 6, 1, 9, 30).Value());
}

TEST_F(FrameLoadDateTest, UntilShowsItsUpperBoundAndGivesItBack) {
    TLoadMailCondition stored(At(2024, 5, 1, 12), TLoadMailCondition::ldtUntil, {});
    stored.IsCheckDate = true;
    frame_->SetDateCondition(stored);
    EXPECT_EQ(W<QDateEdit>("DateTimePickerLoadDateFromDate")->date(), QDate(2024, 5, 1));
    EXPECT_EQ(W<QTimeEdit>("DateTimePickerLoadDateFromTime")->time(), QTime(12, 0));
    EXPECT_FALSE(W<QTimeEdit>("DateTimePickerLoadDateFromTime")->isHidden());
    const auto c = frame_->GetDateCondition();
    EXPECT_EQ(c->LoadDateType, TLoadMailCondition::ldtUntil);
    EXPECT_TRUE(*c == stored);
}

TEST_F(FrameLoadDateTest, ContinueKeepsWholeSecondsAndResetStartsFromZero) {
    // TDateTime counts in days, so 0.4 / 86400 adds 0.4 s, about 4.6e-6 days. The 1e-9 tolerance
    // below is under 0.1 ms, so a fraction that survived would fail the check.
    TLoadMailCondition stored(TDateTime(At(2024, 5, 1, 12, 34, 56) + 0.4 / 86400), TLoadMailCondition::ldtContinue,
                              {});
    stored.IsCheckDate = true;
    frame_->SetDateCondition(stored);
    EXPECT_EQ(W<QLabel>("StaticTextLoadDateLastReceivedTime")->text(), QStringLiteral("2024/05/01 12:34:56"));
    EXPECT_NEAR(frame_->GetDateCondition()->LoadDateFrom.Value(), At(2024, 5, 1, 12, 34, 56).Value(), 1e-9);
    W<QToolButton>("BtnLoadDateLastReceivedTimeReset")->click();
    // A value of 0 days is the TDateTime epoch, which is why the reset shows this date.
    EXPECT_EQ(W<QLabel>("StaticTextLoadDateLastReceivedTime")->text(), QStringLiteral("1899/12/30 00:00:00"));
    EXPECT_EQ(frame_->GetDateCondition()->LoadDateFrom.Value(), 0.0);
}

} // namespace
