#pragma once

#include <QWidget>

// The row of three phases under the editor's toolbar: record (done), refine (the
// current one), publish (next). Static; read out as one label. Main thread.
class PhaseBarView final : public QWidget
{
    Q_OBJECT
public:
    explicit PhaseBarView(QWidget* parent = nullptr);

    static QString accessibleText();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
