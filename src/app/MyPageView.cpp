/*
 * Builds the account page as a stack of two: index 0 is the scrolling root of cards, the other a
 * back bar with the page pushed last below it. buildRoot makes the root whole and assigns the
 * label and row members; the three refresh methods then fill these from the hosting store, the
 * cloud usage store and the user info fetched on first show. A theme change replaces the root and
 * runs the refreshes again, so pointers to root widgets do not outlast it.
 */
#include "app/MyPageView.h"

#include "app/AnalyticsQueue.h"
#include "app/InAppBrowser.h"
#include "hosting/EditReminderSettingsView.h"
#include "hosting/EditReminders.h"
#include "hosting/HostingAPI.h"
#include "hosting/HostingAPIAccount.h"
#include "hosting/HostingStore.h"
#include "platform/Defaults.h"
#include "platform/UsageEvents.h"
#include "transcription/CloudUsageStore.h"
#include "ui/AccentText.h"
#include "ui/Backgrounds.h"
#include "ui/CardWidgets.h"
#include "ui/Glass.h"
#include "ui/GuideFlags.h"
#include "ui/ScrollArea.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeManager.h"
#include "ui/ThemePickerView.h"
#include "ui/ToggleSwitch.h"
#include "ui/WhatsNew.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace cardwidgets;
using namespace colors;

namespace mypage
{

std::optional<QString> cloudUsageLine(std::optional<qint64> used, std::optional<qint64> limit)
{
    // Both figures are needed: with either missing there is no line at all, not a partial one.
    if (!used || !limit)
        return std::nullopt;
    return QStringLiteral("今月 %1 / %2 分 使用").arg(*used).arg(*limit);
}

QString cloudRemainingBadge(std::optional<qint64> remaining)
{
    // An unknown remainder shows the fixed monthly text, which keeps it apart from a known
    // remainder of 0.
    if (!remaining)
        return QStringLiteral("月360分");
    return QStringLiteral("残 %1 分").arg(*remaining);
}

QString storageText(qint64 used, qint64 limit)
{
    const QLocale locale;
    // SI units step by thousands: 1500000 bytes read as 1.5 MB, with the decimal sign of the
    // user's locale.
    return locale.formattedDataSize(used, 1, QLocale::DataSizeSIFormat) + QStringLiteral(" / ")
        + locale.formattedDataSize(limit, 1, QLocale::DataSizeSIFormat);
}

std::optional<QString> storagePercentText(qint64 used, qint64 limit)
{
    if (limit < 1)
        return std::nullopt;
    // Cut, not rounded: 999 of 1000 gives 99%, so 100% appears only when the space is used up. It
    // is not clamped either: 1500 of 1000 gives 150%, while the bar stops at full.
    const double percent = std::trunc(double(used) / double(limit) * 100.0);
    return QString::number(qint64(percent)) + QLatin1Char('%');
}

std::optional<double> storageFillFraction(qint64 used, qint64 limit)
{
    // Without a positive limit there is no meaningful fraction, and the division below would have
    // no usable result.
    if (limit <= 0)
        return std::nullopt;
    return std::clamp(double(used) / double(limit), 0.0, 1.0);
}

double storageFillWidth(double fraction, double trackWidth)
{
    // At least 8 pixels, so that even an empty store shows a sliver. On a track of 400, a fraction
    // of 0.01 gives 4 and is raised to 8, while 0.5 gives 200.
    return std::max(8.0, trackWidth * fraction);
}

bool isStorageWarning(double fraction)
{
    // Strictly above: exactly 0.9 still has the normal colours.
    return fraction > 0.9;
}

QString appVersionText(const QString& shortVersion, const QString& build)
{
    return (shortVersion.isEmpty() ? QStringLiteral("1.0") : shortVersion) + QStringLiteral(" (")
        + (build.isEmpty() ? QStringLiteral("-") : build) + QLatin1Char(')');
}

QString appVersionText()
{
    return appVersionText(shortVersionString(), QString::number(currentBuildNumber()));
}

QString themeCaption(ThemeID id)
{
    switch (id) {
    case ThemeID::green:
        return QStringLiteral("GREEN ・ 深い森のクールな余白");
    case ThemeID::candy:
        return QStringLiteral("CANDY ・ 原宿系ポップでかわいい");
    case ThemeID::zorvai:
        return QStringLiteral("ZORVAI ・ 硬派でエディトリアルなゾルヴァイラジオ");
    }
    // An id without a case gets an empty caption. With no default label in the switch, a compiler
    // can warn when a new theme is left out.
    return {};
}

} // namespace mypage

