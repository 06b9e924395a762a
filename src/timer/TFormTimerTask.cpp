/*
 * Lets the user edit one schedule item: which project to run, where its CSV goes, and by which
 * hourly, daily, weekly or monthly rule. TTimerTaskInput carries the values between the controls
 * and a TTimerProjectItem: loading goes from the item through Load to SetInput, saving from Input
 * through Check to MakeItem. The OK button accepts the dialog only when Check finds no problem,
 * and MakeItem does not repeat those checks. The rule kind is one number shared by the combo box
 * index, TKind and the index into GroupBoxes. StartMainProgram stands apart and opens a project in
 * the main program.
 */
#include "TFormTimerTask.h"

#include "Exceptions.h"
#include "Help.h"
#include "Paths.h"
#include "TWindowProgram.h"
#include "TimerClock.h"
#include "UserInteraction.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Counts whole days from 1899-12-30, which is day 0, so 1900-01-01 becomes 2.0. ToDate uses the
// same base day; the two must change together.
TDateTime FromDate(const QDate& d) {
    return TDateTime(double(QDate(1899, 12, 30).daysTo(d)));
}

// The time as a fraction of a day, with seconds left out: 06:30 is 390 minutes, 390 / 1440 =
// 0.2708.
TDateTime FromTime(const QTime& t) {
    return TDateTime((t.hour() * 60 + t.minute()) / 1440.0);
}

// The cast cuts off the time of day, so 2.75 still gives 1900-01-01.
QDate ToDate(TDateTime v) {
    return QDate(1899, 12, 30).addDays(qint64(v.Value()));
}

// Rounds to whole milliseconds because most minute fractions have no exact binary form; cutting
// off instead could turn 06:30 into 06:29:59.999. The remainder maps a fraction that rounds up to
// the full 86400000 ms back to 00:00.
QTime ToTime(TDateTime v) {
    return QTime(0, 0).addMSecs(int(std::llround(v.TimePart().Value() * 86400000.0) % 86400000));
}

