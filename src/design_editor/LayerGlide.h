#pragma once

#include "model/LayerPlacement.h"

#include <QList>
#include <QString>
#include <QVariantAnimation>

#include <array>

// The design canvas's layers gliding to new places when a caption's text changes: each
// layer keeps the offset between where it was drawn and its new target, and the offset
// shrinks to nothing over 0.35 s along an ease-out curve. Layers are matched by key.
// Main thread.
class LayerGlide final
{
public:
    // What of a layer glides; contain switches at once.
    struct Pose {
        LayerPlacement placement;
        double opacity = 1;
        double rotation = 0; // degrees
        bool operator==(const Pose&) const = default;
    };
    struct Target {
        QString key; // the same kind and id across updates
        Pose pose;
    };

    static constexpr int kDurationMs = 350;

    LayerGlide();
    LayerGlide(const LayerGlide&) = delete;
    LayerGlide& operator=(const LayerGlide&) = delete;

    // New targets. With glide, every layer that was there before starts from where it
    // is drawn now; without, layers keep the offsets they had, so their own changes
    // land at once. A new key has no offset.
    void retarget(const QList<Target>& targets, bool glide);
    // The pose drawn now for targets()[index].
    Pose shown(int index) const;
    const QList<Target>& targets() const { return m_targets; }
    bool isGliding() const { return m_animation.state() != QAbstractAnimation::Stopped; }
    // Drawn away from its target now.
    bool isMoving(int index) const;
    // Its progress drives the glide; tests pause it and set its time.
    QVariantAnimation& animation() { return m_animation; }

private:
    using Values = std::array<double, 11>;
    static Values values(const Pose& pose);
    double remaining() const;

    QList<Target> m_targets;
    QList<Values> m_offsets; // per target: drawn minus target as the glide started
    QVariantAnimation m_animation;
};
