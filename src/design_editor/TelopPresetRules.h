#pragma once

#include "model/QuiltraDocument.h"
#include "model/TelopPreset.h"
#include "model/TelopStyle.h"

#include <QList>

class QUndoStack;

// Choosing a caption preset. Pure rules plus the one undoable write.
namespace telopPresets
{

// The catalogue in order; without karaoke, presets whose style uses it are left out.
QList<TelopPreset> offeredPresets(bool supportsKaraoke);

// The style after choosing preset over current: the preset's look, the current band
// image, and, for a still preset, the current motion.
TelopStyle applied(const TelopStyle& current, const TelopPreset& preset);

// Rewrites the style at root as one project update with undoStack.
void applyPreset(QuiltraDocument& document, QUndoStack* undoStack,
    const QuiltraDocument::TelopStylePath& root, const TelopPreset& preset);

} // namespace telopPresets
