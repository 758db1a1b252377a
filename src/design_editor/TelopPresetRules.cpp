/*
 * Filters the preset catalogue and merges a chosen preset into a style; applyPreset runs that
 * merge inside a single project update.
 */
#include "design_editor/TelopPresetRules.h"

namespace telopPresets
{

QList<TelopPreset> offeredPresets(bool supportsKaraoke)
{
    QList<TelopPreset> offered;
    for (const TelopPreset& preset : TelopPreset::catalogue()) {
        if (supportsKaraoke || !preset.style.karaoke)
            offered.append(preset);
    }
    return offered;
}

// Starts from the preset and copies back what must survive, so a field added to TelopStyle comes
// from the preset unless it is listed here.
TelopStyle applied(const TelopStyle& current, const TelopPreset& preset)
{
    TelopStyle next = preset.style;
    next.bandImageName = current.bandImageName;
    // An animated preset brings its own motion, so these seven fields are kept only for a still
    // one.
    if (!preset.style.isAnimated()) {
        next.textReveal = current.textReveal;
        next.charStagger = current.charStagger;
        next.bandReveal = current.bandReveal;
        next.bandLeadDelay = current.bandLeadDelay;
        next.karaoke = current.karaoke;
        next.karaokeColorHex = current.karaokeColorHex;
        next.idleWiggle = current.idleWiggle;
    }
    return next;
}

void applyPreset(QuiltraDocument& document, QUndoStack* undoStack,
    const QuiltraDocument::TelopStylePath& root, const TelopPreset& preset)
{
    document.updateProject(undoStack, [&](PodProject& p) {
        TelopStyle& style = root(p);
        // The merge returns a new value, so reading and overwriting style is fine.
        style = applied(style, preset);
    });
}

} // namespace telopPresets
