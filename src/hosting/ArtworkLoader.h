#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

// Show artwork from the hosting service, fetched once per address and kept in a small
// in-memory cache. Only https addresses (http on loopback) are fetched; downloads and
// pictures are capped in size, so a hostile address cannot fill memory; pictures are
// decoded on a worker. Main thread.
namespace artwork
{

inline constexpr qint64 kMaxDownloadBytes = 10 * 1024 * 1024;
inline constexpr int kMaxSide = 4096;
// Artwork is shown at most 108 points wide; what is decoded and cached is never larger
// than this, so each kept picture costs at most a megabyte.
inline constexpr int kMaxKeptSide = 512;

// Decodes a downloaded picture, shrunk to kMaxKeptSide when larger; a null image when
// it is not one or is too large.
QImage decode(const QByteArray& bytes);

// Calls done with the picture at url (at once when cached), only while context lives;
// nothing is called when the address is unusable or the picture cannot be had.
void load(const QString& url, QObject* context, std::function<void(const QImage&)> done);

} // namespace artwork
