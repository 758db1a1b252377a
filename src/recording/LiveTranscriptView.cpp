/*
 * Shows the running transcript as a scrolling list of rows with time, optional speaker tag and
 * text. The transcriber owns the lines; its signals lead to refresh(), which updates the header
 * and calls syncRows() when the number of lines has changed. syncRows() appends what is new or
 * starts over, using the ids in m_rowIds, which run parallel to m_rows. Text colours are stored as
 * an ink percentage on each label, so restyle() can recompute them when the palette changes.
 */
#include "recording/LiveTranscriptView.h"

#include "recording/RecordingScreenRules.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/TranscriptionService.h" // LiveTranscriber.h needs it whole
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// Read once, the first time a tag needs it, and kept for the process.
const QList<QColor>& speakerPalette()
{
    static const QList<QColor> palette = colors::themeSpeakerPalette();
    return palette;
}

// The share of the theme's ink a label is drawn in, kept so another theme can recolour it.
const char* const kInkPercent = "inkPercent";

void applyInk(QLabel* label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colors::themeInk(label->property(kInkPercent).toDouble()));
    label->setPalette(p);
}

// Labels made here carry their ink share as a property, which is how restyle() recognises them. A
// label created in another way is not recoloured.
QLabel* plainLabel(const QString& text, TextStyle style, double inkPercent, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(style));
    // Must come before applyInk(), which reads the share back from the property.
    label->setProperty(kInkPercent, inkPercent);
    applyInk(label);
    return label;
}

} // namespace

LiveTranscriptView::LiveTranscriptView(LiveTranscriber& live, QWidget* parent)
    : QWidget(parent)
    , m_live(live)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 0);
    header->setSpacing(8);
    m_icon = new QLabel(this);
    header->addWidget(m_icon);
    auto* title = plainLabel(QStringLiteral("ライブ文字起こし"), TextStyle::caption, 100, this);
    title->setFont(textFont(TextStyle::caption, QFont::Medium));
    header->addWidget(title);
    m_status = plainLabel({}, TextStyle::caption2, 60, this);
    header->addWidget(m_status);
    m_off = plainLabel(QStringLiteral("オフ"), TextStyle::caption2, 35, this);
    header->addWidget(m_off);
    header->addStretch(1);
    column->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(m_scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(12, 0, 12, 8);
    m_listLayout->setSpacing(6);
    m_hint = plainLabel(QStringLiteral("約6秒ごとに文字起こしが流れます…(プレビューは軽量モデル)"),
        TextStyle::caption, 35, m_list);
    m_listLayout->addWidget(m_hint);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);

    connect(&live, &LiveTranscriber::linesChanged, this, &LiveTranscriptView::refresh);
    connect(&live, &LiveTranscriber::statusTextChanged, this, &LiveTranscriptView::refresh);
    connect(&live, &LiveTranscriber::isEnabledChanged, this, &LiveTranscriptView::refresh);
    // Rows and count are set up before the first refresh(), which then finds nothing new and only
    // updates the header and the hint. Opening the view on existing lines therefore does not
    // scroll it.
    syncRows();
    m_shownLines = live.lines().size();
    restyle();
    refresh();
}

void LiveTranscriptView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The flag is set while restyle() changes palettes, so a palette event reaching this view
    // during that work does not start it again.
    if (event->type() == QEvent::PaletteChange && !m_restyling)
        restyle();
}

void LiveTranscriptView::restyle()
{
    // The tags keep the colours read the first time; the texts follow the theme.
    m_restyling = true;
    // A pixmap holds fixed colours, so the icon has to be drawn again for another theme.
    m_icon->setPixmap(symbols::pixmap(
        QStringLiteral("text.bubble"), colors::themeInk(), 14, devicePixelRatioF()));
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->property(kInkPercent).isValid())
            applyInk(label);
    }
    m_restyling = false;
}

QColor LiveTranscriptView::tagColor(const QList<QColor>& palette, std::optional<int> channelIndex)
{
    if (palette.isEmpty())
        return colors::themeAccent();
    const qsizetype n = palette.size();
    // The double modulo brings negative indexes into range, as % keeps the sign in C++. With 6
    // colours, 7 gives 1, and -1 gives -1, then 5, then 5. A missing index counts as 0.
    const qsizetype i = ((channelIndex.value_or(0) % n) + n) % n;
    return palette.at(i);
}

void LiveTranscriptView::refresh()
{
    m_status->setText(m_live.statusText());
    m_status->setVisible(!m_live.statusText().isEmpty());
    m_off->setVisible(!m_live.isEnabled());
    const qsizetype count = m_live.lines().size();
    m_hint->setVisible(count == 0 && m_live.isEnabled());
    // Status and enabled changes arrive here as well; with the rows up to date they end at this
    // point and leave the scroll position alone.
    if (count == m_shownLines && count == m_rows.size())
        return;
    // Only a changed, non-empty list scrolls to the end; a list that was just emptied has nothing
    // to follow.
    const bool follow = count != m_shownLines && count > 0;
    m_shownLines = count;
    syncRows();
    if (follow) {
        // Once the new row is laid out, its bottom meets the visible area's.
        QTimer::singleShot(0, this, [this] {
            if (QScrollBar* bar = m_scroll->verticalScrollBar())
                bar->setValue(bar->maximum());
        });
    }
}

void LiveTranscriptView::syncRows()
{
    // Lines only ever join at the end during a take; a new take starts the list over.
    const QList<LiveTranscriber::Line>& lines = m_live.lines();
    const qsizetype shown = m_rowIds.size();
    const bool extends = lines.size() >= shown
        && (shown == 0
            || (lines.first().id == m_rowIds.first() && lines.at(shown - 1).id == m_rowIds.last()));
    if (!extends) {
        for (QWidget* row : std::as_const(m_rows))
            delete row;
        m_rows.clear();
        m_rowIds.clear();
    }
    for (qsizetype i = m_rowIds.size(); i < lines.size(); ++i)
        appendRow(i);
}

void LiveTranscriptView::appendRow(qsizetype index)
{
    const LiveTranscriber::Line& line = m_live.lines().at(index);
    auto* row = new QWidget(m_list);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* time
        = plainLabel(recordingscreen::transcriptTimeLabel(line.time), TextStyle::caption2, 35, row);
    QFont mono = time->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({ QStringLiteral("monospace") });
    time->setFont(mono);
    layout->addWidget(time, 0, Qt::AlignTop);
    if (line.channelName) {
        auto* tag = plainLabel(*line.channelName, TextStyle::caption2, 100, row);
        tag->setObjectName(QStringLiteral("speakerTag"));
        tag->setFont(textFont(TextStyle::caption2, QFont::DemiBold));
        QColor fill = tagColor(speakerPalette(), line.channelIndex);
        fill.setAlphaF(0.2);
        // The selector names the object so that the style applies to the tag itself; HexArgb
        // carries the 20 percent alpha into the style sheet.
        tag->setStyleSheet(QStringLiteral("QLabel#speakerTag { background: %1; border-radius: 8px;"
                                          " padding: 2px 6px; }")
                               .arg(fill.name(QColor::HexArgb)));
        layout->addWidget(tag, 0, Qt::AlignTop);
    }
    auto* text = plainLabel(line.text, TextStyle::callout, 100, row);
    text->setWordWrap(true);
    layout->addWidget(text, 1, Qt::AlignTop);
    // After the hint and the rows before it, above the closing stretch.
    m_listLayout->insertWidget(1 + int(m_rows.size()), row);
    m_rows.append(row);
    m_rowIds.append(line.id);
}
