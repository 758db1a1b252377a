#pragma once

#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "support/MediaFixtures.h"
#include "ui/AppTheme.h"
#include "ui/ThemeRoot.h"

#include <QDir>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QWidget>

#include <memory>

// A design screen over a document, optionally saved as a package in a temporary
// folder, with an undo stack.
struct PropertiesScreen {
    QTemporaryDir folder;
    QuiltraDocument document;
    PlaybackEngine player;
    QUndoStack undo;
    QString packagePath;
    std::unique_ptr<VideoDesignView> view;

    explicit PropertiesScreen(const PodProject& project = {}, bool saved = true)
    {
        document.replaceProject(project, nullptr);
        if (saved) {
            packagePath = folder.filePath(QStringLiteral("Show.quiltra"));
            document.save(packagePath);
        }
        view = std::make_unique<VideoDesignView>(document, player, packagePath, &undo);
    }

    VideoDesignView& screen() { return *view; }
    const PodProject& project() const { return document.project(); }
    QString videoFolder() const { return packagePath + QStringLiteral("/Video"); }
    QString designFolder() const { return packagePath + QStringLiteral("/Design"); }
};

inline VideoTrack namedTrack(const QString& name, const QString& fileName = {})
{
    VideoTrack t;
    t.name = name;
    t.fileName = fileName.isEmpty() ? name + QStringLiteral(".mp4") : fileName;
    return t;
}

inline TranscriptBlock speechBlock(double start, double end, const QString& text,
    const std::optional<QString>& speaker = std::nullopt)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.text = text;
    b.speaker = speaker;
    return b;
}

// Types text as key presses, any characters (QTest's key clicks take ASCII only).
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

// Saves the widget's picture under QUILTRA_SCREENSHOT_DIR when it is set.
inline void saveScreenshot(QWidget* widget, const QString& name, int width = 360)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // Dressed as the window dresses it.
    widget->setPalette(OrvantaThemeRoot::paletteFor(AppTheme::current()));
    widget->setFont(OrvantaThemeRoot::themedFont(widget->font(), AppTheme::current()));
    widget->setAutoFillBackground(true);
    widget->resize(width, widget->heightForWidth(width) > 0 ? widget->heightForWidth(width)
                                                            : widget->sizeHint().height());
    widget->show();
    QTest::qWait(50);
    widget->adjustSize();
    widget->resize(width, widget->sizeHint().height());
    QTest::qWait(50);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
