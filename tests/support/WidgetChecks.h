#pragma once
// Checks of how windows look and answer, shared by the window tests: whether a layout gave every
// control the room it needs, whether a grid shows all its columns, whether an icon has anything
// drawn in it, whether the keyboard alone can work the window, and waiting for what a click or a key
// sets off.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QShortcutEvent>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <utility>

// The font of Japanese desktops (Debian's fonts-noto-cjk): taller lines than the offscreen default,
// and a widest letter that sets the smallest width a grid's header gives a column.
inline QFont JapaneseDesktopFont() {
    return QFont(QStringLiteral("Noto Sans CJK JP"), 9);
}

// Lets window messages run until the condition holds or the time is up; whether it held.
inline bool WaitFor(const std::function<bool()>& done, int msecs = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > msecs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The controls shown below root that their layout made smaller than they need (cut texts, buttons
// drawn over each other), each as its name and the two sizes.
inline QStringList Squeezed(const QWidget* root) {
    QStringList found;
    std::function<void(const QWidget*)> widget;
    std::function<void(const QLayout*)> layout = [&](const QLayout* l) {
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem* item = l->itemAt(i);
            if (const QWidget* w = item->widget())
                widget(w);
            else if (const QLayout* inner = item->layout())
                layout(inner);
        }
    };
    widget = [&](const QWidget* w) {
        if (!w->isVisible())
            return;
        if (w != root && w->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored) {
            // What a layout grants at the least: a minimum size set on the widget, else its hint,
            // never more than its maximum.
            QSize need = w->minimumSizeHint();
            if (w->minimumWidth() > 0)
                need.setWidth(w->minimumWidth());
            if (w->minimumHeight() > 0)
                need.setHeight(w->minimumHeight());
            need = need.boundedTo(w->maximumSize());
            if (w->width() < need.width() || w->height() < need.height())
                found.append(QStringLiteral("%1 %2x%3 < %4x%5")
                                 .arg(w->objectName().isEmpty()
                                          ? QString::fromLatin1(w->metaObject()->className())
                                          : w->objectName())
                                 .arg(w->width())
                                 .arg(w->height())
                                 .arg(need.width())
                                 .arg(need.height()));
        }
        if (const auto* tabs = qobject_cast<const QTabWidget*>(w)) {
            if (tabs->currentWidget())
                widget(tabs->currentWidget());
        } else if (w->layout()) {
            layout(w->layout());
        }
    };
    widget(root);
    return found;
}

// The headers of the grid's columns that are not whole inside its viewport or narrower than their
// header's text.
inline QStringList ColumnsOutOfView(const QTableView* grid) {
    QStringList out;
    const QAbstractItemModel* model = grid->model();
    const QFontMetrics metrics(grid->horizontalHeader()->font());
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        const int left = grid->columnViewportPosition(c);
        const int width = grid->columnWidth(c);
        if (grid->isColumnHidden(c) || left < 0 || left + width > grid->viewport()->width() ||
            width < metrics.horizontalAdvance(title) + 4)
            out.append(title);
    }
    return out;
}

// The icon has pixels that are not fully transparent.
inline bool IsDrawn(const QIcon& icon) {
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// Whether a menu offers the action too.
inline bool InAMenu(const QAction* action) {
    const QList<QObject*> owners = action->associatedObjects();
    return std::any_of(owners.begin(), owners.end(), [](QObject* o) { return qobject_cast<QMenu*>(o); });
}

// The letter a caption shows for Alt in parentheses, as "閉じる(&X)" and also "閉じる(X)" or
// "開く(O)..." show it; null when it shows none ("差出人(From)" is a name, "(C) 2026" a sign).
inline QChar ShownLetter(const QString& caption) {
    static const QRegularExpression shown(
        QStringLiteral("\\((?:&([A-Za-z0-9])[A-Za-z]*|([A-Za-z0-9]))\\)(?:\\.\\.\\.|:)?\\s*$"));
    const QRegularExpressionMatch m = shown.match(caption);
    if (!m.hasMatch())
        return {};
    return (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).at(0).toUpper();
}

// Records where Alt with a letter goes, and keeps it from doing anything there.
class TShortcutCatcher : public QObject {
public:
    TShortcutCatcher() { qApp->installEventFilter(this); }
    ~TShortcutCatcher() override { qApp->removeEventFilter(this); }
    struct THit {
        const QObject* Receiver;
        bool Ambiguous;
    };
    QList<THit> Hits;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Shortcut)
            return false;
        Hits.append({watched, static_cast<QShortcutEvent*>(event)->isAmbiguous()});
        return true;
    }
};

