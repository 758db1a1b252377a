#pragma once

#include <QLabel>

class PlaybackClock;

// The running source time of the window's player, "mm:ss.t"; font and colour come from
// whoever places it. Main thread.
class TransportTimeText final : public QLabel
{
    Q_OBJECT
public:
    explicit TransportTimeText(PlaybackClock& clock, QWidget* parent = nullptr);
};
