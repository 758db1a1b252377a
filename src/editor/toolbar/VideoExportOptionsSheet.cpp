/*
 * Builds a dialog that edits the export options held in the project and keeps none of its own. A
 * click goes through change(), which edits a copy and passes it to the bar; the document's
 * projectChanged then runs refresh(), which sets the controls and the size estimate again. An edit
 * or undo made elsewhere reaches the sheet the same way. Colours are kept apart in restyle(),
 * which runs at the end of construction and on each palette change after that.
 */
#include "editor/toolbar/VideoExportOptionsSheet.h"

#include "editor/toolbar/TransportBar.h"
#include "model/QuiltraDocument.h"
#include "ui/AppTheme.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ToggleSwitch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

using Options = VideoExportOptions;

// Sets only the title's font; its colour depends on the theme and comes from restyle(). Title and
// control become children of the returned box, which has no parent until the caller adds it to a
// layout.
QWidget* section(QLabel* title, SegmentedControl* control)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    title->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    column->addWidget(title);
    column->addWidget(control);
    return box;
}

// The chosen segment filled with the accent, the others quiet: the choice reads at a
// glance in every theme.
void markChoice(SegmentedControl* control, const AppTheme& theme)
{
    // HexArgb writes the alpha into the colour name, which a plain name() would drop, so the faint
    // ink tints stay translucent. The accent is opaque by comparison and fills both places marked
    // %4.
    control->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3;"
                       " padding: 6px 8px; }"
                       "QToolButton:checked { background: %4; border-color: %4; }")
            .arg(withOpacity(theme.ink, 5).name(QColor::HexArgb),
                withOpacity(theme.ink, 75).name(QColor::HexArgb),
                withOpacity(theme.ink, 15).name(QColor::HexArgb), theme.accent.name()));
    // The checked rule above names no text colour, so the white that goes on the accent is set
    // separately.
    control->setCheckedTextColor(Qt::white);
}

} // namespace

QString VideoExportOptionsSheet::estimateText(const Options& options, double durationSeconds)
{
    // 2,304,000,000 bytes are 2304 decimal megabytes, which reach the 1024 limit and show as 2304
    // / 1024 = 2.25 GB. 77,400,000 bytes stay below it and show as 77 MB.
    const double megabytes = double(options.estimatedFileSize(durationSeconds)) / 1'000'000.0;
    if (megabytes >= 1024)
        return QString::asprintf("約 %.2f GB", megabytes / 1024);
    return QString::asprintf("約 %.0f MB", megabytes);
}

