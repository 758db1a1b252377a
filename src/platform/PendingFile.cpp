#include "platform/PendingFile.h"

#include "platform/AppPaths.h"
#include "platform/AudioFileErrors.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

PendingFile::PendingFile(const QString& destination, const QString& prefix)
    : m_destination(destination)
{
    const QFileInfo info(destination);
    const QString suffix = info.suffix();
    m_path = info.absolutePath() + QLatin1Char('/') + prefix + AppPaths::newUuidString()
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

PendingFile::~PendingFile()
{
    if (!m_committed)
        QFile::remove(m_path);
}

void PendingFile::commit()
{
    // rename() replaces an existing destination atomically; QFile::rename would refuse.
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(m_destination);
    if (std::rename(from.constData(), to.constData()) != 0)
        throw audiofile::writeError(m_destination);
    m_committed = true;
}
