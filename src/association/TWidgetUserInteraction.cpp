/*
 * Each message, question or folder choice becomes a static Qt dialog call that blocks until the
 * user has answered, with the active window as its parent. Ask maps the default answer to a Qt
 * button through ToButton, and its closing switch maps the pressed button back. No state is kept
 * here: the wait cursor sits on Qt's application-wide stack, so a QApplication must exist first.
 */
#include "TWidgetUserInteraction.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>

namespace {
// Null while no window of the program is active; the dialog then opens without a parent.
QWidget* Owner() {
    return QApplication::activeWindow();
}

QString Caption(const QString& caption) {
    return caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
}

QMessageBox::StandardButton ToButton(IUserInteraction::Answer a) {
    switch (a) {
    case IUserInteraction::Answer::Yes: return QMessageBox::Yes;
    case IUserInteraction::Answer::No: return QMessageBox::No;
    case IUserInteraction::Answer::Ok: return QMessageBox::Ok;
    case IUserInteraction::Answer::Cancel: return QMessageBox::Cancel;
    }
    // For a value outside the enum: NoButton lets Qt pick the default button itself.
    return QMessageBox::NoButton;
}
} // namespace

void TWidgetUserInteraction::ShowWarning(const QString& message, const QString& caption) {
    QMessageBox::warning(Owner(), Caption(caption), message);
}

void TWidgetUserInteraction::ShowError(const QString& message, const QString& caption) {
    QMessageBox::critical(Owner(), Caption(caption), message);
}

void TWidgetUserInteraction::ShowInformation(const QString& message, const QString& caption) {
    QMessageBox::information(Owner(), Caption(caption), message);
}

IUserInteraction::Answer TWidgetUserInteraction::Ask(const QString& message, Buttons buttons, Answer defaultAnswer,
                                                     const QString& caption) {
    // YesNoCancel extends this set, OkCancel replaces it.
    QMessageBox::StandardButtons set = QMessageBox::Yes | QMessageBox::No;
    if (buttons == Buttons::YesNoCancel)
        set |= QMessageBox::Cancel;
    else if (buttons == Buttons::OkCancel)
        set = QMessageBox::Ok | QMessageBox::Cancel;
    switch (QMessageBox::question(Owner(), Caption(caption), message, set, ToButton(defaultAnswer))) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ok: return Answer::Ok;
    // Escape or closing the box gives Cancel where that button is shown, but No in a Yes/No box,
    // since Qt falls back on the single button with the no role.
    default: return Answer::Cancel;
    }
}

void TWidgetUserInteraction::BeginWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TWidgetUserInteraction::EndWaitCursor() {
    QApplication::restoreOverrideCursor();
}

void TWidgetUserInteraction::ProcessMessages() {
    QApplication::processEvents();
}

QSize TWidgetUserInteraction::PrimaryScreenSize() const {
    const QScreen* s = QApplication::primaryScreen();
    // Without a screen the caller still gets a non-empty size to lay out with.
    return s ? s->size() : QSize(1024, 768);
}

bool TWidgetUserInteraction::SelectDirectory(const QString& caption, const QString&, const QString& initialDir,
                                             const QList<std::pair<QString, QString>>&, QString& folder) {
    const QString chosen = QFileDialog::getExistingDirectory(Owner(), caption, initialDir);
    // Qt reports a cancelled dialog as an empty string.
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

void TWidgetUserInteraction::OpenUrl(const QString& url) {
    // A bare host name gets a scheme, and an absolute path becomes a file URL.
    QDesktopServices::openUrl(QUrl::fromUserInput(url));
}
