#pragma once
// Checks of how windows look and answer, shared by the window tests: whether a layout gave every
// control the room it needs, whether a grid shows all its columns, whether an icon has anything
// drawn in it, and waiting for what a click or a key sets off.
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

#include <functional>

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
