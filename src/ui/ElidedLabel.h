#pragma once

#include <QLabel>

// A name on one line that ends in "…" when its room is short, instead of widening
// its row (and with it a whole list, pushing every row's buttons out of sight).
// Plain text. Main thread.
class ElidedLabel final : public QLabel
{
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
