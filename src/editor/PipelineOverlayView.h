#pragma once

#include <QWidget>

class PipelineProgress;
class PipelineStepper;
class QLabel;
class QGraphicsOpacityEffect;
class QPushButton;
class QVariantAnimation;
class QStackedLayout;

// The post-recording run over the whole window: a dim layer with the greeting card,
// then the progress card with the step panel. Shown while the run's progress is
// active; fades in and out. A click on the dim swaps the greeting for the progress
// card early. While an AI step runs, "キャンセル" stops the AI steps and closes the
// run; once closing, the dim lets clicks through to the editor. Main thread.
class PipelineOverlayView final : public QWidget
{
    Q_OBJECT
public:
    PipelineOverlayView(PipelineProgress& progress, QWidget* host);

    bool isShowingGreeting() const;
    QWidget* greetingCard() const { return m_greeting; }
    QWidget* progressCard() const { return m_progressCard; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void fadeTo(double opacity);
    void retint();

    PipelineProgress& m_progress;
    QWidget* m_greeting = nullptr;
    QLabel* m_clap = nullptr;
    QWidget* m_progressCard = nullptr;
    QPushButton* m_cancel = nullptr;
    QStackedLayout* m_cards = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QVariantAnimation* m_fade = nullptr;
    bool m_shown = false;
};
