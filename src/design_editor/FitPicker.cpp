#include "design_editor/FitPicker.h"

#include "design_editor/LayoutDecorActions.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "ui/SegmentedControl.h"

#include <QVBoxLayout>

FitPicker::FitPicker(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picker = new SegmentedControl(
        { QStringLiteral("フィル(埋める・切り抜き)"), QStringLiteral("フィット(全体表示・元比率)") }, this);
    m_picker->setAccessibleName(QStringLiteral("fit"));
    layout->addWidget(m_picker);
    connect(m_picker, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        if (!m_refreshing && index >= 0)
            layoutdecor::chooseSelectedLayerContain(m_screen, index == 1);
    });
    connect(&screen.document(), &QuiltraDocument::projectChanged, this, &FitPicker::refresh);
    connect(&screen, &VideoDesignView::layerChanged, this, &FitPicker::refresh);
    refresh();
}

void FitPicker::refresh()
{
    m_refreshing = true;
    m_picker->setCurrentIndex(m_screen.selectedLayerContain() ? 1 : 0);
    m_refreshing = false;
}
