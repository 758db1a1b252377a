#pragma once

#include "model/CaptionEnums.h"
#include "model/FocusEnums.h"
#include "model/FocusRegion.h"
#include "model/LayerPlacement.h"
#include "model/OverlayItem.h"
#include "model/TelopStyle.h"
#include "model/TopicTitleStyle.h"
#include "model/VideoOverlay.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The look of a project's video: layer placements, foreground items, wipes,
// caption and chapter-title styles, person frames and keyword emphasis.
// A default-constructed design is the design of a new project.
struct VideoDesign {
    std::optional<QString> backgroundImageName; // in the "Design" folder
    std::optional<QString> frameImageName;
    LayerPlacement video;
    LayerPlacement background;
    LayerPlacement frame;
    QList<OverlayItem> foregroundItems;
    QList<VideoOverlay> videoOverlays;
    TelopStyle telop;
    TopicTitleStyle topicTitle;
    QList<FocusRegion> focusRegions;
    FocusMode focusMode = FocusMode::Off;
    FocusTransition focusTransition = FocusTransition::Smooth;
    QList<QString> emphasisWords;
    QString emphasisColorHex = QStringLiteral("#FFE14D");
    bool emphasisMarker = false;
    QString emphasisMarkerColorHex = QStringLiteral("#FF3B30"); // gradient start
    bool emphasisMarkerGradient = false;
    QString emphasisMarkerColor2Hex = QStringLiteral("#FF9500"); // gradient end
    double emphasisScale = 1.3; // relative to the caption text
    bool emphasisBold = true;
    EmphasisMotion emphasisMotion = EmphasisMotion::None;

    // Reads the older "videoScale" / "videoCornerRadius" when "video" is
    // absent; never writes them.
    static VideoDesign fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const VideoDesign&) const = default;

    // Whether the design changes the picture beyond the main video full frame.
    // Captions are judged apart by the caption style.
    bool needsCompositing() const;
    // The first region answering to the speaker; none for no or an empty name.
    std::optional<FocusRegion> focusRegion(const std::optional<QString>& speaker) const;
};
