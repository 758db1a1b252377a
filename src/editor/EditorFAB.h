#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;

// The floating column of round buttons: split and marker (block editing only),
// then play or pause. Main thread.
class EditorFAB final : public QWidget
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onPlayPause;
        std::function<void()> onSplit;
        std::function<void()> onMarker;
    };

    EditorFAB(Actions actions, QWidget* parent = nullptr);

    void setPlaying(bool playing);
    void setShowEditActions(bool show);

    QAbstractButton* splitButton() const { return m_split; }
    QAbstractButton* markerButton() const { return m_marker; }
    QAbstractButton* playButton() const { return m_play; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* m_split = nullptr;
    QAbstractButton* m_marker = nullptr;
    QAbstractButton* m_play = nullptr;
};