// The integer value of a field, or the fallback when it holds no number.
int IntOf(const QString& text, int fallback) {
    bool ok = false;
    // Blanks around the digits are dropped, but one between them, as in "1 2", makes toInt fail
    // and gives the fallback, as do empty text and a number too large for int.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Index 0 is Sunday; Input and SetInput add 1 to the index to get the day number. Tuesday uses Y
// because T is the start time's key in the same frame.
const char* const kWeekCaptions[] = {"日(&U)", "月(&M)", "火(&Y)", "水(&W)", "木(&H)", "金(&F)", "土(&S)"};
// Runs parallel to kWeekCaptions: the constructor reads both with one index, so the order must
// stay the same in both.
const char* const kWeekNames[] = {"CheckBoxSunday",    "CheckBoxMonth",    "CheckBoxTuesday",
                                  "CheckBoxWednesday", "CheckBoxThursday", "CheckBoxFriday",
                                  "CheckBoxSaturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
// The letters of the months' names where they are free in the frame: D and T are the day's and the
// time's, S the rule kind's.
const char kMonthKeys[] = "JFMAYULGPONE";

// The buddy makes the & key in the caption move the focus to the control. The control must already
// have its parent, since the label is placed in the same one.
QLabel* Buddy(const QString& caption, QWidget* control) {
    auto* label = new QLabel(caption, control->parentWidget());
    label->setBuddy(control);
    return label;
}

// The widgets row by row in columns of one width, the widest one's.
QGridLayout* EvenGrid(const QList<QWidget*>& widgets, int columns) {
    // Created without a parent; the layout it is added to takes it over.
    auto* grid = new QGridLayout;
    int width = 0;
    for (QWidget* w : widgets)
        width = std::max(width, w->sizeHint().width());
    // Equal minimum widths and equal stretch keep the columns alike even when the frame is wider
    // than the grid needs.
    for (int c = 0; c < columns; ++c) {
        grid->setColumnMinimumWidth(c, width);
        grid->setColumnStretch(c, 1);
    }
    // Fills from left to right: with 4 columns, widget 5 lands in row 5 / 4 = 1, column 5 % 4 = 1.
    for (int i = 0; i < widgets.size(); ++i)
        grid->addWidget(widgets[i], i / columns, i % columns);
    return grid;
}

} // namespace

TTimerTaskInput TTimerTaskInput::Initial(const QDateTime& now) {
    TTimerTaskInput in;
    // Built from hour and minute alone, so the seconds are zero.
    const QTime minute(now.time().hour(), now.time().minute());
    in.HourStartDate = in.DayStartDate = now.date();
    in.DayStartTime = in.WeekStartTime = in.MonthStartTime = minute;
    return in;
}

// Overwrites just the schedule fields of the item's own kind. Those of the other three kinds keep
// what they held, so the caller decides what they show by what it puts in beforehand.
void TTimerTaskInput::Load(const TTimerProjectItem& item) {
    KlxFilename = item.GetKlxFilename();
    CsvFilename = item.GetCsvFilename();
    if (item.GetSaveType() == 0 || item.GetSaveType() == 1)
        SaveType = item.GetSaveType();
    Encoding = item.GetCsvFileEncoding();
    // The class of the task decides the kind. A null task, or one of some other class, matches no
    // branch and leaves Kind and the schedule values as they were.
    const TBasicTask* task = item.GetTask();
    if (const auto* h = dynamic_cast<const THourTask*>(task)) {
        Kind = HourKind;
        HourStartDate = ToDate(h->GetStartDate());
        HourMinute = QString::number(h->GetMinute());
    } else if (const auto* d = dynamic_cast<const TDayTask*>(task)) {
        Kind = DayKind;
        DayStartDate = ToDate(d->GetStartDate());
        DayStartTime = ToTime(d->GetStartTime());
    } else if (const auto* w = dynamic_cast<const TWeekTask*>(task)) {
        Kind = WeekKind;
        DayOfWeek = w->GetDayOfWeek();
        WeekStartTime = ToTime(w->GetStartTime());
    } else if (const auto* m = dynamic_cast<const TMonthTask*>(task)) {
        Kind = MonthKind;
        MonthDay = QString::number(m->GetDay());
        Month = m->GetMonth();
        MonthStartTime = ToTime(m->GetStartTime());
    }
}

// Only the selected kind is examined, so a bad month day does not stop an hourly rule. Not const,
// because the trimmed month day is stored back into this object.
TTimerTaskInput::TProblem TTimerTaskInput::Check() {
    // isFile also turns down a path that names a folder.
    if (KlxFilename.isEmpty() || !QFileInfo(KlxFilename).isFile())
        return {QStringLiteral("実行するKeltraのプロジェクトファイルが見つかりません。"), KlxField};
    if (CsvFilename.trimmed().isEmpty())
        return {QStringLiteral("CSVファイルの保存場所が設定されていません。"), CsvField};
    if (Kind == WeekKind && DayOfWeek.empty())
        return {QStringLiteral("実行する曜日が選択されていません。"), NoField};
    if (Kind == MonthKind) {
        // BtnOKClick puts this trimmed text back into the edit field.
        MonthDay = MonthDay.trimmed();
        // The fallback 0 lies outside 1 to 31, so an empty or unreadable day is reported just like
        // a wrong one.
        const int day = IntOf(MonthDay, 0);
        // A day past the 31st (but the last day's 99) would make a rule that never runs.
        if (day != TMonthTask::LastDay && (day < 1 || day > 31))
            return {QStringLiteral("実行する日に間違いがあります。"), DayField};
        if (Month.empty())
            return {QStringLiteral("実行する月が選択されていません。"), NoField};
    }
    return {};
}

// Expects values that have passed Check. Text without a number does not fail here: the minute
// falls back to 0 and the month day to 1. The caller owns the returned item.
std::unique_ptr<TTimerProjectItem> TTimerTaskInput::MakeItem() const {
    std::unique_ptr<TBasicTask> task;
    switch (Kind) {
    case HourKind:
        task = std::make_unique<THourTask>(IntOf(HourMinute, 0), FromDate(HourStartDate));
        break;
    case DayKind:
        task = std::make_unique<TDayTask>(FromTime(DayStartTime), FromDate(DayStartDate));
        break;
    case WeekKind:
        task = std::make_unique<TWeekTask>(FromTime(WeekStartTime), DayOfWeek);
        break;
    case MonthKind:
        task = std::make_unique<TMonthTask>(FromTime(MonthStartTime), Month, IntOf(MonthDay, 1));
        break;
    default:
        // Kind is a plain int filled from a combo box index, which is -1 when nothing is selected,
        // so a value outside TKind can get here.
        throw Exception(QStringLiteral("予期せぬエラー"));
    }
    return std::make_unique<TTimerProjectItem>(KlxFilename, CsvFilename, std::move(task), SaveType, Encoding);
}

// The returned text is the only sign of failure; an empty string means that the start was
// attempted.
QString StartMainProgram(const QString& programDir, const QString& project) {
    const QString program = QDir(programDir).filePath(QStringLiteral("keltramain"));
    if (!QFileInfo(program).isFile())
        return QStringLiteral("keltramainが見つかりません。\n") + QStringLiteral("KeltraTimer") +
               QStringLiteral("はKeltraと同じフォルダにインストールしてください。");
    // The program still gets one argument when the project is not a file, an empty one, so the
    // number of arguments does not vary.
    const QString argument = QFileInfo(project).isFile() ? project : QString();
    // A start that fails after the program was found is not reported.
    QProcess::startDetached(program, {argument});
    return {};
}

// ---- the dialog

TFormTimerTask::TFormTimerTask(QWidget* parent) : QDialog(parent) {
    // The steps build on each other: first the controls, then the connections, then SetInput,
    // which writes to nearly all of the controls, and last the fixed size, which needs the
    // finished layout.
    setObjectName(QStringLiteral("FormTimerTask"));
    setWindowTitle(QStringLiteral("スケジュールの設定"));
    Gui::SetWindowHelp(this, HelpPage::TimerTask);
    auto* layout = new QVBoxLayout(this);

    // Adds a caption and, below it, an edit field with its browse button. The field goes into the
    // member passed by reference; the button and the row are returned so that the caller can
    // connect the one and extend the other.
    auto fileRow = [this, layout](const QString& label, QLineEdit*& edit, const char* editName,
                                  const QString& browseHint, const char* browseName) {
        auto* caption = new QLabel(label, this);
        edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(editName));
        caption->setBuddy(edit);
        auto* browse = new QToolButton(this);
        browse->setObjectName(QLatin1String(browseName));
        browse->setText(QStringLiteral("..."));
        browse->setToolTip(browseHint);
        // With the pointer over the button, Qt sends this text as a StatusTip event, which travels
        // up to the dialog and is shown by event().
        browse->setStatusTip(browseHint);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(browse);
        layout->addWidget(caption);
        layout->addLayout(row);
        return std::pair{browse, row};
    };
    auto [btnKlx, klxRow] = fileRow(
        QStringLiteral("実行するKeltraのプロジェクトファイル(&R)"), EditKlxFilename, "EditKlxFilename",
        QStringLiteral("実行するKeltraのプロジェクトファイルの参照"), "BtnKlxFile");
    auto* btnOpen = new QToolButton(this);
    btnOpen->setObjectName(QStringLiteral("BtnOpenKlx"));
    btnOpen->setText(QStringLiteral("Keltraで開く"));
    btnOpen->setToolTip(QStringLiteral("プロジェクトをKeltraで開きます。"));
    // Goes behind the browse button in the row that fileRow has already put into the layout.
    klxRow->addWidget(btnOpen);
    auto [btnCsv, csvRow] =
        fileRow(QStringLiteral("変換したCSVファイルの保存場所(&C)"), EditCsvFilename, "EditCsvFilename",
                QStringLiteral("変換したCSVファイルの保存場所の参照"), "BtnCsvFile");
    Q_UNUSED(csvRow);

    auto* options = new QHBoxLayout;
    // Puts a combo box into a titled frame of its own and appends it to the options row, so the
    // order of the calls is the order from left to right.
    auto combo = [this, options](const QString& frame, const char* name, const QStringList& items) {
        auto* box = new QGroupBox(frame, this);
        auto* c = new QComboBox(box);
        c->setObjectName(QLatin1String(name));
        c->addItems(items);
        (new QVBoxLayout(box))->addWidget(c);
        options->addWidget(box);
        return c;
    };
    // The item positions are the stored values: Input takes currentIndex as SaveType, so the
    // second entry means 1. Reordering the entries would change the meaning of saved items; the
    // same holds for the encodings below.
    ComboBoxSaveType = combo(QStringLiteral("データの保存方法(&B)"), "ComboBoxSaveType",
                             {QStringLiteral("追記"), QStringLiteral("上書き")});
    ComboBoxEncoding = combo(QStringLiteral("CSVファイルのエンコーディング"), "ComboBoxEncoding",
                             {QStringLiteral("ANSI"), QStringLiteral("UTF-8")});
    layout->addLayout(options);

    auto* kindRow = new QHBoxLayout;
    auto* kindLabel = new QLabel(QStringLiteral("タスクのスケジュール(&S)"), this);
    ComboBoxTaskType = new QComboBox(this);
    ComboBoxTaskType->setObjectName(QStringLiteral("ComboBoxTaskType"));
    // Must follow the order of TKind, as the index is used directly as Kind and to pick the frame.
    ComboBoxTaskType->addItems({QStringLiteral("時単位"), QStringLiteral("日単位"), QStringLiteral("週単位"),
                                QStringLiteral("月単位")});
    kindLabel->setBuddy(ComboBoxTaskType);
    kindRow->addWidget(kindLabel);
    kindRow->addWidget(ComboBoxTaskType, 1);
    layout->addLayout(kindRow);

    // The format has no seconds, and FromTime ignores them when the item is built.
    auto timeEdit = [this](QWidget* owner, const char* name) {
        auto* t = new QTimeEdit(owner);
        t->setObjectName(QLatin1String(name));
        t->setDisplayFormat(QStringLiteral("HH:mm"));
        return t;
    };
    auto dateEdit = [](QWidget* owner, const char* name) {
        auto* d = new QDateEdit(owner);
        d->setObjectName(QLatin1String(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        return d;
    };
    // Indexed by kind, like frameNames and GroupBoxes.
    const QString frames[] = {
        QStringLiteral("タスクのスケジュール(時単位)"), QStringLiteral("タスクのスケジュール(日単位)"),
        QStringLiteral("タスクのスケジュール(週単位)"), QStringLiteral("タスクのスケジュール(月単位)")};
    const char* const frameNames[] = {"GroupBoxHourTask", "GroupBoxDayTask", "GroupBoxWeekTask",
                                      "GroupBoxMonthTask"};
    // The four frames lie on top of each other; the dialog keeps its size whichever is shown.
    StackTaskFrames = new QStackedWidget(this);
    StackTaskFrames->setObjectName(QStringLiteral("StackTaskFrames"));
    for (int i = 0; i < 4; ++i) {
        GroupBoxes[i] = new QGroupBox(frames[i], StackTaskFrames);
        GroupBoxes[i]->setObjectName(QLatin1String(frameNames[i]));
        // Added in kind order. The stack's size hint covers its largest page, which lets one
        // dialog size fit all four.
        StackTaskFrames->addWidget(GroupBoxes[i]);
    }
    layout->addWidget(StackTaskFrames);
    // Room for two digits and no more.
    const int numberWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12;

    { // hourly
        auto* form = new QFormLayout(GroupBoxes[0]);
        DateTimePickerHourTaskStartDate = dateEdit(GroupBoxes[0], "DateTimePickerHourTaskStartDate");
        EditHourTaskMinute = new QLineEdit(QStringLiteral("0"), GroupBoxes[0]);
        EditHourTaskMinute->setObjectName(QStringLiteral("EditHourTaskMinute"));
        EditHourTaskMinute->setMaxLength(2);
        EditHourTaskMinute->setAlignment(Qt::AlignRight);
        EditHourTaskMinute->setFixedWidth(numberWidth);
        // The pattern lets the field be empty while the user types; EditHourTaskMinuteExit turns
        // that into 0 when the focus leaves.
        EditHourTaskMinute->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]*")), EditHourTaskMinute));
        // The focus loss of a child control does not reach the dialog's own handlers, so
        // eventFilter watches for it.
        EditHourTaskMinute->installEventFilter(this);
        form->addRow(QStringLiteral("開始日(&D)"), DateTimePickerHourTaskStartDate);
        form->addRow(QStringLiteral("開始分(&M)"), EditHourTaskMinute);
    }
    { // daily
        auto* form = new QFormLayout(GroupBoxes[1]);
        DateTimePickerDayTaskStartDate = dateEdit(GroupBoxes[1], "DateTimePickerDayTaskStartDate");
        DateTimePickerDayTaskStartTime = timeEdit(GroupBoxes[1], "DateTimePickerDayTaskStartTime");
        form->addRow(QStringLiteral("開始日(&D)"), DateTimePickerDayTaskStartDate);
        form->addRow(QStringLiteral("開始時刻(&T)"), DateTimePickerDayTaskStartTime);
    }
    { // weekly: the boxes shown Monday first, numbered Sunday first
        auto* column = new QVBoxLayout(GroupBoxes[2]);
        auto* form = new QFormLayout;
        DateTimePickerWeekTaskStartTime = timeEdit(GroupBoxes[2], "DateTimePickerWeekTaskStartTime");
        form->addRow(QStringLiteral("開始時刻(&T)"), DateTimePickerWeekTaskStartTime);
        column->addLayout(form);
        column->addWidget(new QLabel(QStringLiteral("実行する曜日"), GroupBoxes[2]));
        // Sized in advance because the loop fills the slots by position and not in sequence.
        QList<QWidget*> shown(7);
        for (int d = 0; d < 7; ++d) {
            WeekBoxes[d] = new QCheckBox(QString::fromUtf8(kWeekCaptions[d]), GroupBoxes[2]);
            WeekBoxes[d]->setObjectName(QLatin1String(kWeekNames[d]));
            // Moves Sunday to the end: d = 0 goes to slot 6, d = 1 (Monday) to slot 0 and d = 6
            // (Saturday) to slot 5. WeekBoxes itself stays Sunday first.
            shown[(d + 6) % 7] = WeekBoxes[d];
        }
        // Four columns give Monday to Thursday in the first row and Friday to Sunday in the
        // second.
        column->addLayout(EvenGrid(shown, 4));
        column->addStretch(1);
    }
    { // monthly
        auto* column = new QVBoxLayout(GroupBoxes[3]);
        auto* form = new QFormLayout;
        DateTimePickerMonthTaskStartTime = timeEdit(GroupBoxes[3], "DateTimePickerMonthTaskStartTime");
        EditMonthStartDay = new QLineEdit(QStringLiteral("1"), GroupBoxes[3]);
        EditMonthStartDay->setObjectName(QStringLiteral("EditMonthStartDay"));
        EditMonthStartDay->setMaxLength(2);
        EditMonthStartDay->setAlignment(Qt::AlignRight);
        EditMonthStartDay->setFixedWidth(numberWidth);
        // Unlike the minute field, this one admits blanks; Check trims them before it reads the
        // number.
        EditMonthStartDay->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9 ]*")), EditMonthStartDay));
        auto* day = new QHBoxLayout;
        day->addWidget(EditMonthStartDay);
        day->addWidget(new QLabel(QStringLiteral("(月末は99)"), GroupBoxes[3]));
        day->addStretch(1);
        form->addRow(QStringLiteral("開始時刻(&T)"), DateTimePickerMonthTaskStartTime);
        // The field here is a layout, for which QFormLayout sets no buddy by itself as it does for
        // a single widget. Without Buddy the D key would not reach the edit field.
        form->addRow(Buddy(QStringLiteral("実行日(&D)"), EditMonthStartDay), day);
        column->addLayout(form);
        column->addWidget(new QLabel(QStringLiteral("実行する月"), GroupBoxes[3]));
        QList<QWidget*> months;
        for (int m = 0; m < 12; ++m) {
            // For m = 0 this gives "1月(&J)". The box at index m stands for month m + 1, which
            // Input and SetInput rely on.
            MonthBoxes[m] = new QCheckBox(
                QStringLiteral("%1月(&%2)").arg(m + 1).arg(QLatin1Char(kMonthKeys[m])), GroupBoxes[3]);
            MonthBoxes[m]->setObjectName(QStringLiteral("CheckBox") + QLatin1String(kMonthNames[m]));
            months.append(MonthBoxes[m]);
        }
        column->addLayout(EvenGrid(months, 4));
        column->addStretch(1);
    }

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOK"));
    // Enter in a field then works as a click on OK and goes through the same checks.
    ok->setDefault(true);
    auto* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    auto* help = buttons->addButton(QStringLiteral("ヘルプ(&H)"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("BitBtn1"));
    layout->addWidget(buttons);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);

    // OK leads to BtnOKClick and not straight to accept, so that wrong input keeps the dialog
    // open.
    connect(ok, &QPushButton::clicked, this, &TFormTimerTask::BtnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { Platform::ShowHelpPage(HelpPage::TimerTask); });
    // Connected after the entries were added, so filling the list does not call the handler before
    // the frames exist.
    connect(ComboBoxTaskType, &QComboBox::currentIndexChanged, this, &TFormTimerTask::ComboBoxTaskTypeChange);
    connect(btnKlx, &QToolButton::clicked, this, &TFormTimerTask::BtnKlxFileClick);
    connect(btnCsv, &QToolButton::clicked, this, &TFormTimerTask::BtnCsvFileClick);
    connect(btnOpen, &QToolButton::clicked, this, &TFormTimerTask::BtnOpenKlxClick);

    // Needs all the controls in place, since the member pointers have no value until they are
    // assigned above.
    SetInput(TTimerTaskInput::Initial(TimerClock::Now().ToQDateTime()));
    // Finds the date fields as well as the time fields, because QDateEdit and QTimeEdit both
    // derive from QDateTimeEdit.
    for (QDateTimeEdit* field : findChildren<QDateTimeEdit*>())
        Gui::SelectSectionsOnEntry(field);
    // A dialog border: the size does not change, whichever rule kind is shown.
    setFixedSize(sizeHint().expandedTo(QSize(373, 0)));
}

