/*
 * Lays a running tour over a host widget: a dimming layer with a hole round the current control,
 * and a separate card with the step's texts and buttons. The tour's state stays in the controller.
 * The card's buttons only call the controller, whose changed() signal leads to refresh(), which
 * fills or hides the card and then calls place(). Host resizes and new anchor frames go straight
 * to place(), since they change geometry but not content.
 */
#include "ui/CoachMarkOverlay.h"

#include "ui/PhraseLabel.h"
#include "ui/ScrollArea.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/TourAnchors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The step's card: black glass with white text; the only part of a tour that
// takes clicks.
class CoachCard final : public QWidget {
public:
    explicit CoachCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(path, QColor(0, 0, 0, 209));
        p.setPen(QPen(QColor(255, 255, 255, 31), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
    }
};

// The read-aloud box: white at 8 % in a rounded rectangle.
class ScriptBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, QColor(255, 255, 255, 20));
    }
};

// Starts empty for refresh() to fill. The white does not follow the theme because the card behind
// it is black in each one.
QLabel* whiteLabel(QWidget* parent, TextStyle style, int alpha, int weight = -1)
{
    auto* label = new PhraseLabel(QString(), parent);
    label->setFont(textFont(style, weight));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(255, 255, 255, alpha));
    label->setPalette(p);
    return label;
}

QPushButton* plainButton(QWidget* parent, const QString& text, TextStyle style, int alpha)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(textFont(style));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; color: rgba(255,255,255,%1); }")
                              .arg(alpha));
    return button;
}

// White, as on a prominent button, unless the deep accent reads better: in the pale
// green theme it does; in the others the deep accent is nearly the bright one.
QColor labelOn(const QColor& fill)
{
    const QColor deep = colors::themeAccentDeep();
    return colors::contrastRatio(deep, fill) > colors::contrastRatio(Qt::white, fill)
        ? deep
        : QColor(Qt::white);
}

} // namespace

CoachMarkOverlay::CoachMarkOverlay(CoachTourController& controller, TourAnchors& anchors,
                                   QWidget* host)
    : QWidget(host), m_controller(controller), m_anchors(anchors), m_host(host)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);

    // A child of the host, not of the overlay: the mouse transparency set above covers a widget's
    // children too, so the buttons would get no clicks there. The overlay therefore shows, raises,
    // places and deletes the card itself.
    m_card = new CoachCard(host);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    m_title = whiteLabel(m_card, TextStyle::headline, 255);
    m_title->setWordWrap(true);
    m_body = whiteLabel(m_card, TextStyle::subheadline, 230);
    m_body->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_body);

    m_scriptBox = new ScriptBox(m_card);
    auto* scriptColumn = new QVBoxLayout(m_scriptBox);
    scriptColumn->setContentsMargins(10, 10, 10, 10);
    scriptColumn->setSpacing(4);
    m_scriptLabel = whiteLabel(m_scriptBox, TextStyle::caption2, 255, QFont::DemiBold);
    m_scriptLabel->setText(QStringLiteral("声に出して読む台本"));
    m_scriptText = whiteLabel(m_scriptBox, TextStyle::callout, 255);
    m_scriptText->setWordWrap(true);
    QScrollArea* scroll = makeClearScrollArea(m_scriptText, m_scriptBox);
    scroll->setMaximumHeight(172);
    auto* scriptHeader = new QHBoxLayout;
    scriptHeader->setSpacing(4);
    m_scriptIcon = new QLabel(m_scriptBox);
    scriptHeader->addWidget(m_scriptIcon);
    scriptHeader->addWidget(m_scriptLabel);
    scriptHeader->addStretch(1);
    scriptColumn->addLayout(scriptHeader);
    scriptColumn->addWidget(scroll);
    column->addWidget(m_scriptBox);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    m_counter = whiteLabel(m_card, TextStyle::caption, 153);
    m_skip = plainButton(m_card, QStringLiteral("スキップ"), TextStyle::caption, 179);
    m_forward = new QPushButton(m_card);
    m_forward->setCursor(Qt::PointingHandCursor);
    m_forward->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    controls->addWidget(m_counter);
    controls->addStretch(1);
    controls->addWidget(m_skip);
    controls->addWidget(m_forward);
    column->addLayout(controls);
    m_suppress = plainButton(m_card, QStringLiteral("今後このガイドを表示しない"), TextStyle::caption2, 153);
    m_suppress->setIcon(symbols::icon(QStringLiteral("checkmark.square"), QColor(255, 255, 255, 153), 14));
    column->addWidget(m_suppress, 0, Qt::AlignLeft);

    // The flag goes through to the tour's finish callback: false for skipping this tour, true for
    // switching the guides off.
    connect(m_skip, &QPushButton::clicked, &m_controller, [this] { m_controller.end(false); });
    connect(m_forward, &QPushButton::clicked, &m_controller, &CoachTourController::advance);
    connect(m_suppress, &QPushButton::clicked, &m_controller, [this] { m_controller.end(true); });
    connect(&m_controller, &CoachTourController::changed, this, &CoachMarkOverlay::refresh);
    connect(&m_anchors, &TourAnchors::framesChanged, this, &CoachMarkOverlay::place);
    host->installEventFilter(this);
    // Picks up a tour that is already running. With none, it hides both widgets explicitly, so
    // showing the host later does not show them.
    refresh();
}