using namespace mypage;

namespace
{

QLabel* chevron(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(symbols::pixmap(QStringLiteral("chevron.right"), themeInk(35), 12));
    return l;
}

QWidget* insetDivider(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(66, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(styleColor(themeInk(12))));
    h->addWidget(line);
    return holder;
}

QWidget* titleStack(const QString& title, const QString& caption, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(plainLabel(title, TextStyle::subheadline, QFont::DemiBold, themeInk(), w));
    auto* c = plainLabel(caption, TextStyle::caption, -1, themeInk(60), w);
    v->addWidget(c);
    return w;
}

// A row that runs its action on a click anywhere inside it.
class TapRow final : public QWidget
{
public:
    TapRow(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }
    // Kept apart from the mouse handler, so the row's action can also be run without a mouse
    // event.
    void tap()
    {
        if (m_onTap)
            m_onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base call comes before the action, which may close or replace the page. Nothing of
        // the row is touched after it.
        QWidget::mouseReleaseEvent(event);
        // A release outside the row cancels the click.
        if (rect().contains(event->position().toPoint()))
            tap();
    }

private:
    std::function<void()> m_onTap;
};

QWidget* inGlass(QWidget* content, double radius, QWidget* parent)
{
    auto* card = new GlassCard(radius, parent);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, 0);
    // The card becomes the owner, so callers may build their content without a parent, as the card
    // builders below do.
    content->setParent(card);
    v->addWidget(content);
    return card;
}

// The storage track with its fill; orange to red once nearly full.
class StorageBar final : public QWidget
{
public:
    explicit StorageBar(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(10);
    }
    void setFraction(double fraction)
    {
        m_fraction = fraction;
        update();
    }
    // Worked out from the current width at each paint, so the fill follows a resize with no
    // further call.
    double fillWidth() const { return storageFillWidth(m_fraction, width()); }
    bool isWarning() const { return isStorageWarning(m_fraction); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track = rect();
        p.setBrush(QColor::fromRgbF(
            themeAccent().redF(), themeAccent().greenF(), themeAccent().blueF(), 0.12));
        p.drawRoundedRect(track, 5, 5);
        // The 8 pixel minimum could be wider than a very narrow track, so the fill is limited to
        // the track.
        const QRectF fill(0, 0, std::min(fillWidth(), track.width()), track.height());
        // The gradient spans the fill, not the track, so both of its end colours show however
        // short the fill is.
        QLinearGradient g(fill.topLeft(), fill.topRight());
        g.setColorAt(0, isWarning() ? QColor(255, 149, 0) : themeAccent());
        g.setColorAt(1, isWarning() ? QColor(255, 59, 48) : themeAccentLight());
        p.setBrush(g);
        p.drawRoundedRect(fill, 5, 5);
    }

private:
    double m_fraction = 0;
};

// The gradient card behind the avatar.
class HeaderCard final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 28, 28);
        // The clip rounds the corners of all three rectangle fills that follow; they cover the
        // full widget.
        p.setClipPath(clip);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, themeAccentDeep());
        g.setColorAt(1, themeAccent());
        p.fillRect(rect(), g);
        QColor glow = themeAccentLight();
        glow.setAlphaF(0.25);
        // Past its radius a gradient goes on with its last colour, here transparent. Filling the
        // whole rectangle therefore tints only a disc of 130 pixels, to the upper right of the
        // centre.
        QRadialGradient a(rect().center() + QPointF(130, -60), 130);
        a.setColorAt(0, glow);
        a.setColorAt(1, Qt::transparent);
        p.fillRect(rect(), a);
        QRadialGradient b(rect().center() + QPointF(-120, 70), 90);
        b.setColorAt(0, QColor(255, 255, 255, 26));
        b.setColorAt(1, Qt::transparent);
        p.fillRect(rect(), b);
        // The avatar.
        const QRectF avatar(width() / 2.0 - 39, 28, 78, 78);
        QLinearGradient fill(avatar.topLeft(), avatar.bottomRight());
        fill.setColorAt(0, themeAccentLight());
        fill.setColorAt(1, themeAccent());
        p.setPen(QPen(QColor(255, 255, 255, 102), 2));
        p.setBrush(fill);
        // Drawn one pixel in, because the pen is 2 wide and half of it falls outside the ellipse.
        p.drawEllipse(avatar.adjusted(1, 1, -1, -1));
        // 17 is half of the icon's 34, which centres it in the avatar.
        p.drawPixmap(QPointF(avatar.center().x() - 17, avatar.center().y() - 17),
            symbols::pixmap(QStringLiteral("person.fill"), Qt::white, 34, devicePixelRatioF()));
    }
};

} // namespace

