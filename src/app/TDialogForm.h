#pragma once
// What every dialog of the main program shares: hints of the form "short|long" (the short part is
// the tool tip, the long part goes to the dialog's status bar), and the report of a failed input
// check: a warning naming the problem, the page that holds the field selected, the field focused.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QAction;
class QButtonGroup;
class QDialogButtonBox;
class QGroupBox;
class QPushButton;
class QStatusBar;

// A failed input check: the message and the object name of the field it is about.
struct TCheckFailure {
    QString Message;
    QString Control;
};
using TCheckResult = std::optional<TCheckFailure>;

class TDialogForm : public QDialog {
    Q_OBJECT
public:
    explicit TDialogForm(QWidget* owner);

    // The dialog's status bar, made on first use; the dialog puts it into its layout.
    QStatusBar* StatusBar();
    static void SetHint(QWidget* widget, const QString& hint);
    static void SetHint(QAction* action, const QString& hint);
    // A group of radio buttons numbered from 0 in the given number of columns, item 0 checked.
    static QGroupBox* MakeRadioGroup(QWidget* parent, const QString& name, const QString& title,
                                     const QStringList& items, QButtonGroup*& group, int columns = 1);
    // OK (the default button), Cancel (also Esc) and, with a help page, Help, which opens the page as
    // F1 does. OK and Cancel are named BtnOK and BtnCancel; OK is not connected, Cancel rejects.
    QDialogButtonBox* MakeButtons(const QString& helpPage = QString());
    QPushButton* OkButton() const { return FOk; }
    // Shows the warning, brings every page on the way to the field to the front and focuses it.
    void ShowFailure(const TCheckFailure& failure);

protected:
    bool event(QEvent* event) override;

private:
    QStatusBar* FStatusBar = nullptr;
    QPushButton* FOk = nullptr;
};

// The whole text as an integer; false for anything else (blanks included).
bool ReadInteger(const QString& text, int& value);
