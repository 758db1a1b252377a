#pragma once

#include <QWidget>

class ProjectViewModel;
class QLabel;
class QProgressBar;
class QScrollArea;
class QTimer;
class ThemeLabel;

// What the empty block area shows while a transcription runs: the status line, the
// progress or a spinner with the elapsed time, and the text recognised so far.
// Main thread.
class TranscribingView final : public QWidget
{
    Q_OBJECT
public:
    TranscribingView(ProjectViewModel& model, QWidget* parent = nullptr);

    QString statusText() const;
    QString percentText() const;
    QString elapsedText() const;
    bool showsStreamingPanel() const;
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retint();

    ProjectViewModel& m_model;
    QLabel* m_icon = nullptr;
    ThemeLabel* m_status = nullptr;
    QProgressBar* m_bar = nullptr;
    ThemeLabel* m_percent = nullptr;
    QProgressBar* m_spinner = nullptr;
    ThemeLabel* m_elapsed = nullptr;
    ThemeLabel* m_hint = nullptr;
    QScrollArea* m_streaming = nullptr;
    ThemeLabel* m_streamingText = nullptr;
    QTimer* m_tick = nullptr;
};
