/*
 * Shows the project's music clips as bars and keeps the lane's widgets in step with the
 * controller. Controller signals, a change of the playing state and a resize of the drawing area
 * all end in refresh(), which matches bars to clips by id and then restacks playhead, badge and
 * add button. Edits go the other way, from a bar's callbacks, the menu or the file dialog into the
 * controller. Between refreshes the playhead follows the clock's output time by itself, through
 * its glide.
 */
#include "editor/lanes/BGMLaneView.h"

#include "audio/PlaybackEngine.h"
#include "editor/blocks/PlayheadGlide.h"
#include "editor/lanes/BGMClipBar.h"
#include "editor/lanes/BGMLaneController.h"
#include "library/SoundPreset.h"
#include "ui/AppTheme.h"
#include "ui/MenuText.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace
{

// The drawing area: inset background, the music-only zone and the hint.
class LaneArea final : public QWidget
{
public:
    LaneArea(BGMLaneController& controller, QWidget* parent)
        : QWidget(parent)
        , m_controller(controller)
    {
        setObjectName(QStringLiteral("bgmDrawingArea"));
    }
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Unset until the view's constructor has built everything refresh() needs. Bars are scaled
        // to this width, so a resize has to place them again.
        if (onResize)
            onResize();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 7, 7);
        p.setClipPath(shape);
        p.fillPath(shape, colors::themeInsetFill());
        const double total = m_controller.timelineDuration();
        const double edited = m_controller.editedDuration();
        const double W = width();
        // Tints the stretch from the end of the edited programme to the end of the timeline. With
        // 90 s edited, 120 s in total and a width of 800, x is 600 and the last 200 pixels are
        // tinted. With no music past the end the test fails, which also keeps a total of 0 out of
        // the division.
        if (total > edited) {
            const double x = edited / total * W;
            p.fillRect(QRectF(x, 0, std::max(0.0, W - x), height()),
                withOpacity(colors::themeBgBottom(), 35));
        }
        if (m_controller.project().bgm.isEmpty()) {
            p.setFont(textFont(TextStyle::caption2));
            p.setPen(colors::themeInk(40));
            p.drawText(rect(), Qt::AlignCenter,
                QStringLiteral("+ から BGM を追加(会話の下に敷いて音量・フェードを調整できます)"));
        }
    }

private:
    BGMLaneController& m_controller;
};

// "BGM" and the "編集後" tag on a capsule; clicks go through it.
class LaneBadge final : public QWidget
{
public:
    explicit LaneBadge(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("bgmBadge"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("BGM レーン(編集後の時間軸)"));
        const QFontMetrics label(labelFont());
        const QFontMetrics tag(tagFont());
        // Left margin 7, icon 11, gap 3, label, gap 5, tag text with 10 of padding, right margin
        // 7. paintEvent() walks the same steps with x, so a change to one must be made in the
        // other.
        resize(7 + 11 + 3 + label.horizontalAdvance(QStringLiteral("BGM")) + 5
                + tag.horizontalAdvance(QStringLiteral("編集後")) + 10 + 7,
            std::max(label.height(), tag.height() + 2) + 4);
    }

protected:
    static QFont labelFont() { return textFont(TextStyle::caption2, QFont::DemiBold); }
    static QFont tagFont()
    {
        QFont f = textFont(TextStyle::caption2, QFont::Bold);
        f.setPixelSize(9);
        return f;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, so that the 1-pixel outline lies wholly inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(capsule, colors::themeCardFill());
        p.setPen(QPen(colors::themeInk(12), 1));
        p.drawPath(capsule);
        const QColor ink = colors::themeInk(70);
        double x = 7;
        p.drawPixmap(QPointF(x, height() / 2.0 - 5.5),
            symbols::pixmap(QStringLiteral("music.quarternote.3"), ink, 11, devicePixelRatioF()));
        x += 11 + 3;
        p.setFont(labelFont());
        p.setPen(ink);
        const int labelWidth = QFontMetrics(labelFont()).horizontalAdvance(QStringLiteral("BGM"));
        p.drawText(QRectF(x, 0, labelWidth, height()), Qt::AlignVCenter, QStringLiteral("BGM"));
        x += labelWidth + 5;
        const int tagWidth
            = QFontMetrics(tagFont()).horizontalAdvance(QStringLiteral("編集後")) + 10;
        const QRectF tag(x, height() / 2.0 - 7, tagWidth, 14);
        QPainterPath tagShape;
        tagShape.addRoundedRect(tag, 7, 7);
        p.fillPath(tagShape, withOpacity(colors::themeAccentLight(), 16));
        p.setFont(tagFont());
        p.setPen(colors::themeAccentLight());
        p.drawText(tag, Qt::AlignCenter, QStringLiteral("編集後"));
    }
};

} // namespace

