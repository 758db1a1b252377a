#pragma once

#include "editor/ProjectViewModel.h"

#include <QObject>

// One post-recording run of an editor window: drains the live transcript,
// transcribes on the device or in the cloud, assigns speakers, finds claps, applies
// the result, reports it, then asks for topics and cuts, each applied as its own
// undo step. A child of the window's model, so it ends with the window; it deletes
// itself when done. Main thread; the analyses run on workers.
class PipelineRun final : public QObject
{
    Q_OBJECT
public:
    PipelineRun(ProjectViewModel& view, bool useCloud, QString audioPath, QString language,
        ProjectViewModel::Channels channels);

    void start();

private:
    void transcribe();
    void assignSpeakers(TranscriptBlockList blocks);
    void findClaps();
    void apply(const QList<double>& clapTimes);
    bool mayAsk(ProjectViewModel::AITask task) const;
    void topicsStep();
    void cutsStep();
    void finish(double delaySeconds);
    // Stops the AI steps: what they have applied stays, the rest is skipped.
    void cancelAI();
    void fail(const std::exception& error);

    ProjectViewModel& m_view;
    bool m_useCloud = false;
    QString m_audioPath;
    QString m_language;
    ProjectViewModel::Channels m_channels;
    TranscriptBlockList m_blocks;
    bool m_cancelled = false;
};
