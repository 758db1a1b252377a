#include "design_editor/CaptionPanel.h"

#include "design_editor/PropertyLinks.h"
#include "design_editor/SwitchRowView.h"
#include "design_editor/TelopStyleEditor.h"
#include "design_editor/TextPlacementButton.h"
#include "design_editor/VideoDesignView.h"

#include <QVBoxLayout>

namespace
{

TelopStyle& captionStyle(PodProject& project)
{
    return project.videoDesign.telop;
}

} // namespace

CaptionPanel::CaptionPanel(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    m_enabled = new SwitchRowView(QStringLiteral("テロップを表示"),
        propertylinks::telopFlagLink(
            screen.document(), screen.undoStack(), &TelopStyle::enabled, true),
        this, QFont::Medium);
    m_column->addWidget(m_enabled);
    connect(&screen.document(), &QuiltraDocument::projectChanged, this, &CaptionPanel::refresh);
    refresh();
}

void CaptionPanel::refresh()
{
    const bool enabled = m_screen.project().videoDesign.telop.enabled;
    if (enabled == bool(m_editor))
        return;
    if (!enabled) {
        // Possibly inside one of their own signals: they go from the event loop.
        for (QWidget* gone : { static_cast<QWidget*>(m_placement.data()),
                 static_cast<QWidget*>(m_editor.data()) }) {
            if (!gone)
                continue;
            gone->hide();
            gone->deleteLater();
        }
        m_placement.clear();
        m_editor.clear();
        return;
    }
    m_placement = new TextPlacementButton(m_screen, VideoDesignView::TextTarget::Telop, this);
    m_column->addWidget(m_placement, 0, Qt::AlignLeft);
    VideoDesignView* screen = &m_screen;
    m_editor = new TelopStyleEditor(m_screen.document(), m_screen.undoStack(), captionStyle,
        [screen] { return screen->documentPath(); }, true, this);
    m_column->addWidget(m_editor);
}
