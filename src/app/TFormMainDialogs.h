#pragma once
// The windows and dialogs the main window opens. Those not built yet report so through IsBuilt, and
// the main window keeps their commands disabled; the later windows fill this class in. Tests derive
// from it to answer in place of the modal dialogs.
#include "TOrderedParamString.h"
#include "Tmailtype.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TFormConvertDialogs;
class TMailReveiveConfig;
class TSettingFile;

class TFormMainDialogs {
public:
    enum TCommand {
        ParamEdit,       // parameter editor, blank-column and line-number-column editors
        ParamOrderEdit,  // output-order editor
        ParamsFromMail,  // parameters from a sample mail
        MailSource,      // mail-source chooser
        SortColumn,      // sort-column chooser
        Convert,         // conversion window
        Pop3Setting,     // POP3 settings dialog
        Pop3Receive,     // receive window
        Pop3ClearLog,    // forgetting the received mails
        Pop3LogSave,     // protocol log switch
        Pop3LogShow,     // protocol-log window
        SettingCommon,   // common settings dialog
        SettingProject,  // project settings dialog
        SettingAutoExec, // batch-file wizard
        SettingClear,    // clear-settings dialog
        About,           // version dialog
    };

    // The owner of the dialogs.
    explicit TFormMainDialogs(QWidget* owner = nullptr) : FOwner(owner) {}
    virtual ~TFormMainDialogs() = default;
    void SetOwner(QWidget* owner) { FOwner = owner; }

    virtual bool IsBuilt(TCommand command) const;

    // The editor of one parameter: row type 2 or 3 opens the blank-column or line-number editor,
    // any other the parameter editor; current is the parameter to edit, none for a new one. True
    // with the edited parameter in result when the user pressed OK.
    virtual bool EditParam(int rowType, const TOrderedParamString* current, int columnCount,
                           TOrderedParamString& result);
    virtual bool EditParamOrder(const std::vector<TOrderedParamString>& params,
                                std::vector<TOrderedParamString>& result);
    virtual bool EditParamsFromMail(const std::vector<TOrderedParamString>& params,
                                    const QStringList& mailLines, std::vector<TOrderedParamString>& result);
    // True with the chosen location in path.
    virtual bool SelectMailSource(TMailType mailType, const QString& location, QString& path);
    // The column (0-based, -1 for none) chosen among the names, current preselected; false when cancelled.
    virtual bool SelectSortColumn(const QStringList& names, int current, int& column);
    // Writes the user's changes into the project in memory on OK.
    virtual void EditProjectSettings(TSettingFile& project);
    // The POP3 settings dialog on the settings; true, with the dialog's settings (their UIDL store
    // empty), when the user pressed OK.
    virtual bool EditReceiveSettings(TMailReveiveConfig& settings);
    // The receive window on the settings, whose UIDL store it updates: 0 done, 1 cancelled, 2 failed.
    // onUidlRecorded, when given, runs on the worker's thread after each change of the store, and
    // uidlRecordFailed, when given, tells afterwards whether its failure stopped the receive.
    virtual int ReceiveMail(TMailReveiveConfig& settings,
                            const std::function<void(const QString& text, bool detail)>& onLog,
                            const std::function<void()>& onUidlRecorded = {},
                            bool* uidlRecordFailed = nullptr);
    // The dialogs of a conversion window.
    virtual std::unique_ptr<TFormConvertDialogs> CreateConvertDialogs(QWidget* owner);
    // The commands whose windows take nothing from the main window yet.
    virtual void Open(TCommand command, const QString& projectFile);

protected:
    QWidget* FOwner;
};
