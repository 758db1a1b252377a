/*
 * Lists the project's foreground items as rows and keeps the rows in step with it. A project
 * change or a change of the edited item runs ForegroundItemsPanel::refresh(), which passes the
 * current ids to KeyedRows; that rebuilds the rows if the ids differ and then refreshes each one.
 * Edits travel the other way: a row's controls call layoutdecor or the screen with the item's id.
 * Rows hold ids, not items, and look the item up again when they need it.
 */
#include "design_editor/ForegroundItemsPanel.h"

#include "design_editor/PropertyControls.h"
#include "design_editor/KeyedRows.h"
#include "design_editor/LayoutDecorActions.h"
#include "design_editor/VideoDesignView.h"
#include "design_editor/WipeRules.h"
#include "model/QuiltraDocument.h"
#include "platform/SafeFile.h"
#include "ui/CardWidgets.h"
#include "ui/ThemeColors.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace propertycontrols;

namespace
{

constexpr int kTile = 44;
constexpr int kInset = 2;

} // namespace

ItemRowView::ItemRowView(VideoDesignView& screen, const QString& itemId, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_itemId(itemId)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    m_thumbnail = new QLabel(this);
    m_thumbnail->setFixedSize(kTile, kTile);
    m_thumbnail->setAlignment(Qt::AlignCenter);
    m_thumbnail->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 6px; }")
            .arg(cardwidgets::styleColor(colors::themeInk(), 0.06),
                cardwidgets::styleColor(colors::themeInk(), 0.12)));
    row->addWidget(m_thumbnail);

    auto* controls = new QVBoxLayout;
    controls->setSpacing(3);
    // The callbacks below capture this pointer and their own copy of the id, never a pointer to
    // the item, so a change to the project's item list leaves nothing dangling in them. The
    // document has to outlive the row.
    QuiltraDocument* document = &screen.document();
    m_opacity = new ElementValueRow(
        QStringLiteral("circle.lefthalf.filled"), 0.1, 1.0,
        [document, itemId] { return layoutdecor::itemOpacity(document->project(), itemId); },
        [document, itemId](double v) { layoutdecor::setItemOpacity(*document, itemId, v); }, {},
        this);
    controls->addWidget(m_opacity);
    m_rotation = new ElementValueRow(
        QStringLiteral("rotate.right"), -180, 180,
        [document, itemId] { return layoutdecor::itemRotation(document->project(), itemId); },
        [document, itemId](double v) { layoutdecor::setItemRotation(*document, itemId, v); },
        [](double degrees) { return rotationLabelText(degrees); }, this);
    controls->addWidget(m_rotation);
    row->addLayout(controls, 1);

    m_edit = iconButton(QStringLiteral("pencil"), colors::themeAccentLight(), 40, this);
    m_edit->setToolTip(QStringLiteral("編集"));
    row->addWidget(m_edit);
    row->addSpacing(4);
    m_delete = iconButton(QStringLiteral("trash"), colors::brandCoral(), 40, this);
    m_delete->setToolTip(QStringLiteral("削除"));
    row->addWidget(m_delete);

    connect(m_edit, &QToolButton::clicked, this,
        [this] { layoutdecor::toggleItemEditing(m_screen, m_itemId); });
    // Only hands the id to the screen. The row itself goes away when a later refresh finds the id
    // gone from the project.
    connect(m_delete, &QToolButton::clicked, this,
        [this] { m_screen.setItemPendingDelete(m_itemId); });
    // A file put back by an undo may arrive just after the change that names it.
    QTimer::singleShot(0, this, [this] { loadThumbnail(); });
}

bool ItemRowView::hasThumbnail() const
{
    // A failed load leaves a null pixmap on the label, which counts as no thumbnail and makes
    // refresh() try again.
    return !m_thumbnail->pixmap().isNull();
}

