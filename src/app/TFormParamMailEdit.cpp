/*
 * Lets the user build a parameter list next to a sample mail, with the grid above and the
 * read-only mail text below. Menus, tool bar and side buttons trigger one shared set of QAction
 * objects, so enabling or disabling an action in UpdateActions reaches them together. Text
 * selected in the mail becomes the key of a new parameter, an editor dialog completes it, and the
 * result is stored in FGrid, which the grid widget displays. The owner loads the list with
 * AppendParams and the mail with SetMailLines, runs the dialog, and reads GetParams once done has
 * turned the user's answer into accepted or rejected.
 */
#include "TFormParamMailEdit.h"

#include "CSV.h"
#include "Help.h"
#include "StringUtility.h"
#include "TFormParamEdit.h"
#include "TFormSpaceParamEdit.h"
#include "TGridConvertParam.h"
#include "TWindowProgram.h"
#include "UserInteraction.h"
#include "WindowHelpers.h"

#include <QAction>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// FRunEditor starts as a plain exec() compared with Accepted. Both the insert and the update
// action open their editors through it, so a runner given to SetEditorRunner replaces the modal
// dialog in both places.
TFormParamMailEdit::TFormParamMailEdit(QWidget* owner)
    : TDialogForm(owner), FRunEditor([](TFormAbstructParamEdit& e) { return e.exec() == QDialog::Accepted; }) {
    setObjectName(QStringLiteral("FormParamMailEdit"));
    setWindowTitle(QStringLiteral("パラメータ登録"));
    setSizeGripEnabled(true);

    ActionParamInsert = MakeAction("ActionParamInsert", QStringLiteral("追加(&I)"),
                                   QStringLiteral("パラメータを追加|新しいパラメータを追加するためのパラメータ入力"
                                                  "画面を表示します。"));
    ActionParamInsert->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    ActionParamUpdate = MakeAction("ActionParamUpdate", QStringLiteral("修正(&U)"),
                                   QStringLiteral("パラメータを修正|パラメータリストで選択されているパラメータを"
                                                  "修正するためのパラメータ入力画面を表示します。"));
    ActionParamDelete = MakeAction("ActionParamDelete", QStringLiteral("削除(&D)"),
                                   QStringLiteral("パラメータを削除|パラメータリストで選択されているパラメータを"
                                                  "削除します。"));
    ActionParamUp = MakeAction("ActionParamUp", QStringLiteral("上へ(&U)"),
                               QStringLiteral("パラメータを上に移動|パラメータリストで選択されているパラメータの"
                                              "順番を上へ移動します。"));
    ActionParamDown = MakeAction("ActionParamDown", QStringLiteral("下へ(&D)"),
                                 QStringLiteral("パラメータを下に移動|パラメータリストで選択されているパラメータ"
                                                "の順番を下へ移動します。"));
    ActionFileClose = MakeAction("ActionFileClose", QStringLiteral("閉じる(&X)"),
                                 QStringLiteral("閉じる|パラメータ登録画面を閉じます。"));
    ActionConfigFont = MakeAction("ActionConfigFont", QStringLiteral("フォントの設定(&F)"),
                                  QStringLiteral("フォントの設定|フォント設定ダイアログを表示します。"));
    ActionHelpShow =
        MakeAction("ActionHelpShow", QStringLiteral("ヘルプ(&H)"), QStringLiteral("ヘルプ|ヘルプを表示します。"));
    QStyle* s = style();
    ActionFileClose->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));
    ActionParamInsert->setIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
    ActionParamUpdate->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
    ActionParamDelete->setIcon(s->standardIcon(QStyle::SP_TrashIcon));
    ActionHelpShow->setIcon(s->standardIcon(QStyle::SP_MessageBoxQuestion));

    auto* menu = new QMenuBar(this);
    QMenu* file = menu->addMenu(QStringLiteral("ファイル(&F)"));
    file->addAction(ActionFileClose);
    QMenu* param = menu->addMenu(QStringLiteral("パラメータ(&P)"));
    param->addActions({ActionParamInsert, ActionParamUpdate, ActionParamDelete});
    param->addSeparator();
    param->addActions({ActionParamUp, ActionParamDown});
    menu->addMenu(QStringLiteral("設定(&S)"))->addAction(ActionConfigFont);
    menu->addMenu(QStringLiteral("ヘルプ(&H)"))->addAction(ActionHelpShow);
    auto* bar = new QToolBar(this);
    bar->setIconSize(QSize(20, 20));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(ActionFileClose);
    bar->addSeparator();
    bar->addActions({ActionParamInsert, ActionParamUpdate, ActionParamDelete});
    bar->addSeparator();
    bar->addAction(ActionConfigFont);
    bar->addSeparator();
    bar->addAction(ActionHelpShow);
    // The tool bar keeps the letter of close, which no other control has; the letters of the others
    // belong to the buttons beside the grid and to the menus, so it shows those without.
    Gui::SetButtonAction(qobject_cast<QToolButton*>(bar->widgetForAction(ActionFileClose)), ActionFileClose);
    // The icon text is what the tool bar shows. The menus keep using the action's text, so their
    // access letters stay as they are.
    ActionParamInsert->setIconText(QStringLiteral("追加"));
    ActionParamUpdate->setIconText(QStringLiteral("修正"));
    ActionParamDelete->setIconText(QStringLiteral("削除"));
    ActionConfigFont->setIconText(QStringLiteral("フォントの設定"));
    ActionHelpShow->setIconText(QStringLiteral("ヘルプ"));

    auto* top = new QWidget(this);
    FParamGrid = new TGridConvertParam(FGrid, top);
    FParamGrid->setObjectName(QStringLiteral("ParamGrid"));
    auto* buttons = new QVBoxLayout;
    // An empty caption means the button takes the action's own text. Update and delete get the
    // letters E and R here because their own U and D are also the letters of up and down, and
    // would occur twice among the five buttons.
    const std::pair<QAction*, QString> shown[] = {{ActionParamInsert, QString()},
                                                  {ActionParamUpdate, QStringLiteral("修正(&E)")},
                                                  {ActionParamDelete, QStringLiteral("削除(&R)")},
                                                  {ActionParamUp, QString()},
                                                  {ActionParamDown, QString()}};
    for (const auto& [action, caption] : shown) {
        auto* b = new QPushButton(caption.isEmpty() ? action->text() : caption, top);
        // Dropping the six letters of "Action" turns "ActionParamUp" into "BtnParamUp", so this
        // relies on each action's name starting with that word.
        b->setObjectName(QStringLiteral("Btn") + action->objectName().mid(6));
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        // A push button has no link to an action of its own, so both directions are wired by hand:
        // a click triggers the action, and a change of the action's enabled state is copied to the
        // button. Both start enabled and so agree from the beginning.
        connect(action, &QAction::enabledChanged, b, &QWidget::setEnabled);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(FParamGrid, 1);
    topLayout->addLayout(buttons);

    FEditor = new QPlainTextEdit(this);
    FEditor->setObjectName(QStringLiteral("FEditor"));
    FEditor->setReadOnly(true);
    // This must follow setReadOnly, which itself resets the interaction flags to selection by
    // mouse. In the other order the keyboard could no longer select text.
    FEditor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The context menu then consists of the actions added to the editor instead of the standard
    // copy menu, so a selection can be turned into a parameter where it was made.
    FEditor->setContextMenuPolicy(Qt::ActionsContextMenu);
    FEditor->addAction(ActionParamInsert);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(top);
    splitter->addWidget(FEditor);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    // A QDialog has no menu bar area of its own; the layout reserves the space above its other
    // items.
    layout->setMenuBar(menu);
    layout->addWidget(bar);
    layout->addWidget(splitter, 1);
    layout->addWidget(StatusBar());

    connect(ActionParamInsert, &QAction::triggered, this, &TFormParamMailEdit::ActionParamInsertExecute);
    connect(ActionParamUpdate, &QAction::triggered, this, &TFormParamMailEdit::ActionParamUpdateExecute);
    // The row is checked again although the action is disabled without one, and the actions are
    // worked out anew because both the current row and the row count may have changed.
    connect(ActionParamDelete, &QAction::triggered, this, [this] {
        if (FGrid.HasCurrent())
            FGrid.Delete(FGrid.GetRow());
        UpdateActions();
    });
    connect(ActionParamUp, &QAction::triggered, this, [this] {
        if (FGrid.GetRow() > 1)
            FGrid.MoveUp(FGrid.GetRow());
        UpdateActions();
    });
    connect(ActionParamDown, &QAction::triggered, this, [this] {
        if (FGrid.GetRow() < FGrid.GetRowCount() - 1)
            FGrid.MoveDown(FGrid.GetRow());
        UpdateActions();
    });
    connect(ActionFileClose, &QAction::triggered, this, &QWidget::close);
    connect(ActionConfigFont, &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, FEditor->font(), this);
        if (ok)
            FEditor->setFont(font);
    });
    connect(ActionHelpShow, &QAction::triggered, this,
            [] { Platform::ShowHelpPage(HelpPage::ParamMailEdit); });
    Gui::SetWindowHelp(this, HelpPage::ParamMailEdit);
    connect(FParamGrid, &TGridConvertParam::RowSelected, this, &TFormParamMailEdit::UpdateActions);
    // A double click calls the method directly and not through ActionParamUpdate, so the action's
    // disabled state doesn't stop it. The check for a current row at the start of the method does.
    connect(FParamGrid, &QAbstractItemView::doubleClicked, this, &TFormParamMailEdit::ActionParamUpdateExecute);
    resize(640, 560);
    // Brings the actions in line with the list before the window is first shown.
    UpdateActions();
}

