#pragma once

#include "design_editor/FieldLink.h"
#include "model/FocusEnums.h"
#include "model/FocusRegion.h"
#include "model/QuiltraDocument.h"
#include "model/TelopStyle.h"
#include "model/TopicTitleStyle.h"

#include <QString>

#include <functional>
#include <optional>

class QUndoStack;

// The field links the settings tabs' panels share, and the two list edits of person
// frames. Every link reads the live project; links into a person frame find the
// frame again by id at each read and write. Main thread.
namespace propertylinks
{

// A field of the caption style at root (the captions' or the chapter titles').
template <typename T>
FieldLink<T> styleField(QuiltraDocument& document, QUndoStack* undoStack,
    const QuiltraDocument::TelopStylePath& root, T TelopStyle::*field, LinkWrite kind)
{
    return FieldLink<T>(
        document, undoStack,
        // The path only finds the style; reading through it changes nothing.
        [root, field](const PodProject& p) { return root(const_cast<PodProject&>(p)).*field; },
        [root, field](PodProject& p, const T& v) { root(p).*field = v; }, kind);
}

// A flag of the captions' style (videoDesign.telop): "テロップを表示" uses enabled.
FieldLink<bool> telopFlagLink(
    QuiltraDocument& document, QUndoStack* undoStack, bool TelopStyle::*flag, bool undoable);

// A flag or a number of the chapter-title settings (videoDesign.topicTitle).
FieldLink<bool> topicTitleFlagLink(
    QuiltraDocument& document, QUndoStack* undoStack, bool TopicTitleStyle::*flag);
FieldLink<double> topicTitleNumberLink(QuiltraDocument& document, QUndoStack* undoStack,
    double TopicTitleStyle::*number, bool undoable);

FieldLink<FocusMode> focusModeLink(QuiltraDocument& document, QUndoStack* undoStack);
FieldLink<FocusTransition> focusTransitionLink(QuiltraDocument& document, QUndoStack* undoStack);

// The first person frame with this id, or none.
const FocusRegion* findFocusRegion(const PodProject& project, const QString& id);
FocusRegion* findFocusRegion(PodProject& project, const QString& id);

// A field of the person frame with this id: a missing frame reads as fallback and
// ignores writes (an undoable write still leaves its step, restoring an equal
// project). followUp runs after an undoableThenFollowUp write (the re-fit).
template <typename T>
FieldLink<T> focusRegionField(QuiltraDocument& document, QUndoStack* undoStack,
    const QString& regionId, T FocusRegion::*field, T fallback, LinkWrite kind,
    std::function<void()> followUp = {})
{
    return FieldLink<T>(
        document, undoStack,
        [regionId, field, fallback](const PodProject& p) {
            const FocusRegion* region = findFocusRegion(p, regionId);
            return region ? region->*field : fallback;
        },
        [regionId, field](PodProject& p, const T& v) {
            if (FocusRegion* region = findFocusRegion(p, regionId))
                region->*field = v;
        },
        kind, std::move(followUp));
}

// Person frame fields by their controls: the name is written directly, the
// speaker undoably, camera and shape undoably followed by the re-fit.
FieldLink<QString> focusRegionNameLink(
    QuiltraDocument& document, QUndoStack* undoStack, const QString& regionId);
FieldLink<std::optional<QString>> focusRegionSpeakerLink(
    QuiltraDocument& document, QUndoStack* undoStack, const QString& regionId);
FieldLink<std::optional<QString>> focusRegionCameraLink(QuiltraDocument& document,
    QUndoStack* undoStack, const QString& regionId, std::function<void()> refit);
FieldLink<FocusShape> focusRegionShapeLink(QuiltraDocument& document, QUndoStack* undoStack,
    const QString& regionId, std::function<void()> refit);

// List edits, one undoable project change each.
void addFocusRegion(QuiltraDocument& document, QUndoStack* undoStack, const FocusRegion& region);
void deleteFocusRegion(QuiltraDocument& document, QUndoStack* undoStack, const QString& regionId);

// A general in-place edit of the published project, without undo.
void writeDirectly(QuiltraDocument& document, const QuiltraDocument::Edit& edit);

} // namespace propertylinks
