#pragma once

#include "model/VideoExportOptions.h"

#include <QList>
#include <QWidget>

class QAbstractButton;

// Three buttons picking the export aspect (16:9, 9:16, 1:1). Keeps no state of its own
// beyond what it shows: pressing a button reports its aspect, also when already
// selected. Main thread.
class AspectSwitcher final : public QWidget
{
    Q_OBJECT
public:
    explicit AspectSwitcher(QWidget* parent = nullptr);

    void setSelected(VideoExportOptions::Aspect aspect);
    VideoExportOptions::Aspect selected() const { return m_selected; }
    // In the order landscape, portrait, square.
    QList<QAbstractButton*> buttons() const;

Q_SIGNALS:
    void aspectChosen(VideoExportOptions::Aspect aspect);

private:
    VideoExportOptions::Aspect m_selected = VideoExportOptions::Aspect::Landscape;
    QList<QAbstractButton*> m_buttons;
};