// The store, cloud usage and theme objects stay connected to the page and must outlive it; queue
// may be null. With no stored value, sending usage data counts as switched on.
MyPageView::MyPageView(HostingStore& store, CloudUsageStore& cloudUsage, ThemeManager& themes,
    EditReminderSettings& reminders, Defaults& defaults, AnalyticsQueue* queue, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_cloudUsage(cloudUsage)
    , m_themes(themes)
    , m_reminders(reminders)
    , m_defaults(defaults)
    , m_queue(queue)
    , m_analyticsEnabled(defaults.boolValue(QStringLiteral("analyticsEnabled")).value_or(true))
{
    setMinimumSize(500, 560);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new BrandBackground(this);
    outer->addWidget(background);
    auto* inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(background);
    inner->addWidget(m_stack);
    // The root has to sit at index 0: rebuildForTheme, popPage and currentPage all rely on that.
    m_stack->addWidget(buildRoot());

    // A pushed page: back control and title over the page.
    m_pushed = new QWidget(m_stack);
    m_pushedLayout = new QVBoxLayout(m_pushed);
    m_pushedLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 6);
    auto* back = new QToolButton(m_pushed);
    m_back = back;
    back->setObjectName(QStringLiteral("back"));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setIcon(symbols::icon(QStringLiteral("chevron.left"), themeAccent(), 16));
    back->setText(QStringLiteral("マイページ"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &MyPageView::popPage);
    bar->addWidget(back);
    m_pushedTitle = plainLabel({}, TextStyle::headline, -1, themeInk(), m_pushed);
    bar->addStretch(1);
    bar->addWidget(m_pushedTitle);
    bar->addStretch(1);
    // An empty space as wide as the back button balances it, so the title between the two equal
    // stretches sits in the middle of the bar.
    bar->addSpacing(back->sizeHint().width());
    // The bar is item 0 of this layout and stays there. A pushed page becomes item 1, which
    // pushPage, popPage and currentPage count on.
    m_pushedLayout->addLayout(bar);
    m_stack->addWidget(m_pushed);

    // The page's colours are taken when it is built; the theme is usually changed on the
    // page its theme row opens, and the page is shown again on going back.
    connect(&m_themes, &ThemeManager::themeIDChanged, this, &MyPageView::rebuildForTheme);
    connect(&m_store, &HostingStore::sessionTokenChanged, this, &MyPageView::refreshSession);
    connect(&m_cloudUsage, &CloudUsageStore::changed, this, &MyPageView::refreshCloud);
    // The signals report later changes only, so the fresh labels are filled once by hand.
    refreshSession();
    refreshCloud();
    refreshStorage();
}

void MyPageView::rebuildForTheme()
{
    // Noted before the stack is touched, since inserting and removing pages can move the current
    // index.
    const bool onRoot = m_stack->currentIndex() == 0;
    QWidget* old = m_stack->widget(0);
    // The new root goes in at 0 and moves the old one to 1; taking the old one out puts the pushed
    // page back at 1. buildRoot has by then pointed the members at the new widgets.
    m_stack->insertWidget(0, buildRoot());
    m_stack->removeWidget(old);
    // removeWidget does not delete. Deletion waits for the event loop, so a handler still running
    // inside the old root can return first.
    old->deleteLater();
    if (onRoot)
        m_stack->setCurrentIndex(0);
    else
        m_stack->setCurrentWidget(m_pushed);
    // The bar of the pushed page is not rebuilt, so its icon and title colours are renewed in
    // place.
    m_back->setIcon(symbols::icon(QStringLiteral("chevron.left"), themeAccent(), 16));
    QPalette title = m_pushedTitle->palette();
    title.setColor(QPalette::WindowText, themeInk());
    m_pushedTitle->setPalette(title);
    // The new root's labels are empty and its rows all visible until these have run.
    refreshSession();
    refreshCloud();
    refreshStorage();
}

MyPageView::~MyPageView()
{
    m_userInfoTask.cancel();
}

// Theme colours and the theme caption are read once, while the widgets are made, which is why a
// theme change needs a new root. Callers have to run the three refresh methods afterwards.
QWidget* MyPageView::buildRoot()
{
    auto* column = new QWidget;
    column->setMaximumWidth(560);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(20, 20, 20, 44);
    v->setSpacing(18);

    auto* top = new QHBoxLayout;
    top->addWidget(
        plainLabel(QStringLiteral("マイページ"), TextStyle::headline, -1, themeInk(), column));
    top->addStretch(1);
    auto* close = new QToolButton(column);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoRaise(true);
    close->setIcon(symbols::icon(QStringLiteral("xmark.circle.fill"), themeInk(60), 24));
    close->setIconSize(QSize(24, 24));
    close->setToolTip(QStringLiteral("閉じる"));
    connect(close, &QToolButton::clicked, this, &MyPageView::dismissRequested);
    top->addWidget(close);
    v->addLayout(top);

    v->addWidget(buildHeaderCard(column));
    v->addWidget(buildCloudCard(column));

    auto* liveTexts = titleStack(QStringLiteral("生放送(ラジオゾルヴァイに出演)"),
        QStringLiteral("週 1 回・30 分の枠を予約して生配信"), column);
    m_liveRow = inGlass(navigationRow(
                            symbolTile(QStringLiteral("dot.radiowaves.left.and.right"),
                                QColor(255, 45, 85), column),
                            liveTexts,
                            [this] {
                                // Looked up at each tap, so a page maker set after the root was
                                // built still counts. Without one, a placeholder label is pushed.
                                QWidget* page = m_makeLivePage
                                    ? m_makeLivePage(m_pushed)
                                    : new QLabel(QStringLiteral("準備中です"));
                                pushPage(page, QStringLiteral("生放送"));
                            },
                            column),
        22, column);
    v->addWidget(m_liveRow);
    m_storageCard = buildStorageCard(column);
    v->addWidget(m_storageCard);

    auto* swatch = new ThemeSwatch(m_themes.theme(), column);
    swatch->setFixedSize(59, 42);
    auto* themeTexts
        = titleStack(QStringLiteral("UIデザイン"), themeCaption(m_themes.themeID()), column);
    m_themeRow = inGlass(
        navigationRow(
            swatch, themeTexts,
            [this] { pushPage(new ThemeSettingsView(m_themes), QStringLiteral("UIデザイン")); },
            column),
        22, column);
    v->addWidget(m_themeRow);

    m_remindersRow
        = inGlass(navigationRow(
                      symbolTile(QStringLiteral("bell.badge.fill"), themeAccent(), column),
                      makeReminderHeaderTexts(column),
                      [this] {
                          // Each tap makes a new page with no parent. pushPage gives it one, and
                          // leaving the page or pushing another deletes it.
                          pushPage(new EditReminderSettingsView(m_store, m_reminders),
                              QStringLiteral("編集リマインダー"));
                      },
                      column),
            22, column);
    v->addWidget(m_remindersRow);
    v->addWidget(buildSettingsCard(column));

    m_footer = plainLabel(QStringLiteral("Orvanta Studio ") + appVersionText(), TextStyle::caption2,
        -1, themeInk(45), column);
    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setContentsMargins(0, 4, 0, 0);
    v->addWidget(m_footer);
    v->addStretch(1);

    auto* centred = new QWidget;
    auto* h = new QHBoxLayout(centred);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    // With a stretch of 100 against 1 on either side, the column takes nearly all the width until
    // it reaches its maximum of 560; what is left over is shared by the sides and centres it.
    h->addWidget(column, 100);
    h->addStretch(1);
    return makeClearScrollArea(centred, this);
}

// The row takes over tile and texts, whatever parent they had before. The stretch on the texts
// pushes the chevron to the right edge.
QWidget* MyPageView::navigationRow(
    QWidget* tile, QWidget* texts, std::function<void()> open, QWidget* parent)
{
    auto* row = new TapRow(std::move(open), parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 16, 16, 16);
    h->setSpacing(14);
    tile->setParent(row);
    h->addWidget(tile);
    texts->setParent(row);
    h->addWidget(texts, 1);
    h->addWidget(chevron(row));
    return row;
}

QWidget* MyPageView::buildHeaderCard(QWidget* parent)
{
    auto* card = new HeaderCard(parent);
    auto* v = new QVBoxLayout(card);
    // 28 + 78 + 14 = 120 pixels are kept free above the text: top gap, avatar, gap below it.
    // HeaderCard::paintEvent draws the avatar with the same 28 and 78, so change them together.
    v->setContentsMargins(0, 28 + 78 + 14, 0, 28);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_accountIcon = new QLabel(card);
    m_accountIcon->setPixmap(symbols::pixmap(QStringLiteral("applelogo"), Qt::white, 16));
    row->addWidget(m_accountIcon);
    // Empty until refreshSession writes it.
    m_accountState = plainLabel({}, TextStyle::headline, -1, Qt::white, card);
    row->addWidget(m_accountState);
    row->addStretch(1);
    v->addLayout(row);
    return card;
}

QWidget* MyPageView::buildCloudCard(QWidget* parent)
{
    auto* content = new QWidget;
    auto* h = new QHBoxLayout(content);
    h->setContentsMargins(16, 10, 16, 10);
    h->setSpacing(12);
    auto* icon = new QLabel(content);
    icon->setFixedWidth(24);
    icon->setPixmap(symbols::pixmap(QStringLiteral("cloud"), themeAccent(), 15));
    h->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = plainLabel(QStringLiteral("クラウド文字起こし(高精度・話者分離)"),
        TextStyle::caption, -1, themeInk(), content);
    title->setWordWrap(true);
    texts->addWidget(title);
    // Filled and shown by refreshCloud, which hides it when a figure is missing.
    m_cloudLine = plainLabel({}, TextStyle::caption2, -1, themeInk(45), content);
    texts->addWidget(m_cloudLine);
    h->addLayout(texts, 1);
    h->addSpacing(8);
    m_cloudBadge = plainLabel({}, TextStyle::caption2, QFont::Bold, themeAccent(), content);
    m_cloudBadge->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 9px; padding: 4px 9px;")
            .arg(styleColor(themeAccent(), 0.14)));
    h->addWidget(m_cloudBadge);
    return inGlass(content, 22, parent);
}

