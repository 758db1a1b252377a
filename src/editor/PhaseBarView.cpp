#include "editor/PhaseBarView.h"

#include "ui/AppTheme.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace
{

constexpr int kSpacing = 4;
constexpr int kPaddingV = 5;
constexpr int kChipPaddingH = 9;
constexpr int kChipPaddingV = 4;
constexpr int kSymbolSize = 9;
constexpr int kConnectorWidth = 12;

struct Chip {
    QString label;
    QString symbol;
    bool current = false;
    bool done = false;
};

const QList<Chip>& chips()
{
    static const QList<Chip> list {
        { QStringLiteral("録る"), QStringLiteral("checkmark"), false, true },
        { QStringLiteral("整える"), QStringLiteral("slider.horizontal.3"), true, false },
        { QStringLiteral("出す"), QStringLiteral("square.and.arrow.up"), false, false },
    };
    return list;
}

QFont chipFont(const Chip& chip)
{
    return textFont(TextStyle::caption2, chip.current ? QFont::Bold : QFont::DemiBold);
}

QSize chipSize(const Chip& chip)
{
    const QFontMetrics metrics(chipFont(chip));
    const int width
        = kChipPaddingH * 2 + kSymbolSize + kSpacing + metrics.horizontalAdvance(chip.label);
    const int height = kChipPaddingV * 2 + std::max(metrics.height(), kSymbolSize);
    return { width, height };
}

} // namespace

PhaseBarView::PhaseBarView(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(accessibleText());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

QString PhaseBarView::accessibleText()
{
    return QStringLiteral("いまの局面は「整える」。録る→整える→出す の2番目です");
}

QSize PhaseBarView::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const Chip& chip : chips()) {
        const QSize size = chipSize(chip);
        width += size.width();
        height = std::max(height, size.height());
    }
    width += 2 * (kConnectorWidth + 2 * kSpacing);
    return { width, height + 2 * kPaddingV };
}

void PhaseBarView::paintEvent(QPaintEvent*)
{
    const AppTheme theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int x = (width() - sizeHint().width()) / 2;
    const int mid = height() / 2;
    for (qsizetype i = 0; i < chips().size(); ++i) {
        const Chip& chip = chips()[i];
        if (i > 0) {
            x += kSpacing;
            p.fillRect(QRect(x, mid, kConnectorWidth, 1), withOpacity(theme.ink, 15));
            x += kConnectorWidth + kSpacing;
        }
        const QSize size = chipSize(chip);
        const QRectF capsule(x, mid - size.height() / 2.0, size.width(), size.height());
        QColor foreground = withOpacity(theme.ink, 40);
        QColor fill = Qt::transparent;
        if (chip.current) {
            foreground = Qt::white;
            fill = theme.accent;
        } else if (chip.done) {
            foreground = theme.accent;
            fill = withOpacity(theme.accent, 12);
        }
        QPainterPath path;
        path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        p.fillPath(path, fill);
        const QPixmap symbol
            = symbols::pixmap(chip.symbol, foreground, kSymbolSize, devicePixelRatioF());
        p.drawPixmap(QPointF(capsule.left() + kChipPaddingH, mid - kSymbolSize / 2.0), symbol);
        p.setPen(foreground);
        p.setFont(chipFont(chip));
        const QRectF text(capsule.left() + kChipPaddingH + kSymbolSize + kSpacing, capsule.top(),
            capsule.width() - 2 * kChipPaddingH - kSymbolSize - kSpacing, capsule.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, chip.label);
        x += size.width();
    }
}
