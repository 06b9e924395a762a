/*
 * Operates the filter rule frame through its named widgets and actions and compares the resulting
 * rule tree with trees built by hand. Edit fills the controls, Select sets the item an action
 * works on, and the triggered action changes the tree, which GetRules returns as a list of root
 * rules with their children. SetRules goes the other way, and one test also sends the rules
 * through an ini object. Questions and warnings land in ui_, so an answer has to be queued before
 * the action that asks.
 */
#include "TFrameConfigPop3Filter.h"
#include "IniFile.h"
#include "ReceiveDialogsTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

class TFrameConfigPop3FilterTest : public ::testing::Test {
protected:
    void SetUp() override { frame_.show(); }

    // An unknown name gives null, and callers use the result at once, so the names have to match
    // the frame's actions exactly.
    QAction* Action(const char* name) { return frame_.findChild<QAction*>(QString::fromLatin1(name)); }
    QTreeWidget* Tree() { return Child<QTreeWidget>(&frame_, "TreeViewItem"); }
    // Fills the edit controls as the user would.
    void Edit(const QString& header, const QString& text, bool absent = false, bool foldCase = false,
              bool lineHead = false) {
        // The header is typed as text and not picked by index, so the frame itself has to match
        // "Subject (件名)" to header 2 or keep an unknown name as the user's own.
        auto* combo = Child<QComboBox>(&frame_, "ComboBoxConditionHeader");
        combo->lineEdit()->clear();
        combo->lineEdit()->insert(header);
        auto* value = Child<QComboBox>(&frame_, "ComboBoxConditionText");
        value->lineEdit()->clear();
        value->lineEdit()->insert(text);
        // The second button stands for "does not contain" and gives find type 1 in the rule; the
        // first gives 0.
        Child<QRadioButton>(&frame_, absent ? "RadioButtonFindType1" : "RadioButtonFindType0")->click();
        // "英大小文字を区別" ticked tells case apart: the rule then does not fold it.
        Child<QCheckBox>(&frame_, "CheckBoxDiscriminateCase")->setChecked(!foldCase);
        Child<QCheckBox>(&frame_, "CheckBoxLineHead")->setChecked(lineHead);
    }
    void Select(QTreeWidgetItem* item) { Tree()->setCurrentItem(item); }

    THookedUserInteraction ui_;
    TScopedUserInteraction scope_{&ui_};
    // Declared last, so the frame is created after the interaction hook is in place and destroyed
    // before it goes.
    TFrameConfigPop3Filter frame_;
};

// A known header is given by its number with an empty name, for example 2 for Subject. A header of
// the user's own has -1 and carries its name.
TFilterRuleItem Rule(int header, const QString& name, const QString& text, int findType = 0,
                     bool foldCase = false, bool lineHead = false, bool regex = false) {
    return TFilterRuleItem(header, name, text, findType, foldCase, lineHead, regex);
}

} // namespace

TEST_F(TFrameConfigPop3FilterTest, BuildsEveryRuleKindThroughTheEditsAndRoundTripsThemThroughTheProjectFile) {
    // With no condition entered there is nothing to insert.
    EXPECT_FALSE(Action("ActionConditionInsert")->isEnabled());
    Edit(QStringLiteral("Subject (件名)"), QStringLiteral("注文"));
    ASSERT_TRUE(Action("ActionConditionInsert")->isEnabled());
    Action("ActionConditionInsert")->trigger(); // an empty tree takes the first root at once
    ASSERT_EQ(Tree()->topLevelItemCount(), 1);
    // A successful insert empties the edits for the next condition.
    EXPECT_TRUE(Child<QComboBox>(&frame_, "ComboBoxConditionHeader")->currentText().isEmpty());
    EXPECT_EQ(Tree()->topLevelItem(0)->text(0), QStringLiteral("Subject: 注文"));

    Edit(QStringLiteral("From (差出人)"), QStringLiteral("@shop.example.jp"), false, true);
    Action("ActionConditionInsertAnd")->trigger(); // child of the selected root
    Edit(QStringLiteral("X-Order-Id:"), QStringLiteral("2026"), false, false, true);
    Action("ActionConditionInsertOr")->trigger(); // sibling of the new child
    // An inserted item becomes the current one, so without going back to the root this "or" would
    // add a third sibling among the children and not a second root.
    Select(Tree()->topLevelItem(0));
    Edit(QStringLiteral("[body] (本文(POP3のみ))"), QStringLiteral("キャンセル"), true);
    Action("ActionConditionInsertOr")->trigger(); // second root
    Edit(QStringLiteral("Resent-Date"), QStringLiteral("2026"));
    Action("ActionConditionInsertAnd")->trigger(); // under the second root

    // Two roots: Subject with two children, and body with one. "X-Order-Id:" was typed with a
    // colon and is expected without it, while "Resent-Date" is recognised as known header 23.
    const std::vector<TFilterRuleItem> expected = [] {
        TFilterRuleItem subject = Rule(2, {}, QStringLiteral("注文"));
        subject.AddItem(Rule(0, {}, QStringLiteral("@shop.example.jp"), 0, true));
        subject.AddItem(Rule(-1, QStringLiteral("X-Order-Id"), QStringLiteral("2026"), 0, false, true));
        TFilterRuleItem body = Rule(6, {}, QStringLiteral("キャンセル"), 1);
        body.AddItem(Rule(23, {}, QStringLiteral("2026")));
        return std::vector<TFilterRuleItem>{subject, body};
    }();
    EXPECT_EQ(frame_.GetRules(), expected);

    TMemIniFile ini{QString()};
    SaveFilterRules(ini, QStringLiteral("POP3"), frame_.GetRules());
    // A second frame starts without rules, so what it returns can only come from the ini data.
    TFrameConfigPop3Filter reloaded;
    reloaded.SetRules(LoadFilterRules(ini, QStringLiteral("POP3")));
    EXPECT_EQ(reloaded.GetRules(), expected);
    EXPECT_TRUE(
        reloaded.findChild<QTreeWidget*>(QStringLiteral("TreeViewItem"))->topLevelItem(0)->isExpanded());
}

