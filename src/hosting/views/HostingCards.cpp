#include "hosting/views/HostingCards.h"

#include "hosting/ArtworkLoader.h"
#include "ui/CardWidgets.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;

namespace
{

// A transparent square clipped to rounded corners, filled by paint.
template <typename Paint> QPixmap roundedSquare(int size, double radius, Paint paint)
{
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    p.setClipPath(clip);
    paint(p);
    return out;
}

} // namespace

namespace hostingcards
{

QLabel* wrappedLabel(const QString& text, TextStyle style, const QColor& color, QWidget* parent)
{
    auto* l = plainLabel(text, style, -1, color, parent);
    l->setWordWrap(true);
    return l;
}

QLabel* secondaryText(const QString& text, TextStyle style, QWidget* parent)
{
    return wrappedLabel(text, style, themeInk(60), parent);
}

QToolButton* capsuleButton(const QString& symbol, const QString& title, const QColor& ink,
    const QColor& fill, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIcon(symbols::icon(symbol, ink, 14));
    b->setText(title);
    b->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none;"
                                    " border-radius: 14px; padding: 7px 14px; }")
                         .arg(styleColor(ink), styleColor(fill)));
    return b;
}

QPushButton* prominentButton(const QString& title, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                       " border-radius: 8px; padding: 6px 14px; font-weight: 600; }"
                       "QPushButton:disabled { background: %2; color: %3; }")
            .arg(styleColor(themeAccent()), styleColor(themeInk(15)), styleColor(themeInk(45))));
    return b;
}

QPushButton* borderlessButton(const QString& title, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 8px; }")
                         .arg(styleColor(themeAccent())));
    return b;
}

QLineEdit* formField(const QString& placeholder, const QString& value, QWidget* parent)
{
    auto* f = new QLineEdit(value, parent);
    f->setPlaceholderText(placeholder);
    return f;
}

QProgressBar* busySpinner(QWidget* parent)
{
    auto* spinner = new QProgressBar(parent);
    spinner->setRange(0, 0);
    spinner->setFixedSize(40, 6);
    spinner->setTextVisible(false);
    return spinner;
}

QPixmap artworkPlaceholder(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, themeAccent());
    g.setColorAt(1, themeAccentLight());
    p.fillRect(pm.rect(), g);
    QColor white(Qt::white);
    white.setAlphaF(0.9);
    const int icon = size * 44 / 108;
    p.drawPixmap((size - icon) / 2, (size - icon) / 2,
        symbols::pixmap(QStringLiteral("waveform"), white, icon));
    return pm;
}

QPixmap roundedArtwork(const QPixmap& source, int size, double radius)
{
    return roundedSquare(size, radius, [&](QPainter& p) {
        const QPixmap scaled
            = source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawPixmap((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    });
}

QPixmap showRowArtwork(const QImage& image, int size, double radius)
{
    return roundedSquare(size, radius, [&](QPainter& p) {
        if (image.isNull()) {
            QLinearGradient g(0, 0, size, size);
            g.setColorAt(0, themeAccent());
            g.setColorAt(1, themeAccentDeep());
            p.fillRect(QRect(0, 0, size, size), g);
            QColor white(Qt::white);
            white.setAlphaF(0.9);
            const int icon = size * 26 / 64;
            p.drawPixmap((size - icon) / 2, (size - icon) / 2,
                symbols::pixmap(QStringLiteral("waveform"), white, icon));
            return;
        }
        const QImage scaled
            = image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    });
}

void loadArtwork(QLabel* label, const QString& url, int size, double radius)
{
    label->setPixmap(roundedArtwork(artworkPlaceholder(size), size, radius));
    QPointer<QLabel> target(label);
    artwork::load(url, label, [target, size, radius](const QImage& image) {
        if (target)
            target->setPixmap(roundedArtwork(QPixmap::fromImage(image), size, radius));
    });
}

QVBoxLayout* glassCardIn(QWidget* owner, double radius, int spacing, int padding)
{
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* card = nullptr;
    QVBoxLayout* column = glassColumn(card, radius, spacing, padding, owner);
    outer->addWidget(card);
    return column;
}

} // namespace hostingcards
