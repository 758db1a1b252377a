#pragma once

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <functional>

// Finding what a view put on screen, for the toolbar's view tests.

// Saves a picture of w as name.png when QUILTRA_SCREENSHOT_DIR is set.
inline void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The row titled text in menu or any of its submenus.
inline QAction* findAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = findAction(a->menu(), text))
                return inner;
    }
    return nullptr;
}

// The visible top-level window of type T that match accepts, waited for.
template <typename T> T* openWindow(const std::function<bool(T*)>& match)
{
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && match(t))
                    found = t;
            return found != nullptr;
        },
        60000);
    return found;
}
