#pragma once
// The application for the window tests and a user interaction that records, answers from a queue and
// can run a hook of the test's own when a question is asked.
#include "TFilterRuleItem.h"
#include "UserInteraction.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

inline void PrintTo(const TFilterRuleItem& rule, std::ostream* os) {
    *os << rule.ToText().toStdString();
}

// Made before the dovecot suites make a plain core application; kept until the process ends.
QApplication& TestApp();

class THookedUserInteraction : public TRecordingUserInteraction {
public:
    // Runs on the window thread before the queued answer is taken.
    std::function<void(const QString& message)> OnAsk;

    Answer Ask(const QString& message, Buttons buttons, Answer defaultAnswer,
               const QString& caption) override {
        if (OnAsk)
            OnAsk(message);
        return TRecordingUserInteraction::Ask(message, buttons, defaultAnswer, caption);
    }
    QStringList Messages(const QString& kind) const {
        QStringList result;
        for (const Record& r : Records())
            if (r.kind == kind)
                result << r.message;
        return result;
    }
};

template <class T> T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Replaces a line edit's text as the user would type it.
void TypeInto(QWidget* parent, const char* name, const QString& text);