TEST_F(TFrameConfigPop3FilterTest, ReplaceKeepsChildrenAndTheRegularExpressionFlag) {
    // The last argument marks the text as a regular expression. Edit has no control for that flag,
    // so an update must take it over from the old rule, together with the children.
    TFilterRuleItem root = Rule(2, {}, QStringLiteral("^注文"), 0, false, false, true);
    root.AddItem(Rule(0, {}, QStringLiteral("shop")));
    frame_.SetRules({root});
    Select(Tree()->topLevelItem(0));
    // Copies the selected rule into the edits; the tree changes only with the update action.
    Action("ActionConditionEdit")->trigger();
    EXPECT_EQ(Child<QComboBox>(&frame_, "ComboBoxConditionHeader")->currentIndex(), 2);
    EXPECT_EQ(Child<QComboBox>(&frame_, "ComboBoxConditionText")->currentText(), QStringLiteral("^注文"));

    Edit(QStringLiteral("Subject (件名)"), QStringLiteral("^ご注文"), true);
    Action("ActionConditionUpdate")->trigger();
    TFilterRuleItem replaced = Rule(2, {}, QStringLiteral("^ご注文"), 1, false, false, true);
    replaced.AddItem(Rule(0, {}, QStringLiteral("shop")));
    EXPECT_EQ(frame_.GetRules(), std::vector<TFilterRuleItem>{replaced});

    // A header of the user's own goes back into the edits with its colon, and comes out without.
    frame_.SetRules({Rule(-1, QStringLiteral("X-Kind"), QStringLiteral("a"))});
    Select(Tree()->topLevelItem(0));
    Action("ActionConditionEdit")->trigger();
    EXPECT_EQ(Child<QComboBox>(&frame_, "ComboBoxConditionHeader")->currentText(), QStringLiteral("X-Kind:"));
    // Reads the rule straight from the edits, without touching the tree.
    EXPECT_EQ(frame_.RuleFromEdits(), Rule(-1, QStringLiteral("X-Kind"), QStringLiteral("a")));
    EXPECT_TRUE(Child<QCheckBox>(&frame_, "CheckBoxDiscriminateCase")->isChecked())
        << "a rule that does not fold case shows as telling case apart";

    // An empty text is refused with a warning, and the selected rule stays as it was.
    Child<QComboBox>(&frame_, "ComboBoxConditionText")->lineEdit()->clear();
    Action("ActionConditionUpdate")->trigger();
    EXPECT_EQ(ui_.Messages("warning"), QStringList{QStringLiteral("条件が設定されてません。")});
    EXPECT_EQ(frame_.GetRules(),
              std::vector<TFilterRuleItem>{Rule(-1, QStringLiteral("X-Kind"), QStringLiteral("a"))});
}

TEST_F(TFrameConfigPop3FilterTest, DeleteAsksAndRemovesTheWholeSubtree) {
    TFilterRuleItem first = Rule(2, {}, QStringLiteral("a"));
    first.AddItem(Rule(0, {}, QStringLiteral("b")));
    const TFilterRuleItem second = Rule(1, {}, QStringLiteral("c"));
    frame_.SetRules({first, second});
    // Rules are loaded but none is selected, so delete is not offered.
    EXPECT_FALSE(Action("ActionConditionDelete")->isEnabled());
    Select(Tree()->topLevelItem(0));
    ui_.QueueAnswer(IUserInteraction::Answer::No);
    Action("ActionConditionDelete")->trigger();
    // The size counts roots: "a" and "c" make 2, and the child "b" is not included.
    EXPECT_EQ(frame_.GetRules().size(), 2u);
    ui_.QueueAnswer(IUserInteraction::Answer::Yes);
    Action("ActionConditionDelete")->trigger();
    // Both attempts asked, the refused one and the accepted one.
    EXPECT_EQ(ui_.Messages("question"),
              QStringList(2, QStringLiteral("選択中のアイテムを削除します。\nよろしいですか？")));
    EXPECT_EQ(frame_.GetRules(), std::vector<TFilterRuleItem>{second});

    frame_.Clear();
    EXPECT_TRUE(frame_.GetRules().empty());
    EXPECT_TRUE(Child<QRadioButton>(&frame_, "RadioButtonFindType0")->isChecked());
}

TEST_F(TFrameConfigPop3FilterTest, InsertWithRulesOffersTheAndOrMenu) {
    frame_.SetRules({Rule(2, {}, QStringLiteral("a"))});
    Edit(QStringLiteral("To (宛先)"), QStringLiteral("b"));
    // With rules present the action opens the menu and returns while it is still up, so the checks
    // can run before a choice is made.
    Action("ActionConditionInsert")->trigger();
    auto* menu = frame_.findChild<QMenu*>(QStringLiteral("PopupMenuBtnConditionInsert"));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(frame_.GetRules().size(), 1u); // nothing added until a choice
    // Closes the popup so that it does not stay open beyond the test.
    menu->hide();
}