QWidget* MyPageView::buildStorageCard(QWidget* parent)
{
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    head->addWidget(
        symbolTile(QStringLiteral("internaldrive.fill"), QColor(48, 176, 199), content));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QStringLiteral("ホスティングのストレージ"), TextStyle::subheadline,
        QFont::DemiBold, themeInk(), content));
    m_storageValue = plainLabel({}, TextStyle::caption, -1, themeInk(60), content);
    texts->addWidget(m_storageValue);
    head->addLayout(texts, 1);
    m_storagePercent = plainLabel({}, TextStyle::title3, QFont::Bold, themeAccent(), content);
    head->addWidget(m_storagePercent);
    v->addLayout(head);
    // refreshStorage casts this member back to StorageBar, so no other kind of widget may be put
    // here.
    m_storageBar = new StorageBar(content);
    v->addWidget(m_storageBar);
    return inGlass(content, 22, parent);
}

QWidget* MyPageView::buildSettingsCard(QWidget* parent)
{
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Used only inside this function, so it can capture by reference. The action is moved into the
    // row and outlives the call, so the actions passed in capture this and not locals.
    auto linkRow = [&](const QString& symbol, const QColor& tint, const QString& title,
                       std::optional<QColor> titleColor, std::function<void()> action) {
        auto* row = new TapRow(std::move(action), content);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(16, 16, 16, 16);
        h->setSpacing(14);
        h->addWidget(symbolTile(symbol, tint, row));
        h->addWidget(plainLabel(title, TextStyle::subheadline, QFont::Medium,
                         titleColor.value_or(themeAccentText()), row),
            1);
        h->addWidget(chevron(row));
        return row;
    };
    const QColor indigo(88, 86, 214);
    // The address is asked for at each tap, not when the row is built. Without a title colour of
    // its own the row takes the theme's accent text colour.
    m_termsRow = linkRow(QStringLiteral("doc.text.fill"), indigo, QStringLiteral("利用規約"),
        std::nullopt, [this] { openLink(guide::termsPageURL(m_defaults)); });
    v->addWidget(m_termsRow);
    v->addWidget(insetDivider(content));
    m_privacyRow = linkRow(QStringLiteral("hand.raised.fill"), indigo,
        QStringLiteral("プライバシーポリシー"), std::nullopt,
        [this] { openLink(guide::privacyPolicyURL(m_defaults)); });
    v->addWidget(m_privacyRow);
    v->addWidget(insetDivider(content));

    auto* analytics = new QWidget(content);
    auto* av = new QVBoxLayout(analytics);
    av->setContentsMargins(16, 16, 16, 16);
    av->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(14);
    line->addWidget(symbolTile(QStringLiteral("chart.bar.fill"), QColor(48, 176, 199), analytics));
    line->addWidget(plainLabel(QStringLiteral("利用状況を送る"), TextStyle::subheadline,
                        QFont::Medium, themeAccentText(), analytics),
        1);
    m_analyticsSwitch = new ToggleSwitch(analytics);
    // Taken from the member, which analyticsChanged keeps up to date, so a theme rebuild shows the
    // user's latest choice.
    m_analyticsSwitch->setChecked(m_analyticsEnabled);
    // Only the user's changes reach the setting.
    connect(m_analyticsSwitch, &ToggleSwitch::clicked, this, &MyPageView::analyticsChanged);
    line->addWidget(m_analyticsSwitch);
    av->addLayout(line);
    auto* explanation
        = plainLabel(QStringLiteral("どの機能がどれくらい使われているかだけを匿名で送り、"
                                    "改善に使います。音声・文字起こし・番組名は送りません。"),
            TextStyle::caption2, -1, themeInk(60), analytics);
    explanation->setWordWrap(true);
    explanation->setContentsMargins(50, 0, 0, 0);
    av->addWidget(explanation);
    v->addWidget(analytics);

    // Kept in a member so it can be hidden together with the sign-out row; otherwise a line would
    // stay at the bottom of the card.
    m_signOutDivider = insetDivider(content);
    v->addWidget(m_signOutDivider);
    const QColor red(255, 59, 48);
    m_signOutRow = linkRow(QStringLiteral("rectangle.portrait.and.arrow.right"), red,
        QStringLiteral("サインアウト"), red, [this] { signOutAndClose(); });
    v->addWidget(m_signOutRow);
    return inGlass(content, 22, parent);
}

void MyPageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes each time the page appears; the flag limits the load to the first.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        loadUserInfo();
    }
}

void MyPageView::loadUserInfo()
{
    // Without a session nothing is requested, and the storage card that would show the answer is
    // hidden.
    if (!m_store.sessionToken())
        return;
    // The store's token: a second keyring read could wait on a locked keyring.
    const QString token = *m_store.sessionToken();
    QPointer<MyPageView> self(this);
    // With this as context both handlers run on the page's thread, and the guarded pointer is
    // tested before use. The failure handler takes no argument, so it answers any exception, and
    // clears the info.
    m_userInfoTask = HostingAPI::fetchUserInfo(token)
                         .then(this,
                             [self](const RemoteUserInfo& info) {
                                 if (self)
                                     self->setUserInfo(info);
                             })
                         .onFailed(this, [self] {
                             if (self)
                                 self->setUserInfo(std::nullopt);
                         });
}

void MyPageView::setUserInfo(const std::optional<RemoteUserInfo>& info)
{
    // Kept and not just displayed, because a theme rebuild has to fill the new labels from it.
    m_userInfo = info;
    refreshStorage();
}

void MyPageView::refreshSession()
{
    // The session rows are built either way and only shown or hidden here, so signing in or out
    // needs no rebuild.
    const bool signedIn = m_store.sessionToken().has_value();
    m_accountIcon->setVisible(signedIn);
    m_accountState->setText(
        signedIn ? QStringLiteral("Apple でサインイン済み") : QStringLiteral("未サインイン"));
    m_liveRow->setVisible(signedIn);
    m_storageCard->setVisible(signedIn);
    m_signOutDivider->setVisible(signedIn);
    m_signOutRow->setVisible(signedIn);
}

