#pragma once

#include "hosting/LiveRecords.h"
#include "live/LiveScreenRules.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class BroadcasterOnboardingView;
class Defaults;
class GoLiveView;
class LiveStore;
class NotificationCenter;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class SlotBookingSheet;

// The screen through which the user goes on air: the broadcaster's review status and
// application, the booked slots with their way into the studio and their
// cancellation, and the open slots by day as time chips that open the booking sheet.
// It owns its LiveStore and hands it to the sheets and the studio, which opens as a
// page of this screen's stack. Loads when shown, on its refresh button and on Ctrl+R.
// Main thread.
class LiveReservationView final : public QWidget
{
    Q_OBJECT
public:
    LiveReservationView(NotificationCenter& notifications, Defaults& defaults,
        QWidget* parent = nullptr, livescreen::Clock clock = livescreen::systemNow);
    ~LiveReservationView() override;

    LiveStore& store() const { return *m_store; }

    // The booking state the booking sheet edits.
    const QString& bookingTitle() const { return m_bookingTitle; }
    void setBookingTitle(const QString& title) { m_bookingTitle = title; }
    const std::optional<QString>& selectedShowSlug() const { return m_selectedShowSlug; }
    void setSelectedShowSlug(const std::optional<QString>& slug) { m_selectedShowSlug = slug; }
    const std::optional<LiveSlot>& pendingSlot() const { return m_pendingSlot; }
    const std::optional<QString>& banner() const { return m_banner; }

    // Whether a reservation's studio is open now (read at each redraw).
    bool canGoLive(const LiveReservation& reservation) const;

    void refreshStore();
    void selectSlot(const LiveSlot& slot);
    void book(const LiveSlot& slot);
    void cancelReservation(const LiveReservation& reservation);
    void presentOnboarding();
    void openStudio(const LiveReservation& reservation);
    void closeStudio();

    QLabel* bannerLabel() const { return m_bannerLabel; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QWidget* statusContent() const { return m_statusHost; }
    SlotBookingSheet* bookingSheet() const;
    BroadcasterOnboardingView* onboardingSheet() const;
    GoLiveView* studio() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeaderCard(QWidget* parent);
    QWidget* buildReservations(QWidget* parent);
    QWidget* reservationCard(const LiveReservation& reservation, QWidget* parent);
    QWidget* buildBookingCard(QWidget* parent);
    QWidget* buildReviewCard(QWidget* parent);
    QWidget* buildApplicationCard(QWidget* parent);
    void clearPendingSlot();
    void applyBookResult(const std::optional<LiveBookResult>& result);
    void refresh();

    Defaults& m_defaults;
    livescreen::Clock m_clock;
    std::unique_ptr<LiveStore> m_store;
    bool m_showOnboarding = false;
    std::optional<LiveSlot> m_pendingSlot;
    QString m_bookingTitle;
    std::optional<QString> m_selectedShowSlug;
    std::optional<QString> m_banner;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_listPage = nullptr;
    QLabel* m_bannerLabel = nullptr;
    QWidget* m_bannerCard = nullptr;
    QWidget* m_statusHost = nullptr;
    QVBoxLayout* m_statusLayout = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPointer<SlotBookingSheet> m_bookingSheet;
    QPointer<BroadcasterOnboardingView> m_onboardingSheet;
    QPointer<QWidget> m_studioPage;
    QPointer<GoLiveView> m_studio;
};
