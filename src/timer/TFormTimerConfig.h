#pragma once
// The scheduler's settings dialog (start-up, tray, the ".KPG" association) and its version dialog.
#include <QDialog>

class QCheckBox;
class QStatusBar;
class QTabWidget;
class TVantorTimerConfig;

class TFormTimerConfig : public QDialog {
    Q_OBJECT
public:
    TFormTimerConfig(QWidget* parent, TVantorTimerConfig& config);

    // Copies the boxes into the settings and writes them; an error keeps the dialog open.
    void BitBtn1Click();

protected:
    bool event(QEvent* event) override;

private:
    void Associate(bool registerFlag, bool allUsers);

    TVantorTimerConfig& FConfig;
    QTabWidget* PageControl1;
    QCheckBox* CheckBoxOpenFile;
    QCheckBox* CheckBoxStartupMinimized;
    QCheckBox* CheckBoxStartTimer;
    QCheckBox* CheckBoxCreateShortcutStartup;
    QCheckBox* CheckBoxInTaskTray;
    QStatusBar* StatusBar1;
};

class TFormTimerAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormTimerAbout(QWidget* parent = nullptr);
};
