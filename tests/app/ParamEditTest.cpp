// The parameter editors driven through their widgets.
#include "DialogTestSupport.h"
#include "TFormParamEdit.h"
#include "TFormSpaceParamEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

namespace {

// Drives the real parameter editor through its child widgets, found by object name, and checks
// what it accepts, refuses and gives back. A test fills the widgets of a new editor, presses OK
// through Ok() and then reads either GetParam() or the warning that was recorded. Fresh() replaces
// the editor between the cases of a loop, so that no text, tick or result carries over. Widget
// pointers belong to the current editor and are dead after the next Fresh(), which is why the
// helpers look a widget up on each call.
class ParamEditTest : public TDialogTest {
public:
    void SetUp() override {
        TDialogTest::SetUp();
        Fresh();
    }
    void Fresh() { editor_ = std::make_unique<TFormParamEdit>(nullptr); }
    template <class T> T* W(const char* name) { return Child<T>(*editor_, name); }
    QComboBox* Key() { return W<QComboBox>("EditKey"); }
    // setText() emits textChanged() but not textEdited(), and the latter is what tells typing from
    // a change made by the program, so it is sent by hand.
    void TypeKey(const QString& text) {
        // As typed: the text changes and the drop-down entry is left.
        Key()->lineEdit()->setText(text);
        emit Key()->lineEdit()->textEdited(text);
    }
    // Counterpart of TypeKey() for the drop-down list: setCurrentIndex() alone does not emit
    // activated(), the signal of a user's choice.
    void PickKey(int item) {
        Key()->setCurrentIndex(item);
        emit Key()->activated(item);
    }
    // setChecked() sets the state even on a disabled box, where a click would do nothing. Tests
    // that care about enabling ask isEnabled() themselves.
    void Check(const char* name, bool on = true) { W<QCheckBox>(name)->setChecked(on); }
    void Set(const char* name, const QString& text) { W<QLineEdit>(name)->setText(text); }
    void Radio(const char* name) { W<QRadioButton>(name)->setChecked(true); }
    // A new dialog's result is Rejected, so a click that a check refuses leaves it at that and
    // gives false. This holds only for the first acceptance of an editor; use Fresh() before the
    // next case.
    bool Ok() {
        W<QPushButton>("BtnOK")->click();
        return editor_->result() == QDialog::Accepted;
    }

protected:
    std::unique_ptr<TFormParamEdit> editor_;
};

// Runs a table of inputs, each on a new editor. A refused input must leave the dialog unaccepted,
// give the expected message and put the focus on the field at fault; an accepted one must give no
// warning.
TEST_F(ParamEditTest, EachInputCheckNamesItsFieldAndKeepsTheDialogOpen) {
    struct Case {
        const char* name;
        // Gets the fixture as an argument because the lambdas capture nothing. The helpers they
        // call are public for this reason: the test body is in a derived class, and protected
        // members could not be reached through a ParamEditTest reference.
        std::function<void(ParamEditTest&)> setUp;
        QString message; // empty: accepted
        // Null for accepted cases, which leave the loop body before it is used.
        const char* control;
    };
    const QString regexError = QStringLiteral("正規表現エラー\n");
    const Case cases[] = {
        {"empty key", [](ParamEditTest&) {}, QStringLiteral("パラメータ文字が指定されていません。"), "EditKey"},
        {"start line 1",
         [](ParamEditTest& t) {
             t.TypeKey(QStringLiteral("注文番号："));
             t.Radio("RadioButtonStartLineSecond");
             t.Set("EditStartLineNumber", QStringLiteral("1"));
         },
         QStringLiteral("変換開始行の行数は2以上の整数を入力してください。"), "EditStartLineNumber"},
        {"start line 01",
         [](ParamEditTest& t) {
             t.TypeKey(QStringLiteral("注文番号："));
             // Typing the number chooses the second start-line button by itself.
             t.W<QLineEdit>("EditStartLineNumber")->clear();
             // Cleared first, as keystrokes add to the text already there. "01" is still the
             // number 1, so the leading zero must not get it past the lower limit of 2.
             QTest::keyClicks(t.W<QLineEdit>("EditStartLineNumber"), QStringLiteral("01"));
         },
         QStringLiteral("変換開始行の行数は2以上の整数を入力してください。"), "EditStartLineNumber"},
        {"start line 12",
         [](ParamEditTest& t) {
             t.TypeKey(QStringLiteral("注文番号："));
             t.Radio("RadioButtonStartLineSecond");
             // Starts with the refused digit 1 but is 12 as a number, so the whole value has to be
             // judged.
             t.Set("EditStartLineNumber", QStringLiteral("12"));
         },
         QString(), nullptr},
        {"string count 0",
         [](ParamEditTest& t) {
             t.TypeKey(QStringLiteral("k"));
             // Only the box is ticked; the number a new editor shows is already below the limit of
             // 1.
             t.Check("CheckBoxStringCount");
         },
         QStringLiteral("1以上の整数を入力してください。"), "EditStringCount"},
        {"string count empty",
         [](ParamEditTest& t) {
             t.TypeKey(QStringLiteral("k"));
             t.Check("CheckBoxStringCount");
             // An empty field gets a message of its own, without the lower limit, since there is
             // no number to compare.
             t.Set("EditStringCount", QString());
         },
         QStringLiteral("整数を入力してください。"), "EditStringCount"},
        {"auto format 9",
         [](ParamEditTest& t) {
             t.TypeKey(QStringLiteral("k"));
             t.Check("CheckBoxAutoFormat");
             // One below the lower limit. The next two cases are the limits themselves, 10 and
             // 9999, and both are allowed.
             t.Set("EditAutoFormat", QStringLiteral("9"));
         },
         QStringLiteral("10から9999までの整数を入力してください。"), "EditAutoFormat"},
        {"auto format 10",
         [](ParamEditTest& t) {
             t.TypeKey(QStringLiteral("k"));
             t.Check("CheckBoxAutoFormat");
             t.Set("EditAutoFormat", QStringLiteral("10"));
         },
         QString(), nullptr},
        {"auto format 9999",
         [](ParamEditTest& t) {
             t.TypeKey(QStringLiteral("k"));
             t.Check("CheckBoxAutoFormat");
             t.Set("EditAutoFormat", QStringLiteral("9999"));
         },
         QString(), nullptr},
        {"bad end string expression",
         [](ParamEditTest& t) {
             t.TypeKey(QStringLiteral("k"));
             // A character class that is never closed, so the expression cannot compile.
             t.Set("EditEndString", QStringLiteral("[a-"));
             t.Check("CheckBoxEndStringRegExp");
         },
         regexError + QStringLiteral("終了文字の正規表現に間違いがあります。\n"), "EditEndString"},
    };
    for (const Case& c : cases) {
        // Adds the name of the case to failures inside the loop, which otherwise would all point
        // to the same lines.
        SCOPED_TRACE(c.name);
        Fresh();
        c.setUp(*this);
        const bool accepted = Ok();
        const QString warning = TakeWarning();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(accepted);
            EXPECT_EQ(warning, QString());
            continue;
        }
        EXPECT_FALSE(accepted);
        // Only the start is compared, because the matcher's own reason follows the fixed text when
        // an expression is wrong.
        EXPECT_TRUE(warning.startsWith(c.message)) << warning.toStdString();
        QWidget* control = W<QWidget>(c.control);
        // Focus alone is not enough: a field on a page that is not shown would leave the user with
        // a message and nothing to correct.
        EXPECT_TRUE(IsOnShownPage(control));
        // The editor is never shown here, so the application has no focus in it. focusWidget() of
        // the window names the child that would get the focus once the window is active.
        EXPECT_EQ(editor_->focusWidget(), control)
            << (editor_->focusWidget() ? editor_->focusWidget()->objectName().toStdString() : "none");
    }
}