// FGrid is a member and is destroyed before the base class deletes the child widgets, so the grid
// widget outlives it for a moment. The change callback is emptied while both still exist.
TFormParamMailEdit::~TFormParamMailEdit() {
    FGrid.SetOnChange({});
}

// Adding the action to the dialog itself makes its shortcut, such as Ctrl+I, work whichever child
// has the focus. The hint is a short title and a full sentence joined by "|".
QAction* TFormParamMailEdit::MakeAction(const char* name, const QString& caption, const QString& hint) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    SetHint(a, hint);
    addAction(a);
    return a;
}

void TFormParamMailEdit::AppendParams(const std::vector<TOrderedParamString>& params) {
    FGrid.AppendList(params, true);
    UpdateActions();
}

// Repainting is held back while the text is replaced. No break follows the last line: "a" and "b"
// give "a\nb", and an empty list clears the pane.
void TFormParamMailEdit::SetMailLines(const QStringList& lines) {
    FEditor->setUpdatesEnabled(false);
    FEditor->setPlainText(lines.join(QLatin1Char('\n')));
    FEditor->setUpdatesEnabled(true);
    FEditor->moveCursor(QTextCursor::Start);
}

// Qt separates the lines of a selection with U+2029 and not with "\n", so two selected lines
// "Name" and "Tel" arrive as one string with that character between them. Without a selection the
// key is empty.
QString TFormParamMailEdit::SelectedKey() const {
    QString text = FEditor->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return TUtility::DeleteLastReturn(text);
}

