#pragma once

#include <QToolButton>

// A tool button whose icon and text sit centred together, however wide the button
// is stretched (the style puts them at the leading edge). A menu opens from the
// whole button and no arrow is drawn for it. Main thread.
class CentredToolButton final : public QToolButton
{
    Q_OBJECT
public:
    explicit CentredToolButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
