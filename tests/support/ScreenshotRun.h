#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTest>

#include <cstdio>

// What the screenshot programs share: the folder the shots go to (the first argument,
// else the working folder), numbered whole-screen shots and progress lines on stdout.
// Main thread.
namespace screenshots
{

inline QDir& folder()
{
    static QDir dir;
    return dir;
}

// Takes the folder from the program's arguments and creates it.
inline void useFolderFrom(int argc, char** argv)
{
    folder() = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QDir().mkpath(folder().absolutePath());
}

inline void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Waits settleMs for animations and repaints to land, then saves the screen as
// "NN-name.png".
inline void shoot(const char* name, int settleMs)
{
    static int shot = 0;
    QTest::qWait(settleMs);
    const QString file = QString::asprintf("%02d-%s.png", ++shot, name);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder().filePath(file));
    say(QStringLiteral("shot ") + file);
}

} // namespace screenshots