// What stands in the way of one who works the shown window with the keyboard alone, one line each:
// a button whose "&x" Alt+x does not press (also one whose caption lost the "&" of its action on
// the way, or shows its letter as "(X)" without the "&"), a label whose "&x" has no field to move to,
// a button neither Tab nor a letter reaches, and a letter that two visible controls or actions claim.
// When the window is the active one, each letter claimed once is also pressed, and must reach its
// control alone (what the control would then do is held back). `shared` holds the letters the window
// gives twice on purpose ("XS"). Only what is shown is looked at; KeyboardFaults looks at every page.
inline QStringList ShownKeyboardFaults(QWidget* window, const QString& shared = QString()) {
    QStringList faults;
    struct TClaim {
        QString Who;
        const QObject* Control;
    };
    QMap<QString, QList<TClaim>> claims; // letter -> what claims it
    const auto name = [](const QObject* o) {
        return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                         : o->objectName();
    };
    const auto claim = [&](const QString& text, const QObject* control, bool shown = true) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            claims[QString(QChar(key[0].key()))].append(
                {name(control) + QStringLiteral(" \"") + text + QLatin1Char('"'), control});
        // A letter shown without the "&" that makes Alt with it work.
        else if (const QChar letter = ShownLetter(text); shown && !letter.isNull())
            faults.append(QStringLiteral("%1 \"%2\": shows the letter %3, which Alt does not reach")
                              .arg(name(control), text, letter));
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            const QString text = button->text();
            const QKeySequence key = QKeySequence::mnemonic(text);
            const auto* tool = qobject_cast<const QToolButton*>(button);
            const QAction* action = tool ? tool->defaultAction() : nullptr;
            if (!key.isEmpty() && button->shortcut() != key)
                faults.append(
                    QStringLiteral("%1 \"%2\": Alt with its letter does not press it").arg(name(w), text));
            // A tool bar shows its actions without their letters where a menu gives them.
            else if (action && key.isEmpty() && ShownLetter(text).isNull() &&
                     !(qobject_cast<const QToolBar*>(w->parentWidget()) && InAMenu(action)) &&
                     !QKeySequence::mnemonic(action->text()).isEmpty() &&
                     !action->shortcuts().contains(QKeySequence::mnemonic(action->text())))
                faults.append(QStringLiteral("%1 \"%2\": the \"&\" of its action \"%3\" is lost")
                                  .arg(name(w), text, action->text()));
            // Tool bars, page tabs and a grid's corner button are worked in ways of their own.
            else if (key.isEmpty() && !(button->focusPolicy() & Qt::TabFocus) && !action &&
                     !qobject_cast<const QToolBar*>(w->parentWidget()) &&
                     !qobject_cast<const QTabBar*>(w->parentWidget()) &&
                     !qobject_cast<const QAbstractScrollArea*>(w->parentWidget()))
                faults.append(
                    QStringLiteral("%1 \"%2\": neither Tab nor a letter reaches it").arg(name(w), text));
            // A button that shows its icon alone shows no letter, though it may take one.
            claim(text, w, !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()));
        } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
                continue;
            if (!QKeySequence::mnemonic(label->text()).isEmpty()) {
                if (!label->buddy())
                    faults.append(
                        QStringLiteral("%1 \"%2\": no field to move to").arg(name(w), label->text()));
                else if (label->buddy()->focusPolicy() == Qt::NoFocus)
                    faults.append(QStringLiteral("%1 \"%2\": its field %3 takes no focus")
                                      .arg(name(w), label->text(), name(label->buddy())));
            }
            claim(label->text(), w);
        } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
            claim(box->title(), w);
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    claim(tabs->tabText(i), w);
        } else if (const auto* bar = qobject_cast<const QMenuBar*>(w)) {
            for (const QAction* a : bar->actions())
                if (a->isVisible())
                    claim(a->text(), w);
        }
    }
    // Actions of the window that take Alt with a letter as a shortcut of their own.
    for (const QAction* a : window->findChildren<QAction*>())
        for (const QKeySequence& s : a->shortcuts())
            if (s.count() == 1 && s[0].keyboardModifiers() == Qt::AltModifier && s[0].key() < 0x80 &&
                QChar(s[0].key()).isLetterOrNumber())
                claims[QString(QChar(s[0].key()))].append({name(a) + QStringLiteral(" ") + s.toString(), a});
    for (auto it = claims.cbegin(); it != claims.cend(); ++it)
        if (it.value().size() > 1 && !shared.contains(it.key(), Qt::CaseInsensitive)) {
            QStringList who;
            for (const TClaim& c : it.value())
                who.append(c.Who);
            faults.append(
                QStringLiteral("Alt+%1 claimed by %2").arg(it.key(), who.join(QStringLiteral(", "))));
        }
    if (QApplication::activeWindow() != window)
        return faults;
    for (auto it = claims.cbegin(); it != claims.cend(); ++it) {
        if (it.value().size() != 1)
            continue;
        const TClaim& c = it.value().first();
        // A control switched off takes no key, as it takes no click.
        if (const auto* w = qobject_cast<const QWidget*>(c.Control); w && !w->isEnabled())
            continue;
        if (const auto* a = qobject_cast<const QAction*>(c.Control); a && !a->isEnabled())
            continue;
        TShortcutCatcher caught;
        QTest::keyClick(window, Qt::Key(it.key().at(0).unicode()), Qt::AltModifier);
        if (caught.Hits.size() != 1 || caught.Hits.first().Receiver != c.Control ||
            caught.Hits.first().Ambiguous) {
            QStringList went;
            for (const TShortcutCatcher::THit& h : caught.Hits)
                went.append(name(h.Receiver) + (h.Ambiguous ? QStringLiteral(" (ambiguous)") : QString()));
            faults.append(
                QStringLiteral("Alt+%1 meant for %2 went to %3")
                    .arg(it.key(), c.Who,
                         went.isEmpty() ? QStringLiteral("nothing") : went.join(QStringLiteral(", "))));
        }
    }
    return faults;
}

