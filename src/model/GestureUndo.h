#pragma once

#include "model/PodProject.h"

#include <functional>

class QuiltraDocument;
class QUndoStack;

// Copies the part of a project one gesture edits (the theme text, the mixer levels, one
// block's gains) from `from` into `into`, leaving everything else of `into` alone.
using ProjectPart = std::function<void(PodProject& into, const PodProject& from)>;

// Pushes one step for a gesture made live (typing, a drag) that changes only `part`:
// undo copies the part back from `before`, redo copies it back as it was when undone.
// Edits that landed meanwhile (a model's answer, a coverage check) stay either way. It
// may be pushed when the gesture begins or ends; like every step, its first redo does
// nothing. Main thread.
void registerGestureStep(
    QuiltraDocument& document, QUndoStack* undoStack, const PodProject& before, ProjectPart part);
