/*
 * Edits one extraction parameter on three tabs: SetParam spreads a TOrderedParamString over the
 * controls, and GetParam collects a new one from them. In between, handlers keep the controls
 * consistent: the position (body or header) decides about the row count, and both decide about the
 * end-string options, so a change runs down that chain. FKeyItem remembers which drop-down entry
 * the key came from, with -1 for typed or loaded text. OK runs Check, which validates the input
 * and also rewrites the key into its final form, so GetParam is meant to be read after the dialog
 * was accepted.
 */
#include "TFormParamEdit.h"

#include "Help.h"
#include "ParamRegex.h"
#include "StringUtility.h"
#include "UserInteraction.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption, const QString& hint = {}) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        TDialogForm::SetHint(c, hint);
    return c;
}

// The validator lets only digits be typed, but an empty field and "0" still pass, so Check has to
// test the ranges. The length caps the upper end: 2 digits allow at most 99, 4 digits at most
// 9999.
QLineEdit* MakeDigitsEdit(QWidget* parent, const char* name, int maxLength, const QString& text) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    e->setAlignment(Qt::AlignRight);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    return e;
}

// The number a field holds, or the fallback.
int NumberOr(const QString& text, int fallback) {
    int value = 0;
    return ReadInteger(text, value) ? value : fallback;
}

} // namespace

// Returns an empty string for a valid pattern, which callers test with isEmpty. Otherwise the text
// has a fixed heading, then the caller's message, then the error of the regex engine, each
// starting on a new line.
QString CheckRegExp(const QString& text, const QString& message) {
    const auto compiled = ParamRegex::Compile(text);
    if (ParamRegex::IsValid(*compiled))
        return QString();
    return QStringLiteral("正規表現エラー\n") + message + QLatin1Char('\n') + ParamRegex::ErrorText(*compiled);
}

