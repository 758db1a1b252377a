#pragma once

#include "design_editor/DesignEditorParts.h"
#include "design_editor/DesignVideoOverlayLayer.h"
#include "model/LayerPlacement.h"
#include "model/PodProject.h"
#include "model/QuiltraDocument.h"
#include "model/ShowTemplate.h"
#include "model/TranscriptBlock.h"
#include "model/VideoExportOptions.h"
#include "model/VideoOverlay.h"
#include "model/VideoTrack.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class HostingStore;
class PlaybackClock;
class PlaybackEngine;
class QUndoStack;

// The design screen's state: what the canvas, the settings panel and its panels select,
// place and await a confirmation for, the template list and the cloud status, plus the
// read-only queries over the open project and the playhead. One is made each time the
// window enters design mode. Main thread.
class VideoDesignView final : public QObject
{
    Q_OBJECT
public:
    // The layer whose placement the layout tab and the canvas handles edit.
    enum class DesignLayer { Video, Background, Frame };
    // The settings panel's tabs, in tab-bar order.
    enum class ControlTab { Layout, Decor, Text, Focus, Template };
    // The caption whose anchor is dragged on the canvas.
    enum class TextTarget { Telop, Topic };

    static constexpr std::array<DesignLayer, 3> allDesignLayers {
        DesignLayer::Video, DesignLayer::Background, DesignLayer::Frame
    };
    static constexpr std::array<ControlTab, 5> allControlTabs { ControlTab::Layout,
        ControlTab::Decor, ControlTab::Text, ControlTab::Focus, ControlTab::Template };
    static QString rawValue(DesignLayer layer); // "video", "background", "frame"
    static QString title(DesignLayer layer); // "映像", "背景", "前景"
    static QString rawValue(ControlTab tab); // "layout" … "template"
    static QString title(ControlTab tab); // "レイアウト" … "テンプレ"
    static QString icon(ControlTab tab); // symbol name for ui/Symbols

    // The queries read the document's project and the player's block and clock. The
    // undo stack may be absent (no steps are then registered).
    // `hosting` is adopted (the screen becomes its parent); it may be null, which reads
    // as signed out.
    VideoDesignView(QuiltraDocument& document, PlaybackEngine& player,
        const QString& documentPath, QUndoStack* undoStack, HostingStore* hosting = nullptr,
        DesignEditorParts parts = {}, QObject* parent = nullptr);
    ~VideoDesignView() override;
    VideoDesignView(const VideoDesignView&) = delete;
    VideoDesignView& operator=(const VideoDesignView&) = delete;

    // What the screen was given.
    QuiltraDocument& document() const { return m_document; }
    PlaybackEngine& player() const { return m_player; }
    PlaybackClock& clock() const;
    const QString& documentPath() const { return m_documentPath; } // empty: never saved
    QUndoStack* undoStack() const { return m_undoStack; }
    HostingStore* hosting() const { return m_hosting; }
    const DesignEditorParts& parts() const { return m_parts; }
    const PodProject& project() const { return m_document.project(); }

    // Queries of the current project and playhead.
    std::optional<VideoTrack> mainVideoTrack() const;
    QList<VideoTrack> overlayVideoTracks() const;
    std::optional<DesignVideoOverlayLayer> overlayLayer(const VideoOverlay& overlay) const;
    QStringList speakerNames() const;
    std::optional<TranscriptBlock> currentBlock() const;
    std::optional<QString> previewCaptionText() const;
    bool hasSpeechText() const;
    std::optional<QString> currentTopicTitle() const;

    // The same as pure functions of a project and a playback state.
    static std::optional<VideoTrack> mainVideoTrack(const PodProject& project);
    static QList<VideoTrack> overlayVideoTracks(const PodProject& project);
    static std::optional<DesignVideoOverlayLayer> overlayLayer(
        const PodProject& project, const VideoOverlay& overlay);
    static QStringList speakerNames(const PodProject& project);
    // The block named by currentBlockID (even deleted), else the first kept block with
    // start <= t < end.
    static std::optional<TranscriptBlock> currentBlock(const PodProject& project,
        const std::optional<QString>& currentBlockID, double sourceTime);
    // The trimmed text of a speech block at the playhead; else "" when the project has
    // speech text anywhere, none when it has none (the canvas then shows a sample).
    static std::optional<QString> previewCaptionText(const PodProject& project,
        const std::optional<QString>& currentBlockID, double sourceTime);
    static bool hasSpeechText(const PodProject& project);
    static std::optional<QString> currentTopicTitle(const PodProject& project, double sourceTime);