bool TFormTimerTask::event(QEvent* event) {
    // Hints of the control under the mouse go into the status bar.
    if (event->type() == QEvent::StatusTip) {
        // When the pointer leaves the control, Qt sends an empty tip, which clears the bar.
        // Returning true keeps the event from going on to the parent window.
        StatusBar1->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

bool TFormTimerTask::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditHourTaskMinute && event->type() == QEvent::FocusOut)
        EditHourTaskMinuteExit();
    // The event is passed on in either case, so the edit field still handles its own loss of
    // focus.
    return QDialog::eventFilter(watched, event);
}

// Reads the controls of all four kinds, not just the visible one, so a round trip through LoadItem
// keeps what was entered in the other frames.
TTimerTaskInput TFormTimerTask::Input() const {
    TTimerTaskInput in;
    in.KlxFilename = EditKlxFilename->text();
    in.CsvFilename = EditCsvFilename->text();
    in.SaveType = ComboBoxSaveType->currentIndex();
    in.Encoding = ComboBoxEncoding->currentIndex();
    in.Kind = ComboBoxTaskType->currentIndex();
    in.HourStartDate = DateTimePickerHourTaskStartDate->date();
    in.HourMinute = EditHourTaskMinute->text();
    in.DayStartDate = DateTimePickerDayTaskStartDate->date();
    in.DayStartTime = DateTimePickerDayTaskStartTime->time();
    in.WeekStartTime = DateTimePickerWeekTaskStartTime->time();
    // Box 0 is Sunday and day numbers start at 1, so a tick in box 0 and box 6 gives the set {1,
    // 7}. Without a tick the set is empty, which Check reports for a weekly rule.
    for (int d = 0; d < 7; ++d)
        if (WeekBoxes[d]->isChecked())
            in.DayOfWeek.insert(d + 1);
    in.MonthStartTime = DateTimePickerMonthTaskStartTime->time();
    in.MonthDay = EditMonthStartDay->text();
    for (int m = 0; m < 12; ++m)
        if (MonthBoxes[m]->isChecked())
            in.Month.insert(m + 1);
    return in;
}

