/*
 * Builds the controls that narrow a conversion by mail send date and translates between them and a
 * TLoadMailCondition. SetDateCondition resets the controls and then fills those the loaded type
 * needs; GetDateCondition goes the other way and builds a new condition from what is on screen. No
 * separate model is kept, so the controls themselves are the state, down to the label that holds
 * the last received time. Index of the type list, hint table and ldt constants are used
 * interchangeably and must keep one order. Changed is emitted only from user actions, not while a
 * condition is being loaded.
 */
#include "TFrameLoadDate.h"

#include "TDialogForm.h"
#include "TSettingFileBase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Indexed directly by the current index of ComboBoxLoadDateType, so an entry added or moved here
// needs the same change in the combo box's item list.
const char* const kTypeHints[] = {
    "「今日」\nメールの送信日時が処理日と同じメールだけを変換します。\n",
    "「最近」\nメールの送信日時が処理日から指定期間内のメールだけを変換します。\n",
    "「期間」\nメールの送信日時が期間に含まれるメールだけを変換します。\n",
    "「その日」\nメールの送信日時が指定した日付のメールだけを変換します。\n",
    "「以降」\nメールの送信日時が指定した日時より新しいメールだけ変換します。\n",
    "「以前」\nメールの送信日時が指定した日時より古いメールだけ変換します。\n",
    "「前回の続き」\n前回の処理で変換したメールのDate(送信日時)よりも新しいメールだけを変換します。\n",
};

// The label text in this format is also the stored value: GetDateCondition parses it back with
// TryStrToDateTime. A new format must stay readable there, and anything finer than a second is
// lost on the way.
const QString kShownFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");

// Midnight at the start of the chosen day, for the type that has no time box.
TDateTime DateOf(const QDateEdit* date) {
    return TDateTime::FromQDateTime(QDateTime(date->date(), QTime(0, 0)));
}

TDateTime DateAndTime(const QDateEdit* date, const QTimeEdit* time) {
    return TDateTime::FromQDateTime(QDateTime(date->date(), time->time()));
}

// A null time leaves the time box as it is, for types that use the date alone.
void Show(QDateEdit* date, QTimeEdit* time, TDateTime value) {
    const QDateTime q = value.ToQDateTime();
    date->setDate(q.date());
    if (time)
        time->setTime(q.time());
}

} // namespace

