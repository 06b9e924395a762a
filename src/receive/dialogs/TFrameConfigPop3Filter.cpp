/*
 * Edits a tree of receive rules: the controls on top describe one rule, and the actions carry it
 * into the tree or back. Nested rule lists come in through SetRules and go out through GetRules;
 * in between, the nesting exists only as tree nodes, each holding its own rule without children.
 * The enabled state of the actions follows from the edits and the current node, and UpdateActions
 * has to run after either changes. RulesChanged is emitted for inserting, replacing and deleting
 * by the user, but not for SetRules or Clear.
 */
#include "TFrameConfigPop3Filter.h"

#include "UserInteraction.h"
#include "WindowHelpers.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The item index is the rule's predefined header index.
const char* const kHeaderItems[TFilterRuleItem::kHeaderCount] = {
    "From (差出人)",
    "To (宛先)",
    "Subject (件名)",
    "Reply-To (返信先)",
    "From, Sender, X-Sender (送信者)",
    "To, Cc, Bcc (受信者)",
    "[body] (本文(POP3のみ))",
    "Date (日付)",
    "Cc",
    "Bcc",
    "Sender",
    "X-Sender",
    "Content-Type",
    "Message-Id",
    "References",
    "In-Reply-To",
    "Message-Id, References, In-Reply-To",
    "Disposition-Notification-To",
    "Resent-From",
    "Resent-To",
    "Resent-Reply-To",
    "Resent-Cc",
    "Resent-Bcc",
    "Resent-Date",
};

// A tree node owns its rule; the rule's own child list is not used, the child nodes are.
class TRuleNode : public QTreeWidgetItem {
public:
    // The node's text is taken from the rule just once, so code that changes Rule later has to set
    // the text again, as ActionConditionUpdateExecute does.
    explicit TRuleNode(const TFilterRuleItem& rule) : Rule(rule) {
        Rule.SetItems({});
        setText(0, Rule.GetDisplayText());
    }
    TFilterRuleItem Rule;
};

// Rebuilds a rule with its whole subtree by recursion, in the order of the child nodes. The cast
// holds because AddNode, the one place that creates nodes for this tree, makes them TRuleNode.
TFilterRuleItem RuleOf(const QTreeWidgetItem* node) {
    TFilterRuleItem rule = static_cast<const TRuleNode*>(node)->Rule;
    std::vector<TFilterRuleItem> children;
    for (int i = 0; i < node->childCount(); ++i)
        children.push_back(RuleOf(node->child(i)));
    rule.SetItems(children);
    return rule;
}

} // namespace

