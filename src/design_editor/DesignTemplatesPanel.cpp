/*
 * Shows the saved templates and the controls for sharing them through a show. The panel keeps no
 * data of its own: it reads the screen and the hosting store, sends clicks to designtemplates, and
 * redraws when their signals come back. A change of templates rebuilds the rows, a change of
 * session or shows runs refreshCloud, and a change of status, busy flag or chosen show only
 * updates the controls already there. The screen is held by reference and has to outlive the
 * panel.
 */
#include "design_editor/DesignTemplatesPanel.h"

#include "design_editor/DesignSectionCardView.h"
#include "design_editor/DesignTemplateActions.h"
#include "design_editor/VideoDesignView.h"
#include "hosting/HostingStore.h"
#include "ui/CardWidgets.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

void clearLayout(QVBoxLayout* layout)
{
    // takeAt hands the item over, so it is deleted here. Its widget goes through deleteLater
    // because a refresh can start from a click on a button inside that very row.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

} // namespace

DesignTemplatesPanel::DesignTemplatesPanel(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("templatesPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(designscreen::inkLabel(
        QStringLiteral("いまの編集スタイル(書き出し設定・テロップ・フレーム・レイアウト・章表示など)"
                       "をまとめて保存し、別の回に適用・チームに共有できます。"),
        TextStyle::caption2, 55, this, -1, true));

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_save = designscreen::prominentButton(
        QStringLiteral("現在のスタイルを保存"), QStringLiteral("square.and.arrow.down"), this);
    m_save->setObjectName(QStringLiteral("saveTemplateButton"));
    m_import = designscreen::borderedButton(
        QStringLiteral("読み込む"), QStringLiteral("tray.and.arrow.down"), this);
    m_import->setObjectName(QStringLiteral("importTemplateButton"));
    actions->addWidget(m_save);
    actions->addWidget(m_import);
    actions->addStretch(1);
    column->addLayout(actions);
    connect(m_save, &QPushButton::clicked, this,
        [this] { designtemplates::promptSaveTemplate(m_screen); });
    connect(m_import, &QPushButton::clicked, this,
        [this] { m_screen.setTemplateImporterPresented(true); });

    // Both layouts must exist before the first refresh at the end of the constructor, since the
    // refresh functions empty and fill them. They sit in the column in this order, so rebuilding
    // one part leaves the other in its place.
    m_list = new QVBoxLayout;
    m_list->setSpacing(10);
    column->addLayout(m_list);
    m_cloud = new QVBoxLayout;
    m_cloud->setSpacing(10);
    column->addLayout(m_cloud);

    // The cloud controls follow as well, because publishing is possible only while there is at
    // least one template.
    connect(&m_screen, &VideoDesignView::templatesChanged, this, [this] {
        refreshTemplates();
        refreshCloudControls();
    });
    connect(&m_screen, &VideoDesignView::cloudStatusChanged, this,
        &DesignTemplatesPanel::refreshCloudControls);
    connect(&m_screen, &VideoDesignView::cloudBusyChanged, this,
        &DesignTemplatesPanel::refreshCloudControls);
    connect(&m_screen, &VideoDesignView::selectedShowSlugChanged, this,
        &DesignTemplatesPanel::refreshCloudControls);
    // Without a hosting store there is nothing to listen to, and refreshCloud shows the sign-in
    // hint.
    if (HostingStore* hosting = m_screen.hosting()) {
        connect(hosting, &HostingStore::sessionTokenChanged, this, &DesignTemplatesPanel::refreshCloud);
        connect(hosting, &HostingStore::showsChanged, this, &DesignTemplatesPanel::refreshCloud);
    }
    refreshTemplates();
    refreshCloud();
}

