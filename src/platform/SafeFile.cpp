#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile
{

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_fd(other.m_fd)
    , m_size(other.m_size)
{
    other.m_fd = -1;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_size = other.m_size;
        other.m_fd = -1;
    }
    return *this;
}

RegularFile RegularFile::open(const QString& path, Links links)
{
    RegularFile file;
    if (path.isEmpty())
        return file;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {
    };
    const int looked = links == Links::refuse ? ::lstat(native.constData(), &st)
                                              : ::stat(native.constData(), &st);
    if (looked != 0 || !S_ISREG(st.st_mode))
        return file;
    // O_NONBLOCK: should a FIFO be swapped in after the look, opening it does not wait
    // for a writer; the fstat below then turns it away.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    int fd = -1;
    do
        fd = ::open(native.constData(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return file;
    }
    // Reads of a regular file never block; later readers expect blocking mode.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.m_fd = fd;
    file.m_size = st.st_size;
    return file;
}

QString RegularFile::descriptorPath() const
{
    return m_fd < 0 ? QString() : QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}

int RegularFile::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool isRegularFile(const QString& path, Links links)
{
    return RegularFile::open(path, links).isOpen();
}

bool isLink(const QString& path)
{
    struct stat st {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<QByteArray> readAll(const QString& path, qint64 maxBytes, Links links)
{
    const RegularFile file = RegularFile::open(path, links);
    if (!file.isOpen() || file.size() > maxBytes)
        return std::nullopt;
    QByteArray bytes;
    bytes.resize(qsizetype(file.size()));
    qint64 done = 0;
    while (done < file.size()) {
        const ssize_t n
            = ::read(file.descriptor(), bytes.data() + done, size_t(file.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break; // shrank meanwhile: what is there is the file
        done += n;
    }
    bytes.truncate(qsizetype(done));
    // Grown meanwhile: the bound still holds, since no more than the checked size was read.
    return bytes;
}

std::unique_ptr<QFile> openDevice(const QString& path, Links links)
{
    RegularFile file = RegularFile::open(path, links);
    if (!file.isOpen())
        return nullptr;
    auto device = std::make_unique<QFile>();
    if (!device->open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return nullptr;
    file.release();
    return device;
}

bool staysInside(const QString& path, const QString& folder)
{
    const QString base = QFileInfo(folder).canonicalFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return !base.isEmpty() && !resolved.isEmpty() && resolved.startsWith(base + QLatin1Char('/'));
}

AtomicWriter::AtomicWriter(const QString& destination)
    : m_destination(destination)
{
    const QFileInfo info(destination);
    // Hidden while incomplete, so listings of the folder never show it.
    m_aside = QFile::encodeName(info.absolutePath() + QStringLiteral("/.")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".part"));
    m_fd = ::open(m_aside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

AtomicWriter::~AtomicWriter()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_aside.constData());
    }
}

bool AtomicWriter::write(const char* data, qint64 size)
{
    while (!m_failed && size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_failed = true;
            break;
        }
        data += n;
        size -= n;
    }
    return !m_failed && m_fd >= 0;
}

bool AtomicWriter::commit()
{
    if (m_fd < 0)
        return false;
    const bool written = !m_failed && ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    // rename replaces whatever the name is, a link included, and never follows it.
    if (!written || !closed
        || ::rename(m_aside.constData(), QFile::encodeName(m_destination).constData()) != 0) {
        ::unlink(m_aside.constData());
        return false;
    }
    return true;
}

bool writeReplacing(const QString& destination, const QByteArray& bytes)
{
    AtomicWriter writer(destination);
    return writer.isOpen() && writer.write(bytes.constData(), bytes.size()) && writer.commit();
}

} // namespace safefile
