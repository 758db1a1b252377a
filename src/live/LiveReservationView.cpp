/*
 * Shows the reservation screen: a header, an optional banner, cards chosen by the broadcaster's
 * status, and the store's last error. Signals of the LiveStore lead to refresh(), which discards
 * the status cards and builds new ones, so the cards keep no state of their own. Clicks open a
 * booking sheet, the onboarding sheet or the studio, which is a second page in the stack. book()
 * passes the chosen slot to the store, and applyBookResult() turns the reply into a banner or into
 * onboarding.
 */
#include "live/LiveReservationView.h"

#include "live/AdaptiveGridView.h"
#include "live/BroadcasterOnboardingView.h"
#include "live/GoLiveView.h"
#include "live/LiveStore.h"
#include "live/LiveWidgets.h"
#include "live/SlotBookingSheet.h"
#include "ui/AccentText.h"
#include "ui/Backgrounds.h"
#include "ui/CardWidgets.h"
#include "ui/ScrollArea.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace livescreen;

namespace
{

QLabel* wrapped(
    const QString& text, TextStyle style, int weight, const QColor& color, QWidget* parent)
{
    QLabel* label = plainLabel(text, style, weight, color, parent);
    label->setWordWrap(true);
    return label;
}

// The 44-pt tile of the header: the symbol in white on the accent gradient.
QLabel* headerTile(QWidget* parent)
{
    const qreal ratio = parent->devicePixelRatioF();
    // Sized in device pixels but painted in 44-unit coordinates, which keeps it sharp: at a ratio
    // of 1.5 the pixmap is 66 by 66 pixels.
    QPixmap tile(qRound(44 * ratio), qRound(44 * ratio));
    tile.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents; without the fill the corners outside the rounded square
    // could show them.
    tile.fill(Qt::transparent);
    {
        // The painter has a block of its own so that it has finished with the pixmap before the
        // label takes it.
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 44, 44);
        gradient.setColorAt(0, colors::themeAccent());
        gradient.setColorAt(1, colors::themeAccentLight());
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawRoundedRect(QRectF(0, 0, 44, 44), 12, 12);
        // (44 - 22) / 2 = 11 on both axes centres the symbol.
        p.drawPixmap(QPointF(11, 11),
            symbols::pixmap(QStringLiteral("dot.radiowaves.left.and.right"), Qt::white, 22, ratio));
    }
    auto* label = new QLabel(parent);
    label->setFixedSize(44, 44);
    label->setPixmap(tile);
    return label;
}

} // namespace

