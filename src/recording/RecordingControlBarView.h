#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class RecordingEngine;

// The bar of a running take: stop, pause or resume ("p") and the elapsed time with
// its recording or pause indicator. Reads the engine; the screen acts on the
// buttons. Main thread.
class RecordingControlBarView final : public QWidget
{
    Q_OBJECT
public:
    explicit RecordingControlBarView(RecordingEngine& recorder, QWidget* parent = nullptr);

    void setCompact(bool compact);
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* pauseButton() const { return m_pause; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QLabel* pausedWord() const { return m_pausedWord; }

Q_SIGNALS:
    void stopRequested();
    void pauseRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    RecordingEngine& m_recorder;
    bool m_compact = false;
    QPushButton* m_stop = nullptr;
    QPushButton* m_pause = nullptr;
    QLabel* m_indicator = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_pausedWord = nullptr;
    QWidget* m_status = nullptr;
};