TFrameLoadDate::TFrameLoadDate(QWidget* owner) : QFrame(owner) {
    setObjectName(QStringLiteral("FrameLoadDate"));
    Label1 = new QLabel(QStringLiteral("変換処理を行う前の処理を設定します"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    CheckBoxLoadDate = new QCheckBox(QStringLiteral("メールの日付を指定する"), this);
    CheckBoxLoadDate->setObjectName(QStringLiteral("CheckBoxLoadDate"));
    TDialogForm::SetHint(CheckBoxLoadDate,
                         QStringLiteral("メールの日付を指定する|メールの送信日付を指定することにより、変換対象となる"
                                        "メールを絞り込みます。\n[メールの日付を指定する]をチェックすると、条件に該当"
                                        "するメールだけを変換します。\n送信日時がないメールは変換しません。\nチェック"
                                        "しない場合は、すべてのメールが変換対象となります。\n"));

    // Parent of every control that describes the window of dates, so hiding this one widget hides
    // them all when the check box is off.
    PanelLoadDateCondition = new QWidget(this);
    PanelLoadDateCondition->setObjectName(QStringLiteral("PanelLoadDateCondition"));
    ComboBoxLoadDateType = new QComboBox(PanelLoadDateCondition);
    ComboBoxLoadDateType->setObjectName(QStringLiteral("ComboBoxLoadDateType"));
    ComboBoxLoadDateType->addItems({QStringLiteral("今日"), QStringLiteral("最近"), QStringLiteral("期間"),
                                    QStringLiteral("その日"), QStringLiteral("以降"), QStringLiteral("以前"),
                                    QStringLiteral("前回の続き")});
    EditLoadDate = new QLineEdit(QStringLiteral("7"), PanelLoadDateCondition);
    EditLoadDate->setObjectName(QStringLiteral("EditLoadDate"));
    EditLoadDate->setAlignment(Qt::AlignRight);
    // The pattern also accepts an empty box, so GetDateCondition cannot count on finding a number
    // here.
    EditLoadDate->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditLoadDate));
    // Room for six digits plus 12 pixels for the frame and margins, measured in the current font.
    EditLoadDate->setFixedWidth(EditLoadDate->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    ComboBoxLoadDateReriod = new QComboBox(PanelLoadDateCondition);
    ComboBoxLoadDateReriod->setObjectName(QStringLiteral("ComboBoxLoadDateReriod"));
    // The position in this list is the unit: GetDateCondition passes the index to CheckValueType,
    // and SetDateCondition sets it from LoadDateValueType.
    ComboBoxLoadDateReriod->addItems({QStringLiteral("日以内"), QStringLiteral("時間以内"), QStringLiteral("分以内")});
    auto makeDate = [this](const char* name) {
        auto* d = new QDateEdit(PanelLoadDateCondition);
        d->setObjectName(QString::fromLatin1(name));
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        d->setCalendarPopup(true);
        return d;
    };
    auto makeTime = [this](const char* name) {
        auto* t = new QTimeEdit(PanelLoadDateCondition);
        t->setObjectName(QString::fromLatin1(name));
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    DateTimePickerLoadDateFromDate = makeDate("DateTimePickerLoadDateFromDate");
    DateTimePickerLoadDateFromTime = makeTime("DateTimePickerLoadDateFromTime");
    DateTimePickerLoadDateToDate = makeDate("DateTimePickerLoadDateToDate");
    DateTimePickerLoadDateToTime = makeTime("DateTimePickerLoadDateToTime");
    StaticTextLoadDateLastReceivedTime = new QLabel(PanelLoadDateCondition);
    StaticTextLoadDateLastReceivedTime->setObjectName(QStringLiteral("StaticTextLoadDateLastReceivedTime"));
    BtnLoadDateLastReceivedTimeReset = new QToolButton(PanelLoadDateCondition);
    BtnLoadDateLastReceivedTimeReset->setObjectName(QStringLiteral("BtnLoadDateLastReceivedTimeReset"));
    BtnLoadDateLastReceivedTimeReset->setText(QStringLiteral("初期化"));

    // Row 0 holds whichever controls the type shows; row 1 the end of a range under its start.
    auto* first = new QHBoxLayout;
    // The element type is spelled out because the pointers are of different widget classes, from
    // which no common type would be deduced. Hidden widgets take no space in a box layout, so the
    // controls of all types can share this row.
    for (QWidget* w : std::initializer_list<QWidget*>{
             EditLoadDate, ComboBoxLoadDateReriod, DateTimePickerLoadDateFromDate, DateTimePickerLoadDateFromTime,
             StaticTextLoadDateLastReceivedTime, BtnLoadDateLastReceivedTimeReset})
        first->addWidget(w);
    // The stretch takes the spare width, which keeps the visible controls together at the left.
    first->addStretch(1);
    auto* second = new QHBoxLayout;
    second->addWidget(DateTimePickerLoadDateToDate);
    second->addWidget(DateTimePickerLoadDateToTime);
    second->addStretch(1);
    auto* panel = new QGridLayout(PanelLoadDateCondition);
    // The left margin of 16 indents the panel under its check box.
    panel->setContentsMargins(16, 0, 0, 0);
    panel->addWidget(ComboBoxLoadDateType, 0, 0);
    panel->addLayout(first, 0, 1);
    panel->addLayout(second, 1, 1);
    panel->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label1);
    layout->addWidget(CheckBoxLoadDate);
    layout->addWidget(PanelLoadDateCondition);

    // clicked, unlike toggled, stays silent when setChecked is called from code. Loading a
    // condition therefore does not report a change, but it also means the loading code must call
    // CheckBoxLoadDateClick itself.
    connect(CheckBoxLoadDate, &QCheckBox::clicked, this, [this] {
        CheckBoxLoadDateClick();
        emit Changed();
    });
    // activated follows the same rule: it comes from the user's choice, not from setCurrentIndex.
    connect(ComboBoxLoadDateType, &QComboBox::activated, this, [this] {
        ComboBoxLoadDateTypeChange();
        emit Changed();
    });
    connect(EditLoadDate, &QLineEdit::textEdited, this, &TFrameLoadDate::Changed);
    connect(ComboBoxLoadDateReriod, &QComboBox::activated, this, &TFrameLoadDate::Changed);
    // editingFinished comes when Enter is pressed or the box loses focus, so half-typed dates do
    // not raise Changed. Until then the edit has not been reported.
    for (QDateTimeEdit* e : std::initializer_list<QDateTimeEdit*>{
             DateTimePickerLoadDateFromDate, DateTimePickerLoadDateFromTime, DateTimePickerLoadDateToDate,
             DateTimePickerLoadDateToTime})
        connect(e, &QDateTimeEdit::editingFinished, this, &TFrameLoadDate::Changed);
    connect(BtnLoadDateLastReceivedTimeReset, &QToolButton::clicked, this, [this] {
        SetLastReceivedTime(TDateTime());
        emit Changed();
    });
    // Comes last because it touches every control created above; it also gives the panel its first
    // visibility.
    ResetControls();
}

void TFrameLoadDate::CheckBoxLoadDateClick() {
    PanelLoadDateCondition->setVisible(CheckBoxLoadDate->isChecked());
}

// Shows just the controls the selected type uses and swaps in its hint. It neither changes values
// nor emits Changed, so values typed for one type are still there after switching to another and
// back.
void TFrameLoadDate::ComboBoxLoadDateTypeChange() {
    const int type = ComboBoxLoadDateType->currentIndex();
    const bool recent = type == TLoadMailCondition::ldtRecent;
    // A range test over neighbouring types: range, one day, since and until all use the first date
    // box. A new type placed between them would get that box too.
    const bool fromDate = type >= TLoadMailCondition::ldtRange && type <= TLoadMailCondition::ldtUntil;
    // One day is the exception that shows the date without a time. For a range both boxes appear,
    // and the second pair below them as well.
    const bool fromTime = fromDate && type != TLoadMailCondition::ldtOneDay;
    const bool range = type == TLoadMailCondition::ldtRange;
    const bool continued = type == TLoadMailCondition::ldtContinue;
    // An index of -1, when nothing is selected, gives an empty text instead of reading outside the
    // table.
    const QString text = type >= 0 && type < 7 ? QString::fromUtf8(kTypeHints[type]) : QString();
    TDialogForm::SetHint(ComboBoxLoadDateType, QStringLiteral("条件の指定方法|") + text);
    EditLoadDate->setVisible(recent);
    ComboBoxLoadDateReriod->setVisible(recent);
    DateTimePickerLoadDateFromDate->setVisible(fromDate);
    DateTimePickerLoadDateFromTime->setVisible(fromTime);
    DateTimePickerLoadDateToDate->setVisible(range);
    DateTimePickerLoadDateToTime->setVisible(range);
    StaticTextLoadDateLastReceivedTime->setVisible(continued);
    BtnLoadDateLastReceivedTimeReset->setVisible(continued);
}

std::unique_ptr<TLoadMailCondition> TFrameLoadDate::GetDateCondition() const {
    std::unique_ptr<TLoadMailCondition> c;
    switch (ComboBoxLoadDateType->currentIndex()) {
    case TLoadMailCondition::ldtRecent: {
        // Starts from 7, the same number ResetControls puts in the box, before the text is read
        // into it.
        int count = 7;
        ReadInteger(EditLoadDate->text(), count);
        c = std::make_unique<TLoadMailCondition>(
            count, TLoadMailCondition::CheckValueType(ComboBoxLoadDateReriod->currentIndex()),
            std::vector<TFilterRuleItem>());
        break;
    }
    case TLoadMailCondition::ldtRange:
        c = std::make_unique<TLoadMailCondition>(
            DateAndTime(DateTimePickerLoadDateFromDate, DateTimePickerLoadDateFromTime),
            DateAndTime(DateTimePickerLoadDateToDate, DateTimePickerLoadDateToTime), std::vector<TFilterRuleItem>());
        break;
    case TLoadMailCondition::ldtOneDay:
        c = std::make_unique<TLoadMailCondition>(DateOf(DateTimePickerLoadDateFromDate),
                                                 TLoadMailCondition::ldtOneDay, std::vector<TFilterRuleItem>());
        break;
    // Both types read the first date and time boxes; the type passed along tells the constructor
    // which side the date bounds. With until it is the upper bound, which is why SetDateCondition
    // fetches it with GetToDate.
    case TLoadMailCondition::ldtSince:
    case TLoadMailCondition::ldtUntil:
        c = std::make_unique<TLoadMailCondition>(
            DateAndTime(DateTimePickerLoadDateFromDate, DateTimePickerLoadDateFromTime),
            ComboBoxLoadDateType->currentIndex(), std::vector<TFilterRuleItem>());
        break;
    case TLoadMailCondition::ldtContinue: {
        TDateTime from;
        // Text that cannot be parsed gives a default TDateTime, the same value the reset button
        // sets.
        if (!TryStrToDateTime(StaticTextLoadDateLastReceivedTime->text(), &from))
            from = TDateTime();
        c = std::make_unique<TLoadMailCondition>(from, TLoadMailCondition::ldtContinue,
                                                 std::vector<TFilterRuleItem>());
        break;
    }
    // Today needs no values from the controls and lands here, as does an empty selection, so c is
    // set on every path.
    default:
        c = std::make_unique<TLoadMailCondition>();
        break;
    }
    // The type and dates are filled in even when the box is off, so the flag alone says whether
    // they count. SetDateCondition does not read them back in that case.
    c->IsCheckDate = CheckBoxLoadDate->isChecked();
    return c;
}

// Puts every control to its default and hides what does not apply. SetDateCondition relies on this
// to clear leftovers of an earlier project.
void TFrameLoadDate::ResetControls() {
    CheckBoxLoadDate->setChecked(false);
    EditLoadDate->setText(QStringLiteral("7"));
    ComboBoxLoadDateReriod->setCurrentIndex(0);
    ComboBoxLoadDateType->setCurrentIndex(0);
    const QDate today = QDate::currentDate();
    // The range starts out as the seven days up to today, both ends at 00:00:00. On 15 March it
    // runs from 8 March 00:00:00 to 15 March 00:00:00.
    DateTimePickerLoadDateFromDate->setDate(today.addDays(-7));
    DateTimePickerLoadDateFromTime->setTime(QTime(0, 0));
    DateTimePickerLoadDateToDate->setDate(today);
    DateTimePickerLoadDateToTime->setTime(QTime(0, 0));
    // The setters above do not trigger the connected handlers, so the visibility has to be brought
    // in line by hand.
    CheckBoxLoadDateClick();
    ComboBoxLoadDateTypeChange();
    SetLastReceivedTime(TDateTime());
}

void TFrameLoadDate::SetLastReceivedTime(TDateTime time) {
    StaticTextLoadDateLastReceivedTime->setText(time.ToQDateTime().toString(kShownFormat));
}

void TFrameLoadDate::SetDateCondition(const TSettingFileBase& project) {
    SetDateCondition(*project.GetLoadCondition());
}

void TFrameLoadDate::SetDateCondition(const TLoadMailCondition& c) {
    // Has to come first: the switch below fills only the controls of one type and leaves the
    // others at these defaults.
    ResetControls();
    CheckBoxLoadDate->setChecked(c.IsCheckDate);
    // Nothing more to do when the condition is off, since the reset has already hidden the panel.
    // The stored type and dates are not shown, and ticking the box starts from the defaults.
    if (!c.IsCheckDate)
        return;
    switch (c.LoadDateType) {
    case TLoadMailCondition::ldtToday:
        // The date box is hidden for this type; the date shows up in it if the user then picks a
        // type with a start date.
        Show(DateTimePickerLoadDateFromDate, nullptr, c.GetFromDate());
        break;
    case TLoadMailCondition::ldtRecent:
        EditLoadDate->setText(QString::number(c.LoadDateValue));
        ComboBoxLoadDateReriod->setCurrentIndex(c.LoadDateValueType);
        break;
    case TLoadMailCondition::ldtRange:
        Show(DateTimePickerLoadDateFromDate, DateTimePickerLoadDateFromTime, c.GetFromDate());
        Show(DateTimePickerLoadDateToDate, DateTimePickerLoadDateToTime, c.GetToDate());
        break;
    case TLoadMailCondition::ldtOneDay:
        Show(DateTimePickerLoadDateFromDate, nullptr, c.GetFromDate());
        break;
    case TLoadMailCondition::ldtSince:
        Show(DateTimePickerLoadDateFromDate, DateTimePickerLoadDateFromTime, c.GetFromDate());
        break;
    case TLoadMailCondition::ldtUntil:
        // For this type the stored date is the upper bound.
        Show(DateTimePickerLoadDateFromDate, DateTimePickerLoadDateFromTime, c.GetToDate());
        break;
    case TLoadMailCondition::ldtContinue:
        SetLastReceivedTime(c.GetFromDate());
        break;
    default:
        break;
    }
    // A type outside the list keeps the index 0 set by the reset, so the combo box is never left
    // without a selection.
    if (c.LoadDateType >= TLoadMailCondition::ldtToday && c.LoadDateType <= TLoadMailCondition::ldtContinue)
        ComboBoxLoadDateType->setCurrentIndex(c.LoadDateType);
    // These follow the check box and type index, from which they work out what is visible.
    CheckBoxLoadDateClick();
    ComboBoxLoadDateTypeChange();
}
