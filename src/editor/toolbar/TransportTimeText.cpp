/*
 * Shows the clock's source time as text, set at construction and again on each sourceTimeChanged,
 * both through TransportBar::transportTimeText.
 */
#include "editor/toolbar/TransportTimeText.h"

#include "audio/PlaybackClock.h"
#include "editor/toolbar/TransportBar.h"

TransportTimeText::TransportTimeText(PlaybackClock& clock, QWidget* parent)
    : QLabel(TransportBar::transportTimeText(clock.sourceTime()), parent)
{
    connect(&clock, &PlaybackClock::sourceTimeChanged, this,
        [this](double seconds) { setText(TransportBar::transportTimeText(seconds)); });
}
