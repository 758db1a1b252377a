#pragma once

#include "hosting/LiveRecords.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// The card of the next booked live slot: a countdown before the slot, red and
// "放送できます" from five minutes before the start until its end. It has no timer:
// the texts follow the clock whenever the home window sets or refreshes it.
// Main thread.
class LiveBannerView final : public QWidget {
    Q_OBJECT
public:
    explicit LiveBannerView(QWidget* parent = nullptr);

    void setReservation(const LiveReservation& reservation);
    const LiveReservation& reservation() const { return m_reservation; }
    // Recomputes the texts and colour from the current time.
    void refresh();

    QString titleText() const;
    QString subtitleText() const;

    // The go-live studio's window (livescreen::isWithinStudioWindow).
    static bool isStudioOpen(const LiveReservation& reservation, const QDateTime& now);
    static QString bannerTitle(bool open);
    static QString bannerSubtitle(const LiveReservation& reservation, bool open,
                                  const QDateTime& now);

Q_SIGNALS:
    void openRequested(const LiveReservation& reservation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor accent() const;

    LiveReservation m_reservation;
    bool m_open = false;
    QLabel* m_badge = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_pill = nullptr;
};
