#pragma once

#include <QList>
#include <QString>

class Defaults;

// The program's own release notes, newest first, and its build number.
struct WhatsNewEntry {
    struct Item {
        QString id;   // made afresh when the list is built
        QString icon; // symbol name
        QString text;
    };

    int build = 0;
    QString title;
    QList<Item> items;
    bool resetsOrientation = false;

    static const QList<WhatsNewEntry>& all();
};

// The build number compiled into the program (0 when it is not a whole number).
qint64 currentBuildNumber();
// The whole text as a decimal integer with an optional sign; anything else, or a
// value beyond 64 bits, is 0.
qint64 parseBuildNumber(const QString& text);
QString shortVersionString();

// Entries to show after an update, newest first. Builds after seen up to current;
// on a first launch (nothing seen) only the current build's own entry.
QList<WhatsNewEntry> pendingWhatsNewEntries(const Defaults& defaults);
QList<WhatsNewEntry> pendingWhatsNewEntries(qint64 currentBuild, qint64 seenBuild);
// "バージョン <short> (<build>)".
QString versionLabel();
QString versionLabel(const QString& shortVersion, qint64 build);

// Remembers that the notes up to the running build have been seen.
void markWhatsNewSeen(Defaults& defaults);