TFrameConfigPop3Filter::TFrameConfigPop3Filter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameConfigPop3Filter"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    GroupBoxCondition = new QGroupBox(QStringLiteral("受信条件(&J)"), this);
    GroupBoxCondition->setObjectName(QStringLiteral("GroupBoxCondition"));
    auto* grid = new QGridLayout(GroupBoxCondition);
    auto* labelHeader = new QLabel(QStringLiteral("ヘッダ(&E)"), GroupBoxCondition);
    labelHeader->setObjectName(QStringLiteral("LabelConditionHeader"));
    ComboBoxConditionHeader = new QComboBox(GroupBoxCondition);
    ComboBoxConditionHeader->setObjectName(QStringLiteral("ComboBoxConditionHeader"));
    ComboBoxConditionHeader->setEditable(true);
    // Typed headers must not become items: an added entry would have an index that stands for no
    // predefined header.
    ComboBoxConditionHeader->setInsertPolicy(QComboBox::NoInsert);
    // Added in array order, so that the combo box index can be used directly as the rule's header
    // index, both when reading the edits and when loading a rule.
    for (const char* item : kHeaderItems)
        ComboBoxConditionHeader->addItem(QString::fromUtf8(item));
    labelHeader->setBuddy(ComboBoxConditionHeader);
    auto* labelText = new QLabel(QStringLiteral("文字列(&K)"), GroupBoxCondition);
    labelText->setObjectName(QStringLiteral("LabelConditionText"));
    ComboBoxConditionText = new QComboBox(GroupBoxCondition);
    ComboBoxConditionText->setObjectName(QStringLiteral("ComboBoxConditionText"));
    ComboBoxConditionText->setEditable(true);
    ComboBoxConditionText->setInsertPolicy(QComboBox::NoInsert);
    labelText->setBuddy(ComboBoxConditionText);
    grid->addWidget(labelHeader, 0, 0);
    grid->addWidget(ComboBoxConditionHeader, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("に"), GroupBoxCondition), 0, 2);
    grid->addWidget(labelText, 1, 0);
    grid->addWidget(ComboBoxConditionText, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("が"), GroupBoxCondition), 1, 2);
    grid->setColumnStretch(1, 1);

    auto* flags = new QHBoxLayout;
    RadioButtonFindType0 = new QRadioButton(QStringLiteral("ある時(&W)"), GroupBoxCondition);
    RadioButtonFindType0->setObjectName(QStringLiteral("RadioButtonFindType0"));
    // The two radio buttons share a parent and so exclude each other; checking one clears the
    // other, and one of them is checked from the start.
    RadioButtonFindType0->setChecked(true);
    RadioButtonFindType1 = new QRadioButton(QStringLiteral("ない時(&N)"), GroupBoxCondition);
    RadioButtonFindType1->setObjectName(QStringLiteral("RadioButtonFindType1"));
    CheckBoxDiscriminateCase = new QCheckBox(QStringLiteral("英大小文字を区別(&U)"), GroupBoxCondition);
    CheckBoxDiscriminateCase->setObjectName(QStringLiteral("CheckBoxDiscriminateCase"));
    CheckBoxLineHead = new QCheckBox(QStringLiteral("行頭(&B)"), GroupBoxCondition);
    CheckBoxLineHead->setObjectName(QStringLiteral("CheckBoxLineHead"));
    // The casts give the list a single element type, which the loop over a braced list needs.
    for (QWidget* w :
         {static_cast<QWidget*>(RadioButtonFindType0), static_cast<QWidget*>(RadioButtonFindType1),
          static_cast<QWidget*>(CheckBoxDiscriminateCase), static_cast<QWidget*>(CheckBoxLineHead)})
        flags->addWidget(w);
    flags->addStretch(1);
    grid->addLayout(flags, 2, 0, 1, 3);
    layout->addWidget(GroupBoxCondition);

    const auto makeAction = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setProperty("category", QStringLiteral("条件一覧"));
        return a;
    };
    ActionConditionInsert = makeAction("ActionConditionInsert", QStringLiteral("↓追加(&A)"));
    ActionConditionUpdate = makeAction("ActionConditionUpdate", QStringLiteral("↓置換(&R)"));
    ActionConditionEdit = makeAction("ActionConditionEdit", QStringLiteral("↑編集(&I)"));
    ActionConditionDelete = makeAction("ActionConditionDelete", QStringLiteral("削除(&D)"));
    ActionConditionInsertAnd =
        makeAction("ActionConditionInsertAnd", QStringLiteral("絞り込み(&And)条件として追加"));
    ActionConditionInsertOr =
        makeAction("ActionConditionInsertOr", QStringLiteral("並列(&Or)条件として追加"));

    auto* buttons = new QHBoxLayout;
    auto* labelList = new QLabel(QStringLiteral("条件一覧(&L)"), this);
    labelList->setObjectName(QStringLiteral("LabelConditionList"));
    buttons->addWidget(labelList);
    buttons->addStretch(1);
    for (QAction* a :
         {ActionConditionInsert, ActionConditionUpdate, ActionConditionEdit, ActionConditionDelete}) {
        auto* b = new QToolButton(this);
        // Drops the six letters of "Action": "ActionConditionInsert" gives the button name
        // "BtnConditionInsert".
        b->setObjectName(QStringLiteral("Btn") + a->objectName().mid(6));
        Gui::SetButtonAction(b, a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(b);
        // Kept because the popup menu is placed under this button.
        if (a == ActionConditionInsert)
            BtnConditionInsert = b;
    }
    layout->addLayout(buttons);

    TreeViewItem = new QTreeWidget(this);
    TreeViewItem->setObjectName(QStringLiteral("TreeViewItem"));
    TreeViewItem->setHeaderHidden(true);
    TreeViewItem->setIndentation(19);
    TreeViewItem->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeViewItem->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click loads the rule into the edits, so it must not fold or unfold the node as
    // well.
    TreeViewItem->setExpandsOnDoubleClick(false);
    // Two rows at the least: the frame fits the main window's first size.
    TreeViewItem->setMinimumHeight(2 * TreeViewItem->fontMetrics().height() + 2 * TreeViewItem->frameWidth() +
                                   8);
    labelList->setBuddy(TreeViewItem);
    layout->addWidget(TreeViewItem, 1);

    PopupMenuBtnConditionInsert = new QMenu(this);
    PopupMenuBtnConditionInsert->setObjectName(QStringLiteral("PopupMenuBtnConditionInsert"));
    PopupMenuBtnConditionInsert->addActions({ActionConditionInsertAnd, ActionConditionInsertOr});

    connect(ActionConditionInsert, &QAction::triggered, this, [this] { ActionConditionInsertExecute(); });
    connect(ActionConditionInsertAnd, &QAction::triggered, this, [this] { InsertRule(true); });
    connect(ActionConditionInsertOr, &QAction::triggered, this, [this] { InsertRule(false); });
    connect(ActionConditionUpdate, &QAction::triggered, this, [this] { ActionConditionUpdateExecute(); });
    connect(ActionConditionEdit, &QAction::triggered, this, [this] { ActionConditionEditExecute(); });
    connect(ActionConditionDelete, &QAction::triggered, this, [this] { ActionConditionDeleteExecute(); });
    connect(TreeViewItem, &QTreeWidget::itemDoubleClicked, this, [this] { ActionConditionEditExecute(); });
    connect(TreeViewItem, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(ComboBoxConditionHeader, &QComboBox::editTextChanged, this, [this] { UpdateActions(); });
    connect(ComboBoxConditionText, &QComboBox::editTextChanged, this, [this] { UpdateActions(); });
    // The first item added to a combo box becomes its current one, so the header would start out
    // filled; this empties it and sets the first state of the actions.
    Clear();
}

void TFrameConfigPop3Filter::SetConditionCaption(const QString& caption) {
    GroupBoxCondition->setTitle(caption);
}

// Inserting needs a header and a text, replacing a header and a current node. A missing text does
// not disable replacing; ActionConditionUpdateExecute warns about it instead.
void TFrameConfigPop3Filter::UpdateActions() {
    const bool header = !ComboBoxConditionHeader->currentText().isEmpty();
    const bool insert = header && !ComboBoxConditionText->currentText().isEmpty();
    const bool selected = TreeViewItem->currentItem() != nullptr;
    ActionConditionInsert->setEnabled(insert);
    ActionConditionInsertAnd->setEnabled(insert);
    ActionConditionInsertOr->setEnabled(insert);
    ActionConditionUpdate->setEnabled(selected && header);
    ActionConditionEdit->setEnabled(selected);
    ActionConditionDelete->setEnabled(selected);
}

// Adds the rule below parent, or at the top level when parent is null, and then its children below
// the new node. The tree owns the nodes from then on.
QTreeWidgetItem* TFrameConfigPop3Filter::AddNode(QTreeWidgetItem* parent, const TFilterRuleItem& rule) {
    auto* node = new TRuleNode(rule);
    if (parent)
        parent->addChild(node);
    else
        TreeViewItem->addTopLevelItem(node);
    // The children come from the rule passed in, since the copy in the node has already lost its
    // own.
    for (const TFilterRuleItem& child : rule.GetItems())
        AddNode(node, child);
    return node;
}

// Replaces the whole tree but leaves the edits as they are. Painting is off meanwhile, so the rows
// do not appear one by one, and the tree is expanded only once all nodes exist.
void TFrameConfigPop3Filter::SetRules(const std::vector<TFilterRuleItem>& rules) {
    TreeViewItem->setUpdatesEnabled(false);
    TreeViewItem->clear();
    for (const TFilterRuleItem& rule : rules)
        AddNode(nullptr, rule);
    TreeViewItem->expandAll();
    TreeViewItem->setUpdatesEnabled(true);
    UpdateActions();
}

std::vector<TFilterRuleItem> TFrameConfigPop3Filter::GetRules() const {
    std::vector<TFilterRuleItem> rules;
    for (int i = 0; i < TreeViewItem->topLevelItemCount(); ++i)
        rules.push_back(RuleOf(TreeViewItem->topLevelItem(i)));
    return rules;
}

// The find type and the check boxes keep their state, so the next rule starts with the same
// options. The header text is cleared separately from the index, because typed text need not
// belong to an item.
void TFrameConfigPop3Filter::ResetEdits() {
    ComboBoxConditionHeader->setCurrentIndex(-1);
    ComboBoxConditionHeader->setEditText(QString());
    ComboBoxConditionText->setEditText(QString());
}

// Unlike ResetEdits, this also puts the options back to their defaults and empties the tree.
void TFrameConfigPop3Filter::Clear() {
    ResetEdits();
    RadioButtonFindType0->setChecked(true);
    CheckBoxDiscriminateCase->setChecked(false);
    CheckBoxLineHead->setChecked(false);
    TreeViewItem->clear();
    UpdateActions();
}

// Builds a single rule without children from the controls. It does not check for empty fields; the
// callers have to do that.
TFilterRuleItem TFrameConfigPop3Filter::RuleFromEdits() const {
    TFilterRuleItem rule;
    const QString header = ComboBoxConditionHeader->currentText();
    // Typed text that names an item is that item.
    const int index = ComboBoxConditionHeader->findText(header, Qt::MatchExactly);
    // "Cc" is found as item 8 and stored by index, whereas a header that is not in the list, such
    // as "List-Id", gives -1 and is stored by name.
    if (index < 0)
        rule.SetHeaderName(header);
    else
        rule.SetHeaderIndex(index);
    rule.SetText(ComboBoxConditionText->currentText());
    // Find type 1 means that the text must not occur, 0 that it must.
    rule.SetFindType(RadioButtonFindType1->isChecked() ? 1 : 0);
    // The rule's flag folds case; the box says case is told apart, so the two are opposites.
    rule.SetFoldCase(!CheckBoxDiscriminateCase->isChecked());
    rule.SetLineHead(CheckBoxLineHead->isChecked());
    return rule;
}

void TFrameConfigPop3Filter::ActionConditionInsertExecute() {
    // In an empty tree there is no node to narrow or to stand beside, so both kinds of insertion
    // give the same top-level rule and the menu is skipped.
    if (TreeViewItem->topLevelItemCount() == 0) {
        InsertRule(true);
        return;
    }
    // popup, not exec: the choice runs its own action.
    PopupMenuBtnConditionInsert->popup(
        BtnConditionInsert->mapToGlobal(QPoint(0, BtnConditionInsert->height())));
}

// A child narrows the current rule (And); a sibling under the same parent is an alternative to it
// (Or). With no current node, both go to the top level.
void TFrameConfigPop3Filter::InsertRule(bool asChild) {
    // The enabled state of this action stands for a filled header and text, so an incomplete rule
    // is not inserted.
    if (!ActionConditionInsert->isEnabled())
        return;
    QTreeWidgetItem* selected = TreeViewItem->currentItem();
    QTreeWidgetItem* parent = asChild ? selected : (selected ? selected->parent() : nullptr);
    QTreeWidgetItem* node = AddNode(parent, RuleFromEdits());
    // Otherwise a new child of a collapsed node would stay hidden.
    if (parent)
        parent->setExpanded(true);
    // The new node becomes current, so the next And goes below it: three in a row, from an empty
    // tree, build a chain three levels deep.
    TreeViewItem->setCurrentItem(node);
    ResetEdits();
    UpdateActions();
    // Emitted last, so that a listener calling GetRules already sees the new rule.
    emit RulesChanged();
}

// Replaces the rule inside the existing node, so its place in the tree and its child nodes stay.
void TFrameConfigPop3Filter::ActionConditionUpdateExecute() {
    auto* node = static_cast<TRuleNode*>(TreeViewItem->currentItem());
    if (!node)
        return;
    if (ComboBoxConditionText->currentText().isEmpty()) {
        UserInteraction().ShowWarning(QStringLiteral("条件が設定されてません。"));
        return;
    }
    // The frame has no control for the regular-expression flag: the replaced rule keeps its own.
    TFilterRuleItem rule = RuleFromEdits();
    rule.SetRegularExpression(node->Rule.GetRegularExpression());
    node->Rule = rule;
    node->setText(0, rule.GetDisplayText());
    ResetEdits();
    UpdateActions();
    emit RulesChanged();
}

// Only copies the current rule into the controls; the tree changes when the user then replaces or
// inserts, so RulesChanged is not emitted here.
void TFrameConfigPop3Filter::ActionConditionEditExecute() {
    const auto* node = static_cast<const TRuleNode*>(TreeViewItem->currentItem());
    if (!node)
        return;
    const TFilterRuleItem& rule = node->Rule;
    // The index is set before the text, because selecting an index also changes the edit text. A
    // negative index marks a header stored by name, whose label is then put in as typed text.
    ComboBoxConditionHeader->setCurrentIndex(rule.GetHeaderIndex());
    if (rule.GetHeaderIndex() < 0)
        ComboBoxConditionHeader->setEditText(rule.GetHeaderLabel());
    ComboBoxConditionText->setEditText(rule.GetText());
    (rule.GetFindType() == 1 ? RadioButtonFindType1 : RadioButtonFindType0)->setChecked(true);
    // Inverted as in RuleFromEdits, so loading a rule and replacing it unchanged keeps its flag.
    CheckBoxDiscriminateCase->setChecked(!rule.GetFoldCase());
    CheckBoxLineHead->setChecked(rule.GetLineHead());
    UpdateActions();
}

void TFrameConfigPop3Filter::ActionConditionDeleteExecute() {
    QTreeWidgetItem* node = TreeViewItem->currentItem();
    // Any answer other than Yes leaves the tree alone.
    if (!node || UserInteraction().Ask(QStringLiteral("選択中のアイテムを削除します。\nよろしいですか？"),
                                       IUserInteraction::Buttons::YesNo,
                                       IUserInteraction::Answer::No) != IUserInteraction::Answer::Yes)
        return;
    // Deleting a QTreeWidgetItem also takes it out of its tree. The current node is then another
    // one or none, so the actions are refreshed afterwards.
    delete node; // with its subtree
    UpdateActions();
    emit RulesChanged();
}