QWidget* DesignTemplatesPanel::templateRow(const ShowTemplate& showTemplate)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("templateRow"));
    row->setAccessibleName(showTemplate.name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    QLabel* name
        = designscreen::inkLabel(showTemplate.name, TextStyle::caption, 100, row, QFont::DemiBold);
    name->setObjectName(QStringLiteral("templateName"));
    name->setMinimumWidth(40);
    // The name's own width is ignored, so a long one cannot widen the panel; it takes the space
    // left beside the buttons, with 40 px as its minimum.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QLabel* summary = designscreen::inkLabel(
        designtemplates::templateSummary(showTemplate), TextStyle::caption2, 45, row);
    summary->setObjectName(QStringLiteral("templateSummary"));
    // The label's font is copied and only its size changed to 9 px, so family and weight stay
    // those of the style.
    QFont small = summary->font();
    small.setPixelSize(9);
    summary->setFont(small);
    titles->addWidget(name);
    titles->addWidget(summary);
    line->addLayout(titles, 1);

    QPushButton* apply
        = designscreen::prominentButton(QStringLiteral("適用"), QString(), row, true);
    apply->setObjectName(QStringLiteral("applyTemplateButton"));
    // Replaces the semi-bold weight that prominentButton set with bold.
    apply->setFont(textFont(TextStyle::caption2, QFont::Bold));
    line->addWidget(apply);
    auto* trash = new QToolButton(row);
    trash->setObjectName(QStringLiteral("deleteTemplateButton"));
    trash->setAccessibleName(QStringLiteral("削除"));
    trash->setIcon(symbols::icon(QStringLiteral("trash"), colors::brandCoral(), 16));
    trash->setAutoRaise(true);
    trash->setCursor(Qt::PointingHandCursor);
    line->addWidget(trash);

    // Each handler keeps its own copy, because the screen's list is replaced on a reload and a
    // reference into it would dangle. Since rows are deleted later, the copy also outlasts the
    // reload that a click on delete sets off.
    const ShowTemplate copy = showTemplate;
    connect(apply, &QPushButton::clicked, this,
        [this, copy] { designtemplates::applyTemplate(m_screen, copy); });
    connect(trash, &QToolButton::clicked, this,
        [this, copy] { designtemplates::deleteTemplate(m_screen, copy); });
    return row;
}

void DesignTemplatesPanel::refreshTemplates()
{
    clearLayout(m_list);
    const QList<ShowTemplate>& templates = m_screen.templates();
    if (templates.isEmpty()) {
        QLabel* empty = designscreen::inkLabel(
            QStringLiteral("保存済みテンプレートはありません"), TextStyle::caption2, 40, this);
        // The note sits in the same layout as the rows, so the next refresh clears it like a row.
        empty->setObjectName(QStringLiteral("noTemplatesLabel"));
        m_list->addWidget(empty);
        return;
    }
    for (const ShowTemplate& t : templates)
        m_list->addWidget(templateRow(t));
}