// Builds the lasting parts of the list page once. Later refreshes only change the banner and error
// texts and refill m_statusHost.
LiveReservationView::LiveReservationView(
    NotificationCenter& notifications, Defaults& defaults, QWidget* parent, livescreen::Clock clock)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_clock(std::move(clock))
    , m_store(std::make_unique<LiveStore>(notifications))
{
    setObjectName(QStringLiteral("liveReservationView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    m_listPage = new BrandBackground(m_pages);
    auto* pageLayout = new QVBoxLayout(m_listPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setMaximumWidth(560);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(20, 20, 20, 44);
    v->setSpacing(18);
    v->addWidget(buildHeaderCard(column));

    m_bannerLabel = wrapped({}, TextStyle::footnote, -1, colors::themeInk(), column);
    m_bannerLabel->setObjectName(QStringLiteral("banner"));
    m_bannerLabel->setContentsMargins(12, 12, 12, 12);
    // The id in the selector has to match the object name set above, or the background is not
    // applied.
    m_bannerLabel->setStyleSheet(
        QStringLiteral("QLabel#banner { background: %1; border-radius: 14px; }")
            .arg(styleColor(colors::themeAccentLight(), 0.16)));
    v->addWidget(m_bannerLabel);

    // A host of its own lets refresh() empty this part without touching the header and banner
    // above it or the error line below.
    m_statusHost = new QWidget(column);
    m_statusLayout = new QVBoxLayout(m_statusHost);
    m_statusLayout->setContentsMargins(0, 0, 0, 0);
    m_statusLayout->setSpacing(18);
    v->addWidget(m_statusHost);

    m_errorLabel = wrapped({}, TextStyle::caption, -1, liveRed(), column);
    m_errorLabel->setObjectName(QStringLiteral("storeError"));
    v->addWidget(m_errorLabel);
    v->addStretch(1);

    pageLayout->addWidget(livewidgets::centredScrollPage(column, m_listPage));
    m_pages->addWidget(m_listPage);

    auto* reload = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    // The key works while the focus is anywhere inside this view, the studio page included, and
    // not elsewhere in the window.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, &LiveReservationView::refreshStore);

    // The six signals share one full rebuild, so the order in which they arrive does not matter.
    for (auto signal :
        { &LiveStore::broadcasterChanged, &LiveStore::slotsChanged, &LiveStore::reservationsChanged,
            &LiveStore::showsChanged, &LiveStore::isBusyChanged, &LiveStore::lastErrorChanged })
        connect(m_store.get(), signal, this, &LiveReservationView::refresh);
    // Fills the page from the store's initial state; loading is left to showEvent().
    refresh();
}

LiveReservationView::~LiveReservationView()
{
    // What holds the store goes before it.
    delete m_bookingSheet.data();
    delete m_onboardingSheet.data();
    delete m_studioPage.data();
}

SlotBookingSheet* LiveReservationView::bookingSheet() const
{
    return m_bookingSheet;
}

BroadcasterOnboardingView* LiveReservationView::onboardingSheet() const
{
    return m_onboardingSheet;
}

GoLiveView* LiveReservationView::studio() const
{
    // Set by openStudio() and cleared by closeStudio(), so it is null again once the list page is
    // back.
    return m_studio;
}

QWidget* LiveReservationView::buildHeaderCard(QWidget* parent)
{
    // glassColumn() fills in this pointer and returns the layout inside the card, so card can be
    // used only after that call. The other card builders follow the same pattern.
    QWidget* card = nullptr;
    QVBoxLayout* v = glassColumn(card, 20, 0, 16, parent);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(headerTile(card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QStringLiteral("ラジオゾルヴァイに生出演"), TextStyle::subheadline,
        QFont::Bold, colors::themeInk(), card));
    texts->addWidget(plainLabel(QStringLiteral("週 1 回 ・ 30 分の枠を予約して生放送"),
        TextStyle::caption, -1, colors::themeInk(60), card));
    row->addLayout(texts);
    row->addStretch(1);
    // Stands in for pulling the list down.
    auto* reload = new QToolButton(card);
    reload->setObjectName(QStringLiteral("reload"));
    reload->setAutoRaise(true);
    reload->setCursor(Qt::PointingHandCursor);
    reload->setIcon(symbols::icon(QStringLiteral("arrow.clockwise"), colors::themeAccent(), 18));
    // NativeText spells the shortcut the way the platform does.
    reload->setToolTip(
        QStringLiteral("再読み込み (%1)")
            .arg(QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText)));
    // The button shows only an icon, so a screen reader needs this name.
    reload->setAccessibleName(QStringLiteral("再読み込み"));
    connect(reload, &QToolButton::clicked, this, &LiveReservationView::refreshStore);
    row->addWidget(reload);
    v->addLayout(row);
    return card;
}

void LiveReservationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored, and do not reload. Nor does a show with the studio in front, because closeStudio()
    // reloads when the list returns.
    if (!event->spontaneous() && m_pages->currentWidget() == m_listPage)
        refreshStore();
}

void LiveReservationView::refreshStore()
{
    m_store->refresh();
}

// The clock is read at the time of the call. Cards ask while they are being built, so their look
// holds until the next refresh().
bool LiveReservationView::canGoLive(const LiveReservation& reservation) const
{
    return isWithinStudioWindow(reservation, m_clock());
}

void LiveReservationView::refresh()
{
    // A hidden label takes no room in the layout, so there is no gap while no banner is set. The
    // error line works the same way.
    m_bannerLabel->setVisible(m_banner.has_value());
    m_bannerLabel->setText(m_banner.value_or(QString()));
    const std::optional<QString>& error = m_store->lastError();
    m_errorLabel->setVisible(error.has_value());
    m_errorLabel->setText(error.value_or(QString()));

    // A button of the old cards may be the one being clicked.
    while (QLayoutItem* item = m_statusLayout->takeAt(0)) {
        // Hidden at once, because deleteLater() frees the card only when control is back in the
        // event loop, and until then it would show together with the new ones.
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt() hands the layout item to the caller. The item does not own its widget, which is
        // why the two are freed separately.
        delete item;
    }
    const QString& status = m_store->broadcaster().status;
    if (status == QLatin1String("approved")) {
        // Without reservations the whole section is left out, so its heading does not stand alone.
        if (!m_store->activeReservations().isEmpty())
            m_statusLayout->addWidget(buildReservations(m_statusHost));
        m_statusLayout->addWidget(buildBookingCard(m_statusHost));
    } else if (status == QLatin1String("pending")) {
        m_statusLayout->addWidget(buildReviewCard(m_statusHost));
    } else {
        // Takes in each status other than approved and pending, rejected among them.
        m_statusLayout->addWidget(buildApplicationCard(m_statusHost));
    }
}

QWidget* LiveReservationView::buildReservations(QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("reservations"));
    auto* v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(plainLabel(QStringLiteral("予約中の枠"), TextStyle::subheadline, QFont::Bold,
        colors::themeAccentText(), section));
    for (const LiveReservation& reservation : m_store->activeReservations())
        v->addWidget(reservationCard(reservation, section));
    return section;
}

