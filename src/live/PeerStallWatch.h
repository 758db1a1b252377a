#pragma once

#include "platform/PeerWindow.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <optional>

// Tells a server that stopped reading from one that reads, from looks at the flow of
// the connection. A stopped server still has its kernel take our audio until its
// receive window is full (on loopback, minutes of it): the window shrinks while
// bytes are acknowledged, each look lower than any of the looks before. A reading
// server grows the window, or keeps it where it is while our audio is acknowledged;
// its kernel also moves it by a step or two as the sizes of our writes vary, or lets
// it settle back after a rise, but not below where it stood a few looks ago. A look
// with nothing acknowledged in between says nothing either way.
class PeerStallWatch
{
public:
    // One look, at a time in milliseconds of a steady clock. True once the window has
    // only shrunk, each look to a new low, for longer than limitMs.
    bool look(const PeerFlow& flow, qint64 nowMs, qint64 limitMs)
    {
        if (m_last) {
            const bool acked = flow.bytesAcked > m_last->bytesAcked;
            if (flow.window < m_last->window) {
                if (flow.window < recentLow()) {
                    if (m_shrinkingSince < 0)
                        m_shrinkingSince = nowMs;
                } else {
                    // Settling back within where it stood: a reader's window.
                    m_shrinkingSince = -1;
                }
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
        m_recent[m_looks % kRecentLooks] = flow.window;
        ++m_looks;
        return m_shrinkingSince >= 0 && nowMs - m_shrinkingSince > limitMs;
    }

    void reset()
    {
        m_last.reset();
        m_shrinkingSince = -1;
        m_heldLooks = 0;
        m_looks = 0;
    }

private:
    static constexpr int kHeldLooksToClear = 2;
    // How far back a new low is measured: half a minute of looks, longer than the
    // rises of a reader's window seen on loopback (up to a dozen looks). A server that
    // stops right after such a rise is told once its window sank below it.
    static constexpr int kRecentLooks = 30;

    // The lowest window of the last looks before this one.
    quint32 recentLow() const
    {
        const int count = int(std::min<qint64>(m_looks, kRecentLooks));
        return *std::min_element(m_recent.begin(), m_recent.begin() + count);
    }

    std::optional<PeerFlow> m_last;
    qint64 m_shrinkingSince = -1; // when the window began to shrink, or -1
    int m_heldLooks = 0; // looks in a row that acknowledged audio and kept the window
    std::array<quint32, kRecentLooks> m_recent {}; // windows of the last looks, as a ring
    qint64 m_looks = 0;
};
