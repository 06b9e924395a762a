#pragma once
// The chooser behind the main window's browse button: the folder, mail file or Outlook folder of the
// project's mail type, starting from the location already entered.
#include "Tmailtype.h"

#include <QString>

class QWidget;

// True with the chosen location in path; false (path untouched) when nothing was chosen. A mail type
// that is not a known code raises the mail type's exception.
bool SelectMailSource(TMailType mailType, const QString& location, QWidget* parent, QString& path);
