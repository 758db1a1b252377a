/*
 * Builds the list where video wipes are added, tuned and removed. Clicks do not touch the widgets:
 * they pass an id, a track or a state change to the screen or to layoutdecor, and the panel
 * catches up when the document or the screen signals a change. WipePanel::refresh then reads the
 * live project again, rebuilds the track buttons if their ids changed and gives the overlay ids to
 * the keyed rows. Text that may be cut to the width is kept in full elsewhere, so each resize can
 * fit it afresh.
 */
#include "design_editor/WipePanel.h"

#include "design_editor/PropertyControls.h"
#include "design_editor/KeyedRows.h"
#include "design_editor/LayoutDecorActions.h"
#include "design_editor/VideoDesignView.h"
#include "design_editor/WipeRules.h"
#include "ui/CardWidgets.h"
#include "ui/MenuText.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace propertycontrols;

namespace
{

// A 44-pt tile with a symbol: the rows show no frame of the video itself.
QWidget* symbolTile(const QString& symbol, QWidget* parent)
{
    auto* tile = new QLabel(parent);
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(symbols::pixmap(symbol, colors::themeAccentLight(), 14, tile->devicePixelRatioF()));
    tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(cardwidgets::styleColor(colors::themeInk(), 0.06),
                                cardwidgets::styleColor(colors::themeInk(), 0.12)));
    return tile;
}

// Key of the dynamic property that holds a button's uncut track name. refresh() writes it and
// fitTrackButtons() reads it, because the button's own text may already be shortened.
const char* const kTrackName = "wipeTrackName";

// A file name with "&" would otherwise lose it to an Alt shortcut that adds the wipe.
QString trackButtonText(const QString& trackName)
{
    return menuText(QStringLiteral("「") + trackName + QStringLiteral("」をワイプに使う"));
}

} // namespace

// The row stores the wipe's id, not a pointer into the project, and looks the wipe up again when
// it needs it. Title and edit symbol stay at their initial state until refresh() runs.
WipeRowView::WipeRowView(VideoDesignView& screen, const QString& overlayId, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_overlayId(overlayId)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    row->addWidget(symbolTile(QStringLiteral("video.fill"), this));

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    m_title = caption(QString(), TextStyle::caption, 100, this, QFont::DemiBold);
    m_title->setWordWrap(false);
    // One line that yields to the column: a long file name ends in "…".
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_title);
    // The lambdas below outlive this constructor, so they copy the pointer and the id. The
    // document must therefore outlive the row. Both look the wipe up by id on each call, so no
    // opacity is cached here.
    QuiltraDocument* document = &screen.document();
    m_opacity = new ElementValueRow(
        QStringLiteral("circle.lefthalf.filled"), 0.1, 1.0,
        [document, overlayId] { return layoutdecor::overlayOpacity(document->project(), overlayId); },
        [document, overlayId](double v) { layoutdecor::setOverlayOpacity(*document, overlayId, v); },
        {}, this);
    column->addWidget(m_opacity);
    row->addLayout(column, 1);

    m_edit = iconButton(QStringLiteral("pencil"), colors::themeAccentLight(), 40, this);
    m_edit->setToolTip(QStringLiteral("編集"));
    row->addWidget(m_edit);
    m_remove = iconButton(QStringLiteral("trash"), QColor(Qt::red), 40, this);
    m_remove->setToolTip(QStringLiteral("外す"));
    row->addWidget(m_remove);

    connect(m_edit, &QToolButton::clicked, this,
        [this] { layoutdecor::toggleOverlayEditing(m_screen, m_overlayId); });
    // The click only marks the wipe as pending deletion on the screen. The project is not changed
    // here.
    connect(m_remove, &QToolButton::clicked, this,
        [this] { m_screen.setOverlayPendingDelete(m_overlayId); });
}

// Returns the uncut name, since the label may hold a shortened one.
QString WipeRowView::title() const
{
    return m_fullTitle;
}

void WipeRowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTitle();
}

// Cuts from m_fullTitle each time, not from the label's text, so a row that grows wider gets its
// letters back. The tooltip is set only when something was cut off.
void WipeRowView::fitTitle()
{
    m_title->setText(
        m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, m_title->width()));
    m_title->setToolTip(m_title->text() == m_fullTitle ? QString() : m_fullTitle);
}

void WipeRowView::refresh()
{
    // The const reference selects the read-only overload of findOverlay.
    const PodProject& project = m_screen.project();
    const VideoOverlay* overlay = findOverlay(project, m_overlayId);
    // The wipe may be gone from the project by now; the generic name stands in, and the row stays
    // usable.
    m_fullTitle = overlay ? overlayTitle(project, *overlay) : QStringLiteral("映像");
    fitTitle();
    m_opacity->refresh();
    const bool editing = m_screen.editingOverlayID() == m_overlayId;
    setButtonSymbol(m_edit, editing ? QStringLiteral("checkmark") : QStringLiteral("pencil"),
        editing ? colors::themeAccent() : colors::themeAccentLight());
}

WipePanel::WipePanel(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(caption(QStringLiteral("メイン映像の上に別の映像を小窓(ワイプ)で重ねます。ゲスト画面や資料映像に。鉛筆でキャンバス上を直接ドラッグ/リサイズ。"),
        TextStyle::caption2, 55, this));
    m_noVideo = caption(
        QStringLiteral("先にメイン映像を取り込むとワイプを追加できます。"), TextStyle::caption2, 50, this);
    column->addWidget(m_noVideo);

    // Holds whatever needs a main video, so one setVisible() in refresh() switches the buttons and
    // the rows together.
    m_content = new QWidget(this);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(8);
    m_add = prominentButton(QStringLiteral("映像を追加してワイプ配置"),
        QStringLiteral("plus.rectangle.on.rectangle"), colors::themeAccent(), m_content);
    content->addWidget(m_add, 0, Qt::AlignLeft);
    // A layout of its own keeps rebuilt track buttons between the add button and the wipe rows;
    // added straight to the content they would land below the rows.
    m_trackLayout = new QVBoxLayout;
    m_trackLayout->setSpacing(6);
    content->addLayout(m_trackLayout);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(4);
    content->addLayout(rows);
    column->addWidget(m_content);
    m_rows = new KeyedRows<WipeRowView>(rows, m_content, [this](const QString& id, QWidget* parent) {
        return new WipeRowView(m_screen, id, parent);
    });

    connect(m_add, &QPushButton::clicked, this, [this] {
        // Text, item and focus editing are ended before the importer is presented.
        m_screen.setEditingTextTarget(std::nullopt);
        m_screen.setEditingItemID(std::nullopt);
        m_screen.setEditingFocusID(std::nullopt);
        m_screen.setVideoImporterPresented(true);
    });
    // Three sources feed the same refresh: the project decides tracks and rows, the busy flag the
    // add button, and the edited id the pencils. They report changes only, so the direct call at
    // the end fills in the first state.
    connect(&screen.document(), &QuiltraDocument::projectChanged, this, &WipePanel::refresh);
    connect(&screen, &VideoDesignView::videoImportBusyChanged, this, &WipePanel::refresh);
    connect(&screen, &VideoDesignView::editingOverlayIDChanged, this, &WipePanel::refresh);
    refresh();
}

// Defined here because the header only forward-declares KeyedRows, and delete needs the complete
// type. It runs before the QWidget base deletes the children, so the layout and parent given to
// m_rows still exist.
WipePanel::~WipePanel()
{
    delete m_rows;
}

QList<WipeRowView*> WipePanel::rows() const
{
    return m_rows->rows();
}

// isHidden() tells whether the note itself was hidden, so the answer is right even while the panel
// is not on screen; isVisible() would be false then.
bool WipePanel::showsNoVideoNote() const
{
    return !m_noVideo->isHidden();
}

