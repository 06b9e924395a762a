#pragma once
// Edits a list of header filter rules as a tree: a root is a rule of the list, a node's children are
// its child rules (they narrow it), and nodes side by side are alternatives. Used on the receive
// conditions of the POP3 settings and on the main window's load conditions.
#include "TFilterRuleItem.h"

#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TFrameConfigPop3Filter : public QWidget {
    Q_OBJECT
public:
    explicit TFrameConfigPop3Filter(QWidget* parent = nullptr);

    // Copies of the rules, children as child nodes; every node expanded.
    void SetRules(const std::vector<TFilterRuleItem>& rules);
    // The tree as rules: each node's children become its rule's child rules.
    std::vector<TFilterRuleItem> GetRules() const;
    // Header none, text empty, "ある時", both flags off, tree empty.
    void Clear();
    // The rule the edit controls describe (no children, regular expression off).
    TFilterRuleItem RuleFromEdits() const;
    void SetConditionCaption(const QString& caption);

    // The enabled state of the six commands, set in this one place.
    void UpdateActions();

signals:
    // The user inserted, replaced or deleted a rule.
    void RulesChanged();

private:
    void ActionConditionInsertExecute();
    // asChild: a child of the selected node, else a sibling.
    void InsertRule(bool asChild);
    void ActionConditionUpdateExecute();
    void ActionConditionEditExecute();
    void ActionConditionDeleteExecute();
    void ResetEdits();
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const TFilterRuleItem& rule);

    QGroupBox* GroupBoxCondition;
    QComboBox* ComboBoxConditionHeader;
    QComboBox* ComboBoxConditionText;
    QRadioButton* RadioButtonFindType0;
    QRadioButton* RadioButtonFindType1;
    QCheckBox* CheckBoxDiscriminateCase;
    QCheckBox* CheckBoxLineHead;
    QToolButton* BtnConditionInsert;
    QTreeWidget* TreeViewItem;
    QMenu* PopupMenuBtnConditionInsert;
    QAction *ActionConditionInsert, *ActionConditionUpdate, *ActionConditionEdit, *ActionConditionDelete,
        *ActionConditionInsertAnd, *ActionConditionInsertOr;
};
