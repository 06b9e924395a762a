#pragma once
// Appends lines to a read-only log, keeping the newest line in view from its start.
#include <QStringList>

class QPlainTextEdit;

void AppendMemoLines(QPlainTextEdit* memo, const QStringList& lines);
