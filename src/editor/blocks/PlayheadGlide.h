#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QVariantAnimation;

// Where a playhead line is drawn: the clock publishes a new time every 0.1 s, and
// the line glides linearly over 0.1 s from where it is to each new place, so it
// moves smoothly between the clock's steps. A line that appears, disappears or is
// not moving yet takes its place at once. Main thread.
class PlayheadGlide final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kGlideMilliseconds = 100;

    explicit PlayheadGlide(QObject* parent = nullptr);
    ~PlayheadGlide() override;

    // The line's new place (nothing: not drawn).
    void setTarget(std::optional<double> x);
    // Takes target at once, without gliding.
    void jumpTo(std::optional<double> x);
    // Where the line is drawn now, and where it is going.
    std::optional<double> current() const { return m_current; }
    std::optional<double> target() const { return m_target; }
    bool isGliding() const;

    // Each change of current(): from the old place to the new one, to repaint the
    // band between them.
    std::function<void(std::optional<double> from, std::optional<double> to)> onMove;

private:
    void moveTo(std::optional<double> x);

    QVariantAnimation* m_animation = nullptr;
    std::optional<double> m_current;
    std::optional<double> m_target;
};
