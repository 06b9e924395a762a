/*
 * Carries out the program's messages, questions, file choices and cursor changes with Qt widgets.
 * Constructing the object starts a process-wide record of which window was active last. The
 * message boxes and file dialogs first pick an owner window through that record, run modally on it
 * and hand the focus back when they end. The file dialogs take their in/out arguments as the
 * starting values and overwrite them only when the user accepts, so a cancelled call returns false
 * and leaves them as they were.
 */
#include "TQtUserInteraction.h"

#include "WindowHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWindow>

namespace {

// The top-level windows in the order they were last active, the latest last. A dialog that has just
// closed leaves no window active until the desktop activates its owner again; a box asked meanwhile
// belongs to the window that was active before, not to whichever window was opened first.
QList<QPointer<QWidget>>& ActiveHistory() {
    // The QPointer entries turn null when their window is destroyed, so the list never holds a
    // dangling pointer.
    static QList<QPointer<QWidget>> history;
    return history;
}

void Remember(QWidget* window) {
    QList<QPointer<QWidget>>& history = ActiveHistory();
    // Removing the window before appending it keeps each one in the list once: after A, B, C,
    // remembering A gives B, C, A. Entries of destroyed windows go at the same time, and a null
    // argument does only this pruning.
    history.removeIf([window](const QPointer<QWidget>& w) { return w.isNull() || w == window; });
    if (window)
        history.append(window);
}

void FollowActiveWindow() {
    static bool following = false;
    // The flag makes the connections once, however many objects are constructed. Without an
    // application object it stays false, so a later construction can still connect.
    if (following || !qApp)
        return;
    following = true;
    Remember(QApplication::activeWindow());
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget*) {
        // A moment with no active window is skipped on purpose: the window active before it must
        // stay last in the history for Owner to find.
        if (QWidget* active = QApplication::activeWindow())
            Remember(active);
    });
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow*) {
        if (QWidget* active = QApplication::activeWindow())
            Remember(active);
    });
}

// The window a dialog belongs to: the active one, else the modal dialog on top, else the window that
// was active last and is still shown, else the first visible top-level window.
QWidget* Owner() {
    if (QWidget* w = QApplication::activeWindow())
        return w;
    if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible())
        return w;
    const QList<QPointer<QWidget>>& history = ActiveHistory();
    // Hidden windows are passed over but stay in the list, since they may be shown again.
    for (auto it = history.crbegin(); it != history.crend(); ++it)
        if (!it->isNull() && (*it)->isVisible())
            return *it;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return w;
    return nullptr;
}

// The window a dialog was asked from gets the focus back when the dialog closes, so that its keys
// work again at once.
class TOwnerFocus {
public:
    // The owner is determined before the dialog opens, because the dialog itself becomes the
    // active window afterwards. It is held as a QPointer since it may be destroyed while the
    // dialog runs its event loop.
    TOwnerFocus() : FOwner(Owner()) {}
    ~TOwnerFocus() { Gui::ReturnFocus(FOwner); }
    TOwnerFocus(const TOwnerFocus&) = delete;
    TOwnerFocus& operator=(const TOwnerFocus&) = delete;
    QWidget* Get() const { return FOwner; }

private:
    QPointer<QWidget> FOwner;
};

QString Caption(const QString& caption) {
    return caption.isEmpty() ? Gui::ApplicationTitle() : caption;
}