void MyPageView::refreshCloud()
{
    // The line needs both used and limit and disappears otherwise, while the badge has text in
    // every case.
    const auto line = cloudUsageLine(m_cloudUsage.usedMinutes(), m_cloudUsage.limitMinutes());
    m_cloudLine->setVisible(line.has_value());
    m_cloudLine->setText(line.value_or(QString()));
    m_cloudBadge->setText(
        QStringLiteral("✓ ") + cloudRemainingBadge(m_cloudUsage.remainingMinutes()));
}

void MyPageView::refreshStorage()
{
    // The percentage and bar are hidden here and brought back by the setVisible calls below once
    // there is info.
    if (!m_userInfo) {
        m_storageValue->setText(QStringLiteral("読み込み中…"));
        m_storagePercent->hide();
        m_storageBar->hide();
        return;
    }
    m_storageValue->setText(storageText(m_userInfo->storageUsed, m_userInfo->storageLimit));
    // With 950 of 1000 used this gives "95%" and a fraction of 0.95, which is above 0.9 and turns
    // the bar to its warning colours. With a limit of 0 only the value text stays.
    const auto percent = storagePercentText(m_userInfo->storageUsed, m_userInfo->storageLimit);
    m_storagePercent->setVisible(percent.has_value());
    m_storagePercent->setText(percent.value_or(QString()));
    const auto fraction = storageFillFraction(m_userInfo->storageUsed, m_userInfo->storageLimit);
    m_storageBar->setVisible(fraction.has_value());
    // The cast holds because buildStorageCard puts a StorageBar in this member.
    static_cast<StorageBar*>(m_storageBar)->setFraction(fraction.value_or(0));
}

