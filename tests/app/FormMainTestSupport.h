/*
 * Lets a test set in advance what the user would answer and read back afterwards what the main
 * window asked for. The deques and handlers are filled before a command is triggered; a dialog
 * call that has a queue takes its front entry, and an empty queue counts as cancelled. What the
 * window passed in is kept in public members. TestApp has to run before the first widget is made,
 * because Qt widgets need an application object.
 */
#pragma once
// Doubles for the main window's services: dialogs that answer from a queue and a tray that can say
// whether the desktop has one. No modal window ever opens.
#include "TFormMain.h"
#include "TMailReveiveConfig.h"
#include "TTaskTrayIcon.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <deque>

// Kept until the process ends: destroying it after the test framework's own statics crashes.
inline QApplication& TestApp() {
    // QApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Keltra"));
        Gui::SetApplicationTitle(QStringLiteral("Keltra メール自動データベース変換ソフト"));
        return a;
    }();
    return *app;
}

inline TOrderedParamString MakeParam(const QString& key, const QString& field, int fieldOrder) {
    TOrderedParamString p;
    p.SetParamKey(key);
    p.SetFieldName(field);
    p.SetFieldOrder(fieldOrder);
    return p;
}

class TFormMainDialogsDouble : public TFormMainDialogs {
public:
    struct TEdit {
        int RowType;
        bool HadCurrent;
    };

    bool IsBuilt(TCommand) const override { return true; }

    bool EditParam(int rowType, const TOrderedParamString* current, int,
                   TOrderedParamString& result) override {
        // Recorded before the queue is looked at, so a cancelled call counts too.
        Edits.push_back({rowType, current != nullptr});
        if (Params.empty())
            return false;
        result = Params.front();
        Params.pop_front();
        return true;
    }
    bool EditParamOrder(const std::vector<TOrderedParamString>&,
                        std::vector<TOrderedParamString>& result) override {
        if (Lists.empty())
            return false;
        result = Lists.front();
        Lists.pop_front();
        return true;
    }
    bool EditParamsFromMail(const std::vector<TOrderedParamString>&, const QStringList& mailLines,
                            std::vector<TOrderedParamString>& result) override {
        MailLines = mailLines;
        // The answer comes from Lists, the same queue as for EditParamOrder, so a test that uses
        // both must queue its answers in the order of the calls.
        return EditParamOrder({}, result);
    }
    bool SelectSortColumn(const QStringList& names, int, int& column) override {
        SortNames = names;
        if (SortColumns.empty())
            return false;
        column = SortColumns.front();
        SortColumns.pop_front();
        return true;
    }
    void Open(TCommand command, const QString&) override { Opened.push_back(command); }
    bool SelectMailSource(TMailType, const QString&, QString&) override {
        ++MailSourceDialogs;
        return false;
    }
    int MailSourceDialogs = 0;
    bool EditReceiveSettings(TMailReveiveConfig& settings) override {
        if (!OnEditReceiveSettings)
            return false;
        OnEditReceiveSettings(settings);
        return true;
    }
    int ReceiveMail(TMailReveiveConfig& settings, const std::function<void(const QString&, bool)>& onLog,
                    const std::function<void()>& onUidlRecorded, bool*) override {
        ++ReceiveWindows;
        // Kept even when the receive fails or has no handler, so a test can call it later on its
        // own.
        OnUidlRecorded = onUidlRecorded;
        if (!OnReceiveMail)
            return 2;
        const int result = OnReceiveMail(settings, onLog);
        // Only a result of 0 reports the recording, and only once the handler is done; other
        // results return without the call.
        if (result == 0 && onUidlRecorded)
            onUidlRecorded();
        return result;
    }
    int ReceiveWindows = 0;
    std::function<void()> OnUidlRecorded; // what the last receive was given

    std::deque<TOrderedParamString> Params;
    std::deque<std::vector<TOrderedParamString>> Lists;
    std::deque<int> SortColumns;
    std::vector<TEdit> Edits;
    QStringList SortNames;
    QStringList MailLines;
    std::vector<TCommand> Opened;
    // The POP3 settings dialog pressed OK after this edit; none: cancelled.
    std::function<void(TMailReveiveConfig&)> OnEditReceiveSettings;
    std::function<int(TMailReveiveConfig&, const std::function<void(const QString&, bool)>&)> OnReceiveMail;
};

class TTaskTrayIconDouble : public ITaskTrayIcon {
public:
    explicit TTaskTrayIconDouble(bool available) : Available(available) {}
    bool IsAvailable() const override { return Available; }
    void SetVisible(bool visible) override { Visible = visible; }
    bool IsVisible() const override { return Visible; }
    void SetIcon(const QIcon& icon, const QString& toolTip) override {
        Icon = icon;
        ToolTip = toolTip;
    }
    void SetContextMenu(QMenu* menu) override { Menu = menu; }
    void SetOnDoubleClick(std::function<void()> handler) override { DoubleClick = std::move(handler); }

    bool Available;
    bool Visible = false;
    QIcon Icon;
    QString ToolTip;
    // The menu is pointed to and not owned, so it is valid only as long as its owner keeps it.
    QMenu* Menu = nullptr;
    // A test calls this to act as the double click on the icon.
    std::function<void()> DoubleClick;
};