TEST_F(ParamEditTest, ABadKeyExpressionShowsTheMatchersReasonAndPutsBackWhatWasTyped) {
    // The parenthesis is never closed, which only matters once the key is marked as an expression.
    TypeKey(QStringLiteral("注文("));
    Check("CheckBoxRegExt");
    EXPECT_FALSE(Ok());
    const QString warning = TakeWarning();
    EXPECT_TRUE(warning.startsWith(QStringLiteral("正規表現エラー\nパラメータ文字の正規表現に間違いがあります。\n")));
    // The two fixed lines are 31 characters with their line breaks, so more than 40 means that at
    // least 10 characters of reason come after them.
    EXPECT_GT(warning.size(), 40) << "the matcher's own reason follows";
    EXPECT_EQ(Key()->currentText(), QStringLiteral("注文("));
    // The same check as a run makes: what compiles here compiles there.
    EXPECT_EQ(CheckRegExp(QStringLiteral("^注文番号[:：]\\s*"), QStringLiteral("x")), QString());
}

TEST_F(ParamEditTest, PickedHeaderBecomesItsKeyAndKeepsTheCaptionAsFieldName) {
    PickKey(2);
    EXPECT_EQ(W<QLineEdit>("EditFieldName")->text(), QStringLiteral("Subject (件名)"));
    // Picking a header also switches the position to the header, without a click on that button.
    EXPECT_TRUE(W<QRadioButton>("RadioGroupPosType1")->isChecked());
    ASSERT_TRUE(Ok());
    const TOrderedParamString p = editor_->GetParam();
    EXPECT_EQ(p.GetParamKey(), QStringLiteral("Subject:"));
    EXPECT_EQ(p.GetFieldName(), QStringLiteral("Subject (件名)"));
    EXPECT_EQ(p.GetPosType(), TOrderedParamString::ptHeader);
    // The editor gives the parameter no place in either order; -1 stands until the caller assigns
    // one.
    EXPECT_EQ(p.GetParamOrder(), -1);
    EXPECT_EQ(p.GetFieldOrder(), -1);
}