void MyPageView::analyticsChanged(bool isOn)
{
    m_analyticsEnabled = isOn;
    // Turning off is still recorded: the stored setting says enabled until the write.
    if (!isOn)
        trackEvent(QStringLiteral("analytics_opt_out"));
    m_defaults.setBool(QStringLiteral("analyticsEnabled"), isOn);
    // Opting in is recorded after the write, the reverse of opting out, so that the stored setting
    // already says enabled. The queue is optional and is emptied only on opting out.
    if (isOn)
        trackEvent(QStringLiteral("analytics_opt_in"));
    else if (m_queue)
        m_queue->clear();
}

void MyPageView::signOutAndClose()
{
    m_store.signOut();
    // The page does not close itself: it sends the same signal as the close button and leaves the
    // closing to its host.
    Q_EMIT dismissRequested();
}

void MyPageView::openLink(const QUrl& url)
{
    // The browser is deleted when closed, so the page does not have to delete it.
    m_browser = InAppBrowser::present(url, this);
}

void MyPageView::pushPage(QWidget* page, const QString& title)
{
    // Clears whatever follows the back bar at item 0. takeAt(1) moves later items down, so the
    // index stays 1. It also hands over the layout item, which must be deleted here, apart from
    // its widget.
    while (m_pushedLayout->count() > 1) {
        QLayoutItem* item = m_pushedLayout->takeAt(1);
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    page->setParent(m_pushed);
    // The stretch gives the page all the height below the bar.
    m_pushedLayout->addWidget(page, 1);
    m_pushedTitle->setText(title);
    m_stack->setCurrentWidget(m_pushed);
}

void MyPageView::popPage()
{
    // The root is shown before the pushed page is cleared, so the emptied page is not what the
    // user sees.
    m_stack->setCurrentIndex(0);
    while (m_pushedLayout->count() > 1) {
        QLayoutItem* item = m_pushedLayout->takeAt(1);
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
}

QWidget* MyPageView::currentPage() const
{
    // On the root there is no pushed page, so the result is null; otherwise it is the widget below
    // the back bar.
    if (m_stack->currentIndex() == 0)
        return nullptr;
    QLayoutItem* item = m_pushedLayout->itemAt(1);
    return item ? item->widget() : nullptr;
}
