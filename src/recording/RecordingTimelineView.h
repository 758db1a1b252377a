#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class RecordingEngine;

// The scrolling strip shown while a take runs: a header with the recording dot,
// "REC", the time at the window's left edge and the elapsed time, one bar lane per
// listed input channel and a "Main" lane for the stereo mix. Redraws whenever the
// engine publishes. Main thread.
class RecordingTimelineView final : public QWidget
{
    Q_OBJECT
public:
    RecordingTimelineView(RecordingEngine& recorder, QList<int> laneChannels,
        QStringList laneLabels, double windowSeconds, QWidget* parent = nullptr);

    static constexpr int kLaneHeight = 46;
    static constexpr int kLabelWidth = 48;

    // "%02d:%02d:%02d" of the whole seconds of t.
    static QString timeText(double seconds);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    // The header's window time and the lane names in the current theme's ink.
    void restyle();

    RecordingEngine& m_recorder;
    QList<int> m_laneChannels;
    double m_windowSeconds;
    QLabel* m_windowStart = nullptr;
    QLabel* m_elapsed = nullptr;
    QList<QWidget*> m_canvases;
    QList<QLabel*> m_laneNames;
};
