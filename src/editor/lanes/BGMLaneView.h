#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class BGMClipBar;
class BGMLaneController;
class BGMPlayhead;
class PlaybackClock;
class QFileDialog;
class QMenu;
class QToolButton;

// The music lane: the project's music clips as bars on the edited (output) timeline,
// the music-only zone past the programme, the "BGM 編集後" badge, the add menu and
// the playhead while playing. Edits go through its controller. Main thread.
class BGMLaneView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kPadding = 4;
    static constexpr int kBadgeGap = 4;

    explicit BGMLaneView(BGMLaneController& controller, QWidget* parent = nullptr);
    ~BGMLaneView() override;

    BGMLaneController& controller() const { return m_controller; }
    QWidget* drawingArea() const { return m_area; }
    BGMClipBar* barOf(const QString& clipID) const { return m_bars.value(clipID); }
    QToolButton* addButton() const { return m_add; }
    QMenu* addMenu() const { return m_menu; }
    BGMPlayhead* playhead() const { return m_playhead; }
    // The importer for "ファイルから追加" (a window-modal file panel).
    QFileDialog* presentImporter();

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildMenu();
    // The add button in the current theme.
    void tintAddButton();

    BGMLaneController& m_controller;
    QWidget* m_area = nullptr;
    QHash<QString, BGMClipBar*> m_bars;
    BGMPlayhead* m_playhead = nullptr;
    QToolButton* m_add = nullptr;
    QMenu* m_menu = nullptr;
    QWidget* m_badge = nullptr;
    QPointer<QFileDialog> m_importer;
};

// The lane's playhead: a 1.5-point coral line at the output time, gliding 0.1 s to
// each new time, shown only while playing; its own child, so the clock's ticks
// repaint only it. Main thread.
class BGMPlayhead final : public QWidget
{
    Q_OBJECT
public:
    BGMPlayhead(PlaybackClock& clock, QWidget* parent);
    void setTotal(double total);
    // The line's left edge in the drawing area, or nothing (no scale).
    std::optional<double> lineX() const;
    // Where it is drawn now, on its way there.
    std::optional<double> drawnX() const;
    void follow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlaybackClock& m_clock;
    double m_total = 0;
    class PlayheadGlide* m_glide = nullptr;
};