TFormParamEdit::TFormParamEdit(QWidget* owner) : TFormAbstructParamEdit(owner) {
    setObjectName(QStringLiteral("FormParamEdit"));
    setWindowTitle(QStringLiteral("パラメータ"));

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addTab(CreateParamPage(), QStringLiteral("パラメータ(&1)"));
    PageControl->addTab(CreateAdvancedPage(), QStringLiteral("高度(&2)"));
    PageControl->addTab(CreateEndStringPage(), QStringLiteral("終了文字(&3)"));

    QDialogButtonBox* buttons = MakeButtons(HelpPage::ParamEdit);
    SetHint(OkButton(), QStringLiteral("|設入力されたパラメータの設定を登録します。"));
    SetHint(buttons->findChild<QPushButton*>(QStringLiteral("BtnCancel")),
            QStringLiteral("|現在の入力を破棄し、前の画面に戻ります。"));
    SetHint(buttons->findChild<QPushButton*>(QStringLiteral("BtnHelp")), QStringLiteral("|ヘルプを表示します。"));
    connect(OkButton(), &QPushButton::clicked, this, &TFormParamEdit::BtnOKClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addWidget(buttons);
    layout->addWidget(StatusBar());

    // The steps from here on need all three pages: the list goes into EditKey, and the enabling
    // handlers reach controls on every tab.
    InitHeaderList();
    PageControl->setCurrentIndex(0);
    // Both controls depend on a check box that starts unchecked. No toggled signal has come from
    // those boxes yet, so the matching state is set by hand.
    CheckBoxMailAddressAll->setEnabled(false);
    RadioGroupSameLine->setEnabled(false);
    // Brings the enabled states in line with the initial radio buttons, running on through the row
    // count and end-string handlers.
    RadioGroupPosTypeClick();
    setFixedSize(sizeHint());
}

QWidget* TFormParamEdit::CreateParamPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheetParam"));
    EditKey = new QComboBox(page);
    EditKey->setObjectName(QStringLiteral("EditKey"));
    EditKey->setEditable(true);
    // Enter must not add typed text as a new item, because item indexes are used directly as
    // indexes into FHeaderList.
    EditKey->setInsertPolicy(QComboBox::NoInsert);
    // An editable combo box completes typed text by default, which could turn a key into one of
    // the header captions while it is being typed.
    EditKey->setCompleter(nullptr);
    EditKey->setMinimumContentsLength(24);
    SetHint(EditKey, QStringLiteral("パラメータ文字|パラメータ文字"));
    auto* labelKey = new QLabel(QStringLiteral("パラメータ文字(&T)"), page);
    labelKey->setBuddy(EditKey);
    CheckBoxFieldName = MakeCheck(page, "CheckBoxFieldName", QStringLiteral("フィールド名 = パラメータ文字(&W)"));
    CheckBoxFieldName->setChecked(true);
    CheckBoxRegExt = MakeCheck(page, "CheckBoxRegExt", QStringLiteral("正規表現を使用する。(本文のみ有効)(&R)"),
                               QStringLiteral("正規表現を使用する|パラメータ文字を正規表現として扱います。(本文のみ有効)"));
    EditFieldName = new QLineEdit(page);
    EditFieldName->setObjectName(QStringLiteral("EditFieldName"));
    SetHint(EditFieldName,
            QStringLiteral("フィールド名(CSVファイルの一行目)|フィールド名(CSVファイルの一行目)"));
    auto* labelField = new QLabel(QStringLiteral("フィールド名(&F)"), page);
    labelField->setBuddy(EditFieldName);

    RadioGroupPosType = MakeRadioGroup(page, QStringLiteral("RadioGroupPosType"), QStringLiteral("場所"),
                                       {QStringLiteral("本文(&B)"), QStringLiteral("ヘッダ(&N)")}, PosType);
    SetHint(RadioGroupPosType, QStringLiteral("パラメータの場所|パラメータの場所"));
    RadioGroupRowCount = MakeRadioGroup(page, QStringLiteral("RadioGroupRowCount"), QStringLiteral("行数"),
                                        {QStringLiteral("一行(&O)"), QStringLiteral("複数行(&I)")}, RowCount);
    SetHint(RadioGroupRowCount, QStringLiteral("パラメータの行数|パラメータの行数"));

    GroupBoxStartLine = new QGroupBox(QStringLiteral("変換開始行"), page);
    GroupBoxStartLine->setObjectName(QStringLiteral("GroupBoxStartLine"));
    RadioButtonStartLineFirst = new QRadioButton(QStringLiteral("パラメータ行から(&K)"), GroupBoxStartLine);
    RadioButtonStartLineFirst->setObjectName(QStringLiteral("RadioButtonStartLineFirst"));
    RadioButtonStartLineFirst->setChecked(true);
    // This button has no caption of its own; the number field and the label beside it complete the
    // sentence. Sharing the group box as parent makes the two buttons exclusive.
    RadioButtonStartLineSecond = new QRadioButton(GroupBoxStartLine);
    RadioButtonStartLineSecond->setObjectName(QStringLiteral("RadioButtonStartLineSecond"));
    EditStartLineNumber = MakeDigitsEdit(GroupBoxStartLine, "EditStartLineNumber", 2, QStringLiteral("2"));
    LabelStartLineNumber = new QLabel(QStringLiteral("行目から(&M)"), GroupBoxStartLine);
    LabelStartLineNumber->setBuddy(EditStartLineNumber);
    auto* startLayout = new QGridLayout(GroupBoxStartLine);
    startLayout->addWidget(RadioButtonStartLineFirst, 0, 0, 1, 3);
    startLayout->addWidget(RadioButtonStartLineSecond, 1, 0);
    startLayout->addWidget(EditStartLineNumber, 1, 1);
    startLayout->addWidget(LabelStartLineNumber, 1, 2);
    startLayout->setColumnStretch(3, 1);

    EditKeySearchRange = new QLineEdit(page);
    EditKeySearchRange->setObjectName(QStringLiteral("EditKeySearchRange"));
    SetHint(EditKeySearchRange, QStringLiteral("パラメータ文字の検索終了文字|検索終了文字以降の行は、パラメータ文字"
                                               "の検索対象になりません。"));
    auto* labelRange = new QLabel(QStringLiteral("パラメータ文字の検索終了文字(&E)"), page);
    labelRange->setBuddy(EditKeySearchRange);

    auto* layout = new QGridLayout(page);
    layout->addWidget(labelKey, 0, 0, 1, 2);
    layout->addWidget(EditKey, 1, 0, 1, 2);
    layout->addWidget(CheckBoxFieldName, 2, 0, 1, 2);
    layout->addWidget(CheckBoxRegExt, 3, 0, 1, 2);
    layout->addWidget(labelField, 4, 0, 1, 2);
    layout->addWidget(EditFieldName, 5, 0, 1, 2);
    layout->addWidget(RadioGroupPosType, 6, 0);
    layout->addWidget(RadioGroupRowCount, 6, 1);
    layout->addWidget(GroupBoxStartLine, 7, 0, 1, 2);
    layout->addWidget(labelRange, 8, 0, 1, 2);
    layout->addWidget(EditKeySearchRange, 9, 0, 1, 2);
    layout->setRowStretch(10, 1);

    // The connections come after the initial setChecked calls, because the handlers touch controls
    // of pages that are not built yet; RadioGroupPosTypeClick, for one, uses EditEndString. This
    // signal also fires for changes made by code, such as setEditText.
    connect(EditKey, &QComboBox::editTextChanged, this, [this] { EditKeyChange(); });
    // textEdited fires for user input only, so typing cuts the tie to a drop-down entry while
    // setEditText keeps it.
    connect(EditKey->lineEdit(), &QLineEdit::textEdited, this, [this] { FKeyItem = -1; });
    // By the time activated arrives, the text has changed and EditKeyChange has run with the old
    // FKeyItem. The second, explicit call applies the settings of the chosen entry, also when the
    // same entry is picked again.
    connect(EditKey, &QComboBox::activated, this, [this](int index) {
        FKeyItem = index;
        EditKeyChange();
    });
    connect(EditKey->lineEdit(), &QLineEdit::editingFinished, this, [this] { EditKeyExit(); });
    connect(EditFieldName, &QLineEdit::textChanged, this, [this] { EditFieldNameChange(); });
    connect(CheckBoxFieldName, &QCheckBox::toggled, this, [this] { CheckBoxFieldNameClick(); });
    // A switch toggles two buttons, one off and one on; testing for on runs the handler once per
    // switch.
    connect(PosType, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            RadioGroupPosTypeClick();
    });
    connect(RowCount, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            RadioGroupRowCountClick();
    });
    // Typing a number selects the option it belongs to. As textEdited ignores setText, SetParam
    // can fill the field without moving the radio button.
    connect(EditStartLineNumber, &QLineEdit::textEdited, this,
            [this] { RadioButtonStartLineSecond->setChecked(true); });
    return page;
}