void WipePanel::refresh()
{
    const PodProject& project = m_screen.project();
    const bool hasVideo = !project.videoTracks.isEmpty();
    m_noVideo->setVisible(!hasVideo);
    m_content->setVisible(hasVideo);
    if (!hasVideo) {
        // Without a main video the rows are emptied. The track buttons stay, hidden with the
        // content and still matching m_trackIds, so the next comparison holds.
        m_rows->update({});
        return;
    }
    const bool busy = m_screen.videoImportBusy();
    m_add->setText(busy ? QStringLiteral("取り込み中…") : QStringLiteral("映像を追加してワイプ配置"));
    m_add->setEnabled(!busy);

    const QList<VideoTrack> available = availableOverlayTracks(project);
    QList<QString> ids;
    QStringList names;
    for (const VideoTrack& track : available) {
        ids.append(track.id);
        names.append(track.name);
    }
    // Buttons are rebuilt only when the ids or their order change. With tracks b and c on offer,
    // using b leaves the list as c alone, and both old buttons are replaced by one. A mere rename
    // keeps the buttons and updates the name property below.
    if (ids != m_trackIds || int(m_trackButtons.size()) != int(ids.size())) {
        // A button may be the one being clicked: let it finish first.
        for (QPushButton* button : m_trackButtons) {
            // deleteLater() leaves the widget alive until control returns to the event loop, so it
            // is hidden now; otherwise old and new buttons could show together.
            button->hide();
            button->deleteLater();
        }
        m_trackButtons.clear();
        m_trackIds = ids;
        for (const VideoTrack& track : available) {
            QPushButton* button
                = borderedButton(QString(), QStringLiteral("square.stack.3d.down.right"),
                    colors::themeAccentLight(), m_content, TextStyle::caption2);
            const QString trackId = track.id;
            connect(button, &QPushButton::clicked, this, [this, trackId] {
                // The track is looked up again at click time, so the wipe is made from the
                // project's current data. A track that has been used or removed meanwhile is not
                // found, and the click does nothing.
                for (const VideoTrack& t : availableOverlayTracks(m_screen.project())) {
                    if (t.id == trackId) {
                        layoutdecor::addOverlay(m_screen, t);
                        return;
                    }
                }
            });
            m_trackLayout->addWidget(button, 0, Qt::AlignLeft);
            m_trackButtons.append(button);
        }
    }
    // Buttons, ids and names were filled in the same order from the same list, so index i means
    // the same track in each. This must come before fitTrackButtons(), which reads the property.
    for (int i = 0; i < m_trackButtons.size(); ++i)
        m_trackButtons.at(i)->setProperty(kTrackName, names.at(i));
    fitTrackButtons();

    QList<QString> overlayIds;
    for (const VideoOverlay& overlay : project.videoDesign.videoOverlays)
        overlayIds.append(overlay.id);
    m_rows->update(overlayIds);
}

void WipePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTrackButtons();
}

// Sets the full text first and measures it, so a name cut earlier can grow back. Example: at a
// panel width of 200, a button that wants 260 is measured again with an empty name; if that takes
// 120, the name is elided to the remaining 80. The raw name is cut before trackButtonText() passes
// it through menuText().
void WipePanel::fitTrackButtons()
{
    const int available = width();
    for (QPushButton* button : m_trackButtons) {
        const QString name = button->property(kTrackName).toString();
        button->setText(trackButtonText(name));
        if (available <= 0 || button->sizeHint().width() <= available)
            continue;
        // What the button takes besides the name, then the name cut to the rest.
        button->setText(trackButtonText(QString()));
        const int room = available - button->sizeHint().width();
        // In a panel narrower than the empty button the room is negative, so it is raised to 0.
        button->setText(trackButtonText(
            button->fontMetrics().elidedText(name, Qt::ElideRight, std::max(room, 0))));
    }
}