// Builds one of three states: a sign-in hint without a session, a note when the session has no
// shows, or the picker with its buttons and status. The first two return early and leave the
// control pointers null.
void DesignTemplatesPanel::refreshCloud()
{
    clearLayout(m_cloud);
    // Reset before anything is built: refreshCloudControls takes a null picker as the sign that
    // there are no controls to update.
    m_picker = nullptr;
    m_publish = nullptr;
    m_fetch = nullptr;
    m_status = nullptr;

    QWidget* rule = cardwidgets::divider(this);
    // The box gives the divider 2 px of space above and below, and takes it along when it is
    // deleted.
    auto* ruleBox = new QWidget(this);
    auto* ruleLine = new QVBoxLayout(ruleBox);
    ruleLine->setContentsMargins(0, 2, 0, 2);
    ruleLine->addWidget(rule);
    m_cloud->addWidget(ruleBox);

    auto* heading = new QWidget(this);
    auto* headingLine = new QHBoxLayout(heading);
    headingLine->setContentsMargins(0, 0, 0, 0);
    headingLine->setSpacing(5);
    auto* cloudIcon = new QLabel(heading);
    cloudIcon->setPixmap(symbols::pixmap(
        QStringLiteral("icloud"), colors::themeAccentBright(), 14, devicePixelRatioF()));
    headingLine->addWidget(cloudIcon);
    headingLine->addWidget(cardwidgets::plainLabel(QStringLiteral("クラウド(番組で共有)"),
        TextStyle::caption, QFont::DemiBold, colors::themeAccentBright(), heading));
    headingLine->addStretch(1);
    m_cloud->addWidget(heading);

    HostingStore* hosting = m_screen.hosting();
    if (!hosting || !hosting->sessionToken()) {
        m_cloud->addWidget(designscreen::inkLabel(
            QStringLiteral("マイページでサインインすると、番組ごとにテンプレートをチームでクラウド共有できます。"),
            TextStyle::caption2, 45, this, -1, true));
        return;
    }
    if (hosting->shows().isEmpty()) {
        m_cloud->addWidget(designscreen::inkLabel(
            QStringLiteral("共有できる番組がありません(マイページで番組を作成/参加してください)。"),
            TextStyle::caption2, 45, this, -1, true));
        return;
    }

    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("showPicker"));
    m_picker->setAccessibleName(QStringLiteral("番組"));
    m_picker->setFont(textFont(TextStyle::caption));
    // The first entry has no data, and the handler below turns that into "no show chosen". The
    // shows therefore start at index 1.
    m_picker->addItem(QStringLiteral("番組を選ぶ"), QVariant());
    for (const RemoteShowSummary& show : hosting->shows())
        m_picker->addItem(show.title, show.slug);
    m_cloud->addWidget(m_picker);
    // activated is emitted only when the user picks an entry, so setCurrentIndex in
    // refreshCloudControls does not write the selection back to the screen.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QVariant slug = m_picker->itemData(index);
        m_screen.setSelectedShowSlug(
            slug.isValid() ? std::optional<QString>(slug.toString()) : std::nullopt);
    });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_publish = designscreen::prominentButton(
        QStringLiteral("この番組へ公開"), QStringLiteral("icloud.and.arrow.up"), this);
    m_publish->setObjectName(QStringLiteral("publishTemplatesButton"));
    m_fetch = designscreen::borderedButton(
        QStringLiteral("番組から取得"), QStringLiteral("icloud.and.arrow.down"), this);
    m_fetch->setObjectName(QStringLiteral("fetchTemplatesButton"));
    buttons->addWidget(m_publish);
    buttons->addWidget(m_fetch);
    buttons->addStretch(1);
    m_cloud->addLayout(buttons);
    connect(m_publish, &QPushButton::clicked, this,
        [this] { designtemplates::publishTemplatesToShow(m_screen); });
    connect(m_fetch, &QPushButton::clicked, this,
        [this] { designtemplates::fetchTemplatesFromShow(m_screen); });

    m_status = designscreen::inkLabel(QString(), TextStyle::caption2, 55, this, -1, true);
    m_status->setObjectName(QStringLiteral("cloudStatusLabel"));
    m_cloud->addWidget(m_status);
    // The new controls start empty, while the chosen show, the status and the busy flag live in
    // the screen; this call brings them back after a rebuild.
    refreshCloudControls();
}

void DesignTemplatesPanel::refreshCloudControls()
{
    if (!m_picker)
        return;
    // The chosen slug stays while the screen lives, even when it is no longer listed.
    const std::optional<QString>& slug = m_screen.selectedShowSlug();
    // Index 0 is the placeholder and stays when no show is chosen or the slug is not in the list.
    // With shows a, b and c and the slug "b", the loop starts at 1 and ends with index 2.
    int index = 0;
    for (int i = 1; slug && i < m_picker->count(); ++i) {
        if (m_picker->itemData(i).toString() == *slug)
            index = i;
    }
    m_picker->setCurrentIndex(index);
    // A run raises and lowers the busy flag, which leads back here, so both buttons are off while
    // either request is under way.
    m_publish->setEnabled(designtemplates::canPublish(m_screen));
    m_fetch->setEnabled(designtemplates::canFetch(m_screen));
    const std::optional<QString>& status = m_screen.cloudStatus();
    m_status->setText(status.value_or(QString()));
    // Without a status the label is hidden, so it leaves no empty line under the buttons.
    m_status->setVisible(status.has_value());
}