// The counterpart of Input: a field added to one has to be added to the other, or its value is
// lost on the way through the dialog.
void TFormTimerTask::SetInput(const TTimerTaskInput& in) {
    EditKlxFilename->setText(in.KlxFilename);
    EditCsvFilename->setText(in.CsvFilename);
    ComboBoxSaveType->setCurrentIndex(in.SaveType);
    ComboBoxEncoding->setCurrentIndex(in.Encoding);
    ComboBoxTaskType->setCurrentIndex(in.Kind);
    DateTimePickerHourTaskStartDate->setDate(in.HourStartDate);
    EditHourTaskMinute->setText(in.HourMinute);
    DateTimePickerDayTaskStartDate->setDate(in.DayStartDate);
    DateTimePickerDayTaskStartTime->setTime(in.DayStartTime);
    DateTimePickerWeekTaskStartTime->setTime(in.WeekStartTime);
    // Sets each box either way, so ticks left from earlier values disappear.
    for (int d = 0; d < 7; ++d)
        WeekBoxes[d]->setChecked(in.DayOfWeek.count(d + 1) > 0);
    DateTimePickerMonthTaskStartTime->setTime(in.MonthStartTime);
    EditMonthStartDay->setText(in.MonthDay);
    for (int m = 0; m < 12; ++m)
        MonthBoxes[m]->setChecked(in.Month.count(m + 1) > 0);
    // setCurrentIndex sends no signal when the index stays the same, so the frame is matched to
    // the kind here in any case.
    ComboBoxTaskTypeChange();
}

