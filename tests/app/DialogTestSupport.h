#pragma once
// What the dialog tests share: the recording user interaction, children by object name, and whether a
// control is on the page its dialog shows.
#include "FormMainTestSupport.h"
#include "UserInteraction.h"

#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

template <class T> T* Child(const QWidget& root, const char* name) {
    T* w = root.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Every page control on the way from the dialog to the widget shows the page that holds it.
inline bool IsOnShownPage(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (stack && qobject_cast<QTabWidget*>(stack->parentWidget()) && stack->currentWidget() != w)
            return false;
    }
    return true;
}

class TDialogTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }

    QStringList Messages(const QString& kind) const {
        QStringList list;
        for (const auto& r : ui_.Records())
            if (r.kind == kind)
                list.append(r.message);
        return list;
    }
    // The one warning shown since the last call, empty when none was.
    QString TakeWarning() {
        const QStringList w = Messages(QStringLiteral("warning"));
        ui_.Clear();
        EXPECT_LE(w.size(), 1) << w.join(QLatin1Char('|')).toStdString();
        return w.isEmpty() ? QString() : w.first();
    }

    TRecordingUserInteraction ui_;
    TScopedUserInteraction scope_{&ui_};
};
