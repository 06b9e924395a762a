#pragma once
// The version dialog: product name, version, legal notice and the product's web page.
#include <QDialog>

class QLabel;

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* owner);

    void FormShow();
    void lblURLClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* lblProductName;
    QLabel* lblVersionNo;
    QLabel* lblCopyright;
    QLabel* lblURL;
};
