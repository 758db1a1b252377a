#pragma once

#include <QColor>
#include <QToolButton>

// A tool button whose icon and text sit centred together, however wide the button
// is stretched (the style puts them at the leading edge). A menu opens from the
// whole button and no arrow is drawn for it. Main thread.
class CentredToolButton final : public QToolButton
{
    Q_OBJECT
public:
    explicit CentredToolButton(QWidget* parent = nullptr);

    // The label's colour while checked. A style sheet's ":checked { color: … }" is
    // applied only when the style draws the whole button, so the label takes it here.
    void setCheckedTextColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_checkedText;
};
