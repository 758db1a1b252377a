#pragma once

#include <QObject>

// Where playback is: the position in the source recording of the block being heard
// and the position on the edited timeline. Written by the playback engine's timer;
// keeps its values after playback stops. Main thread.
class PlaybackClock final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    double sourceTime() const { return m_sourceTime; }
    double outputTime() const { return m_outputTime; }
    void setTimes(double sourceTime, double outputTime);

Q_SIGNALS:
    void sourceTimeChanged(double seconds);
    void outputTimeChanged(double seconds);

private:
    double m_sourceTime = 0;
    double m_outputTime = 0;
};
