#pragma once

#include <QWidget>

class ProjectViewModel;
class QAbstractButton;

// The two capsule buttons that choose block editing or video design; shown by the
// editor only when the project has video. Main thread.
class ModeButtonsView final : public QWidget
{
    Q_OBJECT
public:
    ModeButtonsView(ProjectViewModel& model, QWidget* parent = nullptr);

    QAbstractButton* button(int mode) const;

private:
    void refresh();

    ProjectViewModel& m_model;
    QList<QAbstractButton*> m_buttons;
};
