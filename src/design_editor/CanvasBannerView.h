#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class VideoDesignView;

// The row under the canvas while something is being placed: what is placed and a
// "完了" button that ends it. Empty (hidden) when nothing is placed. Main thread.
class CanvasBannerView final : public QWidget
{
    Q_OBJECT
public:
    explicit CanvasBannerView(VideoDesignView& screen, QWidget* parent = nullptr);

    QString text() const;
    QPushButton* doneButton() const { return m_done; }

private:
    void refresh();

    VideoDesignView& m_screen;
    QLabel* m_symbol = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_done = nullptr;
};