// The host may have deleted the card first, which the QPointer shows as null. Deferred deletion
// matters when a click on the card leads here: the button is still emitting its signal.
CoachMarkOverlay::~CoachMarkOverlay()
{
    if (m_card)
        m_card->deleteLater();
}

// An anchor with no frame gives no spotlight; the step then shows with full dimming and a centred
// card. A frame at (100, 50) of 80 by 30 becomes (94, 44) of 92 by 42.
std::optional<QRectF> CoachMarkOverlay::spotlightFor(const TourStep& step,
                                                     const QHash<QString, QRectF>& anchors)
{
    const auto found = anchors.constFind(step.anchorId());
    if (found == anchors.constEnd())
        return std::nullopt;
    return found->adjusted(-6, -6, 6, 6);
}

std::optional<QRectF> CoachMarkOverlay::spotlightRect() const
{
    const auto step = m_controller.currentStep();
    if (!step)
        return std::nullopt;
    return spotlightFor(*step, m_anchors.frames(this));
}

// At most 360, with 16 free on each side: a host 800 wide gives 360, one 320 wide gives 288. Below
// 32 the result is negative.
double CoachMarkOverlay::cardWidth(double w) { return std::min(360.0, w - 32); }

// Works with an assumed half height e, 190 with a script and 90 without, not the real one. In a
// host of 800 by 600 without a script, a spotlight at (94, 44) of 92 by 42 has its centre at x
// 140, which is raised to 196 to keep the card's left margin. Its middle is in the upper half, so
// the card goes below: 86 + 90 + 16 = 192.
QPointF CoachMarkOverlay::cardCenter(double w, double h, const std::optional<QRectF>& spotlight,
                                     bool hasScript)
{
    const double c = cardWidth(w);
    const double e = hasScript ? 190 : 90;
    const double a = spotlight ? spotlight->center().x() : w / 2;
    const double x = std::min(w - c / 2 - 16, std::max(a, c / 2 + 16));
    if (!spotlight)
        return {x, h / 2};
    const double candidate = h / 2 > spotlight->center().y() ? spotlight->bottom() + e + 16
                                                             : spotlight->top() - e - 16;
    // The min is applied last, so in a host too short for both limits the bottom one wins: with h
    // 180 and e 90 the limits are 102 and 78, and y is 78.
    const double y = std::min(h - e - 12, std::max(candidate, e + 12));
    return {x, y};
}

QString CoachMarkOverlay::counterText() const
{
    return QString::number(m_controller.index() + 1) + QStringLiteral(" / ")
        + QString::number(m_controller.steps().size());
}

