#pragma once

#include <QList>
#include <QString>

// One timed karaoke unit, normally one character; seconds from the caption's start.
struct KaraokeWordInput {
    QString text;
    double start = 0.0;
    double end = 0.0;

    bool operator==(const KaraokeWordInput&) const = default;
};