QWidget* LiveReservationView::reservationCard(const LiveReservation& reservation, QWidget* parent)
{
    // Asked once, so that the badge, the button's wording and its colour agree even if the studio
    // window opens while the card is being built.
    const bool open = canGoLive(reservation);
    QWidget* card = nullptr;
    QVBoxLayout* v = glassColumn(card, 18, 10, 14, parent);
    card->setObjectName(QStringLiteral("reservationCard"));
    // The cards share one object name; the id tells them apart.
    card->setProperty("reservationId", reservation.id);

    auto* top = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A long programme title wraps; on one line it pushed the badge and the trash
    // button out of the card.
    texts->addWidget(wrapped(reservation.title.value_or(QStringLiteral("生放送")),
        TextStyle::subheadline, QFont::DemiBold, colors::themeInk(), card));
    texts->addWidget(
        wrapped(reservation.labelJst, TextStyle::caption, -1, colors::themeInk(60), card));
    // The stretch gives the texts the spare width, so they wrap while the badge keeps its own
    // size.
    top->addLayout(texts, 1);
    if (open) {
        auto* badge = plainLabel(
            QStringLiteral("放送可能"), TextStyle::caption2, QFont::Bold, liveRed(), card);
        badge->setObjectName(QStringLiteral("openBadge"));
        badge->setContentsMargins(8, 3, 8, 3);
        badge->setStyleSheet(
            QStringLiteral("QLabel#openBadge { background: %1; border-radius: 8px; }")
                .arg(styleColor(liveRed(), 0.15)));
        top->addWidget(badge, 0, Qt::AlignTop);
    }
    v->addLayout(top);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    // The studio can be opened outside the broadcast window as well; only the wording and the
    // colour change.
    auto* link = livewidgets::prominentButton(
        open ? QStringLiteral("生放送する") : QStringLiteral("スタジオを開く"),
        QStringLiteral("dot.radiowaves.left.and.right"), open ? liveRed() : colors::themeAccent(),
        TextStyle::subheadline, 8, card);
    link->setObjectName(QStringLiteral("studioLink"));
    // The reservation is copied into the handler, which therefore does not depend on the store's
    // list staying as it is.
    connect(link, &QPushButton::clicked, this, [this, reservation] { openStudio(reservation); });
    actions->addWidget(link, 1);
    auto* trash = new QPushButton(card);
    trash->setObjectName(QStringLiteral("cancelReservation"));
    // Keeps Enter from triggering a cancellation if the view is placed in a dialog.
    trash->setAutoDefault(false);
    trash->setCursor(Qt::PointingHandCursor);
    trash->setAccessibleName(QStringLiteral("予約を取り消す"));
    trash->setIcon(symbols::icon(QStringLiteral("trash"), liveRed(), 16));
    trash->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2;"
                                        " border-radius: 10px; padding: 8px 12px; }")
                             .arg(styleColor(liveRed(), 0.10), styleColor(liveRed(), 0.35)));
    connect(trash, &QPushButton::clicked, this,
        [this, reservation] { cancelReservation(reservation); });
    actions->addWidget(trash);
    v->addLayout(actions);
    return card;
}

