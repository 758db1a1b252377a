#pragma once

#include <QString>

// A file written beside its destination and renamed over it in one step once it is
// complete, so the destination is never missing or half written. The aside file is
// removed when the work stops before commit(). One thread at a time.
class PendingFile final
{
public:
    // The aside file is prefix + UUID + the destination's extension, in its folder.
    PendingFile(const QString& destination, const QString& prefix);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const QString& path() const { return m_path; }
    const QString& destination() const { return m_destination; }

    // Replaces the destination with the aside file. Throws the audio-file write error
    // naming the destination; the aside file is then removed and the destination kept.
    void commit();

private:
    QString m_destination;
    QString m_path;
    bool m_committed = false;
};