// The same for the shown window with each page of each of its page controls brought to the front in
// turn; the pages shown before are shown again after.
inline QStringList KeyboardFaults(QWidget* window, const QString& shared = QString()) {
    QStringList faults = ShownKeyboardFaults(window, shared);
    QStringList seen = faults;
    const QList<QTabWidget*> controls = window->findChildren<QTabWidget*>();
    QList<int> shown;
    for (const QTabWidget* tabs : controls)
        shown.append(tabs->currentIndex());
    for (QTabWidget* tabs : controls) {
        // Outer pages first, so that this control is on screen.
        QList<std::pair<QTabWidget*, QWidget*>> way;
        for (QWidget* w = tabs; w && w != window; w = w->parentWidget())
            if (auto* outer = w->parentWidget() ? qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget())
                                                : nullptr;
                outer && outer->indexOf(w) >= 0)
                way.prepend({outer, w});
        for (const auto& [outer, page] : way)
            outer->setCurrentWidget(page);
        if (!tabs->isVisible())
            continue;
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            for (const QString& fault : ShownKeyboardFaults(window, shared)) {
                if (seen.contains(fault))
                    continue;
                seen.append(fault);
                faults.append(QStringLiteral("%1 page %2: %3").arg(tabs->objectName()).arg(i).arg(fault));
            }
        }
    }
    for (int i = 0; i < controls.size(); ++i)
        controls[i]->setCurrentIndex(shown[i]);
    return faults;
}

// Tab and Shift+Tab take the focus out of the grid, and the arrows move inside it; empty when so,
// else what went wrong. The grid's window must be the active one.
inline QString TabLeaves(QAbstractItemView* grid) {
    QStringList wrong;
    grid->setFocus();
    const QModelIndex start = grid->model()->index(0, 0);
    grid->setCurrentIndex(start);
    if (grid->model()->rowCount() > 1) {
        QTest::keyClick(grid, Qt::Key_Down);
        if (grid->currentIndex().row() != 1)
            wrong.append(QStringLiteral("Down does not move to the next row"));
    }
    const QModelIndex current = grid->currentIndex();
    for (const auto& [key, what] : {std::pair{Qt::Key_Tab, "Tab"}, std::pair{Qt::Key_Backtab, "Shift+Tab"}}) {
        grid->setFocus();
        QTest::keyClick(grid, key);
        if (QApplication::focusWidget() == grid)
            wrong.append(QString::fromLatin1(what) + QStringLiteral(" stays in the grid"));
        if (grid->currentIndex() != current)
            wrong.append(QString::fromLatin1(what) + QStringLiteral(" moves the grid's cell"));
    }
    return wrong.join(QStringLiteral("; "));
}