void Show(QMessageBox::Icon icon, const QString& message, const QString& caption) {
    // Declared before the box so that it is destroyed after it: the focus goes back only once the
    // box is gone. The other dialogs keep the same order.
    const TOwnerFocus owner;
    QMessageBox box(icon, Caption(caption), message, QMessageBox::NoButton, owner.Get());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace

TQtUserInteraction::TQtUserInteraction() {
    FollowActiveWindow();
}

void TQtUserInteraction::ShowWarning(const QString& message, const QString& caption) {
    Show(QMessageBox::Warning, message, caption);
}

void TQtUserInteraction::ShowError(const QString& message, const QString& caption) {
    Show(QMessageBox::Critical, message, caption);
}

void TQtUserInteraction::ShowInformation(const QString& message, const QString& caption) {
    Show(QMessageBox::Information, message, caption);
}

IUserInteraction::Answer TQtUserInteraction::Ask(const QString& message, Buttons buttons,
                                                 Answer defaultAnswer, const QString& caption) {
    const TOwnerFocus owner;
    QMessageBox box(QMessageBox::Question, Caption(caption), message, QMessageBox::NoButton, owner.Get());
    QList<std::pair<QPushButton*, Answer>> answers;
    // Records which answer each button stands for, to be looked up after exec. A default answer
    // that has no button in this set matches nothing, and Qt then chooses the default button.
    auto add = [&](const QString& text, QMessageBox::ButtonRole role, Answer answer) {
        QPushButton* b = box.addButton(text, role);
        answers.append({b, answer});
        if (answer == defaultAnswer)
            box.setDefaultButton(b);
    };
    if (buttons == Buttons::OkCancel) {
        add(QStringLiteral("OK"), QMessageBox::AcceptRole, Answer::Ok);
    } else {
        add(QStringLiteral("はい(&Y)"), QMessageBox::YesRole, Answer::Yes);
        add(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole, Answer::No);
    }
    // Qt takes a sole RejectRole button, or failing that a sole NoRole button, as the one Escape
    // stands for. Cancel fills that part here, and the No button does in the set without it.
    if (buttons != Buttons::YesNo)
        add(QStringLiteral("キャンセル"), QMessageBox::RejectRole, Answer::Cancel);
    box.exec();
    // With buttons added by hand the return value of exec does not identify the answer, so the
    // clicked button is compared instead.
    for (const auto& [button, answer] : answers)
        if (box.clickedButton() == button)
            return answer;
    // Closed by its title bar: the question was not answered yes.
    return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
}

void TQtUserInteraction::BeginWaitCursor() {
    // Qt stacks override cursors, so each call needs exactly one EndWaitCursor; nested pairs work.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TQtUserInteraction::EndWaitCursor() {
    QApplication::restoreOverrideCursor();
}

void TQtUserInteraction::ProcessMessages() {
    // Pending clicks, timers and repaints run inside this call, so callers must expect their own
    // state to have changed when it returns.
    QCoreApplication::processEvents();
}

QSize TQtUserInteraction::PrimaryScreenSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1024, 768);
}

bool TQtUserInteraction::SelectDirectory(const QString& caption, const QString&, const QString& initialDir,
                                         const QList<std::pair<QString, QString>>&, QString& folder) {
    const TOwnerFocus owner;
    const QString chosen = QFileDialog::getExistingDirectory(owner.Get(), caption, initialDir);
    // The dialog reports a cancel as an empty string.
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

void TQtUserInteraction::OpenUrl(const QString& url) {
    const QFileInfo file(url);
    // An existing absolute path is turned into a file URL, which keeps a character such as # as
    // part of the name. Other text, including a relative path, goes to fromUserInput, which can
    // add a missing scheme to a host name.
    QDesktopServices::openUrl(file.isAbsolute() && file.exists() ? QUrl::fromLocalFile(url)
                                                                 : QUrl::fromUserInput(url));
}

bool TQtUserInteraction::GetOpenFileName(const QString& caption, const QString& filter, QString& path) {
    const TOwnerFocus owner;
    const QString chosen = QFileDialog::getOpenFileName(owner.Get(), caption, path, filter);
    if (chosen.isEmpty())
        return false;
    path = chosen;
    return true;
}

bool TQtUserInteraction::GetSaveFileName(const QString& caption, const QString& filter, QString& path) {
    const TOwnerFocus owner;
    // Qt asks for confirmation itself before an existing file is accepted, so the caller need not
    // ask again.
    const QString chosen = QFileDialog::getSaveFileName(owner.Get(), caption, path, filter);
    if (chosen.isEmpty())
        return false;
    path = chosen;
    return true;
}

bool TQtUserInteraction::GetSaveTextFileName(const QString& caption, const QString& filter, QString& path,
                                             QString& encoding) {
    const TOwnerFocus owner;
    QFileDialog dialog(owner.Get(), caption, path, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own dialog, which takes the encoding row under its file-type row.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* encodings = new QComboBox(&dialog);
    encodings->setObjectName(QStringLiteral("ComboBoxEncoding"));
    encodings->addItems({QStringLiteral("ANSI"), QStringLiteral("UTF-8")});
    // The box is not editable, so a text that is not in the list changes nothing and ANSI, the
    // first entry, stays selected.
    encodings->setCurrentText(encoding);
    // The grid is an internal of Qt's dialog, hence the checked cast. rowCount gives the first row
    // below the existing ones; if the layout is of another kind, the row is not added and the box
    // keeps its preset value.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        const int row = grid->rowCount();
        auto* label = new QLabel(QStringLiteral("文字コード(&E):"), &dialog);
        label->setBuddy(encodings);
        grid->addWidget(label, row, 0);
        grid->addWidget(encodings, row, 1);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // Path and encoding are written together, only after acceptance, so the caller never gets one
    // without the other.
    path = dialog.selectedFiles().constFirst();
    encoding = encodings->currentText();
    return true;
}