QWidget* TFormParamEdit::CreateAdvancedPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheetAdvanced"));
    CheckBoxTrim = MakeCheck(page, "CheckBoxTrim", QStringLiteral("前後の空白を削除する(&P)"),
                             QStringLiteral("行の前後の空白を削除|行の前後の空白を削除します。"));
    CheckBoxOneLine =
        MakeCheck(page, "CheckBoxOneLine", QStringLiteral("改行コードを削除する。(行数が複数行の時のみ有効)(&L)"),
                  QStringLiteral("改行コードを削除|改行コードを削除し、変換結果を一行にします。"));
    CheckBoxOneLine->setEnabled(false);
    CheckBoxStringCount =
        MakeCheck(page, "CheckBoxStringCount", QStringLiteral("文字数指定(&C)"),
                  QStringLiteral("文字数指定|変換結果の文字数を指定します。変換結果は指定された文字数に制限されます。"
                                 "指定された文字数を超えた部分は切り捨てられます。"));
    EditStringCount = MakeDigitsEdit(page, "EditStringCount", 4, QStringLiteral("0"));
    CheckBoxAutoFormat = MakeCheck(page, "CheckBoxAutoFormat", QStringLiteral("自動整形(&F)"),
                                   QStringLiteral("自動整形|変換結果を指定桁で改行します。"));
    EditAutoFormat = MakeDigitsEdit(page, "EditAutoFormat", 4, QStringLiteral("0"));
    SetHint(EditAutoFormat, QStringLiteral("改行を入れる桁位置|改行を入れる桁位置を指定します。"));
    CheckBoxMailAddress =
        MakeCheck(page, "CheckBoxMailAddress", QStringLiteral("メールアドレスを抽出する(&M)"),
                  QStringLiteral("メールアドレスだけを取り出します|メールアドレスだけを取り出します"));
    CheckBoxMailAddressAll =
        MakeCheck(page, "CheckBoxMailAddressAll", QStringLiteral("すべてのメールアドレスを抽出する"));
    CheckBoxMailName =
        MakeCheck(page, "CheckBoxMailName", QStringLiteral("メールアドレスの名前を抽出する(&N)"),
                  QStringLiteral("メールアドレスの名前を取り出します|メールアドレスの名前を取り出します"));
    CheckBoxSameLine = MakeCheck(
        page, "CheckBoxSameLine", QStringLiteral("前のパラメータの値と同じ行から取得する(&D)"),
        QStringLiteral("前のパラメータの値と同じ行から取得します|前のパラメータの値と同じ行から取得します"));
    // GetParam stores the checked id plus one, because 0 stands for the option being off. The
    // order of the two captions therefore fixes the stored values 1 and 2.
    RadioGroupSameLine = MakeRadioGroup(page, QStringLiteral("RadioGroupSameLine"), QString(),
                                        {QStringLiteral("最後(右側)のパラメータ文字にヒットする"),
                                         QStringLiteral("最初(左側)のパラメータ文字にヒットする")},
                                        SameLine);
    CheckBoxContainParamString =
        MakeCheck(page, "CheckBoxContainParamString", QStringLiteral("パラメータ文字も値に含める(&I)"),
                  QStringLiteral("パラメータ文字も値に含めます|パラメータ文字も値に含めます"));

    auto* layout = new QGridLayout(page);
    // Running row counter; it moves on with the last widget of each row and finally names the
    // empty row that takes the spare height.
    int row = 0;
    layout->addWidget(CheckBoxTrim, row++, 0, 1, 4);
    layout->addWidget(CheckBoxOneLine, row++, 0, 1, 4);
    for (auto [check, edit] : {std::pair{CheckBoxStringCount, EditStringCount},
                               std::pair{CheckBoxAutoFormat, EditAutoFormat}}) {
        layout->addWidget(check, row, 0);
        layout->addWidget(edit, row, 1);
        layout->addWidget(new QLabel(QStringLiteral("字"), page), row++, 2);
    }
    layout->addWidget(CheckBoxMailAddress, row++, 0, 1, 4);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(CheckBoxMailAddressAll);
    layout->addLayout(indented, row++, 0, 1, 4);
    layout->addWidget(CheckBoxMailName, row++, 0, 1, 4);
    layout->addWidget(CheckBoxSameLine, row++, 0, 1, 4);
    auto* sameLine = new QHBoxLayout;
    sameLine->addSpacing(20);
    sameLine->addWidget(RadioGroupSameLine);
    layout->addLayout(sameLine, row++, 0, 1, 4);
    layout->addWidget(CheckBoxContainParamString, row++, 0, 1, 4);
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(row, 1);

    connect(CheckBoxMailAddress, &QCheckBox::toggled, this, [this] { CheckBoxMailAddressClick(); });
    connect(CheckBoxMailName, &QCheckBox::toggled, this, [this] { CheckBoxMailNameClick(); });
    connect(CheckBoxSameLine, &QCheckBox::toggled, this, [this] { CheckBoxSameLineClick(); });
    return page;
}

