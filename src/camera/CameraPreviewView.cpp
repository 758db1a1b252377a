#include "camera/CameraPreviewView.h"

#include "camera/CameraCaptureEngine.h"

#include <QPainter>
#include <QPainterPath>

CameraPreviewView::CameraPreviewView(CameraCaptureEngine& engine, const QString& cameraID,
    bool mirrored, bool claim, QWidget* parent)
    : QWidget(parent)
    , m_engine(&engine)
    , m_cameraID(cameraID)
    , m_mirrored(mirrored)
    , m_claim(claim)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&engine, &CameraCaptureEngine::previewFrameChanged, this, [this](const QString& id) {
        if (id == m_cameraID && showsPicture())
            update();
    });
    connect(&engine, &CameraCaptureEngine::previewOwnerChanged, this, [this](const QString& id) {
        if (id != m_cameraID)
            return;
        // A picture let go (its view closed) returns to a view that still claims it.
        if (m_claim && m_engine && !m_engine->previewOwner(id))
            m_engine->claimPreview(id, this);
        update();
    });
    updateView();
}

CameraPreviewView::~CameraPreviewView()
{
    if (m_engine)
        m_engine->releasePreview(m_cameraID, this);
}

void CameraPreviewView::setCameraID(const QString& cameraID)
{
    if (m_engine && cameraID != m_cameraID)
        m_engine->releasePreview(m_cameraID, this);
    m_cameraID = cameraID;
    updateView();
}

void CameraPreviewView::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    updateView();
}

void CameraPreviewView::setClaim(bool claim)
{
    m_claim = claim;
    updateView();
}

void CameraPreviewView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    setAttribute(Qt::WA_OpaquePaintEvent, radius <= 0);
    update();
}

bool CameraPreviewView::showsPicture() const
{
    return m_engine && m_engine->previewOwner(m_cameraID) == this;
}

void CameraPreviewView::updateView()
{
    if (m_claim && m_engine && m_engine->hasPreview(m_cameraID))
        m_engine->claimPreview(m_cameraID, this);
    update();
}

void CameraPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    QPainterPath shape;
    if (m_cornerRadius > 0) {
        shape.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
        painter.setClipPath(shape);
    }
    painter.fillRect(bounds, Qt::black);
    const QImage frame = showsPicture() ? m_engine->previewFrame(m_cameraID) : QImage();
    if (!frame.isNull() && !bounds.isEmpty()) {
        // Aspect-fill: the picture covers the view and is cropped to its shape.
        const qreal scale
            = std::max(bounds.width() / frame.width(), bounds.height() / frame.height());
        const QSizeF size(frame.width() * scale, frame.height() * scale);
        QRectF target(QPointF(), size);
        target.moveCenter(bounds.center());
        painter.save();
        if (m_mirrored) {
            painter.translate(bounds.width(), 0);
            painter.scale(-1, 1);
        }
        painter.drawImage(target, frame);
        painter.restore();
    }
    if (m_cornerRadius > 0) {
        painter.setClipping(false);
        painter.setPen(QPen(QColor(255, 255, 255, 51), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(
            bounds.adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius, m_cornerRadius);
    }
}
