#pragma once

#include "ui/CoachTourController.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class TourAnchors;

// Draws a running tour over its host: the dimming with a clear spotlight, the
// ring, the hint marks, and the step's card. The dimming takes no clicks (the
// spotlighted control stays usable); only the card does. Main thread.
class CoachMarkOverlay final : public QWidget {
    Q_OBJECT
public:
    CoachMarkOverlay(CoachTourController& controller, TourAnchors& anchors, QWidget* host);
    ~CoachMarkOverlay() override;

    // The spotlight in host coordinates for the current step, if any.
    std::optional<QRectF> spotlightRect() const;
    QWidget* card() const { return m_card; }
    QPushButton* forwardButton() const { return m_forward; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* suppressButton() const { return m_suppress; }
    QString counterText() const;

    // Placement rules, exposed for the host and tests.
    static std::optional<QRectF> spotlightFor(const TourStep& step,
                                              const QHash<QString, QRectF>& anchors);
    static double cardWidth(double w);
    static QPointF cardCenter(double w, double h, const std::optional<QRectF>& spotlight,
                              bool hasScript);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void place();

    CoachTourController& m_controller;
    TourAnchors& m_anchors;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_card;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QWidget* m_scriptBox = nullptr;
    QLabel* m_scriptIcon = nullptr;
    QLabel* m_scriptLabel = nullptr;
    QLabel* m_scriptText = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_forward = nullptr;
    QPushButton* m_suppress = nullptr;
};
