#pragma once
// Arguments that give an xvfb-run call an X server of its own. With "-a" alone, tests started
// together pick the same free display number and one of them loses its server; each test process
// starts its search at a number of its own instead.
#include <QCoreApplication>
#include <QStringList>

inline QStringList XvfbRunArguments() {
    return {QStringLiteral("-a"), QStringLiteral("-n"),
            QString::number(100 + QCoreApplication::applicationPid() % 400 * 10)};
}
