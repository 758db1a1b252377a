#include "design_editor/PresetStripView.h"

#include "design_editor/PresetCardView.h"
#include "design_editor/TelopPresetRules.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QUndoStack>
#include <QWheelEvent>

PresetStripView::PresetStripView(QuiltraDocument& document, QUndoStack* undoStack,
    QuiltraDocument::TelopStylePath root, bool supportsKaraoke, QWidget* parent)
    : QScrollArea(parent)
    , m_document(document)
    , m_undoStack(undoStack)
    , m_root(std::move(root))
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);

    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 7, 0, 2);
    layout->setSpacing(8);
    for (const TelopPreset& preset : telopPresets::offeredPresets(supportsKaraoke)) {
        auto* card = new PresetCardView(preset, row);
        layout->addWidget(card, 0, Qt::AlignVCenter);
        connect(card, &PresetCardView::clicked, this, [this, card] {
            telopPresets::applyPreset(m_document, m_undoStack, m_root, card->preset());
        });
        m_cards.append(card);
    }
    row->adjustSize();
    setWidget(row);
    setFixedHeight(row->sizeHint().height());

    connect(&document, &QuiltraDocument::projectChanged, this, &PresetStripView::refresh);
    refresh();
}

void PresetStripView::refresh()
{
    PodProject project = m_document.project();
    const QString selected = m_root(project).presetID;
    for (PresetCardView* card : m_cards)
        card->setSelected(card->preset().id == selected);
}

void PresetStripView::wheelEvent(QWheelEvent* event)
{
    // A plain wheel scrolls the one row sideways.
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    event->accept();
}