BGMLaneView::BGMLaneView(BGMLaneController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("bgmLane"));
    setFixedHeight(kHeight);
    // Kept as a LaneArea here because onResize, set further down, is not reachable through the
    // QWidget pointer in m_area.
    auto* area = new LaneArea(controller, this);
    m_area = area;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, kPadding, 0, kPadding);
    layout->addWidget(m_area);

    // A child of the drawing area like the bars, so both share one coordinate system. The badge
    // and the add button are children of the lane itself and can lie above the whole area.
    m_playhead = new BGMPlayhead(controller.player().clock(), m_area);
    m_badge = new LaneBadge(this);
    m_badge->move(4, kPadding + 4);

    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("bgmAdd"));
    m_add->setToolTip(QStringLiteral("BGM を追加"));
    m_add->setAccessibleName(QStringLiteral("BGM を追加"));
    m_add->setAutoRaise(true);
    m_add->setIconSize(QSize(22, 22));
    m_add->setFixedSize(28, 28);
    m_add->setPopupMode(QToolButton::InstantPopup);
    tintAddButton();
    m_menu = new QMenu(m_add);
    m_menu->setObjectName(QStringLiteral("bgmAddMenu"));
    m_add->setMenu(m_menu);
    // The presets are read each time the menu opens.
    connect(m_menu, &QMenu::aboutToShow, this, &BGMLaneView::rebuildMenu);
    rebuildMenu();

    // Connected last: refresh() uses the playhead, badge and add button, so none of these triggers
    // may reach it before they exist.
    area->onResize = [this] { refresh(); };
    connect(&controller, &BGMLaneController::changed, this, [this] { refresh(); });
    connect(&controller, &BGMLaneController::addingChanged, this, [this] { refresh(); });
    connect(&controller.player(), &PlaybackEngine::isPlayingChanged, this, [this] { refresh(); });
    refresh();
}

void BGMLaneView::tintAddButton()
{
    // The colours are fixed into the icon and the style sheet text at this moment, so a theme
    // change shows only after another call.
    m_add->setIcon(
        symbols::icon(QStringLiteral("plus.circle.fill"), colors::themeAccentLight(), 22));
    m_add->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 14px; }"
                                        "QToolButton::menu-indicator { image: none; }")
                             .arg(colors::themeBgBottom().name()));
}

void BGMLaneView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The window's theme root sets a new palette when the user picks another theme.
    if (event->type() == QEvent::PaletteChange && m_add)
        tintAddButton();
}

BGMLaneView::~BGMLaneView()
{
    // The dialog's parent is the window, so it would otherwise outlive the view its callback
    // points to. If it has already closed, the QPointer is null and the delete does nothing.
    delete m_importer.data();
}

void BGMLaneView::rebuildMenu()
{
    // Clearing also deletes the actions the menu owns, and their connections with them, so
    // repeated openings pile nothing up.
    m_menu->clear();
    QAction* file
        = m_menu->addAction(symbols::icon(QStringLiteral("folder"), colors::themeInk(80), 16),
            QStringLiteral("ファイルから追加"));
    connect(file, &QAction::triggered, this, [this] { presentImporter(); });
    const QList<SoundPreset> presets = m_controller.bgmPresets();
    if (presets.isEmpty())
        return;
    m_menu->addSeparator();
    m_menu->addSection(QStringLiteral("作った BGM から"));
    // QMenu shows no action tooltips by default; here they carry the full preset name, whatever
    // menuName() makes of it for the entry.
    m_menu->setToolTipsVisible(true);
    for (const SoundPreset& preset : presets) {
        QAction* item = m_menu->addAction(
            symbols::icon(QStringLiteral("music.note"), colors::themeInk(80), 16),
            menuName(preset.name, m_menu->fontMetrics()));
        item->setToolTip(preset.name);
        // The preset is captured by value because the list it comes from is gone by the time the
        // entry is chosen.
        connect(item, &QAction::triggered, this,
            [this, preset] { m_controller.addFromPreset(preset); });
    }
}

