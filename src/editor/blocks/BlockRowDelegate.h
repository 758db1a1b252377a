#pragma once

#include "editor/blocks/BlockListModel.h"
#include "editor/blocks/BlockStrip.h"
#include "editor/blocks/TextPictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <map>
#include <memory>

class BlockStrip;
class QPainter;

// Where the parts of one row lie: painting and the list's pointer handling read the
// same rectangles.
struct BlockRowGeometry {
    enum class Pill { editText, retranscribe, split, remove };

    QRect card;
    QRect bar; // the inline action bar; empty when not shown
    QRect picker;
    QRect text;
    QRect strip;
    QRect trash;
    QRect gains;
    QRect leadingHandle; // hit areas, 8 beyond the bar
    QRect trailingHandle;
    QRect fold; // topic header
    QList<QPair<QRect, Marker>> markerChips;
    QList<QPair<QRect, Pill>> pills;
};

// Paints the list's rows from their values: topic headers, the three looks of a block
// (speech card, dashed silence bar, lavender sound bar) and the inline action bar
// under the selected block. Heights come from a cache by text and width. Main thread.
class BlockRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kOuterPadding = 12;
    static constexpr int kSpacing = 6;
    static constexpr int kStripWidth = 200;
    static constexpr int kStripNarrowWidth = 80;
    static constexpr int kStripMinHeight = 44;
    static constexpr int kHeaderLineHeight = 20;

    explicit BlockRowDelegate(QObject* parent = nullptr);

    void setStrip(BlockStrip* strip) { m_strip = strip; }
    void setClock(class PlaybackClock* clock) { m_clock = clock; }
    // The width rows wrap their text to.
    void setRowWidth(int width) { m_rowWidth = width; }
    // A paint of the list begins: it makes a few new row pictures at most.
    void startPaintPass() { m_picturesLeft = kPicturesPerPass; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int rowHeight(const BlockRowValues& values) const;
    int rowHeight(const BlockRowHeightInputs& inputs) const;
    BlockRowGeometry geometry(const QRect& rect, const BlockRowValues& values) const;
    BlockStripInput stripInput(const BlockRowValues& values) const;

    // Texts of the rows, shared with the tests.
    static QString silenceDurationText(
        const TranscriptBlock& block, double startOffset, double endOffset);
    static QString topicCountText(const BlockGroup& group, bool folded);

private:
    // Without the chips, the rest of the header line is placed but not measured.
    BlockRowGeometry geometry(
        const QRect& rect, const BlockRowValues& values, bool withChips) const;
    int textHeight(const QString& text, int width) const;
    // The waveform strip's width in a card whose content (past the focus picker) is
    // this wide.
    static int stripWidth(int content);
    int cardHeight(const BlockRowHeightInputs& inputs) const;
    static BlockRowHeightInputs heightInputsOf(const BlockRowValues& values);
    // The block's text laid out at width (cached).
    const QTextLayout& textLayout(const QString& text, int width, bool struck) const;
    void paintRow(
        QPainter& p, const BlockRowValues& v, const BlockRowGeometry& g, bool withStrip) const;
    void paintHeader(QPainter& p, const BlockRowValues& v, const BlockRowGeometry& g) const;
    void paintSpeech(
        QPainter& p, const BlockRowValues& v, const BlockRowGeometry& g, bool withStrip) const;
    void paintSilence(QPainter& p, const BlockRowValues& v, const BlockRowGeometry& g) const;
    void paintSound(QPainter& p, const BlockRowValues& v, const BlockRowGeometry& g) const;
    void paintBar(QPainter& p, const BlockRowValues& v, const BlockRowGeometry& g) const;

    // A page of rows due for pictures at once (the first repaint after a scroll)
    // would cost several frames' time: the rest wait, painted as they are.
    static constexpr int kPicturesPerPass = 2;
    mutable int m_picturesLeft = kPicturesPerPass;
    BlockStrip* m_strip = nullptr;
    class PlaybackClock* m_clock = nullptr;
    int m_rowWidth = 600;
    QFont m_footnote;
    QFont m_caption;
    QFont m_captionMedium;
    QFont m_caption2Bold;
    QFont m_callout;
    // Widths of the short texts rows repeat (speakers, chip labels, durations) in one
    // font: measuring shapes the text anew each time.
    struct TextWidths {
        QFontMetrics metrics;
        QHash<QString, int> widths;
    };
    static int measure(TextWidths& widths, const QString& text);
    mutable TextWidths m_labelWidths; // m_caption2Bold
    mutable TextWidths m_durationWidths; // m_captionMedium
    // Each cache holds one width: a new width empties it.
    mutable int m_heightsWidth = -1;
    mutable int m_layoutsWidth = -1;
    mutable QHash<QString, int> m_textHeights;
    mutable QHash<QString, std::shared_ptr<QTextLayout>> m_layouts;

    // Pictures of rows by item id, with the values they show.
    class RowPictures
    {
    public:
        // The row's picture; a null one when it is due to be kept (the same values
        // seen before); nothing when the values are new (now remembered).
        const QPixmap* find(const BlockRowValues& values, QSize size, qreal dpr);
        void keep(const BlockRowValues& values, QPixmap picture);
        qint64 byteCount() const { return m_bytes; }

    private:
        static constexpr qsizetype kMaxEntries = 1024;
        static constexpr qint64 kMaxBytes = qint64(32) << 20;
        struct Entry {
            BlockRowValues values;
            QSize size;
            qreal dpr = 1;
            QRgb theme = 0;
            QPixmap picture;
            quint64 used = 0;
        };
        bool dropOldest(bool picturesOnly);
        static qint64 bytesOf(const QPixmap& picture);

        QHash<QString, Entry> m_entries;
        // The entries by last use, oldest first: a full cache drops one without a scan.
        std::map<quint64, QString> m_byUse;
        qint64 m_bytes = 0;
        quint64 m_clock = 0;
    };
    mutable RowPictures m_rows;

    mutable TextPictures m_texts;
};