// Starts from the current controls because Load leaves the fields of unused kinds alone; with a
// blank input they would lose their dates and times.
void TFormTimerTask::LoadItem(const TTimerProjectItem& item) {
    TTimerTaskInput in = Input();
    in.Load(item);
    SetInput(in);
}

// Builds from whatever the controls hold now, without Check, so call it after the dialog was
// accepted.
std::unique_ptr<TTimerProjectItem> TFormTimerTask::MakeItem() const {
    return Input().MakeItem();
}

void TFormTimerTask::ComboBoxTaskTypeChange() {
    const int kind = ComboBoxTaskType->currentIndex();
    // The index is -1 when nothing is selected; the frame shown last then stays.
    if (kind >= 0 && kind < 4)
        StackTaskFrames->setCurrentWidget(GroupBoxes[kind]);
}

void TFormTimerTask::BtnOKClick() {
    // Works on a copy, so what Check trims shows up in the dialog only through the setText below.
    TTimerTaskInput in = Input();
    const TTimerTaskInput::TProblem problem = in.Check();
    // Done before the result is looked at, because MakeItem reads the controls again later and
    // should find the trimmed day.
    EditMonthStartDay->setText(in.MonthDay);
    if (problem.Message.isEmpty()) {
        accept();
        return;
    }
    UserInteraction().ShowWarning(problem.Message);
    // Puts the cursor where the correction is needed. Missing weekdays or months come as NoField,
    // as they belong to a group of boxes and not to one control.
    switch (problem.Field) {
    case TTimerTaskInput::KlxField:
        EditKlxFilename->setFocus();
        break;
    case TTimerTaskInput::CsvField:
        EditCsvFilename->setFocus();
        break;
    case TTimerTaskInput::DayField:
        EditMonthStartDay->setFocus();
        break;
    case TTimerTaskInput::NoField:
        break;
    }
}