TEST_F(ParamEditTest, WholeBodyEntrySetsEverythingForTheBodyFromItsFirstLine) {
    // Set against the entry on purpose: the pick below must put the start back to the first line,
    // as IsStartLine() shows at the end.
    Radio("RadioButtonStartLineSecond");
    PickKey(4);
    ASSERT_TRUE(Ok());
    const TOrderedParamString p = editor_->GetParam();
    // As an expression this matches the start of a line without using up any text, so nothing of
    // the body is lost to the key.
    EXPECT_EQ(p.GetParamKey(), QStringLiteral("^"));
    EXPECT_EQ(p.GetFieldName(), QStringLiteral("本文"));
    EXPECT_TRUE(p.IsRegExp());
    EXPECT_EQ(p.GetPosType(), TOrderedParamString::ptBody);
    EXPECT_EQ(p.GetRowType(), TOrderedParamString::rtMultiLine);
    EXPECT_TRUE(p.IsStartLine());
}

// Spaces around a header name go and a missing colon is added, but one already there is not
// doubled. A key of nothing but spaces is not trimmed away: three spaces become three spaces and a
// colon, and the editor accepts them.
TEST_F(ParamEditTest, HeaderKeysAreTrimmedAndGetTheirColon) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral(" X-Mailer "), QStringLiteral("X-Mailer:")},
        {QStringLiteral("X-Mailer:"), QStringLiteral("X-Mailer:")},
        {QStringLiteral("   "), QStringLiteral("   :")},
    };
    for (const auto& [typed, key] : cases) {
        Fresh();
        TypeKey(typed);
        Radio("RadioGroupPosType1");
        ASSERT_TRUE(Ok());
        EXPECT_EQ(editor_->GetParam().GetParamKey(), key);
        EXPECT_EQ(editor_->GetParam().GetFieldName(), typed) << "the field name stays as typed";
    }
}

// Loads each parameter into a new editor, presses OK without touching anything and expects an
// equal one back. A setting that the widgets fail to show or to read comes out as a difference.
// The three parameters share out the options, since some exclude each other.
TEST_F(ParamEditTest, ParametersComeBackAsTheyWereShown) {
    auto body = [](int rowType) {
        TOrderedParamString p;
        p.SetParamKey(QStringLiteral("お名前："));
        p.SetFieldName(QStringLiteral("氏名"));
        p.SetRowType(rowType);
        return p;
    };
    std::vector<TOrderedParamString> params;
    TOrderedParamString p = body(TOrderedParamString::rtSingleLine);
    p.SetTrim(true);
    p.SetStringCount(12);
    p.SetSameLine(2);
    p.SetEndString(QStringLiteral("様"));
    p.SetEndStringLeftMatch(true);
    p.SetContainParamString(true);
    p.SetKeySearchRange(QStringLiteral("----"));
    // Stored as a copy, so p can be built anew for the next parameter.
    params.push_back(p);
    p = body(TOrderedParamString::rtMultiLine);
    p.SetOneLine(true);
    p.SetAutoFormat(40);
    p.SetStartLine(false);
    // Counts only with the start-line flag off, and must be at least 2 to pass the check on OK.
    p.SetStartLineNumber(3);
    // -1 stands for all addresses, the value that ticks CheckBoxMailAddressAll in
    // MailAddressOptionsEnableEachOther.
    p.SetMailAddress(-1);
    p.SetEndString(QStringLiteral("^-+$"));
    p.SetEndStringRegExp(true);
    params.push_back(p);
    p = body(TOrderedParamString::rtSingleLine);
    // Written with its colon because OK adds a missing one to header keys, and the parameter would
    // then come back changed.
    p.SetParamKey(QStringLiteral("From:"));
    p.SetPosType(TOrderedParamString::ptHeader);
    p.SetMailName(true);
    params.push_back(p);
    for (const TOrderedParamString& param : params) {
        Fresh();
        editor_->SetParam(param);
        ASSERT_TRUE(Ok()) << TakeWarning().toStdString();
        EXPECT_TRUE(editor_->GetParam() == param) << param.GetParamKey().toStdString();
    }
}

