#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QResizeEvent;
class QToolButton;
class QVBoxLayout;
class VideoDesignView;
template <typename Row> class KeyedRows;
namespace propertycontrols { class ElementValueRow; }

// One wipe of the wipe list: a video tile, the source's name, the opacity row, the
// pencil and the trash. Main thread.
class WipeRowView final : public QWidget
{
    Q_OBJECT
public:
    WipeRowView(VideoDesignView& screen, const QString& overlayId, QWidget* parent = nullptr);

    const QString& overlayId() const { return m_overlayId; }
    QString title() const;
    propertycontrols::ElementValueRow* opacityRow() const { return m_opacity; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* removeButton() const { return m_remove; }
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitTitle();

    VideoDesignView& m_screen;
    QString m_overlayId;
    QString m_fullTitle;
    QLabel* m_title = nullptr;
    propertycontrols::ElementValueRow* m_opacity = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_remove = nullptr;
};

// The layout tab's "マルチ映像(ワイプ)" content: lays further video tracks of the
// project over the main video as wipes. Reads the live project and the screen's
// state on every change. Main thread.
class WipePanel final : public QWidget
{
    Q_OBJECT
public:
    explicit WipePanel(VideoDesignView& screen, QWidget* parent = nullptr);
    ~WipePanel() override;

    QPushButton* addButton() const { return m_add; }
    // The "「name」をワイプに使う" buttons, in order.
    QList<QPushButton*> trackButtons() const { return m_trackButtons; }
    QList<WipeRowView*> rows() const;
    bool showsNoVideoNote() const;
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shortens the track names on the buttons to the panel's width.
    void fitTrackButtons();

    VideoDesignView& m_screen;
    QLabel* m_noVideo = nullptr;
    QWidget* m_content = nullptr;
    QPushButton* m_add = nullptr;
    QVBoxLayout* m_trackLayout = nullptr;
    QList<QPushButton*> m_trackButtons;
    QList<QString> m_trackIds;
    KeyedRows<WipeRowView>* m_rows = nullptr;
};
