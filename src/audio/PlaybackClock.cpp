/*
 * Holds two playback positions and signals each only on change, after storing it, source before
 * output.
 */
#include "audio/PlaybackClock.h"

void PlaybackClock::setTimes(double sourceTime, double outputTime)
{
    if (sourceTime != m_sourceTime) {
        m_sourceTime = sourceTime;
        Q_EMIT sourceTimeChanged(sourceTime);
    }
    if (outputTime != m_outputTime) {
        m_outputTime = outputTime;
        Q_EMIT outputTimeChanged(outputTime);
    }
}
