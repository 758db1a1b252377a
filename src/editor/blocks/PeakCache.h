#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

// Peak levels read from audio files, shared by every waveform of the process (the
// block strips, their edge zoom and the whole-recording view). Keys name the file
// by its canonical path, size and modification time, so a file rewritten in place
// is read again, and the exact range and bin count, so a hit is what a fresh load
// would give. Least recently used entries go first once the byte budget is spent.
// Any thread.
class PeakCache final
{
public:
    struct Entry {
        QList<float> peaks;
        double duration = 0; // the file's length, for whole-file entries
    };

    explicit PeakCache(qint64 byteBudget = kDefaultBudget);
    PeakCache(const PeakCache&) = delete;
    PeakCache& operator=(const PeakCache&) = delete;

    static constexpr qint64 kDefaultBudget = 48 * 1024 * 1024;

    // The process-wide cache.
    static PeakCache& shared();

    // "<canonical path>|<size>|<mtime ns>" for an existing file; nothing when the
    // file cannot be seen.
    static std::optional<QString> fileIdentity(const QString& path);
    // The key of bins over [start, end] seconds of a file; nothing when the file
    // cannot be seen.
    static std::optional<QString> rangeKey(const QString& path, double start, double end, int bins);
    // The key of a whole file in buckets.
    static std::optional<QString> wholeFileKey(const QString& path, int buckets);

    std::optional<Entry> find(const QString& key);
    // Empty peak lists are never stored (a failed read is tried again).
    void insert(const QString& key, const Entry& entry);
    void clear();

    qint64 byteCount() const;
    qint64 byteBudget() const { return m_budget; }
    int count() const;

private:
    static qint64 costOf(const QString& key, const Entry& entry);

    struct Slot {
        Entry entry;
        std::list<QString>::iterator order;
        qint64 cost = 0;
    };

    mutable QMutex m_mutex;
    const qint64 m_budget;
    qint64 m_bytes = 0;
    QHash<QString, Slot> m_slots;
    std::list<QString> m_order; // most recent first
};