QWidget* TFormParamEdit::CreateEndStringPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheetEndString"));
    EditEndString = new QLineEdit(page);
    EditEndString->setObjectName(QStringLiteral("EditEndString"));
    SetHint(EditEndString, QStringLiteral("終了文字以降または終了文字がある行以降は変換しません。|終了文字以降"
                                          "または終了文字がある行以降は変換しません。"));
    auto* label = new QLabel(QStringLiteral("終了文字(&S)"), page);
    label->setBuddy(EditEndString);
    CheckBoxEndStringRegExp =
        MakeCheck(page, "CheckBoxEndStringRegExp", QStringLiteral("正規表現を使用する(&Y)"),
                  QStringLiteral("終了文字を正規表現として使用する|終了文字を正規表現として扱います。"));
    CheckBoxEndStringLeftMatch =
        MakeCheck(page, "CheckBoxEndStringLeftMatch", QStringLiteral("最初の終了文字にヒットする(&R)"),
                  QStringLiteral("最初の終了文字にヒットする|最初の終了文字にヒットします。"));
    CheckBoxEndStringLineHead =
        MakeCheck(page, "CheckBoxEndStringLineHead", QStringLiteral("行頭の文字にヒットする(&L)"),
                  QStringLiteral("行頭の文字にヒットする|行頭の文字にヒットします。"));
    CheckBoxEndStringLineHead->setEnabled(false);

    auto* layout = new QGridLayout(page);
    layout->addWidget(label, 0, 0);
    layout->addWidget(EditEndString, 0, 1);
    layout->addWidget(CheckBoxEndStringRegExp, 1, 1);
    layout->addWidget(CheckBoxEndStringLeftMatch, 2, 1);
    layout->addWidget(CheckBoxEndStringLineHead, 3, 1);
    layout->setRowStretch(4, 1);
    // One handler serves all three boxes, since it reads their states afresh and does not need to
    // know which one changed.
    for (QCheckBox* c : {CheckBoxEndStringRegExp, CheckBoxEndStringLeftMatch, CheckBoxEndStringLineHead})
        connect(c, &QCheckBox::toggled, this, [this] { CheckBoxEndStringRegExpClick(); });
    return page;
}

