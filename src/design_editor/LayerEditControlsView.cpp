/*
 * Offers the layer choice, the edit mode and a reset, while the screen holds the actual state. A
 * pick calls the screen's setter; the screen's change signals lead back to refresh(), which sets
 * both pickers from the screen. Colours follow a separate path: restyle() runs during construction
 * and again on each palette change.
 */
#include "design_editor/LayerEditControlsView.h"

#include "design_editor/VideoDesignView.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

LayerEditControlsView::LayerEditControlsView(
    VideoDesignView& screen, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    setObjectName(compact ? QStringLiteral("compactLayerEditControls")
                          : QStringLiteral("layerEditControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QStringList titles;
    // The titles follow the order of allDesignLayers, which lets a picker index serve as an index
    // into that array, both in the handler below and in refresh().
    for (VideoDesignView::DesignLayer layer : VideoDesignView::allDesignLayers)
        titles << VideoDesignView::title(layer);
    m_layerPicker = new SegmentedControl(titles, this);
    m_layerPicker->setObjectName(QStringLiteral("layerPicker"));
    m_layerPicker->setAccessibleName(QStringLiteral("レイヤー"));
    m_layerPicker->setMaximumWidth(220);
    row->addWidget(m_layerPicker);
    m_modePicker
        = new SegmentedControl({ QStringLiteral("配置"), QStringLiteral("クロップ") }, this);
    m_modePicker->setObjectName(QStringLiteral("modePicker"));
    m_modePicker->setAccessibleName(QStringLiteral("編集"));
    m_modePicker->setMaximumWidth(160);
    row->addWidget(m_modePicker);
    row->addStretch(1);

    auto* reset = new QToolButton(this);
    // Has to be assigned before restyle() is called below, since that works through m_reset.
    m_reset = reset;
    reset->setObjectName(QStringLiteral("resetButton"));
    // The compact button has no text, so this name is what a screen reader can announce.
    reset->setAccessibleName(QStringLiteral("リセット"));
    reset->setCursor(Qt::PointingHandCursor);
    if (!compact) {
        reset->setText(QStringLiteral("リセット"));
        reset->setFont(textFont(TextStyle::caption));
        reset->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    restyle();
    row->addWidget(reset);

    connect(m_layerPicker, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        // An index outside the array, such as -1, is dropped here instead of being used as a
        // subscript.
        if (index >= 0 && index < int(VideoDesignView::allDesignLayers.size()))
            m_screen.setLayer(VideoDesignView::allDesignLayers[size_t(index)]);
    });
    // Index 1 is the second title given to the picker, the crop mode; refresh() maps it back the
    // same way.
    connect(m_modePicker, &SegmentedControl::currentIndexChanged, this,
        [this](int index) { m_screen.setCropping(index == 1); });
    connect(reset, &QToolButton::clicked, this, [this] { m_screen.resetEditedRect(); });
    connect(&m_screen, &VideoDesignView::layerChanged, this, &LayerEditControlsView::refresh);
    connect(&m_screen, &VideoDesignView::croppingChanged, this, &LayerEditControlsView::refresh);
    refresh();
}

void LayerEditControlsView::restyle()
{
    // The icon and the style sheet have the theme colours fixed into them, so a new palette does
    // not reach them until both are built again.
    m_reset->setIcon(
        symbols::icon(QStringLiteral("arrow.counterclockwise"), colors::themeInk(), 14));
    // HexArgb keeps the border colour's alpha, which the plain name() used for the text leaves
    // out.
    m_reset->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 6px; padding: 3px 8px;"
                       " color: %2; }")
            .arg(colors::themeInk(15).name(QColor::HexArgb), colors::themeInk().name()));
}

void LayerEditControlsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The window's theme root sets a new palette when the user picks another theme.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void LayerEditControlsView::refresh()
{
    // Blocked so that setting an index here cannot run the handlers above and send the value back
    // to the screen as if the user had picked it. The blockers lift when the function returns.
    const QSignalBlocker a(m_layerPicker);
    const QSignalBlocker b(m_modePicker);
    for (size_t i = 0; i < VideoDesignView::allDesignLayers.size(); ++i) {
        if (VideoDesignView::allDesignLayers[i] == m_screen.layer())
            m_layerPicker->setCurrentIndex(int(i));
    }
    m_modePicker->setCurrentIndex(m_screen.cropping() ? 1 : 0);
}
