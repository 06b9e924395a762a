#pragma once
// One send job: the file the main program hands the sending program as its only argument.
#include "TMailData.h"
#include "TMailServerConfig.h"

#include <QString>

#include <memory>

namespace sender {

class TProjectFile {
public:
    // Reads and checks the job (UTF-8 INI). Raises Exception "設定ファイルにまちがいがあります。\n"
    // followed by the first problem when the job cannot be sent, and EInOutError, naming the path,
    // when it is no regular file or cannot be read.
    static std::unique_ptr<TProjectFile> Load(const QString& path);

    // The job file's text as UTF-8, without a byte-order mark; empty when it cannot be read or is no
    // regular file.
    static QString ReadText(const QString& path);

    TMailServerConfig MailServer;
    TMailData MailData;
    QString MailLog;     // send log; empty for none
    QString ErrorLog;    // error log; empty for none
    int ErrorDialog = 1; // 1 warning box, 2 tray balloon, anything else nothing
    int WindowState = 0; // 0 window, 1 tray icon, anything else neither
};

} // namespace sender