void CoachMarkOverlay::refresh()
{
    const auto step = m_controller.currentStep();
    if (!step) {
        hide();
        if (m_card)
            m_card->hide();
        return;
    }
    m_title->setText(step->title);
    m_body->setText(step->body);
    // A hidden box takes no room in the layout, so this has to be settled before place() measures
    // the card.
    m_scriptBox->setVisible(!step->script.isEmpty());
    m_scriptText->setText(step->script);
    const QColor bright = colors::themeAccentBright();
    QPalette lp = m_scriptLabel->palette();
    lp.setColor(QPalette::WindowText, bright);
    m_scriptLabel->setPalette(lp);
    m_scriptIcon->setPixmap(symbols::pixmap(QStringLiteral("text.quote"), bright, 12,
                                            devicePixelRatioF()));
    m_counter->setText(counterText());
    m_forward->setText(step->waitsForAction ? QStringLiteral("とばす")
                       : m_controller.isLastStep() ? QStringLiteral("はじめる")
                                                   : QStringLiteral("次へ"));
    m_forward->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                            " border-radius: 7px; padding: 5px 12px; }")
                                 .arg(bright.name(), labelOn(bright).name()));
    show();
    // The card is raised after the overlay, or the dimming would cover it.
    raise();
    m_card->show();
    m_card->raise();
    place();
}

// Also reached from resizes and anchor changes while no tour runs, hence the check. The step's
// texts must be set already, since the card's height follows from them.
void CoachMarkOverlay::place()
{
    if (!m_host || !m_controller.currentStep())
        return;
    // Covering the host from its origin makes overlay and host coordinates the same, which the
    // card's position relies on.
    setGeometry(m_host->rect());
    const auto step = m_controller.currentStep();
    const double w = width();
    const double h = height();
    const int cw = int(cardWidth(w));
    m_card->setFixedWidth(std::max(0, cw));
    // Word-wrapped labels make the height depend on the width. This measured height, not the one
    // assumed in cardCenter(), centres the card: around (196, 192) a card of 360 by 150 lands at
    // (16, 117).
    const int ch = m_card->layout()->totalHeightForWidth(cw);
    const QPointF centre = cardCenter(w, h, spotlightRect(), !step->script.isEmpty());
    m_card->setGeometry(int(centre.x() - cw / 2.0), int(centre.y() - ch / 2.0), cw, ch);
    // An anchor can move while the overlay keeps its geometry, which alone would cause no repaint.
    update();
}

void CoachMarkOverlay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Another theme was picked while the tour is up: the card's styled parts take it.
    if (event->type() == QEvent::PaletteChange && m_controller.currentStep())
        refresh();
}

bool CoachMarkOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void CoachMarkOverlay::paintEvent(QPaintEvent*)
{
    const auto step = m_controller.currentStep();
    if (!step)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto spot = spotlightRect();
    QPainterPath dim;
    // Points inside both shapes count twice and stay unfilled, which cuts the spotlight out of the
    // dimming.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    if (spot)
        dim.addRoundedRect(*spot, 12, 12);
    p.fillPath(dim, QColor(0, 0, 0, 153));
    if (!spot)
        return;

    const QColor bright = colors::themeAccentBright();
    p.setPen(QPen(bright, 2.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen width, the ring's outer edge matches the hole's; the radius shrinks
    // with it, 12 - 1.25 = 10.75.
    p.drawRoundedRect(spot->adjusted(1.25, 1.25, -1.25, -1.25), 10.75, 10.75);

    auto drawHint = [&](const QString& symbol, QPointF centre, int size) {
        const QPixmap shadow = symbols::pixmap(symbol, QColor(0, 0, 0, 153), size, devicePixelRatioF());
        const QPixmap mark = symbols::pixmap(symbol, bright, size, devicePixelRatioF());
        const QPointF topLeft = centre - QPointF(size / 2.0, size / 2.0);
        p.drawPixmap(topLeft + QPointF(0, 1), shadow);
        p.drawPixmap(topLeft, mark);
    };
    if (step->hint == QLatin1String("trim")) {
        drawHint(QStringLiteral("arrow.left"), {spot->left() + 14, spot->center().y()}, 17);
        drawHint(QStringLiteral("arrow.right"), {spot->right() - 14, spot->center().y()}, 17);
    } else if (step->hint == QLatin1String("tap")) {
        drawHint(QStringLiteral("hand.tap.fill"), {spot->center().x(), spot->bottom() + 22}, 19);
    }
}
