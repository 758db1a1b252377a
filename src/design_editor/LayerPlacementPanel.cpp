#include "design_editor/LayerPlacementPanel.h"

#include "design_editor/DesignSectionCardView.h"
#include "design_editor/VideoDesignView.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace
{

// The slider runs over hundredths of the radius range 0…0.5.
constexpr int kCornerSteps = 50;

} // namespace

QString LayerPlacementPanel::adviceText(bool videoLayer)
{
    return videoLayer
        ? QStringLiteral("横向き収録を縦型で使うときは「フィット」。切り抜かず全体が入り、余白は背景が見えます。")
        : QStringLiteral("フィットは元の比率のまま全体表示、フィルは枠を埋めて切り抜きます。");
}

LayerPlacementPanel::LayerPlacementPanel(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("layerPlacementPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* fitRow = new QVBoxLayout;
    fitRow->setSpacing(5);
    fitRow->addWidget(designscreen::inkLabel(
        QStringLiteral("収まり方"), TextStyle::caption, 60, this, QFont::DemiBold));
    m_fit = new SegmentedControl(
        { QStringLiteral("フィル(埋める・切り抜き)"), QStringLiteral("フィット(全体表示・元比率)") },
        this);
    m_fit->setObjectName(QStringLiteral("fitPicker"));
    m_fit->setAccessibleName(QStringLiteral("fit"));
    m_fit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    for (int i = 0; i < m_fit->count(); ++i)
        m_fit->segment(i)->setFont(textFont(TextStyle::caption2, QFont::DemiBold));
    fitRow->addWidget(m_fit);
    column->addLayout(fitRow);
    connect(m_fit, &SegmentedControl::currentIndexChanged, this,
        [this](int index) { m_screen.setSelectedLayerContain(index == 1); });

    m_advice = designscreen::inkLabel(QString(), TextStyle::caption2, 50, this, -1, true);
    m_advice->setObjectName(QStringLiteral("placementAdvice"));
    column->addWidget(m_advice);

    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(10);
    QLabel* title = designscreen::inkLabel(QStringLiteral("角丸"), TextStyle::caption, 70, this);
    title->setFixedWidth(66);
    sliderRow->addWidget(title);
    m_corner = new QSlider(Qt::Horizontal, this);
    m_corner->setObjectName(QStringLiteral("cornerSlider"));
    m_corner->setAccessibleName(QStringLiteral("角丸"));
    m_corner->setRange(0, kCornerSteps);
    m_corner->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: %1; }")
                                .arg(colors::themeAccentLight().name()));
    sliderRow->addWidget(m_corner, 1);
    m_cornerValue = designscreen::inkLabel(QString(), TextStyle::caption2, 55, this);
    m_cornerValue->setObjectName(QStringLiteral("cornerValue"));
    QFont digits = m_cornerValue->font();
    digits.setStyleHint(QFont::Monospace);
    m_cornerValue->setFont(digits);
    m_cornerValue->setFixedWidth(40);
    m_cornerValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderRow->addWidget(m_cornerValue);
    column->addLayout(sliderRow);
    // A drag is one gesture: live writes, one undo step when the handle is let go.
    connect(m_corner, &QSlider::sliderPressed, this, [this] { m_screen.beginLiveEdit(); });
    connect(m_corner, &QSlider::sliderReleased, this, [this] { m_screen.endLiveEdit(); });
    connect(m_corner, &QSlider::valueChanged, this, [this](int value) {
        const bool single = !m_corner->isSliderDown();
        if (single)
            m_screen.beginLiveEdit();
        m_screen.setSelectedLayerCornerRadius(double(value) / 100.0);
        if (single)
            m_screen.endLiveEdit();
    });

    column->addWidget(designscreen::inkLabel(
        QStringLiteral("キャンバスをタッチ&ドラッグで配置・クロップを直接編集できます"),
        TextStyle::caption2, 50, this, -1, true));

    connect(&m_screen.document(), &QuiltraDocument::projectChanged, this,
        &LayerPlacementPanel::refresh);
    connect(&m_screen, &VideoDesignView::layerChanged, this, &LayerPlacementPanel::refresh);
    refresh();
}

void LayerPlacementPanel::refresh()
{
    const QSignalBlocker fitBlock(m_fit);
    m_fit->setCurrentIndex(m_screen.selectedLayerContain() ? 1 : 0);
    m_advice->setText(adviceText(m_screen.layer() == VideoDesignView::DesignLayer::Video));
    const double radius = m_screen.selectedLayerCornerRadius();
    if (!m_corner->isSliderDown()) {
        const QSignalBlocker sliderBlock(m_corner);
        m_corner->setValue(std::isfinite(radius) ? int(std::lround(radius * 100)) : 0);
    }
    m_cornerValue->setText(
        std::isfinite(radius) ? QString::asprintf("%.0f", radius * 100) : QString());
}
