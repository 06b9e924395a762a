#pragma once
// The help as a test sees it: F1 pressed in a window, or a help button clicked, with the recording
// user interaction installed, gives the URL opened; the pages are the ones beside the test programs,
// the build tree's copy of what is installed.
#include "Help.h"
#include "UserInteraction.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <string>

#include <gtest/gtest.h>

// The URL the help opens for a page ("main.html", or "main.html#parameters" for a section).
inline std::string HelpUrl(const QString& page) {
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    QUrl url = QUrl::fromLocalFile(Platform::HelpDir() + QLatin1Char('/') + page.left(hash));
    if (hash >= 0)
        url.setFragment(page.mid(hash + 1));
    return url.toString().toStdString();
}

// What the user was shown while action ran: the URLs opened and the warnings, one a line.
inline std::string HelpOpened(TRecordingUserInteraction& ui, const std::function<void()>& action) {
    ui.Clear();
    action();
    QStringList shown;
    for (const auto& r : ui.Records())
        if (r.kind == QLatin1String("url") || r.kind == QLatin1String("warning"))
            shown.append(r.message);
    ui.Clear();
    return shown.join(QLatin1Char('\n')).toStdString();
}

// F1 with the focus on widget, in its window made the active one.
inline void PressF1(QWidget* widget) {
    QWidget* window = widget->window();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << window->objectName().toStdString();
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_F1);
}

// The page is among the help pages, and so is the section it names.
inline ::testing::AssertionResult HelpPageExists(const QString& page) {
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    QFile f(Platform::HelpDir() + QLatin1Char('/') + page.left(hash));
    if (!f.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << f.fileName().toStdString() << " is missing";
    const QString anchor = page.mid(hash + 1);
    if (hash >= 0 && !QString::fromUtf8(f.readAll()).contains(QStringLiteral("id=\"%1\"").arg(anchor)))
        return ::testing::AssertionFailure() << page.toStdString() << ": no such section";
    return ::testing::AssertionSuccess();
}

// F1 in the widget opens page, and page is there.
inline void ExpectF1Opens(TRecordingUserInteraction& ui, QWidget* widget, const QString& page) {
    ASSERT_NE(widget, nullptr) << page.toStdString();
    EXPECT_EQ(HelpOpened(ui, [widget] { PressF1(widget); }), HelpUrl(page))
        << widget->objectName().toStdString();
    EXPECT_TRUE(HelpPageExists(page));
}
