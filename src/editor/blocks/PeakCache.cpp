/*
 * Keeps peak lists in memory under a byte budget. m_slots finds an entry by key and m_order ranks
 * the keys by last use; each slot holds its place in that list, so the two must change together
 * under m_mutex.
 */
#include "editor/blocks/PeakCache.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <sys/stat.h>

PeakCache::PeakCache(qint64 byteBudget)
    : m_budget(byteBudget)
{
}

PeakCache& PeakCache::shared()
{
    static PeakCache cache;
    return cache;
}

std::optional<QString> PeakCache::fileIdentity(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    // Qt's file times stop at milliseconds; two writes within one would look alike.
    struct stat st {
    };
    if (::stat(QFile::encodeName(canonical).constData(), &st) != 0)
        return std::nullopt;
    // The inode is included too, so another file moved onto the same path gets a new identity.
    return QStringLiteral("%1|%2|%3.%4|%5")
        .arg(canonical)
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec))
        .arg(quint64(st.st_ino));
}

std::optional<QString> PeakCache::rangeKey(const QString& path, double start, double end, int bins)
{
    const auto file = fileIdentity(path);
    if (!file)
        return std::nullopt;
    // The exact range: two windows within one tenth of a second are different reads.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(*file, QString::number(start, 'g', 17), QString::number(end, 'g', 17))
        .arg(bins);
}

std::optional<QString> PeakCache::wholeFileKey(const QString& path, int buckets)
{
    const auto file = fileIdentity(path);
    if (!file)
        return std::nullopt;
    return QStringLiteral("%1|all|%2").arg(*file).arg(buckets);
}

qint64 PeakCache::costOf(const QString& key, const Entry& entry)
{
    // The key counts twice, once for m_slots and once for m_order, at two bytes a character.
    return qint64(entry.peaks.size()) * qint64(sizeof(float)) + key.size() * 2 * 2 + 128;
}

std::optional<PeakCache::Entry> PeakCache::find(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_slots.find(key);
    if (it == m_slots.end())
        return std::nullopt;
    // Splicing moves the list node without invalidating iterators, so the slot's stored place
    // stays valid.
    m_order.splice(m_order.begin(), m_order, it->order);
    return it->entry;
}

void PeakCache::insert(const QString& key, const Entry& entry)
{
    if (entry.peaks.isEmpty())
        return;
    const qint64 cost = costOf(key, entry);
    // Checked before evicting, since an entry above the whole budget would empty the cache and
    // still not fit.
    if (cost > m_budget)
        return;
    QMutexLocker lock(&m_mutex);
    // An entry being replaced gives its bytes back first, or they would be counted twice.
    if (const auto it = m_slots.find(key); it != m_slots.end()) {
        m_bytes -= it->cost;
        m_order.erase(it->order);
        m_slots.erase(it);
    }
    while (m_bytes + cost > m_budget && !m_order.empty()) {
        const auto last = m_slots.find(m_order.back());
        m_bytes -= last->cost;
        // The slot goes before the list node, whose key was needed to find it.
        m_slots.erase(last);
        m_order.pop_back();
    }
    m_order.push_front(key);
    // begin() is the node just pushed, which ties the slot to its place.
    m_slots.insert(key, Slot { entry, m_order.begin(), cost });
    m_bytes += cost;
}

void PeakCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_slots.clear();
    m_order.clear();
    m_bytes = 0;
}

qint64 PeakCache::byteCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

int PeakCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_slots.size());
}