// Row 1 is the highest place a parameter can take and the row count less one the lowest. With a
// row count of 4, row 1 can only move down, row 2 both ways and row 3 only up. Call this after
// every change of the list or of the current row.
void TFormParamMailEdit::UpdateActions() {
    const bool current = FGrid.HasCurrent();
    ActionParamUpdate->setEnabled(current);
    ActionParamDelete->setEnabled(current);
    ActionParamUp->setEnabled(current && FGrid.GetRow() > 1);
    ActionParamDown->setEnabled(current && FGrid.GetRow() < FGrid.GetRowCount() - 1);
}

// The limit is tested before the editor opens, so nobody fills in a parameter that can't be added.
// The last one is accepted at a count of MAX_COL_COUNT - 1.
void TFormParamMailEdit::ActionParamInsertExecute() {
    if (FGrid.GetCount() >= Csv::TCsvUtility::MAX_COL_COUNT) {
        UserInteraction().ShowInformation(QStringLiteral("これ以上パラメータは登録できません。"));
        return;
    }
    TFormParamEdit editor(this);
    // The editor opens with the selected text as key, a single-line value and the mail body as
    // position; the user can change these before OK.
    TOrderedParamString prepared;
    prepared.SetParamKey(SelectedKey());
    prepared.SetRowType(TOrderedParamString::rtSingleLine);
    prepared.SetPosType(TOrderedParamString::ptBody);
    editor.SetParam(prepared);
    if (FRunEditor(editor))
        FGrid.Add(FGrid.AsNewLastColumn(editor.GetParam()));
    UpdateActions();
}

// Blank and line number columns have their own editor, other row types share the ordinary one.
// Both are used through the common base class, so the steps after the choice are the same.
void TFormParamMailEdit::ActionParamUpdateExecute() {
    if (!FGrid.HasCurrent())
        return;
    const TOrderedParamString current = FGrid.GetCurrent();
    std::unique_ptr<TFormAbstructParamEdit> editor;
    if (current.GetRowType() == TOrderedParamString::rtBlank ||
        current.GetRowType() == TOrderedParamString::rtLineNumber)
        editor = std::make_unique<TFormSpaceParamEdit>(this, current.GetRowType());
    else
        editor = std::make_unique<TFormParamEdit>(this);
    editor->SetParam(current);
    if (FRunEditor(*editor)) {
        TOrderedParamString edited = editor->GetParam();
        // The order belongs to the place in the list and not to what was edited, so the old one is
        // put back before the row is replaced.
        edited.SetFieldOrder(current.GetFieldOrder());
        FGrid.Update(FGrid.GetRow(), edited);
    }
    UpdateActions();
}

// The result passed in doesn't matter on the first call, since the answer to the question decides
// between accepted and rejected. FClosing is set before the base is called, so a further call
// during closing goes straight through and the question isn't put twice.
void TFormParamMailEdit::done(int result) {
    if (FClosing) {
        TDialogForm::done(result);
        return;
    }
    switch (UserInteraction().Ask(QStringLiteral("設定されたパラメータを登録します。よろしいですか？"),
                                  IUserInteraction::Buttons::YesNoCancel, IUserInteraction::Answer::Yes)) {
    case IUserInteraction::Answer::Yes:
        FClosing = true;
        TDialogForm::done(QDialog::Accepted);
        break;
    case IUserInteraction::Answer::No:
        FClosing = true;
        TDialogForm::done(QDialog::Rejected);
        break;
    // Returning without calling the base leaves the dialog open with its list unchanged.
    default:
        return;
    }
    // The question's box and this dialog go one right after the other, and the window manager may
    // then give the keyboard to no window at all: the owner takes it back.
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        owner->window()->activateWindow();
}

// The base handles the new size first, then the columns are fitted to it. FParamGrid has to exist
// by then; the constructor creates it before it calls resize.
void TFormParamMailEdit::resizeEvent(QResizeEvent* event) {
    TDialogForm::resizeEvent(event);
    FParamGrid->SetColumnWidths();
}
