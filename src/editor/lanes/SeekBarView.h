#pragma once

#include "model/Marker.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PlaybackClock;

// The slim seek bar of compact windows: track, progress, marker ticks and knob; a
// drag shows its time above the knob and seeks once on release, a click seeks to
// the clicked point. The file's length is read on a worker. Main thread.
class SeekBarView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 30;

    explicit SeekBarView(PlaybackClock& clock, QWidget* parent = nullptr);
    ~SeekBarView() override;

    void setFilePath(const QString& path);
    void setMarkers(const QList<Marker>& markers);
    std::function<void(double sourceTime)> onSeek;

    double duration() const { return m_duration; }
    std::optional<double> dragTime() const { return m_dragTime; }
    // The drag label, shown only while dragging (a child of the window).
    QWidget* dragLabel() const { return m_label.data(); }
    double progress() const;
    // Where the label's left edge sits for a knob at x of a bar width wide.
    static double labelX(double knobX, double width);
    void reload();

Q_SIGNALS:
    void durationLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double timeAt(double x) const;
    void showLabel();

    PlaybackClock& m_clock;
    QString m_filePath;
    QList<Marker> m_markers;
    double m_duration = 0;
    std::optional<QString> m_loadedIdentity;
    quint64 m_generation = 0;
    std::optional<double> m_dragTime;
    QPointer<QWidget> m_label;
};
