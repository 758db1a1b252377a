#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class SegmentedControl;
class VideoDesignView;
template <typename Row> class KeyedRows;

// The face auto-tracking line of a person frame: analysing (progress), tracked
// (the number of points and "解除") or idle (the start button). Main thread.
class FaceTrackingRowView final : public QWidget
{
    Q_OBJECT
public:
    enum class State { Idle, Analysing, Tracked };

    FaceTrackingRowView(VideoDesignView& screen, const QString& regionId, QWidget* parent = nullptr);

    State state() const { return m_state; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* clearButton() const { return m_clear; }
    QString progressText() const;
    QString trackedText() const;
    void refresh();

private:
    VideoDesignView& m_screen;
    QString m_regionId;
    State m_state = State::Idle;
    QWidget* m_analysing = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QWidget* m_tracked = nullptr;
    QLabel* m_trackedText = nullptr;
    QPushButton* m_clear = nullptr;
    QWidget* m_idle = nullptr;
    QPushButton* m_start = nullptr;
};

// One person frame: name, edit and delete; the speaker it reacts to; its camera
// and shape; its face tracking. Controls find the frame again by id. Main thread.
class FocusRegionRowView final : public QWidget
{
    Q_OBJECT
public:
    FocusRegionRowView(VideoDesignView& screen, const QString& regionId, QWidget* parent = nullptr);

    const QString& regionId() const { return m_regionId; }
    QLineEdit* nameField() const { return m_name; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }
    QComboBox* speakerPicker() const { return m_speaker; }
    QLabel* speakerNote() const { return m_speakerNote; }
    QComboBox* cameraPicker() const { return m_camera; }
    SegmentedControl* shapePicker() const { return m_shape; }
    FaceTrackingRowView* trackingRow() const { return m_tracking; }
    void refresh();

private:
    VideoDesignView& m_screen;
    QString m_regionId;
    QLabel* m_icon = nullptr;
    QLineEdit* m_name = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_delete = nullptr;
    QComboBox* m_speaker = nullptr;
    QStringList m_speakerNames;
    QLabel* m_speakerNote = nullptr;
    QComboBox* m_camera = nullptr;
    QList<std::optional<QString>> m_cameraValues;
    SegmentedControl* m_shape = nullptr;
    FaceTrackingRowView* m_tracking = nullptr;
    bool m_refreshing = false;
};

// The focus tab's "人物枠フォーカス" content: the focus mode, person frames and the
// strip that pins the block at the playhead to a frame. Main thread.
class FocusPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit FocusPanel(VideoDesignView& screen, QWidget* parent = nullptr);
    ~FocusPanel() override;

    SegmentedControl* modePicker() const { return m_mode; }
    SegmentedControl* transitionPicker() const { return m_transition; }
    bool showsTransition() const;
    QList<FocusRegionRowView*> rows() const;
    QPushButton* addButton() const { return m_add; }
    bool showsAssignment() const;
    QString statusText() const;
    // The chips: "自動/全体" first, then one per frame.
    QList<QPushButton*> chips() const { return m_chips; }
    void refresh();

private:
    void refreshAssignment();

    VideoDesignView& m_screen;
    SegmentedControl* m_mode = nullptr;
    QWidget* m_transitionRow = nullptr;
    SegmentedControl* m_transition = nullptr;
    KeyedRows<FocusRegionRowView>* m_rows = nullptr;
    QPushButton* m_add = nullptr;
    QWidget* m_assignment = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_chipStrip = nullptr;
    QList<QPushButton*> m_chips;
    QList<std::optional<QString>> m_chipValues;
    QStringList m_chipNames;
    bool m_refreshing = false;
};
