#pragma once

#include <QAbstractButton>

// The big record button of the idle prompt: a coral disc with its glow, a white ring
// and the microphone. Main thread.
class RecordButtonView final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit RecordButtonView(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 124, 124 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