QWidget* LiveReservationView::buildBookingCard(QWidget* parent)
{
    QWidget* card = nullptr;
    QVBoxLayout* v = glassColumn(card, 20, 10, 16, parent);
    card->setObjectName(QStringLiteral("bookingCard"));
    v->addWidget(plainLabel(QStringLiteral("枠を予約する"), TextStyle::subheadline, QFont::Bold,
        colors::themeAccentText(), card));
    const QList<LiveSlot> available = m_store->availableSlots();
    // An empty list means either that loading is still going on or that nothing is free.
    // isBusyChanged() leads to refresh(), so the line is rewritten when loading ends.
    if (available.isEmpty()) {
        auto* line = plainLabel(m_store->isBusy() ? QStringLiteral("読み込み中…")
                                                  : QStringLiteral("空き枠がありません。"),
            TextStyle::caption, -1, colors::themeInk(60), card);
        line->setObjectName(QStringLiteral("slotsLine"));
        v->addWidget(line);
        return card;
    }
    // One block per day: a label and under it a grid with a chip for each slot of that day.
    for (const DayGroup& group : dayGroups(available)) {
        auto* day = new QWidget(card);
        day->setObjectName(QStringLiteral("dayGroup"));
        auto* dv = new QVBoxLayout(day);
        dv->setContentsMargins(0, 4, 0, 4);
        dv->setSpacing(6);
        auto* dayLabel
            = plainLabel(group.day, TextStyle::caption, QFont::DemiBold, colors::themeInk(), day);
        dayLabel->setObjectName(QStringLiteral("dayLabel"));
        dv->addWidget(dayLabel);
        auto* chips = new AdaptiveGridView(74, 8, 8, day);
        chips->setObjectName(QStringLiteral("chips"));
        for (const LiveSlot& slot : group.slots) {
            auto* chip = new QPushButton(timeLabel(slot.labelJst));
            chip->setObjectName(QStringLiteral("chip"));
            chip->setAutoDefault(false);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setFont(textFont(TextStyle::callout, QFont::DemiBold));
            // A styled button loses its native pressed look, so the pressed rule doubles the tint
            // from 0.12 to 0.24.
            chip->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                               " border-radius: 10px; padding: 7px 10px; }"
                               "QPushButton:pressed { background: %3; }")
                    .arg(styleColor(colors::themeAccentText()),
                        styleColor(colors::themeAccent(), 0.12),
                        styleColor(colors::themeAccent(), 0.24)));
            // The slot is copied, since the group it comes from ends with the loop while the chip
            // lives on.
            connect(chip, &QPushButton::clicked, this, [this, slot] { selectSlot(slot); });
            chips->addTile(chip);
        }
        dv->addWidget(chips);
        v->addWidget(day);
    }
    return card;
}