// Fills the drop-down with one item per FHeaderList entry, in the same order. Each entry gives the
// caption shown, the key that Check puts in its place, and a field name.
void TFormParamEdit::InitHeaderList() {
    FHeaderSeparator = QStringLiteral(":");
    // EditKeyChange addresses the body entry by its fixed index 4, so inserting or moving entries
    // means changing that number too.
    FHeaderList = {
        {QStringLiteral("From (差出人)"), QStringLiteral("From:"), QStringLiteral("差出人")},
        {QStringLiteral("To (宛先)"), QStringLiteral("To:"), QStringLiteral("宛先")},
        {QStringLiteral("Subject (件名)"), QStringLiteral("Subject:"), QStringLiteral("件名")},
        {QStringLiteral("Date (日付)"), QStringLiteral("Date:"), QStringLiteral("日付")},
        {QStringLiteral("^ (本文)"), QStringLiteral("^"), QStringLiteral("本文")},
        {QStringLiteral("[添付ファイル名]"), QStringLiteral("[添付ファイル名]:"), QStringLiteral("[添付ファイル名]")},
    };
    // Refilling disturbs the edit text, as the first item added to an empty combo box becomes
    // current. The text is therefore saved here, the selection dropped after the fill and the text
    // put back.
    const QString text = EditKey->currentText();
    EditKey->clear();
    for (const THeaderParamStr& h : FHeaderList)
        EditKey->addItem(h.Caption);
    EditKey->setCurrentIndex(-1);
    EditKey->setEditText(text);
}

void TFormParamEdit::showEvent(QShowEvent* event) {
    TFormAbstructParamEdit::showEvent(event);
    // Only the first show goes to the first tab and the key field; a dialog shown again keeps the
    // tab it was on.
    if (!FFirstShow)
        return;
    PageControl->setCurrentIndex(0);
    EditKey->setFocus();
    FFirstShow = false;
}

// The ids follow the caption order given to MakeRadioGroup: 0 is the body, 1 the header.
bool TFormParamEdit::IsHeader() const {
    return PosType->checkedId() == 1;
}

bool TFormParamEdit::IsOneLine() const {
    return RowCount->checkedId() == 0;
}

// ---- enabling

void TFormParamEdit::RadioGroupPosTypeClick() {
    // Header parameters use none of the controls in this list, so they are greyed out but keep
    // their checks and texts. RadioGroupRowCount must get its state before RadioGroupRowCountClick
    // is called, which tests exactly that.
    const bool body = !IsHeader();
    for (QWidget* w : std::initializer_list<QWidget*>{
             RadioGroupRowCount, GroupBoxStartLine, RadioButtonStartLineFirst, RadioButtonStartLineSecond,
             EditStartLineNumber, CheckBoxOneLine, CheckBoxStringCount, EditStringCount, CheckBoxAutoFormat,
             EditAutoFormat, EditEndString, CheckBoxEndStringRegExp, CheckBoxContainParamString,
             EditKeySearchRange})
        w->setEnabled(body);
    CheckBoxMailName->setEnabled(!body);
    RadioGroupRowCountClick();
    UpdateSameLineEnabled();
}

void TFormParamEdit::RadioGroupRowCountClick() {
    // The group is disabled for a header parameter. Skipping this block then keeps the controls
    // that RadioGroupPosTypeClick has just disabled from being enabled again.
    if (RadioGroupRowCount->isEnabled()) {
        const bool multi = !IsOneLine();
        CheckBoxOneLine->setEnabled(multi);
        CheckBoxEndStringLineHead->setEnabled(multi);
        for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxStringCount, EditStringCount,
                                                          CheckBoxAutoFormat, EditAutoFormat})
            w->setEnabled(true);
        UpdateSameLineEnabled();
    }
    // Runs in header mode as well, because the end-string options have to be switched off there.
    CheckBoxEndStringRegExpClick();
}

void TFormParamEdit::UpdateSameLineEnabled() {
    // Taking the value from the line of the previous parameter is offered only for a single-line
    // parameter in the body.
    CheckBoxSameLine->setEnabled(!IsHeader() && IsOneLine());
}

// Settles the three boxes in two steps: the first checked one, in the order regExp, left, head,
// clears and disables the others, then the position and row count restrict what is left. With none
// checked, all three are first enabled.
void TFormParamEdit::CheckBoxEndStringRegExpClick() {
    // The three options exclude each other; unchecking below runs this handler again, which then
    // finds a consistent state.
    QCheckBox* regExp = CheckBoxEndStringRegExp;
    QCheckBox* left = CheckBoxEndStringLeftMatch;
    QCheckBox* head = CheckBoxEndStringLineHead;
    // The blocker keeps toggled from being emitted, so unchecking a box here does not re-enter the
    // handler.
    auto off = [](QCheckBox* c) {
        const QSignalBlocker block(c);
        c->setChecked(false);
        c->setEnabled(false);
    };
    if (regExp->isChecked()) {
        off(left);
        off(head);
        regExp->setEnabled(true);
    } else if (left->isChecked()) {
        off(regExp);
        off(head);
        left->setEnabled(true);
    } else if (head->isChecked()) {
        off(regExp);
        off(left);
        head->setEnabled(true);
    } else {
        for (QCheckBox* c : {regExp, left, head})
            c->setEnabled(true);
    }
    // This must follow the exclusion step, which enables boxes without looking at the mode. In a
    // header all three go off; in a one-line body parameter only head does.
    if (IsHeader()) {
        for (QCheckBox* c : {regExp, left, head})
            c->setEnabled(false);
    } else if (IsOneLine()) {
        head->setEnabled(false);
    }
}