// The options sit in a scroll area and the buttons in the outer layout beneath it. The controls
// are created without values: the styling and the first values come from restyle() and refresh()
// at the end, once the widgets they touch exist.
VideoExportOptionsSheet::VideoExportOptionsSheet(
    TransportBar& bar, double estimatedDuration, QWidget* parent)
    : QDialog(parent)
    , m_bar(bar)
    , m_estimatedDuration(estimatedDuration)
{
    setWindowTitle(QStringLiteral("動画を書き出し"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(440, 560);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // Lets the content widen with the sheet instead of staying at its own preferred size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    m_headerIcon = new QLabel;
    auto* headline = new QLabel(QStringLiteral("動画を書き出し"));
    headline->setFont(textFont(TextStyle::headline));
    header->addWidget(m_headerIcon);
    header->addWidget(headline);
    header->addStretch();
    column->addLayout(header);

    const QList<std::pair<QString, QStringList>> pickers {
        { QStringLiteral("アスペクト比"),
            { QStringLiteral("横長 16:9(YouTube)"), QStringLiteral("縦型 9:16(Shorts/Reels)"),
                QStringLiteral("正方形 1:1") } },
        { QStringLiteral("レイアウト"),
            { QStringLiteral("フル(画面いっぱいに切り抜き)"),
                QStringLiteral("フィット(全体表示・黒帯)") } },
        { QStringLiteral("解像度"),
            { QStringLiteral("720p"), QStringLiteral("1080p"), QStringLiteral("4K") } },
        { QStringLiteral("画質(容量)"),
            { QStringLiteral("軽量"), QStringLiteral("標準"), QStringLiteral("高画質") } },
        { QStringLiteral("音声"), { QStringLiteral("標準"), QStringLiteral("高音質") } },
        { QStringLiteral("コーデック"),
            { QStringLiteral("標準 H.264"), QStringLiteral("省容量 HEVC") } },
    };
    // Each picker writes its own field; an enum's cases are in the order shown.
    const QList<std::function<void(Options&, int)>> writers {
        [](Options& o, int i) { o.aspect = Options::Aspect(i); },
        [](Options& o, int i) { o.layout = Options::Layout(i); },
        [](Options& o, int i) { o.resolution = Options::Resolution(i); },
        [](Options& o, int i) { o.quality = Options::Quality(i); },
        [](Options& o, int i) { o.audio = Options::AudioQuality(i); },
        [](Options& o, int i) { o.codec = Options::Codec(i); },
    };
    // Position ties the parts together: entry i of pickers, of writers and of the index list in
    // refresh() must mean the same option. A new picker needs an entry in all three, at the same
    // place.
    for (qsizetype i = 0; i < pickers.size(); ++i) {
        auto* control = new SegmentedControl(pickers[i].second);
        auto* title = new QLabel(pickers[i].first);
        m_pickers.append(control);
        m_titles.append(title);
        column->addWidget(section(title, control));
        // The writer is copied into the slot because the writers list is gone when the constructor
        // returns. A negative index means no segment is chosen and must not be cast to an enum.
        connect(control, &SegmentedControl::currentIndexChanged, this,
            [this, write = writers[i]](int index) {
                if (index >= 0)
                    change([&](Options& o) { write(o, index); });
            });
    }

    auto* captionsRow = new QHBoxLayout;
    auto* captionsLabel = new QLabel(QStringLiteral("テロップを焼き込む"));
    captionsLabel->setFont(textFont(TextStyle::subheadline, QFont::Medium));
    m_captions = new ToggleSwitch;
    // The switch gets the same text as the label beside it, which is a separate widget with its
    // own font.
    m_captions->setText(QStringLiteral("テロップを焼き込む"));
    captionsRow->addWidget(captionsLabel);
    captionsRow->addStretch();
    captionsRow->addWidget(m_captions);
    column->addLayout(captionsRow);
    // Takes the same path as the pickers, so switching captions is also compared with the project
    // first.
    connect(m_captions, &ToggleSwitch::toggled, this,
        [this](bool on) { change([on](Options& o) { o.captions = on; }); });

    m_estimateBox = new QWidget;
    // The style sheet in restyle() selects the box by this name; the two must stay equal.
    m_estimateBox->setObjectName(QStringLiteral("estimateRow"));
    auto* estimateRow = new QHBoxLayout(m_estimateBox);
    estimateRow->setContentsMargins(10, 10, 10, 10);
    estimateRow->setSpacing(8);
    m_driveIcon = new QLabel;
    m_estimateTitle = new QLabel(QStringLiteral("推定ファイルサイズ"));
    m_estimateTitle->setFont(textFont(TextStyle::caption));
    m_estimate = new QLabel;
    m_estimate->setFont(textFont(TextStyle::subheadline, QFont::Bold));
    estimateRow->addWidget(m_driveIcon);
    estimateRow->addWidget(m_estimateTitle);
    estimateRow->addStretch();
    estimateRow->addWidget(m_estimate);
    column->addWidget(m_estimateBox);

    column->addStretch();
    // The buttons stay under the scrolling options, never behind their scroll bar.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(22, 10, 22, 16);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"));
    cancel->setFlat(true);
    auto* start
        = new QPushButton(symbols::icon(QStringLiteral("square.and.arrow.up"), Qt::white, 16),
            QStringLiteral("書き出す"));
    // Also the name restyle() selects by, so the accent fill applies to this button and not to the
    // cancel button.
    start->setObjectName(QStringLiteral("exportButton"));
    start->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    start->setDefault(true);
    m_start = start;
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(start);
    outer->addLayout(buttons);
    // Wide enough for the widest row of options beside a scroll bar: nothing is cut at
    // the side.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Measured after the last option row is in, or the hint would miss it. With content needing
    // 470 and a scroll bar of 15 the minimum becomes 485; with content needing 400 it stays at the
    // 440 set above.
    setMinimumWidth(std::max(minimumWidth(),
        content->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width()));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The sheet is closed before the bar starts the export, so it no longer blocks its parent
    // window when the bar goes on. No options are passed, since each change is already in the
    // project.
    connect(start, &QPushButton::clicked, this, [this] {
        accept();
        m_bar.startVideoExportFromSheet();
    });

    // The only route by which a change reaches the controls and the estimate, whether it began in
    // this sheet or outside it.
    connect(&m_bar.document(), &QuiltraDocument::projectChanged, this, [this] { refresh(); });
    restyle();
    refresh();
}

// Can run any number of times: it replaces pixmaps and style sheets and leaves the chosen options
// alone. It uses the styled widgets without null checks, so they must all exist before the first
// call.
void VideoExportOptionsSheet::restyle()
{
    const AppTheme theme = AppTheme::current();
    m_headerIcon->setPixmap(
        symbols::icon(QStringLiteral("film.stack"), theme.ink, 18).pixmap(18, 18));
    const QString quiet
        = QStringLiteral("color: %1;").arg(withOpacity(theme.ink, 60).name(QColor::HexArgb));
    for (QLabel* title : std::as_const(m_titles))
        title->setStyleSheet(quiet);
    for (SegmentedControl* control : std::as_const(m_pickers))
        markChoice(control, theme);
    // The name selector keeps the background and rounded corners on the box itself; a bare rule
    // would also be inherited by the labels inside.
    m_estimateBox->setStyleSheet(
        QStringLiteral("#estimateRow { background: %1; border-radius: 10px; }")
            .arg(withOpacity(theme.ink, 5).name(QColor::HexArgb)));
    m_driveIcon->setPixmap(
        symbols::icon(QStringLiteral("internaldrive"), withOpacity(theme.ink, 60), 16)
            .pixmap(16, 16));
    m_estimateTitle->setStyleSheet(quiet);
    m_estimate->setStyleSheet(QStringLiteral("color: %1;").arg(theme.accentBright.name()));
    m_start->setStyleSheet(QStringLiteral("QPushButton#exportButton { background: %1; color: white;"
                                          " border-radius: 7px; padding: 6px 14px; }")
                               .arg(theme.accent.name()));
}

void VideoExportOptionsSheet::changeEvent(QEvent* event)
{
    // A palette event can arrive while the constructor is still running. m_start is the last of
    // the widgets restyle() uses to be assigned, so once it is set the others exist too.
    QDialog::changeEvent(event);
    // Another theme picked while the sheet is open arrives as a new palette.
    if (event->type() == QEvent::PaletteChange && m_start)
        restyle();
}

void VideoExportOptionsSheet::change(const std::function<void(Options&)>& edit)
{
    // Taken by value: the edit works on a second copy, and this one stays as it was for the
    // comparison.
    const Options current = m_bar.document().project().videoExport;
    Options options = current;
    edit(options);
    // A click on the option already chosen is no change: no edit, no undo step.
    if (options == current)
        return;
    m_bar.setVideoExportOptions(options);
}

void VideoExportOptionsSheet::refresh()
{
    // The order is that of m_pickers: aspect, layout, resolution, quality, audio, codec. Each enum
    // value doubles as the segment's index, the reverse of the cast made by the writers.
    const Options& o = m_bar.document().project().videoExport;
    const QList<int> indexes { int(o.aspect), int(o.layout), int(o.resolution), int(o.quality),
        int(o.audio), int(o.codec) };
    for (qsizetype i = 0; i < m_pickers.size(); ++i) {
        // Signals are blocked while the project's values are shown, so that setting a control does
        // not come back through change() as if the user had clicked.
        const QSignalBlocker quiet(m_pickers[i]);
        m_pickers[i]->setCurrentIndex(indexes[i]);
    }
    {
        const QSignalBlocker quiet(m_captions);
        m_captions->setChecked(o.captions);
    }
    // The length is fixed for the sheet's lifetime, so the text moves only with the options.
    m_estimate->setText(estimateText(o, m_estimatedDuration));
}
