#include "editor/blocks/BlockRowDelegate.h"

#include "ui/ThemeColors.h"

#include <QPainter>

#include <cmath>

// The rows' pictures: a row painted twice with the same values, size and theme
// keeps a picture, so repaints of unchanged rows (an edit elsewhere, a playhead's
// band, a scroll back) copy it; a row painted once (scrolled past) costs no picture.
const QPixmap* BlockRowDelegate::RowPictures::find(
    const BlockRowValues& values, QSize size, qreal dpr)
{
    const QString key = values.item.id();
    const QRgb theme = colors::themeInk().rgba() ^ colors::themeAccentLight().rgba();
    auto it = m_entries.find(key);
    if (it != m_entries.end() && it->size == size && it->dpr == dpr && it->theme == theme
        && it->values == values) {
        m_byUse.erase(it->used);
        it->used = ++m_clock;
        m_byUse.emplace(it->used, key);
        return &it->picture;
    }
    if (it == m_entries.end()) {
        if (m_entries.size() >= kMaxEntries)
            dropOldest(false);
        it = m_entries.insert(key, {});
    } else {
        m_byUse.erase(it->used);
    }
    m_bytes -= bytesOf(it->picture);
    *it = Entry { values, size, dpr, theme, QPixmap(), ++m_clock };
    m_byUse.emplace(it->used, key);
    return nullptr;
}

void BlockRowDelegate::RowPictures::keep(const BlockRowValues& values, QPixmap picture)
{
    const auto it = m_entries.find(values.item.id());
    if (it == m_entries.end())
        return;
    m_bytes += bytesOf(picture) - bytesOf(it->picture);
    it->picture = std::move(picture);
    while (m_bytes > kMaxBytes && dropOldest(true)) { }
}

bool BlockRowDelegate::RowPictures::dropOldest(bool picturesOnly)
{
    for (auto use = m_byUse.begin(); use != m_byUse.end(); ++use) {
        const auto oldest = m_entries.find(use->second);
        if (oldest == m_entries.end() || (picturesOnly && oldest->picture.isNull()))
            continue;
        m_bytes -= bytesOf(oldest->picture);
        if (picturesOnly) {
            oldest->picture = QPixmap();
        } else {
            m_entries.erase(oldest);
            m_byUse.erase(use);
        }
        return true;
    }
    return false;
}

qint64 BlockRowDelegate::RowPictures::bytesOf(const QPixmap& picture)
{
    return picture.isNull() ? 0 : qint64(picture.width()) * picture.height() * 4;
}

void BlockRowDelegate::TextPictures::draw(
    QPainter& p, const QRect& rect, int flags, const QString& text)
{
    const QTransform& t = p.transform();
    const QPen& pen = p.pen();
    // Elsewhere (a fractional place, a scale, a clip or another blend, a pen that is
    // not one colour) the text is drawn as it is.
    const bool whole = t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx())
        && t.dy() == std::round(t.dy()) && p.device()->devicePixelRatioF() == 1 && !p.hasClipping()
        && p.compositionMode() == QPainter::CompositionMode_SourceOver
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
    const qreal opacity = p.opacity();
    p.setOpacity(1);
    p.drawImage(rect.topLeft(), *it);
    p.setOpacity(opacity);
}
