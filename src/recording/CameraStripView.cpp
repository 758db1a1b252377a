/*
 * Shows one preview widget per camera, either as a row of small thumbnails or as a column of 16:9
 * tiles. rebuild() is the centre: changes to the selection, the tuning, the connected phones, the
 * expanded camera or the active flag lead there, and it replaces the widgets as a whole. Phone
 * previews paint frames pulled from the browser, while local ones wrap a CameraPreviewView and
 * turn a click into cameraTapped. The recording dot exists in thumbnail mode only and floats
 * outside the layout, so it is raised again after each rebuild.
 */
#include "recording/CameraStripView.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/CameraPreviewView.h"
#include "camera/RemoteCameraBrowser.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace
{

constexpr int kThumbWidth = 96;
constexpr int kThumbHeight = 54;

// A phone's latest preview, or a black area with the phone symbol; its name at the
// bottom-leading corner.
class RemotePreview final : public QWidget
{
public:
    RemotePreview(RemoteCameraBrowser& remote, QString name, bool tile, QWidget* parent)
        : QWidget(parent)
        , m_remote(remote)
        , m_name(std::move(name))
        , m_tile(tile)
    {
        // No frame is passed along or stored: the signal only schedules a repaint, and
        // paintEvent() looks up the latest frame by name. A new frame for one phone therefore
        // repaints the previews of the others too.
        connect(&remote, &RemoteCameraBrowser::previewFramesChanged, this,
            qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_tile ? 10 : 8, m_tile ? 10 : 8);
        // Everything painted after this, the picture and the name alike, is cut to the rounded
        // corners.
        p.setClipPath(clip);
        p.fillRect(rect(), Qt::black);
        const QImage frame = m_remote.previewFrames().value(m_name);
        if (!frame.isNull()) {
            // Scaled to fill, centred.
            const QSizeF scaled
                = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            // Expanding covers the whole widget and lets the excess fall outside the clip. A
            // 640x480 frame in a 96x54 thumbnail scales to 96x72, and centring puts its top at -9,
            // so 9 pixels are lost above and below.
            QRectF target(QPointF(), scaled);
            target.moveCenter(QRectF(rect()).center());
            p.drawImage(target, frame);
        } else {
            QColor faint = Qt::white;
            faint.setAlphaF(0.6);
            const int s = m_tile ? 40 : 20;
            p.drawPixmap(QPointF((width() - s) / 2.0, (height() - s) / 2.0),
                symbols::pixmap(QStringLiteral("iphone"), faint, s, devicePixelRatioF()));
        }
        QFont font = m_tile ? textFont(TextStyle::caption2, QFont::DemiBold) : QFont();
        if (!m_tile) {
            font.setPixelSize(8);
            font.setWeight(QFont::DemiBold);
        }
        p.setFont(font);
        const int pad = m_tile ? 4 : 2;
        const int icon = m_tile ? 12 : 0;
        const QRect text = p.fontMetrics().boundingRect(m_name);
        // The capsule ends pad above the lower edge and adds pad around the text. For a tile with
        // text 12 high, pad is 4: the top lies at height - 24 and the capsule is 20 high, ending
        // at height - 4. Tiles reserve another 15 in width for the 12 pixel symbol and its gap of
        // 3; thumbnails have no symbol.
        QRectF capsule(pad, height() - pad - text.height() - 2 * pad,
            text.width() + 2 * pad + (icon ? icon + 3 : 0), text.height() + 2 * pad);
        QColor shade = Qt::black;
        shade.setAlphaF(0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        if (icon)
            p.drawPixmap(QPointF(capsule.left() + pad, capsule.center().y() - icon / 2.0),
                symbols::pixmap(QStringLiteral("iphone"), Qt::white, icon, devicePixelRatioF()));
        p.setPen(Qt::white);
        // The left inset repeats the symbol's share of the capsule width above; the two must
        // change together.
        p.drawText(
            capsule.adjusted(pad + (icon ? icon + 3 : 0), 0, -pad, 0), Qt::AlignVCenter, m_name);
    }

private:
    RemoteCameraBrowser& m_remote;
    QString m_name;
    bool m_tile;
};

// A local camera's preview that reports a tap.
class LocalPreview final : public QWidget
{
public:
    LocalPreview(CameraCaptureEngine& camera, const QString& id, bool mirrored, bool claim,
        qreal radius, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_preview = new CameraPreviewView(camera, id, mirrored, claim, this);
        m_preview->setCornerRadius(radius);
        // The preview covers this widget completely, so without this it would be the target of the
        // clicks instead of mouseReleaseEvent() below.
        m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_preview);
        setCursor(Qt::PointingHandCursor);
    }
    CameraPreviewView* preview() const { return m_preview; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Judged on release, so a press can be taken back by sliding off the widget before letting
        // go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    CameraPreviewView* m_preview = nullptr;
    std::function<void()> m_onTap;
};

} // namespace

CameraStripView::CameraStripView(
    Mode mode, CameraCaptureEngine& camera, RemoteCameraBrowser& remoteCameras, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_camera(camera)
    , m_remote(remoteCameras)
{
    if (mode == Mode::thumbnails) {
        m_layout = new QHBoxLayout(this);
        m_layout->setSpacing(6);
        m_layout->setContentsMargins(0, 0, 0, 0);
    } else {
        m_layout = new QVBoxLayout(this);
        m_layout->setSpacing(10);
        m_layout->setContentsMargins(12, 12, 12, 12);
    }
    connect(
        &camera, &CameraCaptureEngine::selectedCameraIDsChanged, this, &CameraStripView::rebuild);
    // Mirroring is handed to a preview when it is constructed, so a tuning change needs new
    // widgets.
    connect(&camera, &CameraCaptureEngine::tuningChanged, this, &CameraStripView::rebuild);
    connect(&camera, &CameraCaptureEngine::isRecordingChanged, this, &CameraStripView::refreshDot);
    if (mode == Mode::thumbnails) {
        m_dot = new QLabel(this);
        m_dot->setFixedSize(16, 16);
        m_dot->move(0, 0);
        // The 4 pixel margin leaves 8 of the 16 pixels on each axis, and a radius of 4 makes that
        // a circle.
        m_dot->setStyleSheet(
            QStringLiteral("QLabel { margin: 4px; background: red; border-radius: 4px; }"));
        m_dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(&remoteCameras, &RemoteCameraBrowser::connectedPeersChanged, this,
        &CameraStripView::rebuild);
    rebuild();
}

void CameraStripView::setExpandedCameraID(const std::optional<QString>& cameraID)
{
    if (m_expanded == cameraID)
        return;
    m_expanded = cameraID;
    rebuild();
}

void CameraStripView::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    rebuild();
}

// The old widgets are deleted at once, not later, so their previews are gone before new ones claim
// the same cameras. An inactive strip stops after that step and holds no previews at all.
void CameraStripView::rebuild()
{
    for (QWidget* item : std::as_const(m_items))
        delete item;
    m_items.clear();
    if (!m_active) {
        refreshDot();
        return;
    }
    const bool tiles = m_mode == Mode::tiles;
    for (const RemotePeer& peer : m_remote.connectedPeers()) {
        auto* item = new RemotePreview(m_remote, peer.displayName, tiles, this);
        item->setObjectName(QStringLiteral("remote:") + peer.displayName);
        m_items.append(item);
    }
    for (const QString& id : m_camera.selectedCameraIDs()) {
        const bool mirrored = m_camera.tuning().value(id).mirror;
        // The open detail sheet shows its own camera; the thumbnail leaves it the picture.
        const bool claim = tiles || m_expanded != id;
        auto* item = new LocalPreview(
            m_camera, id, mirrored, claim, tiles ? 10 : 8, [this, id] { Q_EMIT cameraTapped(id); },
            this);
        item->setObjectName(QStringLiteral("local:") + id);
        m_items.append(item);
    }
    for (QWidget* item : std::as_const(m_items)) {
        if (!tiles)
            item->setFixedSize(kThumbWidth, kThumbHeight);
        m_layout->addWidget(item);
        item->show();
    }
    if (tiles)
        fitTiles();
    refreshDot();
    updateGeometry();
}

// Derives the tile height from the width: the 24 are the left and right margins of 12. A strip 344
// wide gives 320 and a height of 180; below 24 the width is held at 0 rather than going negative.
void CameraStripView::fitTiles()
{
    const int w = std::max(0, width() - 24);
    for (QWidget* item : std::as_const(m_items))
        item->setFixedHeight(w * 9 / 16);
}

void CameraStripView::resizeEvent(QResizeEvent*)
{
    if (m_mode == Mode::tiles)
        fitTiles();
}

void CameraStripView::refreshDot()
{
    // The camera recording dot over the row's top-leading corner.
    if (!m_dot)
        return;
    m_dot->setVisible(m_camera.isRecording());
    // Widgets created by rebuild() are stacked above older siblings and would cover the dot.
    m_dot->raise();
}
