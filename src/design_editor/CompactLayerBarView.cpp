/*
 * Two segmented pickers and a reset button drive the design screen, which keeps the real state. A
 * choice goes to the screen, and the screen's change signals come back to refresh(), which sets
 * the pickers from it. The screen is held by reference and so must outlive the bar.
 */
#include "design_editor/CompactLayerBarView.h"

#include "design_editor/VideoDesignView.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

CompactLayerBarView::CompactLayerBarView(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    QStringList titles;
    // Segments are added in the order of allDesignLayers, so an index means the same layer in the
    // picker and in that list. The handler and refresh() both depend on it.
    for (VideoDesignView::DesignLayer layer : VideoDesignView::allDesignLayers)
        titles << VideoDesignView::title(layer);
    m_layers = new SegmentedControl(titles, this);
    m_layers->setAccessibleName(QStringLiteral("レイヤー"));
    m_mode = new SegmentedControl({ QStringLiteral("配置"), QStringLiteral("クロップ") }, this);
    m_mode->setAccessibleName(QStringLiteral("編集"));
    m_reset = new QToolButton(this);
    m_reset->setIcon(symbols::icon(QStringLiteral("arrow.counterclockwise"), colors::themeInk(), 14));
    m_reset->setToolTip(QStringLiteral("リセット"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_layers, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_mode, 0, Qt::AlignVCenter);
    row->addWidget(m_reset, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->setAlignment(row, Qt::AlignHCenter);

    connect(m_layers, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        // The range is checked before the cast, since a negative index would become a huge size_t.
        if (index >= 0 && index < int(VideoDesignView::allDesignLayers.size()))
            m_screen.setLayer(VideoDesignView::allDesignLayers[size_t(index)]);
    });
    connect(m_mode, &SegmentedControl::currentIndexChanged, this,
        [this](int index) { m_screen.setCropping(index == 1); });
    connect(m_reset, &QToolButton::clicked, this, [this] { m_screen.resetEditedRect(); });
    connect(&screen, &VideoDesignView::layerChanged, this, &CompactLayerBarView::refresh);
    connect(&screen, &VideoDesignView::croppingChanged, this, &CompactLayerBarView::refresh);
    // The signals report only later changes, so the first state is read here.
    refresh();
}

void CompactLayerBarView::refresh()
{
    // If the screen's layer is not in the list, the picker keeps its current segment.
    for (size_t i = 0; i < VideoDesignView::allDesignLayers.size(); ++i)
        if (VideoDesignView::allDesignLayers[i] == m_screen.layer())
            m_layers->setCurrentIndex(int(i));
    m_mode->setCurrentIndex(m_screen.cropping() ? 1 : 0);
}
