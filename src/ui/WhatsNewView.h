#pragma once

#include "ui/WhatsNew.h"

#include <QDialog>

#include <functional>

class QPushButton;

// The release-notes sheet: header with the version line, one card per entry and
// "はじめる", which calls onClose.
class WhatsNewView final : public QDialog {
    Q_OBJECT
public:
    WhatsNewView(const QList<WhatsNewEntry>& entries, std::function<void()> onClose,
                 QWidget* parent = nullptr);

    QPushButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_close = nullptr;
};
