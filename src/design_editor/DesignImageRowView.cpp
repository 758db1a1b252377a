/*
 * Shows one design image of the project, and lets the user replace or remove it. The row holds no
 * image state of its own: refresh() reads the stored name from the document, turns it into a file
 * path and redraws the thumbnail when that file differs from the one shown. Clicks do not touch
 * the widgets either; they go to the chooser callback or to RemovedDesignFiles, and the row
 * follows when the document signals projectChanged. A palette change takes the same refresh()
 * after the colours are set again.
 */
#include "design_editor/DesignImageRowView.h"

#include "design_editor/DesignThumbnail.h"
#include "design_editor/RemovedDesignFiles.h"
#include "design_editor/VideoDesignView.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"

#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace
{

constexpr int kBox = 64;
// Margin on each side of the picture inside the box: 64 - 2 * 3 leaves 58 pixels, which keeps it
// off the border and the rounded corners.
constexpr int kInset = 3;

} // namespace

DesignImageRowView::DesignImageRowView(QuiltraDocument& document, QUndoStack* undoStack,
    const QString& title, QuiltraDocument::DesignImageRole role, DocumentPath documentPath,
    Choose choose, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_undoStack(undoStack)
    , m_role(role)
    , m_documentPath(std::move(documentPath))
{
    // The keeper listens first, so an undone removal has its file back before we draw.
    RemovedDesignFiles::of(document);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_thumbnail = new QLabel(this);
    m_thumbnail->setFixedSize(kBox, kBox);
    m_thumbnail->setAlignment(Qt::AlignCenter);
    row->addWidget(m_thumbnail);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* label = new ThemeLabel(title, this, 55);
    label->setTextStyle(TextStyle::caption2);
    label->setWordWrap(true);
    column->addWidget(label);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_choose = new QPushButton(this);
    m_choose->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    m_choose->setIcon(symbols::icon(QStringLiteral("square.and.arrow.down"), Qt::white, 14));
    buttons->addWidget(m_choose);
    m_remove = new QPushButton(QStringLiteral("削除"), this);
    m_remove->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    m_remove->setIcon(symbols::icon(QStringLiteral("trash"), colors::brandCoral(), 14));
    m_remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; "
                                           "border-radius: 6px; padding: 3px 9px; }")
                                .arg(colors::brandCoral().name()));
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column);
    row->addStretch(1);
    tint();

    connect(m_choose, &QPushButton::clicked, this, [this, choose] {
        if (choose)
            choose(m_role);
    });
    // The document path is asked for at the click, not stored when the row is built, so the
    // removal works with the path the document has at that moment.
    connect(m_remove, &QPushButton::clicked, this, [this] {
        RemovedDesignFiles::of(m_document)
            .removeDesignImage(m_role, m_documentPath ? m_documentPath() : QString(), m_undoStack);
    });
    connect(&document, &QuiltraDocument::projectChanged, this, &DesignImageRowView::refresh);
    refresh();
}

// Both callbacks keep a plain pointer to the screen, so the screen must outlive the row. The role
// is set before the importer is presented, so it is already in place when the chooser opens.
DesignImageRowView* DesignImageRowView::forScreen(VideoDesignView& screen, const QString& title,
    QuiltraDocument::DesignImageRole role, QWidget* parent)
{
    VideoDesignView* owner = &screen;
    return new DesignImageRowView(
        screen.document(), screen.undoStack(), title, role,
        [owner] { return owner->documentPath(); },
        [owner](QuiltraDocument::DesignImageRole chosen) {
            owner->setImportingRole(chosen);
            owner->setImporterPresented(true);
        },
        parent);
}

// Holds the colours that follow the theme, so it runs at construction and again on a palette
// change. The remove button is not here: its coral is set once in the constructor.
void DesignImageRowView::tint()
{
    m_thumbnail->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(colors::themeInk(6).name(QColor::HexArgb),
                colors::themeInk(12).name(QColor::HexArgb)));
    m_choose->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; "
                                           "border-radius: 6px; padding: 3px 9px; }")
                                .arg(colors::themeAccent().name()));
}

void DesignImageRowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The window's theme root sets a new palette when the user picks another theme.
    if (event->type() != QEvent::PaletteChange || !m_thumbnail)
        return;
    tint();
    // The placeholder symbol is drawn in the ink; a picture stays as it is.
    m_thumbnailKey.clear();
    refresh();
}

// Any role other than Background reads the frame image's name.
std::optional<QString> DesignImageRowView::currentName() const
{
    const VideoDesign& design = m_document.project().videoDesign;
    return m_role == QuiltraDocument::DesignImageRole::Background ? design.backgroundImageName
                                                                  : design.frameImageName;
}

void DesignImageRowView::refresh()
{
    const std::optional<QString> name = currentName();
    const bool hasName = name.has_value();
    m_choose->setText(hasName ? QStringLiteral("変更") : QStringLiteral("追加"));
    m_remove->setVisible(hasName);

    const QString documentPath = m_documentPath ? m_documentPath() : QString();
    const std::optional<QString> path = QuiltraDocument::designFileURL(name, documentPath);
    // Every project change redraws the row; the file is read again only when it is
    // another file or has changed on disk.
    const QFileInfo info(path.value_or(QString()));
    // The key joins path, size and modification time, as in "/p/a.png|2048|1700000000000", so a
    // file rewritten under the same name still counts as new. Without a path it is empty.
    const QString key = path ? *path + QLatin1Char('|') + QString::number(info.size())
            + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch())
                             : QString();
    // An empty key never counts as a match. The placeholder is therefore drawn again on each call,
    // and changeEvent() can force a redraw by clearing the stored key.
    if (key == m_thumbnailKey && !key.isEmpty())
        return;
    // Stored before loading, so a file that gives no thumbnail is not read again at each project
    // change, only once its key differs or is cleared.
    m_thumbnailKey = key;
    // Loaded for twice the box, 128 by 128, then reduced to fit 58 by 58 with its proportions
    // kept: a 128 by 64 picture ends up 58 by 29.
    const auto thumbnail = loadDesignThumbnail(path, QSize(kBox * 2, kBox * 2));
    m_showsThumbnail = thumbnail.has_value();
    if (thumbnail) {
        const int side = kBox - 2 * kInset;
        m_thumbnail->setPixmap(
            QPixmap::fromImage(*thumbnail)
                .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        m_thumbnail->setPixmap(
            symbols::pixmap(QStringLiteral("photo.badge.plus"), colors::themeInk(40), 18));
    }
}