// Normalizes the minute: "07" becomes "7" and an empty field becomes "0".
void TFormTimerTask::EditHourTaskMinuteExit() {
    EditHourTaskMinute->setText(QString::number(IntOf(EditHourTaskMinute->text(), 0)));
}

void TFormTimerTask::BtnKlxFileClick() {
    // Passed in as the starting value and overwritten with the choice; the edit field changes only
    // when the call returns true.
    QString path = EditKlxFilename->text();
    if (UserInteraction().GetOpenFileName(
            QString(), QStringLiteral("Keltraプロジェクト(*.KLX *.klx);;すべてのファイル(*)"), path))
        EditKlxFilename->setText(path);
}

void TFormTimerTask::BtnCsvFileClick() {
    QString path = EditCsvFilename->text();
    // The dialog offers the encoding too, starting from the one chosen here.
    QString encoding = ComboBoxEncoding->currentText();
    if (!UserInteraction().GetSaveTextFileName(
            QString(), QStringLiteral("CSVファイル(*.CSV *.csv);;すべてのファイル(*)"), path, encoding))
        return;
    // Only a name without a suffix is extended: "out" becomes "out.CSV", while "out.txt" stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".CSV");
    EditCsvFilename->setText(path);
    // The encoding comes back as text and is matched against the entries; if none matches,
    // findText gives -1 and the selection stays.
    if (const int index = ComboBoxEncoding->findText(encoding); index >= 0)
        ComboBoxEncoding->setCurrentIndex(index);
}

// The project path is not checked here: for a path that is no file, StartMainProgram starts the
// program without a project.
void TFormTimerTask::BtnOpenKlxClick() {
    const QString error = StartMainProgram(Platform::ProgramDir(), EditKlxFilename->text());
    if (!error.isEmpty())
        UserInteraction().ShowError(error);
}
