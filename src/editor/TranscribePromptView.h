#pragma once

#include <QWidget>

class ProjectViewModel;
class QPushButton;

// What the empty block area shows before a transcription: an invitation and the
// button that runs the pipeline on this device. Main thread.
class TranscribePromptView final : public QWidget
{
    Q_OBJECT
public:
    TranscribePromptView(ProjectViewModel& model, QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }
    void refresh();

private:
    ProjectViewModel& m_model;
    QPushButton* m_button = nullptr;
};