// Address and name extraction exclude each other: this handler and CheckBoxMailNameClick each
// disable the other's box. The name box belongs to headers only, so for the body it is left as it
// is.
void TFormParamEdit::CheckBoxMailAddressClick() {
    if (IsHeader())
        CheckBoxMailName->setEnabled(!CheckBoxMailAddress->isChecked());
    CheckBoxMailAddressAll->setEnabled(CheckBoxMailAddress->isChecked());
}

void TFormParamEdit::CheckBoxMailNameClick() {
    CheckBoxMailAddress->setEnabled(!CheckBoxMailName->isChecked());
}

void TFormParamEdit::CheckBoxSameLineClick() {
    RadioGroupSameLine->setEnabled(CheckBoxSameLine->isChecked());
}

// ---- key and field name

void TFormParamEdit::EditKeyChange() {
    // With the link box checked, the field name follows the key. Setting it fires
    // EditFieldNameChange, which finds both texts equal and stops, so the two handlers do not
    // chase each other.
    const QString key = EditKey->currentText();
    if (CheckBoxFieldName->isChecked() && EditFieldName->text() != key)
        EditFieldName->setText(key);
    // Typed or loaded keys end here; only a picked drop-down entry goes on to change the other
    // controls.
    if (FKeyItem < 0 || FKeyItem >= int(FHeaderList.size()))
        return;
    // Picking this entry switches to a multi-line regular expression in the body, starting at the
    // parameter line. Every other entry only selects the header position.
    if (FKeyItem == 4) {
        // The whole body from its first line.
        EditFieldName->setText(FHeaderList[4].FieldName);
        CheckBoxRegExt->setChecked(true);
        PosType->button(0)->setChecked(true);
        RowCount->button(1)->setChecked(true);
        RadioButtonStartLineFirst->setChecked(true);
    } else {
        PosType->button(1)->setChecked(true);
    }
}

void TFormParamEdit::EditKeyExit() {
    const QString key = EditKey->currentText();
    const QString trimmed = TUtility::DeleteLastReturn(key);
    // Writing back only a changed text avoids a pointless run of EditKeyChange each time the field
    // loses focus.
    if (trimmed != key)
        EditKey->setEditText(trimmed);
}

void TFormParamEdit::EditFieldNameChange() {
    // The key follows the name only while it was typed. With a picked entry, the field name that
    // EditKeyChange sets for the body would otherwise overwrite the key.
    if (CheckBoxFieldName->isChecked() && EditFieldName->text() != EditKey->currentText() && FKeyItem < 0)
        EditKey->setEditText(EditFieldName->text());
}

void TFormParamEdit::CheckBoxFieldNameClick() {
    // Checking the box copies the key over the field name, not the other way round; unchecking
    // leaves both texts alone.
    if (CheckBoxFieldName->isChecked())
        EditFieldName->setText(EditKey->currentText());
}

// ---- parameter in and out

