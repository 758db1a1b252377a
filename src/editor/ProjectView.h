#pragma once

#include "editor/EditorSlots.h"

#include <QWidget>

class AppErrorAlert;
class ClipIntakeBanner;
class CoachMarkOverlay;
class DraggableFABCluster;
class EditorLanesView;
class ModeButtonsView;
class PhaseBarView;
class QFileDialog;
class QShortcut;
class TopicSideDrawer;
class PipelineOverlayView;
class ProjectViewModel;
class QBoxLayout;
class QStackedWidget;
class QVBoxLayout;
class TourAnchors;
class ToastOverlay;
class TranscribePromptView;
class TranscribingView;

// The root view of one editor window: the recording screen or the editor over the
// mixer, the topic planner column (a drawer when compact), and above them the
// floating controls, the toast, the pipeline overlay and the tour. Other views drop
// into its slots through EditorSlots; an empty slot shows a placeholder. Draws its
// ProjectViewModel and keeps no project state. Main thread.
class ProjectView final : public QWidget
{
    Q_OBJECT
public:
    using Slots = EditorSlots;
    using Factory = EditorSlots::Factory;

    ProjectView(ProjectViewModel& model, TourAnchors& anchors, const Slots& slots = {},
        QWidget* parent = nullptr);
    ~ProjectView() override;

    ProjectViewModel& model() const { return m_model; }
    bool isCompact() const { return m_compact; }
    QSize editorSize() const { return size(); }

    // What is on screen, for tests and the window.
    bool showsRecordingScreen() const;
    bool showsEmptyBlockArea() const;
    bool showsTranscribing() const;
    bool showsTopicColumn() const;
    bool showsTopicDrawer() const;
    bool showsModeBar() const;
    bool showsDesignEditor() const;
    bool showsFabCluster() const;
    int videoPreviewExtent() const; // height when compact, width otherwise; 0 without video
    int topicDrawerWidth() const;
    QWidget* slotWidget(const QString& name) const;

    TranscribePromptView* transcribePrompt() const { return m_prompt; }
    TranscribingView* transcribingView() const { return m_transcribing; }
    PipelineOverlayView* pipelineOverlay() const { return m_pipelineOverlay; }
    AppErrorAlert* errorAlert() const { return m_alert; }
    ToastOverlay* toastOverlay() const { return m_toastOverlay; }
    PhaseBarView* phaseBar() const { return m_phaseBar; }
    ModeButtonsView* modeButtons() const { return m_modeButtons; }
    EditorLanesView* lanes() const { return m_lanes; }
    DraggableFABCluster* fabCluster() const { return m_fabCluster; }
    TopicSideDrawer* topicDrawer() const { return m_topicDrawer; }
    ClipIntakeBanner* clipBanner() const { return m_clipBanner; }
    // The open audio file panel, if any.
    QFileDialog* audioImporter() const { return m_importer; }
    // Whether the editor's keys answer now.
    bool shortcutsEnabled() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The block list keeps its rows clear of the floating cluster; worked out after the
    // event that moved either, never inside a layout pass.
    void scheduleListBand();
    void updateListBand();
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build(
        const Factory& factory, const QString& name, const QString& caption, QWidget* parent);
    QWidget* buildEditor(const Slots& slots);
    void refresh();
    void placeOverlays();
    void placeCluster();
    void buildShortcuts();
    void presentImporter();

    ProjectViewModel& m_model;
    bool m_compact = false;
    QStackedWidget* m_screens = nullptr;
    QWidget* m_mixer = nullptr;
    QWidget* m_recordingScreen = nullptr;
    QWidget* m_editor = nullptr;
    QWidget* m_modeBar = nullptr;
    QWidget* m_modeDivider = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_dock = nullptr;
    QWidget* m_dockDivider = nullptr;
    QWidget* m_designEditor = nullptr;
    QWidget* m_blockBody = nullptr;
    QBoxLayout* m_blockBodyLayout = nullptr;
    QWidget* m_videoPreview = nullptr;
    QWidget* m_videoDivider = nullptr;
    QStackedWidget* m_blockArea = nullptr;
    QWidget* m_blockList = nullptr;
    QStackedWidget* m_emptyArea = nullptr;
    TranscribePromptView* m_prompt = nullptr;
    TranscribingView* m_transcribing = nullptr;
    QWidget* m_topicColumn = nullptr;
    QVBoxLayout* m_topicColumnLayout = nullptr;
    QWidget* m_topicDivider = nullptr;
    QWidget* m_topicPlanner = nullptr;
    TopicSideDrawer* m_topicDrawer = nullptr;
    DraggableFABCluster* m_fabCluster = nullptr;
    PhaseBarView* m_phaseBar = nullptr;
    ModeButtonsView* m_modeButtons = nullptr;
    EditorLanesView* m_lanes = nullptr;
    ClipIntakeBanner* m_clipBanner = nullptr;
    QWidget* m_content = nullptr;
    QList<QShortcut*> m_shortcuts;
    QFileDialog* m_importer = nullptr;
    ToastOverlay* m_toastOverlay = nullptr;
    PipelineOverlayView* m_pipelineOverlay = nullptr;
    CoachMarkOverlay* m_coachOverlay = nullptr;
    AppErrorAlert* m_alert = nullptr;
    bool m_appeared = false;
    bool m_listBandPending = false;
};
