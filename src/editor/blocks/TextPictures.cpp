#include "editor/blocks/TextPictures.h"

#include "editor/blocks/ShapePictures.h"

#include <QPainter>

void TextPictures::draw(QPainter& p, const QRect& rect, int flags, const QString& text)
{
    const QPen& pen = p.pen();
    // Elsewhere (full opacity, where the engine blits glyphs straight; a fractional
    // place, a scale, a clip or another blend; a pen that is not one colour) the text
    // is drawn as it is.
    const bool whole = qRound(p.opacity() * 256) < 256 && copiesOnWholePixels(p) && !p.hasClipping()
        && pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern
        && pen.brush().transform().isIdentity() && !rect.isEmpty();
    if (!whole) {
        p.drawText(rect, flags, text);
        return;
    }
    const Key key { text, p.font(), pen.color().rgba64(), p.opacity(), rect.size(), flags,
        int(p.renderHints()), p.device()->logicalDpiY() };
    auto it = m_pictures.constFind(key);
    if (it == m_pictures.cend()) {
        // The text drawn alone on a clear picture of the text's rectangle at the
        // painter's opacity blends each glyph pixel as the same draw on the row would;
        // the picture then blends it onto the row alike.
        QImage picture(rect.size(), QImage::Format_ARGB32_Premultiplied);
        picture.setDotsPerMeterX(qRound(p.device()->logicalDpiX() / 0.0254));
        picture.setDotsPerMeterY(qRound(p.device()->logicalDpiY() / 0.0254));
        if (picture.logicalDpiX() != p.device()->logicalDpiX()
            || picture.logicalDpiY() != p.device()->logicalDpiY()) {
            p.drawText(rect, flags, text);
            return;
        }
        picture.fill(Qt::transparent);
        QPainter q(&picture);
        q.setRenderHints(p.renderHints());
        q.setFont(p.font());
        q.setPen(pen);
        q.setOpacity(p.opacity());
        q.drawText(QRect(QPoint(0, 0), rect.size()), flags, text);
        q.end();
        if (m_pictures.size() >= kMaxEntries)
            m_pictures.clear();
        it = m_pictures.insert(key, picture);
    }
    copyKeptPicture(p, rect.topLeft(), *it);
}
