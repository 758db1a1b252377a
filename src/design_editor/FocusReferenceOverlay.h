#pragma once

#include "model/FocusRegion.h"
#include "model/VideoExportOptions.h"

#include <QList>
#include <QRectF>
#include <QWidget>

#include <optional>

// Dashed outlines and names of person frames drawn for reference while another frame
// on the same camera is edited. Takes no input: clicks pass through. Main thread.
class FocusReferenceOverlay final : public QWidget
{
    Q_OBJECT
public:
    explicit FocusReferenceOverlay(QWidget* parent = nullptr);

    void setAspect(VideoExportOptions::Aspect aspect);
    void setContentRatio(std::optional<double> ratio);
    void setRegions(const QList<FocusRegion>& regions);
    const QList<FocusRegion>& regions() const { return m_regions; }
    QRectF fittedBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VideoExportOptions::Aspect m_aspect = VideoExportOptions::Aspect::Landscape;
    std::optional<double> m_contentRatio;
    QList<FocusRegion> m_regions;
};
