#include "library/StickerAddLayerPanel.h"

#include "library/StickerStudioModel.h"
#include "ui/AppTheme.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace
{

constexpr int kButtonHeight = 46;
constexpr int kIconSize = 16;

QString css(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// The activity indicator: the loader symbol turned by angle degrees.
QIcon spinnerIcon(double angle, const QColor& color)
{
    const QPixmap symbol = symbols::pixmap(QStringLiteral("progress"), color, kIconSize, 2.0);
    QPixmap turned(symbol.size());
    turned.setDevicePixelRatio(2.0);
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(kIconSize / 2.0, kIconSize / 2.0);
    painter.rotate(angle);
    painter.translate(-kIconSize / 2.0, -kIconSize / 2.0);
    painter.drawPixmap(0, 0, symbol);
    return QIcon(turned);
}

} // namespace

StickerAddLayerPanel::StickerAddLayerPanel(StickerStudioModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_spinner(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("stickerAddLayer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 18);
    column->setSpacing(10);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setTextFormat(Qt::PlainText); // server messages appear here
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignHCenter);
    m_status->setFont(textFont(TextStyle::caption));
    column->addWidget(m_status);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    m_generate = new QPushButton;
    m_generate->setObjectName(QStringLiteral("generateButton"));
    m_record = new QPushButton;
    m_record->setObjectName(QStringLiteral("recordButton"));
    for (QPushButton* button : { m_generate, m_record }) {
        button->setAutoDefault(false); // Return in the studio presses nothing
        button->setFixedHeight(kButtonHeight);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button, 1);
    }
    column->addLayout(row);

    connect(m_generate, &QPushButton::clicked, this, &StickerAddLayerPanel::generateRequested);
    connect(m_record, &QPushButton::clicked, this, &StickerAddLayerPanel::recordRequested);

    m_spinner->setStartValue(0.0);
    m_spinner->setEndValue(360.0);
    m_spinner->setDuration(900);
    m_spinner->setLoopCount(-1);
    connect(m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
        m_generate->setIcon(spinnerIcon(angle.toDouble(), colors::themeBgBottom()));
    });

    connect(&m_model, &StickerStudioModel::changed, this, &StickerAddLayerPanel::refresh);
    refresh();
}

void StickerAddLayerPanel::styleButton(
    QPushButton* button, const QColor& foreground, const QColor& background)
{
    const QString sheet
        = QStringLiteral(
            "QPushButton { color: %1; background: %2; border: none; border-radius: %3px; "
            "padding: 0 12px; }"
            "QPushButton:disabled { color: %4; background: %5; }")
              .arg(css(foreground), css(background), QString::number(kButtonHeight / 2),
                  css(withOpacity(foreground, 50)), css(withOpacity(background, 45)));
    // Refreshes come with every meter tick; restyling only on a real change.
    if (button->styleSheet() != sheet)
        button->setStyleSheet(sheet);
}

void StickerAddLayerPanel::refresh()
{
    const std::optional<QString>& status = m_model.statusMessage();
    m_status->setVisible(status.has_value());
    m_status->setText(status.value_or(QString()));
    const QString statusSheet = QStringLiteral("color: %1;").arg(css(colors::themeInk(80)));
    if (m_status->styleSheet() != statusSheet)
        m_status->setStyleSheet(statusSheet);

    const bool recording = m_model.recorder().isRecording();
    const bool generating = m_model.isGenerating();
    m_generate->setText(
        m_model.hasBaseLayer() ? QStringLiteral("SEを生成") : QStringLiteral("ベースを生成"));
    m_generate->setEnabled(!generating && !recording);
    styleButton(m_generate, colors::themeBgBottom(), colors::themeAccentBright());
    if (generating) {
        if (m_spinner->state() != QAbstractAnimation::Running)
            m_spinner->start();
    } else {
        m_spinner->stop();
        m_generate->setIcon(
            symbols::icon(QStringLiteral("sparkles"), colors::themeBgBottom(), kIconSize));
    }

    if (recording) {
        m_record->setText(QStringLiteral("録音を停止  ")
            + QString::asprintf("%.1f", m_model.recorder().elapsed()) + QStringLiteral("秒"));
        m_record->setIcon(symbols::icon(QStringLiteral("stop.fill"), Qt::white, kIconSize));
        styleButton(m_record, Qt::white, colors::brandCoral());
    } else {
        m_record->setText(QStringLiteral("声を録音"));
        m_record->setIcon(symbols::icon(QStringLiteral("mic.fill"), colors::themeInk(), kIconSize));
        styleButton(m_record, colors::themeInk(), withOpacity(colors::brandAmber(), 85));
    }
}
