#pragma once

#include "editor/toolbar/TransportBar.h"

#include <QWidget>

#include <functional>
#include <optional>

class QFileDialog;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QScrollArea;
class QToolButton;
class ProjectViewModel;

// The bar across the top of the editing screen: playback and time, the tools menu,
// the status area, undo and redo, publishing and the topic panel toggle; below the
// compact width the row scrolls and the toggle is pinned at its end. Presents the
// bar's dialogs, sheets and file panels window-modally. Main thread.
class TransportBarView final : public QWidget
{
    Q_OBJECT
public:
    TransportBarView(
        ProjectViewModel& model, TransportBar::Hooks hooks = {}, QWidget* parent = nullptr);

    TransportBar& bar() const { return *m_bar; }
    bool isCompactLayout() const { return m_compact; }
    QToolButton* playButton() const { return m_play; }
    QToolButton* toolsButton() const { return m_tools; }
    QMenu* toolsMenu() const { return m_toolsMenu; }
    QToolButton* hostingButton() const { return m_hosting; }
    QToolButton* topicToggle() const { return m_topicToggle; }
    QToolButton* pinnedTopicToggle() const { return m_pinnedToggle; }
    QWidget* undoButtons() const { return m_undoButtons; }
    QWidget* closeButton() const { return m_close; }
    QLabel* statusLabel() const { return m_statusText; }
    QLabel* totalLabel() const { return m_total; }
    // Fills the tools menu as it would be drawn now.
    void populateToolsMenu();

    // Surfaces.
    void presentExportFormat();
    void presentExportCompleted();
    void presentExportedFileSave();
    void presentSubtitleSave();
    void presentTranscriptionChoice();
    void presentPresetImporter();
    void presentPresetKind();
    void presentChannelDenoise();
    void presentSoundPicker();
    void presentVideoImporter();
    void presentVideoExportOptions();
    void presentExportedVideoSave();
    void presentEditShortcuts();
    void presentShowNotes();
    void presentShorts();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildRow();
    QWidget* buildStatusArea(QWidget* parent);
    QToolButton* makeTopicToggle(QWidget* parent, bool pinned);
    // The file-move panel for a waiting file; done gets the target, or none when cancelled.
    void presentSaveDialog(const std::optional<QString>& file,
        std::function<void(const std::optional<QString>&)> done);
    void applyLayout();
    // Colours and icons of the current theme.
    void restyle();
    void refresh();
    // Rebuilds the tools menu while it is open, when what it shows has changed.
    void followOpenToolsMenu();

    TransportBar* m_bar = nullptr;
    bool m_compact = false;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QWidget* m_fade = nullptr;
    QWidget* m_close = nullptr;
    QToolButton* m_play = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_total = nullptr;
    QToolButton* m_tools = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QProgressBar* m_spinner = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_statusCaption = nullptr;
    QLabel* m_statusText = nullptr;
    QWidget* m_undoButtons = nullptr;
    QToolButton* m_hosting = nullptr;
    QToolButton* m_topicToggle = nullptr;
    QToolButton* m_pinnedToggle = nullptr;
};
