#pragma once

#include <QWidget>

#include <functional>

// A whole card that reacts to a click anywhere on it. Main thread.
class TappableCard final : public QWidget
{
public:
    TappableCard(std::function<void()> onTap, QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};
