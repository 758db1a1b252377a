#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class VideoDesignView;
template <typename Row> class KeyedRows;
namespace propertycontrols { class ElementValueRow; }

// One foreground item: its thumbnail, opacity and rotation rows, pencil and trash.
// Main thread.
class ItemRowView final : public QWidget
{
    Q_OBJECT
public:
    ItemRowView(VideoDesignView& screen, const QString& itemId, QWidget* parent = nullptr);

    const QString& itemId() const { return m_itemId; }
    bool hasThumbnail() const;
    propertycontrols::ElementValueRow* opacityRow() const { return m_opacity; }
    propertycontrols::ElementValueRow* rotationRow() const { return m_rotation; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }
    void refresh();

private:
    void loadThumbnail();

    VideoDesignView& m_screen;
    QString m_itemId;
    QLabel* m_thumbnail = nullptr;
    QString m_thumbnailName;
    propertycontrols::ElementValueRow* m_opacity = nullptr;
    propertycontrols::ElementValueRow* m_rotation = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_delete = nullptr;
};

// The decor tab's "前景アイテム" content: logos, stamps and decorations laid over the
// video. Reads the live project and the screen's state on every change. Main thread.
class ForegroundItemsPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit ForegroundItemsPanel(VideoDesignView& screen, QWidget* parent = nullptr);
    ~ForegroundItemsPanel() override;

    QPushButton* addButton() const { return m_add; }
    QList<ItemRowView*> rows() const;
    void refresh();

private:
    VideoDesignView& m_screen;
    QPushButton* m_add = nullptr;
    KeyedRows<ItemRowView>* m_rows = nullptr;
};
