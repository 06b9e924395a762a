#pragma once
// Arguments of the form -name:value (or /name:value), looked up by name.
#include <QString>
#include <QStringList>

class TArgsParser {
public:
    void Add(const QString& Arg) { FArgs.append(Arg); }
    // Whether an argument starts with "-" or "/" and the switch (without regard to case). A prefix
    // match: the switch "name" matches "-name:x" and "-names" alike.
    bool Has(const QString& Switch) const;
    // The rest of the first matching argument without one leading ":"; empty when none matches or
    // the switch is empty.
    QString Get(const QString& Switch) const;

private:
    int IndexOf(const QString& Switch) const;

    QStringList FArgs;
};
