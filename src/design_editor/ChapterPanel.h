#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SliderRowView;
class SwitchRowView;
class TelopStyleEditor;
class TextPlacementButton;
class VideoDesignView;
template <typename Row> class KeyedRows;

// One chapter: its start time, its title field, play and delete. Main thread.
class ChapterRowView final : public QWidget
{
    Q_OBJECT
public:
    ChapterRowView(VideoDesignView& screen, const QString& groupId, QWidget* parent = nullptr);

    const QString& groupId() const { return m_groupId; }
    QPushButton* timeButton() const { return m_time; }
    QLineEdit* titleField() const { return m_title; }
    QToolButton* playButton() const { return m_play; }
    QToolButton* deleteButton() const { return m_delete; }
    void refresh();

private:
    VideoDesignView& m_screen;
    QString m_groupId;
    QPushButton* m_time = nullptr;
    QLineEdit* m_title = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_delete = nullptr;
};

// The text tab's "トピック(章)" content: the chapter-title settings and style, the
// chapter list and adding a chapter at the playhead. Main thread.
class ChapterPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit ChapterPanel(VideoDesignView& screen, QWidget* parent = nullptr);
    ~ChapterPanel() override;

    SwitchRowView* enabledRow() const { return m_enabled; }
    SwitchRowView* alwaysOnRow() const { return m_alwaysOn; }
    SliderRowView* holdRow() const { return m_hold; }
    TelopStyleEditor* styleEditor() const { return m_style; }
    TextPlacementButton* placementButton() const { return m_placement; }
    bool showsTitleSettings() const;
    bool showsEmptyText() const;
    QList<ChapterRowView*> rows() const;
    QPushButton* addButton() const { return m_add; }
    void refresh();

private:
    VideoDesignView& m_screen;
    SwitchRowView* m_enabled = nullptr;
    QWidget* m_titleSettings = nullptr;
    SwitchRowView* m_alwaysOn = nullptr;
    SliderRowView* m_hold = nullptr;
    TextPlacementButton* m_placement = nullptr;
    TelopStyleEditor* m_style = nullptr;
    QLabel* m_empty = nullptr;
    KeyedRows<ChapterRowView>* m_rows = nullptr;
    QPushButton* m_add = nullptr;
};