// Address and name exclude each other from both sides: a parameter with addresses disables the
// name box, and one with the name disables the address box. The second half needs a new editor so
// that nothing of the first is left.
TEST_F(ParamEditTest, MailAddressOptionsEnableEachOther) {
    TOrderedParamString all;
    all.SetParamKey(QStringLiteral("To:"));
    all.SetPosType(TOrderedParamString::ptHeader);
    all.SetMailAddress(-1);
    editor_->SetParam(all);
    EXPECT_TRUE(W<QCheckBox>("CheckBoxMailAddress")->isChecked());
    EXPECT_TRUE(W<QCheckBox>("CheckBoxMailAddressAll")->isChecked());
    EXPECT_TRUE(W<QCheckBox>("CheckBoxMailAddressAll")->isEnabled());
    EXPECT_FALSE(W<QCheckBox>("CheckBoxMailName")->isEnabled());

    Fresh();
    TOrderedParamString name;
    name.SetParamKey(QStringLiteral("From:"));
    name.SetPosType(TOrderedParamString::ptHeader);
    name.SetMailName(true);
    editor_->SetParam(name);
    EXPECT_FALSE(W<QCheckBox>("CheckBoxMailAddress")->isEnabled());
    EXPECT_TRUE(W<QCheckBox>("CheckBoxMailName")->isChecked());
}

// One editor is led through several states, and each step builds on the one before. Matching from
// the left shuts out the expression and line-head options until it is unticked. Going back to
// RadioGroupRowCount0 then disables the line-head option again and allows the same-line one.
TEST_F(ParamEditTest, EndStringOptionsExcludeEachOtherAndFollowPositionAndLines) {
    TypeKey(QStringLiteral("k"));
    Radio("RadioGroupRowCount1");
    Check("CheckBoxEndStringLeftMatch");
    EXPECT_FALSE(W<QCheckBox>("CheckBoxEndStringRegExp")->isEnabled());
    EXPECT_FALSE(W<QCheckBox>("CheckBoxEndStringLineHead")->isEnabled());
    Check("CheckBoxEndStringLeftMatch", false);
    EXPECT_TRUE(W<QCheckBox>("CheckBoxEndStringLineHead")->isEnabled());
    Radio("RadioGroupRowCount0");
    EXPECT_FALSE(W<QCheckBox>("CheckBoxEndStringLineHead")->isEnabled());
    EXPECT_TRUE(W<QCheckBox>("CheckBoxSameLine")->isEnabled());
    // With the header position the end-string options no longer apply, whatever the row choice
    // was, and the mail name becomes available instead.
    Radio("RadioGroupPosType1");
    for (const char* name : {"CheckBoxEndStringRegExp", "CheckBoxEndStringLeftMatch", "CheckBoxSameLine",
                             "EditEndString", "CheckBoxContainParamString"})
        EXPECT_FALSE(W<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(W<QCheckBox>("CheckBoxMailName")->isEnabled());
}

// The flag is dropped on OK, both in the parameter and in the box, so the empty expression is not
// reported as an error.
TEST_F(ParamEditTest, AnEmptyEndStringDropsItsExpressionFlag) {
    TypeKey(QStringLiteral("k"));
    Check("CheckBoxEndStringRegExp");
    ASSERT_TRUE(Ok());
    EXPECT_FALSE(editor_->GetParam().IsEndStringRegExp());
    EXPECT_FALSE(W<QCheckBox>("CheckBoxEndStringRegExp")->isChecked());
}

TEST_F(ParamEditTest, BlankAndLineNumberColumnsTakeOnlyTheirFieldName) {
    for (int rowType : {TOrderedParamString::rtBlank, TOrderedParamString::rtLineNumber}) {
        TFormSpaceParamEdit editor(nullptr, rowType);
        // 3 is the value of rtLineNumber, the second type of the loop.
        EXPECT_EQ(editor.windowTitle(), rowType == 3 ? QStringLiteral("行番号列") : QStringLiteral("空列"));
        // A blank parameter is given to both editors. The line-number editor must still return its
        // own type, so the type comes from the constructor and not from what was loaded.
        editor.SetParam(TOrderedParamString::CreateBlankParam(QStringLiteral("旧")));
        Child<QLineEdit>(editor, "EditFieldName")->setText(QStringLiteral("No."));
        Child<QPushButton>(editor, "BtnOK")->click();
        ASSERT_EQ(editor.result(), QDialog::Accepted);
        const TOrderedParamString p = editor.GetParam();
        EXPECT_EQ(p.GetRowType(), rowType);
        EXPECT_EQ(p.GetPosType(), rowType == 3 ? TOrderedParamString::ptBody : TOrderedParamString::ptNone);
        EXPECT_EQ(p.GetParamKey(), QString());
        EXPECT_EQ(p.GetFieldName(), QStringLiteral("No."));
    }
}

} // namespace
