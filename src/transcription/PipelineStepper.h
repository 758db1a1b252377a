#pragma once

#include "transcription/PipelineProgress.h"

#include <QHash>
#include <QWidget>

class QVariantAnimation;

// The four pipeline steps as circles joined by lines, titles underneath and the
// detail line below, in a rounded, shadowed panel. Reads its PipelineProgress and
// writes nothing. Main thread.
class PipelineStepper final : public QWidget {
    Q_OBJECT
public:
    explicit PipelineStepper(PipelineProgress& progress, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The scale of a step's circle right now (pulses while the step runs).
    double circleScale(PipelineProgress::Step step) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    PipelineProgress& m_progress;
    QVariantAnimation* m_pulse = nullptr;    // 1.0 ↔ 1.12 while a step runs
    QVariantAnimation* m_spin = nullptr;     // spinner angle
    QHash<PipelineProgress::Step, double> m_connectorLight; // 0 unlit … 1 lit
    QVariantAnimation* m_connectorAnim = nullptr;
    QHash<PipelineProgress::Step, double> m_connectorFrom;
};
