#include "editor/blocks/BlockRowDelegate.h"

#include "ui/ThemeColors.h"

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