void TFormParamEdit::SetParam(const TOrderedParamString& p) {
    // The link is cut first, or setting the key would overwrite the field name and the reverse. It
    // is restored further down if both texts turn out equal.
    CheckBoxFieldName->setChecked(false);
    // Without this reset, a drop-down entry picked earlier would make the next line apply that
    // entry's settings.
    FKeyItem = -1;
    EditKey->setEditText(p.GetParamKey());
    // A parameter without a field name takes its key as the name, which then leads to the link box
    // being checked below.
    EditFieldName->setText(p.GetFieldName().isEmpty() ? p.GetParamKey() : p.GetFieldName());
    // The stored position doubles as the button id, so ptBody and ptHeader have to match ids 0 and
    // 1. Any other value leaves the selection unchanged.
    if (p.GetPosType() == TOrderedParamString::ptBody || p.GetPosType() == TOrderedParamString::ptHeader)
        PosType->button(p.GetPosType())->setChecked(true);
    // Called directly because idToggled stays silent when the right button was already checked.
    // The same goes for the other handler calls in this method.
    RadioGroupPosTypeClick();
    if (p.GetRowType() == TOrderedParamString::rtMultiLine)
        RowCount->button(1)->setChecked(true);
    else if (p.GetRowType() == TOrderedParamString::rtSingleLine)
        RowCount->button(0)->setChecked(true);
    RadioGroupRowCountClick();
    CheckBoxRegExt->setChecked(p.IsRegExp());
    CheckBoxTrim->setChecked(p.IsTrim());
    CheckBoxOneLine->setChecked(p.IsOneLine());
    // A count of 0 means no limit, so the check box is derived from the number; the automatic
    // format works the same way.
    CheckBoxStringCount->setChecked(p.GetStringCount() > 0);
    EditStringCount->setText(QString::number(p.GetStringCount()));
    CheckBoxAutoFormat->setChecked(p.GetAutoFormat() > 0);
    EditAutoFormat->setText(QString::number(p.GetAutoFormat()));
    CheckBoxFieldName->setChecked(EditKey->currentText() == EditFieldName->text());
    EditStartLineNumber->setText(QString::number(p.GetStartLineNumber()));
    (p.IsStartLine() ? RadioButtonStartLineFirst : RadioButtonStartLineSecond)->setChecked(true);
    // One number carries two boxes: 0 is off, -1 extracts all addresses, and any other value
    // checks the first box alone.
    CheckBoxMailAddress->setChecked(p.GetMailAddress() != 0);
    CheckBoxMailAddressAll->setChecked(p.GetMailAddress() == -1);
    CheckBoxMailName->setChecked(p.GetMailName());
    CheckBoxMailAddressClick();
    CheckBoxMailNameClick();
    CheckBoxSameLine->setChecked(p.GetSameLine() != 0);
    // Stored value 2 selects button 1; 1 selects button 0, and so does 0, where the group is
    // disabled right after.
    SameLine->button(p.GetSameLine() == 2 ? 1 : 0)->setChecked(true);
    CheckBoxSameLineClick();
    CheckBoxContainParamString->setChecked(p.GetContainParamString());
    EditEndString->setText(p.GetEndString());
    // The regular expression goes first: checking it clears and disables the other two, and the
    // isEnabled tests below then skip them. Checking them regardless would break the exclusion.
    CheckBoxEndStringRegExp->setChecked(p.IsEndStringRegExp());
    if (CheckBoxEndStringLeftMatch->isEnabled())
        CheckBoxEndStringLeftMatch->setChecked(p.IsEndStringLeftMatch());
    if (CheckBoxEndStringLineHead->isEnabled())
        CheckBoxEndStringLineHead->setChecked(p.IsEndStringLineHead());
    EditKeySearchRange->setText(p.GetKeySearchRange());
}

// Mirrors SetParam. A disabled box keeps its check, so the two options that also test isEnabled
// count only where they are available; the others go by their check alone.
TOrderedParamString TFormParamEdit::GetParam() const {
    TOrderedParamString p;
    p.SetParamKey(EditKey->currentText());
    p.SetFieldName(EditFieldName->text());
    p.SetRowType(IsOneLine() ? TOrderedParamString::rtSingleLine : TOrderedParamString::rtMultiLine);
    p.SetPosType(IsHeader() ? TOrderedParamString::ptHeader : TOrderedParamString::ptBody);
    p.SetRegExp(CheckBoxRegExt->isChecked());
    p.SetTrim(CheckBoxTrim->isChecked());
    p.SetOneLine(CheckBoxOneLine->isChecked());
    // An unchecked box gives 0 whatever number the field still shows, which SetParam reads back as
    // unchecked.
    p.SetStringCount(CheckBoxStringCount->isChecked() ? NumberOr(EditStringCount->text(), 0) : 0);
    p.SetAutoFormat(CheckBoxAutoFormat->isChecked() ? NumberOr(EditAutoFormat->text(), 0) : 0);
    p.SetStartLine(RadioButtonStartLineFirst->isChecked());
    // Check tests this number only when the second radio button is selected, so an unreadable text
    // can get here and becomes 2, the initial value of the field.
    p.SetStartLineNumber(NumberOr(EditStartLineNumber->text(), 2));
    // No address gives 0, all addresses -1, and the first box alone 1, as SetParam expects.
    p.SetMailAddress(!CheckBoxMailAddress->isChecked() ? 0 : CheckBoxMailAddressAll->isChecked() ? -1 : 1);
    p.SetMailName(CheckBoxMailName->isChecked() && !CheckBoxMailAddress->isChecked());
    // The button ids 0 and 1 become 1 and 2. The box may still be checked after a switch to
    // several lines or to the header; being disabled, it then yields 0.
    p.SetSameLine(CheckBoxSameLine->isEnabled() && CheckBoxSameLine->isChecked() ? SameLine->checkedId() + 1 : 0);
    p.SetEndString(EditEndString->text());
    p.SetEndStringRegExp(CheckBoxEndStringRegExp->isChecked());
    p.SetEndStringLeftMatch(CheckBoxEndStringLeftMatch->isChecked());
    p.SetEndStringLineHead(CheckBoxEndStringLineHead->isChecked());
    p.SetContainParamString(CheckBoxContainParamString->isEnabled() && CheckBoxContainParamString->isChecked());
    p.SetKeySearchRange(EditKeySearchRange->text());
    return p;
}

