#pragma once

#include "platform/PeerWindow.h"

#include <QtGlobal>

#include <optional>

// Tells a server that stopped reading from one that reads, from looks at the flow of
// the connection. A stopped server still has its kernel take our audio until its
// receive window is full (on loopback, minutes of it): the window shrinks while
// bytes are acknowledged. A reading server grows the window, or keeps it where it is
// while our audio is acknowledged; a look with nothing acknowledged in between says
// nothing either way.
class PeerStallWatch
{
public:
    // One look, at a time in milliseconds of a steady clock. True once the window has
    // only shrunk for longer than limitMs.
    bool look(const PeerFlow& flow, qint64 nowMs, qint64 limitMs)
    {
        if (m_last) {
            const bool acked = flow.bytesAcked > m_last->bytesAcked;
            if (flow.window < m_last->window) {
                if (m_shrinkingSince < 0)
                    m_shrinkingSince = nowMs;
                m_heldLooks = 0;
            } else if (flow.window > m_last->window) {
                m_shrinkingSince = -1;
                m_heldLooks = 0;
            } else if (acked && ++m_heldLooks >= kHeldLooksToClear) {
                // A stopped server's kernel may hold its window for a look while it
                // still takes our audio; one that holds it look after look reads.
                m_shrinkingSince = -1;
            }
        }
        m_last = flow;
        return m_shrinkingSince >= 0 && nowMs - m_shrinkingSince > limitMs;
    }

    void reset()
    {
        m_last.reset();
        m_shrinkingSince = -1;
        m_heldLooks = 0;
    }

private:
    static constexpr int kHeldLooksToClear = 2;
    std::optional<PeerFlow> m_last;
    qint64 m_shrinkingSince = -1; // when the window began to shrink, or -1
    int m_heldLooks = 0; // looks in a row that acknowledged audio and kept the window
};