QFileDialog* BGMLaneView::presentImporter()
{
    // While a dialog is still around, a further request gets that same one, so two importers are
    // never open together.
    if (m_importer)
        return m_importer;
    auto* dialog = new QFileDialog(window(), QStringLiteral("BGM を追加"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters({ QStringLiteral("オーディオ (*.wav *.mp3 *.m4a *.aif *.aiff)"),
        QStringLiteral("WAV (*.wav)"), QStringLiteral("MP3 (*.mp3)"),
        QStringLiteral("MPEG-4 オーディオ (*.m4a)"), QStringLiteral("AIFF (*.aif *.aiff)") });
    // Closing deletes the dialog, which empties m_importer and lets the next request build a new
    // one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this,
        [this](const QStringList& files) { m_controller.importFromFile(files); });
    m_importer = dialog;
    // Returns at once; the chosen file arrives later through filesSelected, and a cancelled dialog
    // imports nothing.
    dialog->open();
    return dialog;
}

void BGMLaneView::refresh()
{
    const PodProject& project = m_controller.project();
    const double total = m_controller.timelineDuration();
    const double W = m_area->width();

    // Bars by clip id, in list order (a later clip over an earlier one).
    QHash<QString, BGMClipBar*> kept;
    for (const BGMClip& clip : project.bgm) {
        // One bar per id, the first clip winning. Without this a second clip with the same id
        // would get its own bar and push the first out of the hash, leaving it on screen with
        // nobody to remove it.
        if (kept.contains(clip.id))
            continue;
        // Taking the bar out of m_bars leaves there only those without a clip. With bars A, B, C
        // and clips C, A, D, the bars C and A are reused, D is created and B remains to be
        // removed. Reuse also keeps a widget alive under a drag that causes refreshes.
        BGMClipBar* bar = m_bars.take(clip.id);
        if (!bar) {
            const QString id = clip.id;
            bar = new BGMClipBar(
                clip, [this](const BGMClip& c, bool commit) { m_controller.updateClip(c, commit); },
                [this, id] {
                    // Looks the clip up again by id, so the controller gets its present state and
                    // not the one from when the bar was made. The copy is needed because c refers
                    // into the project's list, which the deletion may change; the loop is left at
                    // once for the same reason.
                    for (const BGMClip& c : m_controller.project().bgm) {
                        if (c.id == id) {
                            const BGMClip copy = c;
                            m_controller.deleteClip(copy);
                            return;
                        }
                    }
                },
                m_area);
            // Unlike the two callbacks above, this one does not go through the view: it holds the
            // controller weakly and does nothing once that is gone.
            QPointer<BGMLaneController> controller(&m_controller);
            bar->onGestureCancelled = [controller] {
                if (controller)
                    controller->endGesture();
            };
            bar->show();
        }
        bar->setClip(clip, W, total);
        // The badge lies over the lane's start: a clip there keeps its name clear of it.
        const int badgeEnd = m_badge->geometry().right() + 1 - m_area->x() + kBadgeGap;
        bar->setContentInset(std::max(0, badgeEnd - bar->x()));
        // Raising each bar in turn restores the list order even when reused bars were stacked
        // differently before.
        bar->raise();
        kept.insert(clip.id, bar);
    }
    // What is left belongs to no clip. The bars are hidden now but deleted later, because this
    // refresh may have been started from a callback of the very bar that goes.
    for (BGMClipBar* gone : std::as_const(m_bars)) {
        gone->hide();
        gone->deleteLater();
    }
    m_bars = kept;

    // The order matters: follow() reads both the total and the visibility, so they are set before
    // it.
    m_playhead->setTotal(total);
    m_playhead->setVisible(m_controller.player().isPlaying());
    m_playhead->raise();
    m_playhead->follow();
    m_badge->raise();
    m_add->setEnabled(m_controller.canAdd() && !m_controller.isAdding());
    // The button is outside the layout and is placed by hand, 6 from the right edge: in a lane 800
    // wide it lands at x 766, y 8.
    m_add->move(width() - 6 - m_add->width(), (height() - m_add->height()) / 2);
    m_add->raise();
    // The music-only zone and the hint depend on the project, and the area has no signal of its
    // own to repaint them.
    m_area->update();
}

BGMPlayhead::BGMPlayhead(PlaybackClock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("bgmPlayhead"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_glide = new PlayheadGlide(this);
    // Called for the glide's moves. The widget itself travels with the line and is just 3 wide, so
    // a move repaints a narrow strip and not the bars.
    m_glide->onMove = [this](std::optional<double>, std::optional<double> to) {
        if (!to || !parentWidget())
            return;
        // Widgets sit on whole pixels, so the position is rounded down and paintEvent() draws the
        // remaining fraction.
        setGeometry(int(std::floor(*to)), 0, 3, parentWidget()->height());
        update();
    };
    connect(&clock, &PlaybackClock::outputTimeChanged, this, [this] { follow(); });
}

void BGMPlayhead::setTotal(double total)
{
    m_total = total;
}

std::optional<double> BGMPlayhead::lineX() const
{
    // Written as a negation so that a NaN total also counts as no scale.
    if (!(m_total > 0) || !parentWidget())
        return std::nullopt;
    // At 50 s of 200 s in an area 800 wide this gives 200. Times before the start or past the end
    // stay at the edges.
    return std::min(1.0, std::max(0.0, m_clock.outputTime()) / m_total) * parentWidget()->width();
}

std::optional<double> BGMPlayhead::drawnX() const
{
    return m_glide->current();
}

// isHidden() tells whether the playhead itself was hidden by refresh(); a hidden parent does not
// count.
void BGMPlayhead::follow()
{
    // Hidden, it glides nowhere: the next playing starts at its place.
    if (isHidden())
        m_glide->jumpTo(std::nullopt);
    else
        m_glide->setTarget(lineX());
}

void BGMPlayhead::paintEvent(QPaintEvent*)
{
    const auto x = m_glide->current();
    if (!x)
        return;
    QPainter p(this);
    // From area to widget coordinates: a line at 120.7 has its widget at 120 and is drawn from 0.7
    // to 2.2, inside the width of 3.
    p.fillRect(QRectF(*x - pos().x(), 0, 1.5, height()), colors::brandCoral());
}
