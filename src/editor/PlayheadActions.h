#pragma once

#include "audio/SnapshotSlot.h"
#include "model/PodProject.h"
#include "model/TranscriptBlock.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ProjectViewModel;

// The editor window's transport and its edits at the playhead: play and pause,
// seeking, splitting, markers, stepping the playhead and deleting cut candidates.
// Keeps the project snapshot that playback reads, republished on every change.
// Main thread; owned by the window's model.
class PlayheadActions final : public QObject
{
    Q_OBJECT
public:
    explicit PlayheadActions(ProjectViewModel& model);

    std::shared_ptr<const SnapshotSlot<PodProject>> snapshot() const { return m_snapshot; }

    void togglePlayback();
    void seekAndPlay(double sourceTime);
    void playFromBlock(const QString& blockID);
    void splitAtPlayhead();
    void splitBlock(const TranscriptBlock& block, double t);
    void deleteCutCandidates(const QList<QString>& ids);
    void addMarkerAtPlayhead();
    void nudgePlayhead(double delta);

private:
    void startPlayback(const QString& blockID, double offset);
    void refuseSplit(const QString& cause, const QString& nextStep);

    ProjectViewModel& m_model;
    std::shared_ptr<SnapshotSlot<PodProject>> m_snapshot;
};