// Looks up the item, opens its file and decodes it at tile size. A failure at any step falls
// through with a null pixmap, so the label is cleared instead of keeping an outdated picture.
void ItemRowView::loadThumbnail()
{
    const OverlayItem* item = findItem(m_screen.project(), m_itemId);
    // Recorded before the load is known to succeed, so a matching name alone does not prove that a
    // picture is shown; refresh() checks hasThumbnail() as well.
    m_thumbnailName = item ? item->imageName : QString();
    QPixmap shown;
    const std::optional<QString> path = item
        ? QuiltraDocument::designFileURL(item->imageName, m_screen.documentPath())
        : std::nullopt;
    // Read on the main thread, so only a regular file: a FIFO planted in the package
    // would hold the screen waiting for a writer.
    const std::unique_ptr<QFile> file
        = path ? safefile::openDevice(*path, safefile::Links::follow) : nullptr;
    if (file) {
        QImageReader reader(file.get());
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Leaves 40 of the tile's 44 pixels for the picture. The box is square, so a picture that
        // the auto transform turns by 90 degrees still fits, although size() reports it unturned.
        const int side = kTile - 2 * kInset;
        // At a device pixel ratio of 2 the box is 80 by 80: a 4000 by 1000 picture is decoded at
        // 80 by 20. One of 10000 by 10 would come out as 80 by 0, which expandedTo() raises to 80
        // by 1.
        if (size.isValid() && size.width() > 0 && size.height() > 0) {
            // Decode only what the tile shows: a huge picture is never read whole.
            const qreal dpr = devicePixelRatioF();
            // A long strip still keeps one row: a side scaled down to nothing reads nothing.
            reader.setScaledSize(
                size.scaled(QSize(side, side) * dpr, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        }
        const QImage image = reader.read();
        if (!image.isNull()) {
            shown = QPixmap::fromImage(image);
            // The decoded pixels are device pixels; with the ratio set, 80 of them take up 40
            // logical pixels at a ratio of 2.
            shown.setDevicePixelRatio(devicePixelRatioF());
        }
    }
    m_thumbnail->setPixmap(shown);
}

void ItemRowView::refresh()
{
    const OverlayItem* item = findItem(m_screen.project(), m_itemId);
    // Reads the file again only if the item is gone, names another image or has no picture yet.
    // Other refreshes, such as those during an opacity drag, keep the decoded thumbnail.
    if (!item || item->imageName != m_thumbnailName || !hasThumbnail())
        loadThumbnail();
    m_opacity->refresh();
    m_rotation->refresh();
    const bool editing = m_screen.editingItemID() == m_itemId;
    // The button calls the same toggle in both states, so the symbol is what tells the user
    // whether a press starts or ends editing.
    setButtonSymbol(m_edit, editing ? QStringLiteral("checkmark") : QStringLiteral("pencil"),
        editing ? colors::themeAccent() : colors::themeAccentLight());
}

ForegroundItemsPanel::ForegroundItemsPanel(VideoDesignView& screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(caption(QStringLiteral("ロゴ・スタンプ・装飾を前景に自由配置(複数重ねOK)。鉛筆を押してキャンバス上を直接ドラッグ/リサイズ。"),
        TextStyle::caption2, 55, this));
    m_add = prominentButton(QStringLiteral("アイテムを追加(画像)"),
        QStringLiteral("plus.rectangle.on.rectangle"), colors::themeAccent(), this);
    column->addWidget(m_add, 0, Qt::AlignLeft);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(4);
    column->addLayout(rows);
    m_rows = new KeyedRows<ItemRowView>(rows, this, [this](const QString& id, QWidget* parent) {
        return new ItemRowView(m_screen, id, parent);
    });

    connect(m_add, &QPushButton::clicked, this, [this] { m_screen.setItemImporterPresented(true); });
    connect(&screen.document(), &QuiltraDocument::projectChanged, this, &ForegroundItemsPanel::refresh);
    connect(&screen, &VideoDesignView::editingItemIDChanged, this, &ForegroundItemsPanel::refresh);
    // The signals report later changes only, so the first fill is done here. It needs m_rows to
    // exist already.
    refresh();
}

ForegroundItemsPanel::~ForegroundItemsPanel()
{
    // KeyedRows is not a QObject, so Qt's parent ownership does not free it. The row widgets are
    // children of this panel and are destroyed by the QWidget destructor afterwards.
    delete m_rows;
}

QList<ItemRowView*> ForegroundItemsPanel::rows() const
{
    return m_rows->rows();
}

void ForegroundItemsPanel::refresh()
{
    // Ids are collected in project order, and KeyedRows compares the whole list: going from a, b
    // to b, a rebuilds the rows, while a changed opacity keeps them.
    QList<QString> ids;
    for (const OverlayItem& item : m_screen.project().videoDesign.foregroundItems)
        ids.append(item.id);
    m_rows->update(ids);
}
