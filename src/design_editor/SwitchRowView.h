#pragma once

#include "design_editor/FieldLink.h"

#include <QString>
#include <QWidget>

class ThemeLabel;
class ToggleSwitch;

// A labelled on/off switch bound to a flag link; redraws on every project change.
// Main thread.
class SwitchRowView final : public QWidget
{
    Q_OBJECT
public:
    SwitchRowView(const QString& title, FieldLink<bool> link, QWidget* parent = nullptr,
        int titleWeight = -1);

    ToggleSwitch* toggle() const { return m_switch; }
    QString title() const;
    void refresh();

private:
    FieldLink<bool> m_link;
    ThemeLabel* m_title = nullptr;
    ToggleSwitch* m_switch = nullptr;
};
