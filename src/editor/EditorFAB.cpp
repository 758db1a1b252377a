#include "editor/EditorFAB.h"

#include "ui/AppTheme.h"
#include "ui/Symbols.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace
{

constexpr int kInset = 6;
constexpr int kSpacing = 6;

// A round button: a small tinted one, or the large play button.
class RoundButton final : public QAbstractButton
{
public:
    RoundButton(bool large, QWidget* parent)
        : QAbstractButton(parent)
        , m_large(large)
    {
        setFixedSize(large ? QSize(56, 56) : QSize(44, 44));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus); // the space key belongs to the editor's shortcut
    }

    void setSymbol(const QString& symbol)
    {
        m_symbol = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_large) {
            QLinearGradient fill(r.topLeft(), r.bottomLeft());
            fill.setColorAt(0, theme.accentBright);
            fill.setColorAt(1, theme.accentLight);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(r);
        } else {
            p.setBrush(withOpacity(theme.ink, 6));
            p.setPen(QPen(withOpacity(theme.ink, 10), 1));
            p.drawEllipse(r);
        }
        const int size = m_large ? 22 : 18;
        const QColor tint = m_large ? theme.bgBottom : theme.accentBright;
        const QPixmap icon = symbols::pixmap(m_symbol, tint, size, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - size) / 2.0, (height() - size) / 2.0), icon);
    }

private:
    bool m_large = false;
    QString m_symbol;
};

} // namespace

EditorFAB::EditorFAB(Actions actions, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(kSpacing);
    column->setAlignment(Qt::AlignHCenter);
    auto* split = new RoundButton(false, this);
    split->setSymbol(QStringLiteral("scissors"));
    split->setToolTip(QStringLiteral("再生位置で分割"));
    split->setAccessibleName(QStringLiteral("再生位置で分割"));
    auto* marker = new RoundButton(false, this);
    marker->setSymbol(QStringLiteral("bookmark"));
    marker->setToolTip(QStringLiteral("マーカー"));
    marker->setAccessibleName(QStringLiteral("マーカー"));
    auto* play = new RoundButton(true, this);
    m_split = split;
    m_marker = marker;
    m_play = play;
    for (QAbstractButton* b : { m_split, m_marker, m_play })
        column->addWidget(b, 0, Qt::AlignHCenter);
    connect(m_split, &QAbstractButton::clicked, this, [a = actions.onSplit] {
        if (a)
            a();
    });
    connect(m_marker, &QAbstractButton::clicked, this, [a = actions.onMarker] {
        if (a)
            a();
    });
    connect(m_play, &QAbstractButton::clicked, this, [a = actions.onPlayPause] {
        if (a)
            a();
    });
    setPlaying(false);
}

void EditorFAB::setPlaying(bool playing)
{
    static_cast<RoundButton*>(m_play)->setSymbol(
        playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_play->setAccessibleName(playing ? QStringLiteral("停止") : QStringLiteral("再生"));
}

void EditorFAB::setShowEditActions(bool show)
{
    m_split->setVisible(show);
    m_marker->setVisible(show);
    adjustSize();
}

void EditorFAB::paintEvent(QPaintEvent*)
{
    const AppTheme theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::min(r.width(), r.height()) / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(r, radius, radius);
    p.fillPath(capsule, theme.cardFill);
    p.setPen(QPen(withOpacity(theme.ink, 14), 1));
    p.drawPath(capsule);
}
