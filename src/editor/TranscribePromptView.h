#pragma once

#include <QWidget>

class ProjectViewModel;
class QLabel;
class QPushButton;
class ThemeLabel;

// What the empty block area shows before a transcription: an invitation and the
// button that runs the pipeline on this device; when this device cannot transcribe the
// project's language (or its recogniser did not answer), the two ways in: the
// connection settings and the cloud (or its sign-in). Main thread.
class TranscribePromptView final : public QWidget
{
    Q_OBJECT
public:
    TranscribePromptView(ProjectViewModel& model, QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }
    QPushButton* setUpButton() const { return m_setUp; }
    QPushButton* cloudButton() const { return m_cloud; }
    QString waysText() const;
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retint();

    ProjectViewModel& m_model;
    QLabel* m_icon = nullptr;
    QPushButton* m_button = nullptr;
    ThemeLabel* m_ways = nullptr;
    QPushButton* m_setUp = nullptr;
    QPushButton* m_cloud = nullptr;
};
