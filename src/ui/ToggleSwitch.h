#pragma once

#include <QAbstractButton>

// An on/off switch tinted with the theme's accent; its text is the accessible name.
// Space and clicks toggle it like any checkable button.
class ToggleSwitch final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
