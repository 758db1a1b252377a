#pragma once

#include "editor/EditorSlots.h"

#include <QWidget>

class ProjectViewModel;

// The lanes above the block list: the whole-recording waveform (the slim seek bar
// when compact) and the music lane, then a divider; nothing while the project has
// no playable recording (no track, or never saved). Main thread.
class EditorLanesView final : public QWidget
{
    Q_OBJECT
public:
    EditorLanesView(ProjectViewModel& model, const EditorSlots& slots, QWidget* parent = nullptr);

    void setCompact(bool compact);
    bool showsWaveform() const;
    bool showsSeekBar() const;
    bool showsMusicLane() const;

private:
    void refresh();

    ProjectViewModel& m_model;
    bool m_compact = false;
    QWidget* m_waveform = nullptr;
    QWidget* m_seekBarRow = nullptr;
    QWidget* m_bgm = nullptr;
    QWidget* m_divider = nullptr;
};
