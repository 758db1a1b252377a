#pragma once

#include "editor/lanes/ScrubZoomView.h"
#include "model/Marker.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PlaybackClock;
class PlayheadGlide;
class WaveformPlayhead;

// The whole recording as thin peak bars with the markers' lines and the playhead: a
// click seeks there; a press held over 0.35 s before the pointer moves scrubs 20 s
// across the full width with a close-up of the held peaks, and seeks on release.
// Peaks come from the shared cache (read on a worker); the bars are drawn once into
// a picture, so the clock's ticks move the playhead alone. Main thread.
class WaveformView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBuckets = 2400;
    static constexpr double kHoldSeconds = 0.35;

    WaveformView(PlaybackClock& clock, double scrubWindowSeconds, QWidget* parent = nullptr);
    ~WaveformView() override;

    // The file whose peaks are drawn; read when it or its contents changed.
    void setFilePath(const QString& path);
    void setMarkers(const QList<Marker>& markers);
    std::function<void(double sourceTime)> onSeek;

    const QList<float>& peaks() const { return m_peaks; }
    double duration() const { return m_duration; }
    bool isLoading() const { return m_loading; }
    bool isScrubbing() const { return m_isScrubbing; }
    std::optional<double> scrubTime() const { return m_scrubTime; }
    ScrubZoomView* scrubZoom() const { return m_zoom.data(); }
    WaveformPlayhead* playhead() const { return m_playhead; }

    // The source time at x of a view width wide.
    double timeAt(double x, double width) const;
    // The peaks between the window around t: [max(0, t − W/2), min(duration, s + W)].
    struct ZoomSlice {
        double start = 0;
        double end = 0;
        QList<float> peaks;
    };
    static ZoomSlice zoomSlice(
        const QList<float>& peaks, double duration, double t, double windowSeconds);
    // Tries the file again (the view came back, or its file changed on disk).
    void reload();

Q_SIGNALS:
    void peaksLoaded();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void change(const QMouseEvent* event);
    void endPress();
    void showScrubZoom();
    void redrawPicture();

    PlaybackClock& m_clock;
    const double m_scrubWindowSeconds;
    QString m_filePath;
    QList<Marker> m_markers;
    QList<float> m_peaks;
    double m_duration = 0;
    std::optional<QString> m_loadedIdentity; // the file as it was when its peaks were read
    bool m_loading = false;
    quint64 m_generation = 0;
    QPixmap m_picture;

    std::optional<qint64> m_pressBeganAt; // event time, ms
    double m_pressStartX = 0;
    bool m_isScrubbing = false;
    std::optional<double> m_scrubTime;

    WaveformPlayhead* m_playhead = nullptr;
    QPointer<ScrubZoomView> m_zoom;
};

// The waveform's playhead: a thin glowing line that alone follows the clock, gliding
// 0.1 s to each new time. It is its own small child, so each step repaints the few
// pixels it leaves and enters.
class WaveformPlayhead final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGlow = 4;

    WaveformPlayhead(PlaybackClock& clock, QWidget* parent);
    void setDuration(double duration);
    // Where the clock puts the line's left edge, or nothing while it is not drawn.
    std::optional<double> lineX() const;
    // Where it is drawn now, on its way there.
    std::optional<double> drawnX() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void place(std::optional<double> x);

    PlaybackClock& m_clock;
    double m_duration = 0;
    PlayheadGlide* m_glide = nullptr;
};
