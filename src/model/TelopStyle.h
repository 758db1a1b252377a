#pragma once

#include "model/CaptionEnums.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

// The complete look and motion of captions. Values are kept as read; the
// renderer clamps what it must.
struct TelopStyle {
    enum class Position { Top, Center, Bottom };
    enum class Band { None, Solid, Gradient };

    QString presetID = QStringLiteral("classic");
    bool enabled = true;
    Position position = Position::Bottom;
    double fontScale = 0.048; // of the output frame height
    QString textColorHex = QStringLiteral("#FFFFFF");
    Band band = Band::None;
    QString bandColorHex = QStringLiteral("#0A140F");
    double bandOpacity = 0.55;
    bool bold = true;
    bool stroke = true;
    bool vertical = false;
    QString strokeColorHex = QStringLiteral("#000000");
    double outlineWidth = 1.0;
    bool doubleOutline = false;
    QString outlineOuterHex = QStringLiteral("#FFFFFF");
    CaptionAnimation animation = CaptionAnimation::None;
    TextReveal textReveal = TextReveal::None;
    double charStagger = 0.035; // seconds
    BandReveal bandReveal = BandReveal::WithText;
    double bandLeadDelay = 0; // seconds
    std::optional<QString> bandImageName;
    bool karaoke = false;
    QString karaokeColorHex = QStringLiteral("#FFE14D");
    bool idleWiggle = false;
    bool customPos = false;
    double posX = 0.5;
    double posY = 0.88;
    bool bandFullWidth = false;
    double bandCornerFrac = 0.28;
    double bandPadH = 0.55;
    double bandPadV = 0.34;

    static TelopStyle fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const TelopStyle&) const = default;

    bool isAnimated() const;
    // Band and text must be rasterised apart.
    bool needsSeparateBand() const;
    // Captions must be drawn frame by frame by the export's own compositor.
    bool needsCompositor() const;
};

template <> struct EnumTexts<TelopStyle::Position> {
    using E = TelopStyle::Position;
    static constexpr std::array<EnumCase<E>, 3> cases { {
        { E::Top, "top" },
        { E::Center, "center" },
        { E::Bottom, "bottom" },
    } };
};

template <> struct EnumTexts<TelopStyle::Band> {
    using E = TelopStyle::Band;
    static constexpr std::array<EnumCase<E>, 3> cases { {
        { E::None, "none" },
        { E::Solid, "solid" },
        { E::Gradient, "gradient" },
    } };
};
