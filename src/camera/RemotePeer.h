#pragma once

#include <QHashFunctions>
#include <QString>

// A camera as the remote camera browser lists it: its display name and a number
// that tells two sightings apart. Equal only when the numbers are.
struct RemotePeer {
    QString displayName;
    quint64 id = 0;

    bool operator==(const RemotePeer& other) const { return id == other.id; }
};

inline size_t qHash(const RemotePeer& peer, size_t seed = 0)
{
    return qHash(peer.id, seed);
}