// ---- OK

TCheckResult TFormParamEdit::Check() {
    // Stops at the first problem and returns its message with the object name of the control
    // concerned; nullopt means everything passed. The checks are not read-only, since the key and
    // some boxes are changed on the way.
    if (EditKey->currentText().isEmpty())
        return TCheckFailure{QStringLiteral("パラメータ文字が指定されていません。"), EditKey->objectName()};
    int number = 0;
    if (RadioButtonStartLineSecond->isChecked() &&
        (!ReadInteger(EditStartLineNumber->text(), number) || number < 2))
        return TCheckFailure{QStringLiteral("変換開始行の行数は2以上の整数を入力してください。"),
                             EditStartLineNumber->objectName()};

    // The key as a run uses it: a drop-down entry's own key, a header name with its separator.
    CheckBoxFieldName->setChecked(false);
    // The text is kept for the case that the pattern turns out invalid. The link was cut just
    // before, so rewriting the key leaves the name: picking "Subject (件名)" turns the key into
    // "Subject:" while the field name keeps the caption.
    const QString typed = EditKey->currentText();
    QString key = typed;
    if (FKeyItem >= 0 && FKeyItem < int(FHeaderList.size()))
        key = FHeaderList[size_t(FKeyItem)].Key;
    // A header key is trimmed and ends in the separator: " X-Id " becomes "X-Id" and then "X-Id:",
    // while "Subject:" stays as it is. Running Check again therefore adds no second colon.
    if (IsHeader()) {
        if (!key.trimmed().isEmpty())
            key = key.trimmed();
        if (!key.endsWith(FHeaderSeparator))
            key += FHeaderSeparator;
    }
    EditKey->setEditText(key);

    if (CheckBoxRegExt->isChecked()) {
        const QString error = CheckRegExp(key, QStringLiteral("パラメータ文字の正規表現に間違いがあります。"));
        if (!error.isEmpty()) {
            // Puts back what the user entered, so the message refers to the text in the field.
            // Failures further down leave the rewritten key in place.
            EditKey->setEditText(typed);
            return TCheckFailure{error, EditKey->objectName()};
        }
    }
    if (CheckBoxStringCount->isChecked()) {
        if (!ReadInteger(EditStringCount->text(), number))
            return TCheckFailure{QStringLiteral("整数を入力してください。"), EditStringCount->objectName()};
        // Checked means a real limit, since 0 is how GetParam stores the unchecked state.
        if (number < 1)
            return TCheckFailure{QStringLiteral("1以上の整数を入力してください。"), EditStringCount->objectName()};
    }
    if (CheckBoxAutoFormat->isChecked()) {
        if (!ReadInteger(EditAutoFormat->text(), number))
            return TCheckFailure{QStringLiteral("整数を入力してください。"), EditAutoFormat->objectName()};
        // Both ends are allowed: 9 is refused, 10 and 9999 pass. The same two numbers are filled
        // into the message and have to change with the test.
        if (number < 10 || number > 9999)
            return TCheckFailure{QStringLiteral("%1から%2までの整数を入力してください。").arg(10).arg(9999),
                                 EditAutoFormat->objectName()};
    }
    // An empty end string is no error; the option is just dropped, so no empty pattern is
    // compiled. Unchecking also runs the handler that frees the other two boxes.
    if (EditEndString->text().isEmpty())
        CheckBoxEndStringRegExp->setChecked(false);
    if (CheckBoxEndStringRegExp->isChecked()) {
        const QString error =
            CheckRegExp(EditEndString->text(), QStringLiteral("終了文字の正規表現に間違いがあります。"));
        if (!error.isEmpty())
            return TCheckFailure{error, EditEndString->objectName()};
    }
    return std::nullopt;
}

// The dialog closes only when Check finds nothing. After a failure it stays open with the input in
// place, so the user can correct it and press OK again.
void TFormParamEdit::BtnOKClick() {
    if (const TCheckResult failure = Check()) {
        ShowFailure(*failure);
        return;
    }
    accept();
}