// This card has no button, since the applicant can only wait. It gives way to another one when
// broadcasterChanged() brings a new status.
QWidget* LiveReservationView::buildReviewCard(QWidget* parent)
{
    QWidget* card = nullptr;
    QVBoxLayout* v = glassColumn(card, 20, 0, 16, parent);
    card->setObjectName(QStringLiteral("reviewCard"));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* icon = new QLabel(card);
    // The view's own pixel ratio is passed on so that the icon is drawn sharp on scaled screens.
    icon->setPixmap(
        symbols::pixmap(QStringLiteral("hourglass"), failureOrange(), 22, devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QStringLiteral("審査中です"), TextStyle::subheadline,
        QFont::DemiBold, colors::themeInk(), card));
    texts->addWidget(
        wrapped(QStringLiteral("運営の承認をお待ちください。承認されると枠を予約できます。"),
            TextStyle::caption, -1, colors::themeInk(60), card));
    row->addLayout(texts, 1);
    v->addLayout(row);
    return card;
}

QWidget* LiveReservationView::buildApplicationCard(QWidget* parent)
{
    QWidget* card = nullptr;
    QVBoxLayout* v = glassColumn(card, 20, 12, 16, parent);
    card->setObjectName(QStringLiteral("applicationCard"));
    // A rejected applicant gets the same card and button as a new one; only the sentence differs.
    const bool rejected = m_store->broadcaster().status == QLatin1String("rejected");
    v->addWidget(wrapped(rejected
            ? QStringLiteral("前回の申請は承認されませんでした。内容を見直して再申請できます。")
            : QStringLiteral("出演には初回のオンボーディング(ガイドライン同意)が必要です。"),
        TextStyle::subheadline, -1, colors::themeInk(), card));
    auto* apply = livewidgets::prominentButton(QStringLiteral("放送者になる(審査を申請)"),
        QStringLiteral("person.badge.shield.checkmark"), colors::themeAccent(), TextStyle::headline,
        12, card);
    apply->setObjectName(QStringLiteral("becomeBroadcaster"));
    connect(apply, &QPushButton::clicked, this, &LiveReservationView::presentOnboarding);
    v->addWidget(apply);
    return card;
}

void LiveReservationView::selectSlot(const LiveSlot& slot)
{
    // A title typed for an earlier slot is not carried over to the new one.
    m_bookingTitle.clear();
    // The first show is preselected; without shows the booking names none.
    m_selectedShowSlug = m_store->shows().isEmpty()
        ? std::nullopt
        : std::optional<QString>(m_store->shows().first().slug);
    // A different slot replaces the sheet.
    if (m_bookingSheet) {
        // Disconnected before closing, so that the old sheet's finished() can no longer clear the
        // pending slot of this view.
        m_bookingSheet->disconnect(this);
        m_bookingSheet->close();
    }
    m_pendingSlot = slot;
    auto* sheet = new SlotBookingSheet(slot, *m_store, *this, this);
    // The sheet frees itself when closed, so the handlers here need not delete it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_bookingSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Only the current sheet may clear the slot; one that has been replaced must leave the
        // newer choice alone.
        if (m_bookingSheet == sheet)
            m_pendingSlot.reset();
    });
    // open() returns at once and the sheet stays modal to its window, so what follows is handled
    // through signals.
    sheet->open();
}

void LiveReservationView::clearPendingSlot()
{
    m_pendingSlot.reset();
    // Closing leads to finished(), whose handler resets the slot a second time without effect.
    if (m_bookingSheet)
        m_bookingSheet->close();
}

void LiveReservationView::book(const LiveSlot& slot)
{
    // A title made only of spaces counts as none and goes out as nullopt rather than as an empty
    // text.
    const QString title = trimmedSpaces(m_bookingTitle);
    // With this as context the continuation runs in the view's thread, where widgets may be
    // touched, and it is not run once the view has been destroyed.
    m_store
        ->book(slot.startUTC, title.isEmpty() ? std::nullopt : std::optional<QString>(title),
            m_selectedShowSlug)
        .then(this, [this](const std::optional<LiveBookResult>& result) {
            // The sheet closes whatever the outcome; the result is shown on the page behind it.
            clearPendingSlot();
            applyBookResult(result);
        });
}

