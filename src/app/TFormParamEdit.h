#pragma once
// The editor of one ordinary parameter: its key and where it lies, how many lines the value takes,
// where it starts and ends and how it is post-processed.
#include "TFormAbstructParamEdit.h"

#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

// Whether the text compiles as a conversion compiles a key or an end string: empty when it does,
// else the warning "正規表現エラー", the message and the matcher's reason, one a line.
QString CheckRegExp(const QString& text, const QString& message);

class TFormParamEdit : public TFormAbstructParamEdit {
    Q_OBJECT
public:
    struct THeaderParamStr {
        QString Caption;
        QString Key;
        QString FieldName;
    };

    explicit TFormParamEdit(QWidget* owner);

    TOrderedParamString GetParam() const override;
    void SetParam(const TOrderedParamString& param) override;
    // The OK button's checks; the dialog closes only when they pass.
    void BtnOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* CreateParamPage();
    QWidget* CreateAdvancedPage();
    QWidget* CreateEndStringPage();
    void InitHeaderList();
    bool IsHeader() const;
    bool IsOneLine() const;
    TCheckResult Check();

    void EditKeyChange();
    void EditKeyExit();
    void EditFieldNameChange();
    void CheckBoxFieldNameClick();
    void RadioGroupPosTypeClick();
    void RadioGroupRowCountClick();
    void CheckBoxEndStringRegExpClick();
    void CheckBoxMailAddressClick();
    void CheckBoxMailNameClick();
    void CheckBoxSameLineClick();
    void UpdateSameLineEnabled();

    QString FHeaderSeparator;
    std::vector<THeaderParamStr> FHeaderList;
    bool FFirstShow = true;
    // The drop-down entry the key came from, -1 once the user types.
    int FKeyItem = -1;

    QTabWidget* PageControl;
    QComboBox* EditKey;
    QCheckBox* CheckBoxFieldName;
    QCheckBox* CheckBoxRegExt;
    QLineEdit* EditFieldName;
    QGroupBox* RadioGroupPosType;
    QButtonGroup* PosType;
    QGroupBox* RadioGroupRowCount;
    QButtonGroup* RowCount;
    QGroupBox* GroupBoxStartLine;
    QRadioButton* RadioButtonStartLineFirst;
    QRadioButton* RadioButtonStartLineSecond;
    QLineEdit* EditStartLineNumber;
    QLabel* LabelStartLineNumber;
    QLineEdit* EditKeySearchRange;
    QCheckBox* CheckBoxTrim;
    QCheckBox* CheckBoxOneLine;
    QCheckBox* CheckBoxStringCount;
    QLineEdit* EditStringCount;
    QCheckBox* CheckBoxAutoFormat;
    QLineEdit* EditAutoFormat;
    QCheckBox* CheckBoxMailAddress;
    QCheckBox* CheckBoxMailAddressAll;
    QCheckBox* CheckBoxMailName;
    QCheckBox* CheckBoxSameLine;
    QGroupBox* RadioGroupSameLine;
    QButtonGroup* SameLine;
    QCheckBox* CheckBoxContainParamString;
    QLineEdit* EditEndString;
    QCheckBox* CheckBoxEndStringRegExp;
    QCheckBox* CheckBoxEndStringLeftMatch;
    QCheckBox* CheckBoxEndStringLineHead;
};
