#pragma once

#include "platform/AudioBuffer.h"
#include "recording/TakeFileWriter.h"
#include "recording/TakePlan.h"

#include <atomic>
#include <memory>
#include <mutex>

// The open files of one take, shared by the main thread (which opens and closes
// them) and the writer thread (which writes every buffer). A buffer is written
// whole to the files it started with, or not at all: close() waits for a write in
// progress. Headers are refreshed about twice a second, so a crash loses at most
// the last half second of PCM files.
class RecordingTake final
{
public:
    // Main thread. backup may be null (the take then runs without one).
    RecordingTake(TakePlan plan, std::unique_ptr<TakeFileWriter> main,
        std::unique_ptr<TakeFileWriter> backup);
    ~RecordingTake();
    RecordingTake(const RecordingTake&) = delete;
    RecordingTake& operator=(const RecordingTake&) = delete;

    const TakePlan& plan() const { return m_plan; }
    // Tells takes apart: never 0, never reused in a run.
    quint64 serial() const { return m_serial; }
    bool hasBackup() const { return m_backup != nullptr; }

    enum class MainWrite { written, failed, skipped };
    // Writer thread: main (one plane per file channel) goes to the main file when
    // given, mix (two planes) to the backup when given. A failed backup write is
    // ignored. Nothing is written once the take is closed.
    MainWrite write(const float* const* main, const float* const* mix, qint64 frames);

    // Scratch for the channel selection of micsOnly takes: the file's channels,
    // 16384 frames. Writer thread only.
    AudioBuffer& selectionScratch() { return m_selection; }

    // Frames taken into the take (pauses excluded); written by the writer thread.
    std::atomic<qint64> recordedFrames { 0 };
    std::atomic<bool> paused { false };
    std::atomic<int> writeFailures { 0 };

    // Main thread: finishes both files. Returns false when the main file could not
    // be finished.
    bool close();

private:
    void refreshHeaders();

    TakePlan m_plan;
    quint64 m_serial = 0;
    std::mutex m_lock;
    bool m_closed = false;
    std::unique_ptr<TakeFileWriter> m_main;
    std::unique_ptr<TakeFileWriter> m_backup;
    AudioBuffer m_selection;
    qint64 m_sinceHeader = 0;
    qint64 m_headerInterval = 0;
};
