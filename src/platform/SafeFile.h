#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QFile;

// Opening files that come from outside (shared packages, a library folder) without
// being led astray: only regular files are read, so a FIFO cannot block a thread and
// a link to a device cannot feed bytes without end; inside a package, links are
// never followed, and writes replace a link itself rather than its target. Any thread.
namespace safefile
{

// Whether a link in the last component of the path may be followed.
enum class Links { follow, refuse };

// The largest project or settings JSON any reader takes in.
constexpr qint64 kMaxJsonBytes = qint64(64) << 20;

// A read-only descriptor on a regular file, closed with the object. Opened with
// O_NONBLOCK and checked with fstat on the descriptor itself, so what was checked
// is what is read.
class RegularFile final
{
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // An open file, or a closed one when the path is not a regular file (or, with
    // Links::refuse, is a link) or cannot be opened.
    static RegularFile open(const QString& path, Links links = Links::follow);

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    qint64 size() const { return m_size; }
    // A path that names this very descriptor, for libraries that open by name.
    QString descriptorPath() const;
    // Gives up ownership; the caller closes it.
    int release();

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

// True when path is a regular file that open() would accept.
bool isRegularFile(const QString& path, Links links = Links::follow);
// True when the path itself (not what it points to) is a symbolic link.
bool isLink(const QString& path);

// The whole file, or nothing when it is not a regular file, is larger than
// maxBytes or cannot be read.
std::optional<QByteArray> readAll(
    const QString& path, qint64 maxBytes = kMaxJsonBytes, Links links = Links::follow);

// A QFile reading the regular file at path (it owns the descriptor), for readers
// that take a device (images); null when open() would refuse the path.
std::unique_ptr<QFile> openDevice(const QString& path, Links links = Links::follow);

// True when path lies inside folder once both are resolved (links followed).
bool staysInside(const QString& path, const QString& folder);

// Writes bytes to destination atomically: a new file beside it, synced, renamed
// over it. A link at the destination is replaced by the file; its target is never
// touched. False on failure, leaving destination as it was.
bool writeReplacing(const QString& destination, const QByteArray& bytes);

// The same for content produced in pieces: `produce` writes through `write` and
// returns false to abandon the file.
class AtomicWriter final
{
public:
    explicit AtomicWriter(const QString& destination);
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool write(const char* data, qint64 size);
    // Syncs and renames over the destination; false when any step failed.
    bool commit();

private:
    QString m_destination;
    QByteArray m_aside;
    int m_fd = -1;
    bool m_failed = false;
};

} // namespace safefile