void LiveReservationView::applyBookResult(const std::optional<LiveBookResult>& result)
{
    // Without a result there is no outcome to report, and an earlier banner stays.
    if (!result)
        return;
    if (const auto* created = std::get_if<LiveBookResult::Created>(&result->outcome)) {
        Q_UNUSED(created);
        m_banner
            = QStringLiteral("予約しました。枠の時間になったら「生放送する」から配信できます。");
    } else if (const auto* needs = std::get_if<LiveBookResult::NeedsOnboarding>(&result->outcome)) {
        m_banner.reset();
        // With pending set, the onboarding sheet is not opened; the old banner goes and refresh()
        // shows the card for the current status.
        if (!needs->pending) {
            // After the booking sheet has gone.
            QTimer::singleShot(0, this, &LiveReservationView::presentOnboarding);
        }
    } else if (const auto* rejected = std::get_if<LiveBookResult::Rejected>(&result->outcome)) {
        // The reason is shown word for word.
        m_banner = rejected->reason;
    }
    // The banner belongs to this view and not to the store, so no store signal would bring it onto
    // the screen.
    refresh();
}

void LiveReservationView::cancelReservation(const LiveReservation& reservation)
{
    // Nothing is removed here: the card stays until a store signal triggers refresh().
    m_store->cancel(reservation);
}

void LiveReservationView::presentOnboarding()
{
    // Both the application card and the delayed call from applyBookResult() lead here, so a
    // request made while the sheet exists is ignored.
    if (m_onboardingSheet)
        return;
    m_showOnboarding = true;
    auto* sheet = new BroadcasterOnboardingView(*m_store, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_onboardingSheet = sheet;
    // finished() comes however the sheet is closed, so the flag does not stay set after a cancel.
    connect(sheet, &QDialog::finished, this, [this] { m_showOnboarding = false; });
    sheet->open();
}

void LiveReservationView::openStudio(const LiveReservation& reservation)
{
    // An earlier studio goes first, which keeps the stack at the list and one studio page at most.
    closeStudio();
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("studioPage"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 6, 12, 4);
    auto* back = new QToolButton(page);
    back->setObjectName(QStringLiteral("studioBack"));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setIcon(symbols::icon(QStringLiteral("chevron.left"), colors::themeAccent(), 16));
    back->setText(QStringLiteral("予約一覧"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &LiveReservationView::closeStudio);
    bar->addWidget(back);
    bar->addStretch(1);
    v->addLayout(bar);
    // The studio gets the same clock as this view, so both can judge the broadcast window by the
    // same time. The page is its parent and takes it along when deleted.
    m_studio = new GoLiveView(reservation, *m_store, m_defaults, page, m_clock);
    v->addWidget(m_studio, 1);
    m_studioPage = page;
    m_pages->addWidget(page);
    // Adding a page does not bring it to the front while another one is current, so it is selected
    // explicitly.
    m_pages->setCurrentWidget(page);
}

void LiveReservationView::closeStudio()
{
    // With no studio open nothing happens, not even the reload, which lets openStudio() call this
    // unconditionally.
    if (!m_studioPage)
        return;
    // Leaving the studio hides it, which ends its broadcast.
    m_pages->setCurrentWidget(m_listPage);
    m_pages->removeWidget(m_studioPage);
    // removeWidget() only takes the page out of the stack. Its deletion is postponed because the
    // call may come from the page's own back button.
    m_studioPage->deleteLater();
    // Cleared right away, so that nothing reaches for the page while it waits to be deleted.
    m_studioPage = nullptr;
    m_studio = nullptr;
    // Changing the page inside the stack does not show this view anew, so showEvent() does not run
    // and the list has to be reloaded here.
    refreshStore();
}
