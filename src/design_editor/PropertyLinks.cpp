/*
 * Builds getter and setter pairs for single fields of the project's video design and hands them to
 * FieldLink with the kind of write wanted. The lambdas receive the project as an argument and hold
 * only a member pointer or an id, so no pointer into the project is kept between uses. Region
 * links all pass through focusRegionField, which relies on the findFocusRegion overloads here.
 * Adding, deleting and direct edits skip FieldLink and call the document's updateProject.
 */
#include "design_editor/PropertyLinks.h"

namespace propertylinks
{

namespace
{

// Letter case is ignored, so "AB-1" and "ab-1" name the same region. Lookup and deletion both
// compare through here and so agree on what matches.
bool sameId(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// The member pointer picks the flag, so one builder serves any bool of the style; undoable is
// turned into the write kind by undoableIf.
FieldLink<bool> telopFlagLink(
    QuiltraDocument& document, QUndoStack* undoStack, bool TelopStyle::*flag, bool undoable)
{
    return FieldLink<bool>(
        document, undoStack, [flag](const PodProject& p) { return p.videoDesign.telop.*flag; },
        [flag](PodProject& p, const bool& v) { p.videoDesign.telop.*flag = v; },
        undoableIf(undoable));
}

FieldLink<bool> topicTitleFlagLink(
    QuiltraDocument& document, QUndoStack* undoStack, bool TopicTitleStyle::*flag)
{
    return FieldLink<bool>(
        document, undoStack, [flag](const PodProject& p) { return p.videoDesign.topicTitle.*flag; },
        [flag](PodProject& p, const bool& v) { p.videoDesign.topicTitle.*flag = v; },
        LinkWrite::undoable);
}

FieldLink<double> topicTitleNumberLink(QuiltraDocument& document, QUndoStack* undoStack,
    double TopicTitleStyle::*number, bool undoable)
{
    return FieldLink<double>(
        document, undoStack,
        [number](const PodProject& p) { return p.videoDesign.topicTitle.*number; },
        [number](PodProject& p, const double& v) { p.videoDesign.topicTitle.*number = v; },
        undoableIf(undoable));
}

// No write kind is passed here or in focusTransitionLink, so both follow whatever FieldLink does
// without one.
FieldLink<FocusMode> focusModeLink(QuiltraDocument& document, QUndoStack* undoStack)
{
    return FieldLink<FocusMode>(
        document, undoStack, [](const PodProject& p) { return p.videoDesign.focusMode; },
        [](PodProject& p, const FocusMode& v) { p.videoDesign.focusMode = v; });
}

FieldLink<FocusTransition> focusTransitionLink(QuiltraDocument& document, QUndoStack* undoStack)
{
    return FieldLink<FocusTransition>(
        document, undoStack, [](const PodProject& p) { return p.videoDesign.focusTransition; },
        [](PodProject& p, const FocusTransition& v) { p.videoDesign.focusTransition = v; });
}

// The pointer leads into the project's own list: use it at once, as adding or deleting regions can
// leave it dangling.
const FocusRegion* findFocusRegion(const PodProject& project, const QString& id)
{
    for (const FocusRegion& region : project.videoDesign.focusRegions) {
        if (sameId(region.id, id))
            return &region;
    }
    return nullptr;
}

FocusRegion* findFocusRegion(PodProject& project, const QString& id)
{
    for (FocusRegion& region : project.videoDesign.focusRegions) {
        if (sameId(region.id, id))
            return &region;
    }
    return nullptr;
}

FieldLink<QString> focusRegionNameLink(
    QuiltraDocument& document, QUndoStack* undoStack, const QString& regionId)
{
    return focusRegionField<QString>(
        document, undoStack, regionId, &FocusRegion::name, QString(), LinkWrite::direct);
}

// A missing region and one without a speaker both read as nullopt, so a caller can't tell them
// apart through this link.
FieldLink<std::optional<QString>> focusRegionSpeakerLink(
    QuiltraDocument& document, QUndoStack* undoStack, const QString& regionId)
{
    return focusRegionField<std::optional<QString>>(document, undoStack, regionId,
        &FocusRegion::speaker, std::nullopt, LinkWrite::undoable);
}

FieldLink<std::optional<QString>> focusRegionCameraLink(QuiltraDocument& document,
    QUndoStack* undoStack, const QString& regionId, std::function<void()> refit)
{
    return focusRegionField<std::optional<QString>>(document, undoStack, regionId,
        &FocusRegion::videoTrackID, std::nullopt, LinkWrite::undoableThenFollowUp,
        std::move(refit));
}

// A missing region reads as Wide. The refit callback is moved into the link and serves as its
// follow-up.
FieldLink<FocusShape> focusRegionShapeLink(QuiltraDocument& document, QUndoStack* undoStack,
    const QString& regionId, std::function<void()> refit)
{
    return focusRegionField<FocusShape>(document, undoStack, regionId, &FocusRegion::shape,
        FocusShape::Wide, LinkWrite::undoableThenFollowUp, std::move(refit));
}

// The new region's id must differ from those in the list by more than letter case, since lookups
// stop at the first match.
void addFocusRegion(QuiltraDocument& document, QUndoStack* undoStack, const FocusRegion& region)
{
    document.updateProject(
        undoStack, [&](PodProject& p) { p.videoDesign.focusRegions.append(region); });
}

// Removes every region whose id matches, not just the first; an unknown id leaves the list as it
// was.
void deleteFocusRegion(QuiltraDocument& document, QUndoStack* undoStack, const QString& regionId)
{
    document.updateProject(undoStack, [&](PodProject& p) {
        p.videoDesign.focusRegions.removeIf(
            [&](const FocusRegion& region) { return sameId(region.id, regionId); });
    });
}

void writeDirectly(QuiltraDocument& document, const QuiltraDocument::Edit& edit)
{
    // The null undo stack is what keeps this edit out of the undo history.
    document.updateProject(nullptr, edit);
}

} // namespace propertylinks