    // Layer placements.
    static LayerPlacement& placement(VideoDesign& design, DesignLayer layer);
    static const LayerPlacement& placement(const VideoDesign& design, DesignLayer layer);
    LayerPlacement placement(DesignLayer layer) const;
    // Writes into the published project with no undo step: for live gestures, which
    // wrap their writes in beginLiveEdit / endLiveEdit.
    void editLayerPlacement(DesignLayer layer, const std::function<void(LayerPlacement&)>& edit);
    void editSelectedLayerPlacement(const std::function<void(LayerPlacement&)>& edit);
    // A live gesture (drag, slider): begin keeps the project as it was; end registers one
    // undo step back to it when the project changed in between. Nested begins are
    // ignored until the matching end.
    void beginLiveEdit();
    void endLiveEdit();
    bool isInLiveEdit() const { return m_liveEditDepth > 0; }
    // Sets the selected layer's crop (cropping) or destination to the full frame: one
    // undo step.
    void resetEditedRect();
    bool selectedLayerContain() const;
    double selectedLayerCornerRadius() const;
    // One undo step.
    void setSelectedLayerContain(bool contain);
    // A live write; a slider gesture wraps it in beginLiveEdit / endLiveEdit.
    void setSelectedLayerCornerRadius(double radius);
    // The export aspect: one undo step, nothing when it is already set.
    void setAspect(VideoExportOptions::Aspect aspect);
    // "9:16 · 縦向き(Shorts / Reels / TikTok)".
    static QString exportSizeCaption(VideoExportOptions::Aspect aspect);

    // Operations other parts supply (DesignEditorParts); nothing when unset.
    void addWipeOverlay(const VideoTrack& track);

