#pragma once
// Removing what the program keeps for the user: the project extension's associations and the
// settings file (which also holds the recent-project list), with its folder when that is left empty.
#include <QString>

#include <functional>

class QObject;

// Registers (true) or removes an extension's association: window, extension, file-type text, all users.
using TFileAssociator = std::function<void(bool, QObject*, const QString&, const QString&, bool)>;

// The association program by default.
TFileAssociator DefaultFileAssociator();

// Removes the associations of ext for the current user and for all users, deletes the settings
// file and then its folder when empty. True when the settings file no longer exists.
bool ClearSettings(const TFileAssociator& associate, QObject* ownerWindow, const QString& ext,
                   const QString& settingsFile);
