#include "design_editor/ChapterPanel.h"

#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "design_editor/ChapterRules.h"
#include "design_editor/PropertyControls.h"
#include "design_editor/PropertyLinks.h"
#include "design_editor/KeyedRows.h"
#include "design_editor/SliderRowView.h"
#include "design_editor/SwitchRowView.h"
#include "design_editor/TelopStyleEditor.h"
#include "ui/AlertDialog.h" // TelopStyleEditor holds its alert by a guarded pointer
#include "design_editor/TextPlacementButton.h"
#include "design_editor/TextTabActions.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "ui/CardWidgets.h"
#include "ui/ThemeColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace propertycontrols;

namespace
{

constexpr int kIconSide = 38;

const BlockGroup* findGroup(const PodProject& project, const QString& groupId)
{
    for (const BlockGroup& group : project.groups) {
        if (group.id == groupId)
            return &group;
    }
    return nullptr;
}

} // namespace

ChapterRowView::ChapterRowView(VideoDesignView& screen, const QString& groupId, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_groupId(groupId)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_time = new QPushButton(this);
    m_time->setFlat(true);
    m_time->setCursor(Qt::PointingHandCursor);
    QFont timeFont = textFont(TextStyle::caption2);
    timeFont.setStyleHint(QFont::Monospace);
    timeFont.setFamily(QStringLiteral("monospace"));
    m_time->setFont(timeFont);
    m_time->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 2px; }")
                              .arg(cardwidgets::styleColor(colors::themeAccentLight())));
    row->addWidget(m_time);
    m_title = new QLineEdit(this);
    m_title->setPlaceholderText(QStringLiteral("章タイトル"));
    m_title->setFont(textFont(TextStyle::caption));
    row->addWidget(m_title, 1);
    m_play = iconButton(QStringLiteral("play.circle"), colors::themeAccentLight(), kIconSide, this);
    m_play->setToolTip(QStringLiteral("この章へ移動"));
    row->addWidget(m_play);
    row->addSpacing(4);
    m_delete = iconButton(QStringLiteral("trash"), colors::brandCoral(), kIconSide, this);
    m_delete->setToolTip(QStringLiteral("削除"));
    row->addWidget(m_delete);

    connect(m_time, &QPushButton::clicked, this, [this] { texttab::jumpToChapter(m_screen, m_groupId); });
    connect(m_play, &QToolButton::clicked, this, [this] { texttab::jumpToChapter(m_screen, m_groupId); });
    connect(m_delete, &QToolButton::clicked, this,
        [this] { m_screen.setTopicPendingDelete(m_groupId); });
    connect(m_title, &QLineEdit::textEdited, this,
        [this](const QString& text) { texttab::setChapterTitle(m_screen, m_groupId, text); });
}

void ChapterRowView::refresh()
{
    const PodProject& project = m_screen.project();
    const BlockGroup* group = findGroup(project, m_groupId);
    m_time->setText(group ? chapterTimeLabel(project, *group) : QStringLiteral("--:--"));
    const QString title = texttab::chapterTitle(m_screen, m_groupId);
    if (m_title->text() != title)
        m_title->setText(title);
}

ChapterPanel::ChapterPanel(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    QuiltraDocument& document = screen.document();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_enabled = new SwitchRowView(QStringLiteral("章名を画面に表示"),
        propertylinks::topicTitleFlagLink(document, screen.undoStack(), &TopicTitleStyle::enabled),
        this, QFont::Medium);
    column->addWidget(m_enabled);

    m_titleSettings = new QWidget(this);
    auto* settings = new QVBoxLayout(m_titleSettings);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->setSpacing(8);
    m_alwaysOn = new SwitchRowView(QStringLiteral("章の間ずっと表示"),
        propertylinks::topicTitleFlagLink(document, screen.undoStack(), &TopicTitleStyle::alwaysOn),
        m_titleSettings);
    settings->addWidget(m_alwaysOn);
    m_hold = SliderRowView::secondsSliderRow(QStringLiteral("表示秒数"),
        propertylinks::topicTitleNumberLink(
            document, screen.undoStack(), &TopicTitleStyle::holdSeconds, false),
        1.5, 8.0, m_titleSettings);
    settings->addWidget(m_hold);
    m_placement = new TextPlacementButton(screen, VideoDesignView::TextTarget::Topic, m_titleSettings);
    settings->addWidget(m_placement, 0, Qt::AlignLeft);
    QPointer<VideoDesignView> view(&screen);
    m_style = new TelopStyleEditor(document, screen.undoStack(),
        [](PodProject& p) -> TelopStyle& { return p.videoDesign.topicTitle.style; },
        [view] { return view ? view->documentPath() : QString(); }, false, m_titleSettings);
    settings->addWidget(m_style);
    auto* divider = new QFrame(m_titleSettings);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(
        cardwidgets::styleColor(colors::themeInk(), 0.10)));
    settings->addSpacing(2);
    settings->addWidget(divider);
    settings->addSpacing(2);
    column->addWidget(m_titleSettings);

    m_empty = caption(QStringLiteral("まだ章がありません。再生位置で「章を追加」するか、ツールバーのトピック抽出で自動生成できます。"),
        TextStyle::caption2, 50, this);
    column->addWidget(m_empty);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(6);
    column->addLayout(rows);
    m_rows = new KeyedRows<ChapterRowView>(rows, this, [this](const QString& id, QWidget* parent) {
        return new ChapterRowView(m_screen, id, parent);
    });

    m_add = prominentButton(QStringLiteral("再生位置で章を追加"), QStringLiteral("text.insert"),
        colors::themeAccent(), this);
    column->addWidget(m_add, 0, Qt::AlignLeft);
    connect(m_add, &QPushButton::clicked, this, [this] { texttab::addChapterAtPlayhead(m_screen); });

    connect(&document, &QuiltraDocument::projectChanged, this, &ChapterPanel::refresh);
    // The playhead moves ten times a second while playing: only the add button follows it.
    const auto followPlayhead = [this] { m_add->setEnabled(m_screen.currentBlock().has_value()); };
    connect(&screen.player(), &PlaybackEngine::currentBlockIDChanged, this, followPlayhead);
    connect(&screen.clock(), &PlaybackClock::sourceTimeChanged, this, followPlayhead);
    refresh();
}

ChapterPanel::~ChapterPanel()
{
    delete m_rows;
}

bool ChapterPanel::showsTitleSettings() const
{
    return !m_titleSettings->isHidden();
}

bool ChapterPanel::showsEmptyText() const
{
    return !m_empty->isHidden();
}

QList<ChapterRowView*> ChapterPanel::rows() const
{
    return m_rows->rows();
}

void ChapterPanel::refresh()
{
    const PodProject& project = m_screen.project();
    const TopicTitleStyle& topic = project.videoDesign.topicTitle;
    m_enabled->refresh();
    m_titleSettings->setVisible(topic.enabled);
    m_hold->setVisible(!topic.alwaysOn);
    QList<QString> ids;
    for (const BlockGroup& group : project.groups)
        ids.append(group.id);
    m_empty->setVisible(ids.isEmpty());
    m_rows->update(ids);
    m_add->setEnabled(m_screen.currentBlock().has_value());
}
