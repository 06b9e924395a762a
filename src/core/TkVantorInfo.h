#pragma once
// The main program's application information: the version values of the running program, the
// product's web page, the project-file extension, and registering or removing the project
// extension's file association through the association program.
#include "Tkappinfo.h"

#include <QString>

class QObject;

class TkVantorInfo : public TkAppInfo {
public:
    // Raises Exception "バージョン情報を取得できません" on first use when the build has no version table.
    static TkVantorInfo& GetInstance();

    QString GetHomePage() const;
    QString GetProjectFileExt() const { return QStringLiteral(".KLX"); }

private:
    TkVantorInfo() = default;
};

// Registers (registerFlag) or removes the association of ext for the current user or all users.
// ownerWindow is the window the association program belongs to; the desktop places it by itself.
void SetFileAssociation(bool registerFlag, QObject* ownerWindow, const QString& ext, const QString& fileType,
                        bool allUsers);
