#pragma once

#include <QWidget>

class ProjectViewModel;
class QAbstractButton;
class QLabel;
class QProgressBar;

// The capsule at the top of the editor's content about a remote camera's clips:
// the transfer's progress while one runs, else a button that fetches the waiting
// clips, else nothing. Follows the window's camera browser. Main thread.
class ClipIntakeBanner final : public QWidget
{
    Q_OBJECT
public:
    ClipIntakeBanner(ProjectViewModel& model, QWidget* parent = nullptr);

    // What the capsule says now; empty while nothing is shown.
    QString text() const;
    bool showsProgress() const;
    QAbstractButton* fetchButton() const { return m_button; }
    // Puts the banner at the top centre of its parent.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ProjectViewModel& m_model;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_progressText = nullptr;
    QAbstractButton* m_button = nullptr;
};
