#pragma once

#include <QString>
#include <QWidget>

// A titled control of the settings panel: the title (caption, semibold, ink at 60 %)
// above the caller's control, 5 pixels apart.
class LabeledRowView final : public QWidget
{
    Q_OBJECT
public:
    LabeledRowView(const QString& title, QWidget* control, QWidget* parent = nullptr);
    QWidget* control() const { return m_control; }

private:
    QWidget* m_control = nullptr;
};
