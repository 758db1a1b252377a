#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRgba64>
#include <QSize>
#include <QString>

class QPainter;
class QRect;

// Pictures of the short texts rows repeat under an opacity (a silence row's duration).
// Text under an opacity takes the raster engine's span path, which hands each larger
// glyph (most kanji) to Qt's thread pool and waits for it, a wait for a free core on a
// busy machine; a kept picture is copied on the painting thread. Main thread.
class TextPictures
{
public:
    // As p.drawText(rect, flags, text) with the painter's font, pen, hints and opacity;
    // from a picture of the same text, look and size where the painter draws under an
    // opacity on whole pixels, unclipped.
    void draw(QPainter& p, const QRect& rect, int flags, const QString& text);

private:
    static constexpr qsizetype kMaxEntries = 256;
    struct Key {
        QString text;
        QFont font;
        QRgba64 pen;
        qreal opacity = 1;
        QSize size;
        int flags = 0;
        int hints = 0;
        int dpi = 0;
        bool operator==(const Key& o) const
        {
            return text == o.text && font == o.font && pen == o.pen && opacity == o.opacity
                && size == o.size && flags == o.flags && hints == o.hints && dpi == o.dpi;
        }
    };
    friend size_t qHash(const Key& k, size_t seed)
    {
        return qHashMulti(seed, k.text, k.font, quint64(k.pen), k.opacity, k.size.width(),
            k.size.height(), k.flags, k.hints, k.dpi);
    }
    QHash<Key, QImage> m_pictures;
};