    // State.
    ControlTab controlTab() const { return m_controlTab; }
    void setControlTab(ControlTab tab);
    DesignLayer layer() const { return m_layer; }
    void setLayer(DesignLayer layer);
    bool cropping() const { return m_cropping; }
    void setCropping(bool cropping);
    const std::optional<QString>& editingFocusID() const { return m_editingFocusID; }
    void setEditingFocusID(const std::optional<QString>& id);
    std::optional<double> videoNaturalRatio() const { return m_videoNaturalRatio; }
    void setVideoNaturalRatio(std::optional<double> ratio);
    const std::optional<QString>& trackingRegionID() const { return m_trackingRegionID; }
    void setTrackingRegionID(const std::optional<QString>& id);
    double trackingProgress() const { return m_trackingProgress; }
    void setTrackingProgress(double progress);
    const std::optional<QString>& editingItemID() const { return m_editingItemID; }
    void setEditingItemID(const std::optional<QString>& id);
    std::optional<TextTarget> editingTextTarget() const { return m_editingTextTarget; }
    void setEditingTextTarget(std::optional<TextTarget> target);
    const std::optional<QString>& editingOverlayID() const { return m_editingOverlayID; }
    void setEditingOverlayID(const std::optional<QString>& id);
    const std::optional<QString>& overlayPendingDelete() const { return m_overlayPendingDelete; }
    void setOverlayPendingDelete(const std::optional<QString>& id);
    bool isVideoImporterPresented() const { return m_isVideoImporterPresented; }
    void setVideoImporterPresented(bool presented);
    bool videoImportBusy() const { return m_videoImportBusy; }
    void setVideoImportBusy(bool busy);
    bool isItemImporterPresented() const { return m_isItemImporterPresented; }
    void setItemImporterPresented(bool presented);
    const std::optional<QString>& itemPendingDelete() const { return m_itemPendingDelete; }
    void setItemPendingDelete(const std::optional<QString>& id);
    const std::optional<QString>& focusPendingDelete() const { return m_focusPendingDelete; }
    void setFocusPendingDelete(const std::optional<QString>& id);
    const std::optional<QString>& topicPendingDelete() const { return m_topicPendingDelete; }
    void setTopicPendingDelete(const std::optional<QString>& id);
    std::optional<QuiltraDocument::DesignImageRole> importingRole() const
    {
        return m_importingRole;
    }
    void setImportingRole(std::optional<QuiltraDocument::DesignImageRole> role);
    bool isImporterPresented() const { return m_isImporterPresented; }
    void setImporterPresented(bool presented);
    const std::optional<QString>& importError() const { return m_importError; }
    void setImportError(const std::optional<QString>& message);
    const QString& newEmphasisWord() const { return m_newEmphasisWord; }
    void setNewEmphasisWord(const QString& word);
    const QList<ShowTemplate>& templates() const { return m_templates; }
    void setTemplates(const QList<ShowTemplate>& templates);
    bool isSavePromptPresented() const { return m_isSavePromptPresented; }
    void setSavePromptPresented(bool presented);
    const QString& newTemplateName() const { return m_newTemplateName; }
    void setNewTemplateName(const QString& name);
    bool isTemplateImporterPresented() const { return m_isTemplateImporterPresented; }
    void setTemplateImporterPresented(bool presented);
    const QSet<QString>& collapsedSections() const { return m_collapsedSections; }
    bool isCollapsed(const QString& key) const { return m_collapsedSections.contains(key); }
    // Collapses an expanded card and expands a collapsed one.
    void toggleSection(const QString& key);
    const std::optional<QString>& selectedShowSlug() const { return m_selectedShowSlug; }
    void setSelectedShowSlug(const std::optional<QString>& slug);
    const std::optional<QString>& cloudStatus() const { return m_cloudStatus; }
    void setCloudStatus(const std::optional<QString>& status);
    bool cloudBusy() const { return m_cloudBusy; }
    void setCloudBusy(bool busy);

Q_SIGNALS:
    void controlTabChanged();
    void layerChanged();
    void croppingChanged();
    void editingFocusIDChanged();
    void videoNaturalRatioChanged();
    void trackingRegionIDChanged();
    void trackingProgressChanged();
    void editingItemIDChanged();
    void editingTextTargetChanged();
    void editingOverlayIDChanged();
    void overlayPendingDeleteChanged();
    void videoImporterPresentedChanged();
    void videoImportBusyChanged();
    void itemImporterPresentedChanged();
    void itemPendingDeleteChanged();
    void focusPendingDeleteChanged();
    void topicPendingDeleteChanged();
    void importingRoleChanged();
    void importerPresentedChanged();
    void importErrorChanged();
    void newEmphasisWordChanged();
    void templatesChanged();
    void savePromptPresentedChanged();
    void newTemplateNameChanged();
    void templateImporterPresentedChanged();
    void collapsedSectionsChanged();
    void selectedShowSlugChanged();
    void cloudStatusChanged();
    void cloudBusyChanged();

private:
    template <typename T> void assign(T& field, const T& value, void (VideoDesignView::*changed)());

    QuiltraDocument& m_document;
    PlaybackEngine& m_player;
    QString m_documentPath;
    QUndoStack* m_undoStack = nullptr;
    HostingStore* m_hosting = nullptr;
    DesignEditorParts m_parts;
    int m_liveEditDepth = 0;
    PodProject m_liveEditStart;

    ControlTab m_controlTab = ControlTab::Layout;
    DesignLayer m_layer = DesignLayer::Video;
    bool m_cropping = false;
    std::optional<QString> m_editingFocusID;
    std::optional<double> m_videoNaturalRatio;
    std::optional<QString> m_trackingRegionID;
    double m_trackingProgress = 0;
    std::optional<QString> m_editingItemID;
    std::optional<TextTarget> m_editingTextTarget;
    std::optional<QString> m_editingOverlayID;
    std::optional<QString> m_overlayPendingDelete;
    bool m_isVideoImporterPresented = false;
    bool m_videoImportBusy = false;
    bool m_isItemImporterPresented = false;
    std::optional<QString> m_itemPendingDelete;
    std::optional<QString> m_focusPendingDelete;
    std::optional<QString> m_topicPendingDelete;
    std::optional<QuiltraDocument::DesignImageRole> m_importingRole;
    bool m_isImporterPresented = false;
    std::optional<QString> m_importError;
    QString m_newEmphasisWord;
    QList<ShowTemplate> m_templates;
    bool m_isSavePromptPresented = false;
    QString m_newTemplateName;
    bool m_isTemplateImporterPresented = false;
    QSet<QString> m_collapsedSections;
    std::optional<QString> m_selectedShowSlug;
    std::optional<QString> m_cloudStatus;
    bool m_cloudBusy = false;
};
