#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// What the post-recording pipeline shows: whether its overlay is up, the status
// of its four steps, one detail line and the opening greeting. The pipeline
// driver writes it, the overlay and the stepper read it. One per editor window;
// main thread only.
class PipelineProgress final : public QObject {
    Q_OBJECT
public:
    enum class Step { transcribe, claps, topics, cuts };
    enum class Status { pending, running, done, skipped };

    static QList<Step> allSteps() { return {Step::transcribe, Step::claps, Step::topics, Step::cuts}; }
    // The step's raw value, which is also its title on screen.
    static QString title(Step step);
    // Exact match of a raw value; nothing for any other text.
    static std::optional<Step> stepFromRawValue(const QString& raw);

    static constexpr int kGreetingMs = 2400;

    explicit PipelineProgress(QObject* parent = nullptr);

    bool isActive() const { return m_isActive; }
    const QHash<Step, Status>& status() const { return m_status; }
    Status statusOf(Step step) const { return m_status.value(step, Status::pending); }
    const QString& detail() const { return m_detail; }
    bool showGreeting() const { return m_showGreeting; }

    void setDetail(const QString& detail);

    // Opens a run: every step pending, the greeting shown, hidden again after 2.4 s.
    void start();
    void setStatus(Step step, Status status);
    // Closes the run after delaySeconds (finite, not negative); the future ends once
    // isActive is false.
    QFuture<void> finish(double delaySeconds);
    void hideGreeting();
    // An AI step (topics or cuts) is running: the run can stop it and keep what is done.
    bool isCancellable() const;
    // The user asked to stop the AI steps; ignored while none runs.
    void requestCancel();

Q_SIGNALS:
    void changed();
    void cancelRequested();

private:
    void setActive(bool active);
    void setShowGreeting(bool show);

    bool m_isActive = false;
    QHash<Step, Status> m_status;
    QString m_detail;
    bool m_showGreeting = false;
};
