/*
 * Lets the user put parameters into their output order by moving them between two grids. Both
 * grids are built over the two lists of the one FEdit, and each button, shortcut and double click
 * just calls a method of FEdit. SetList fills it before the dialog is shown, and GetResult is read
 * from it afterwards. Leaving with OK passes through a question when parameters are still without
 * a place.
 */
#include "TFormEditParamOrder.h"

#include "Help.h"
#include "TGridConvertParam.h"
#include "UserInteraction.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

TFormEditParamOrder::TFormEditParamOrder(QWidget* owner) : TDialogForm(owner) {
    setObjectName(QStringLiteral("FormEditParamOrder"));
    setWindowTitle(QStringLiteral("パラメータの出力順設定"));
    setSizeGripEnabled(true);

    auto* left = new QGroupBox(QStringLiteral("設定前パラメータリスト"), this);
    left->setObjectName(QStringLiteral("PanelOriginal"));
    FSourceGrid = new TGridConvertParam(FEdit.Source(), left);
    FSourceGrid->setObjectName(QStringLiteral("SourceGrid"));
    SetHint(FSourceGrid, QStringLiteral("設定前パラメータリスト|出力順がまだ決まっていないパラメータです。"
                                        "ダブルクリックで右のリストの選択位置の次に追加します。"));
    auto* right = new QGroupBox(QStringLiteral("設定済みパラメータリスト"), this);
    right->setObjectName(QStringLiteral("PanelEdit"));
    FOrderedGrid = new TGridConvertParam(FEdit.Ordered(), right);
    FOrderedGrid->setObjectName(QStringLiteral("OrderedGrid"));
    SetHint(FOrderedGrid, QStringLiteral("設定済みパラメータリスト|CSVファイルの列の順に並んだパラメータです。"
                                         "ダブルクリックで左のリストに戻します。"));
    (new QVBoxLayout(left))->addWidget(FSourceGrid);
    (new QVBoxLayout(right))->addWidget(FOrderedGrid);

    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    // Each row holds all that one move needs, down to the method of FEdit it calls. Insert moves
    // one parameter to the right and Ctrl+Insert all of them; Delete and Ctrl+Delete move them
    // back.
    const std::tuple<const char*, QString, QString, QKeySequence, void (TParamOrderEdit::*)()> actions[] = {
        {"ActionAdd", QStringLiteral(">"), QStringLiteral("パラメータを追加する|パラメータを追加する"),
         QKeySequence(Qt::Key_Insert), &TParamOrderEdit::Add},
        {"ActionAddAll", QStringLiteral(">>"), QStringLiteral("すべてのパラメータを追加する|すべてのパラメータを追加する"),
         QKeySequence(Qt::CTRL | Qt::Key_Insert), &TParamOrderEdit::AddAll},
        {"ActionDelete", QStringLiteral("<"), QStringLiteral("パラメータを削除する|パラメータを削除する"),
         QKeySequence(Qt::Key_Delete), &TParamOrderEdit::Remove},
        {"ActionDeleteAll", QStringLiteral("<<"), QStringLiteral("すべてのパラメータを削除する|すべてのパラメータを削除する"),
         QKeySequence(Qt::CTRL | Qt::Key_Delete), &TParamOrderEdit::RemoveAll},
    };
    for (const auto& [name, caption, hint, key, move] : actions) {
        auto* button = new QToolButton(this);
        // Six characters are the length of "Action", so "ActionAddAll" names its button
        // "BtnAddAll". A new row has to keep that prefix.
        button->setObjectName(QStringLiteral("Btn") + QString::fromLatin1(name).mid(6));
        button->setDefaultAction(MakeAction(name, caption, hint, key, move));
        button->setFixedWidth(32);
        moves->addWidget(button);
    }
    moves->addStretch(1);
    // The clicked index is not passed on: Add and Remove take no argument and work from what FEdit
    // itself holds.
    connect(FSourceGrid, &QAbstractItemView::doubleClicked, this, [this] { FEdit.Add(); });
    connect(FOrderedGrid, &QAbstractItemView::doubleClicked, this, [this] { FEdit.Remove(); });

    auto* halves = new QHBoxLayout;
    halves->addWidget(left, 1);
    halves->addLayout(moves);
    halves->addWidget(right, 1);

    QDialogButtonBox* buttons = MakeButtons(HelpPage::ParamOrder);
    SetHint(OkButton(), QStringLiteral("|現在の順番を登録する"));
    // The cancel button is found by name inside the button box, so the box has to be made first.
    SetHint(buttons->findChild<QPushButton*>(QStringLiteral("BtnCancel")),
            QStringLiteral("キャンセル|現在の入力を破棄し、前の画面に戻ります。"));
    QPushButton* retry = buttons->addButton(QStringLiteral("やり直し(&R)"), QDialogButtonBox::ResetRole);
    retry->setObjectName(QStringLiteral("BtnRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { FEdit.Reset(); });
    connect(OkButton(), &QPushButton::clicked, this, &TFormEditParamOrder::ActionOkExecute);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(halves, 1);
    layout->addWidget(buttons);
    layout->addWidget(StatusBar());
    resize(720, 420);
}

QAction* TFormEditParamOrder::MakeAction(const char* name, const QString& caption, const QString& hint,
                                         const QKeySequence& key, void (TParamOrderEdit::*move)()) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(key);
    SetHint(a, hint);
    connect(a, &QAction::triggered, this, [this, move] { (FEdit.*move)(); });
    // With the action added to the dialog itself, its shortcut belongs to the whole window and not
    // just to the button.
    addAction(a);
    return a;
}

void TFormEditParamOrder::showEvent(QShowEvent* event) {
    // The base class handles the event first; the widths are then set on each show, when the grids
    // have been laid out.
    TDialogForm::showEvent(event);
    FSourceGrid->SetColumnWidths();
    FOrderedGrid->SetColumnWidths();
}

void TFormEditParamOrder::ActionOkExecute() {
    // With nothing left unset the dialog closes at once. Otherwise only Yes goes on to accept; No
    // and Cancel both return to the dialog with the order kept as it is.
    if (FEdit.HasUnset() &&
        UserInteraction().Ask(QStringLiteral("未設定のパラメータがあります。\nパラメータを登録してよろしいですか？"),
                              IUserInteraction::Buttons::YesNoCancel,
                              IUserInteraction::Answer::Yes) != IUserInteraction::Answer::Yes)
        return;
    accept();
}
