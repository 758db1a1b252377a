#pragma once

#include <QImage>
#include <QString>

#include <optional>

// The picture of a design image row, read from disk each time it is drawn: none
// without a path, without such a file, or when it cannot be decoded. Decoding is
// bounded: a picture that announces more than kLargestThumbnailSourcePixels is
// refused before any pixel is read, and the rest are decoded at most at the asked
// size where the format can.
inline constexpr qint64 kLargestThumbnailSourcePixels = 64LL * 1024 * 1024;

std::optional<QImage> loadDesignThumbnail(
    const std::optional<QString>& path, QSize largest = QSize(128, 128));
