#pragma once

#include "design/KaraokeWordInput.h"
#include "model/FocusRegion.h"
#include "model/NormRect.h"
#include "model/PodProject.h"
#include "model/TranscriptBlock.h"
#include "model/VideoExportOptions.h"
#include "model/VideoTrack.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PlaybackClock;
class PlaybackEngine;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class DesignCompositeView;
class QuiltraDocument;
class SyncedVideo;

// The editor's video pane beside the block list: the designed picture following
// playback (caption with karaoke, chapter title, focus crops), badges for the camera,
// the speaker and "タップでデザイン", camera tiles, and in the full layout a header with
// the export aspect and an info row with the camera's offset. It changes nothing in the
// project; its only state is the picked camera. Main thread.
class EditVideoPreview final : public QWidget
{
    Q_OBJECT
public:
    // Makes the designed picture for the pane (it reads the pane's values below when it
    // draws); unset: the pane composes the design itself.
    using CanvasFactory = std::function<QWidget*(EditVideoPreview& pane, QWidget* parent)>;

    EditVideoPreview(QuiltraDocument& document, PlaybackEngine& player,
        const QString& documentPath, std::function<void()> onOpenDesign, bool compact,
        CanvasFactory canvas = {}, QWidget* parent = nullptr);

    QuiltraDocument& document() const { return m_document; }
    PlaybackEngine& player() const { return m_player; }
    PlaybackClock& clock() const;
    const QString& documentPath() const { return m_documentPath; }
    bool isCompact() const { return m_compact; }
    // The editor fixes the pane's height when narrow and its width otherwise.
    void setCompact(bool compact);
    int selectedIndex() const { return m_selectedIndex; }
    void selectCamera(int index);
    void openDesign();

    // What the pane shows now, read from the project and the playhead.
    std::optional<TranscriptBlock> currentBlock() const;
    std::optional<QString> currentSpeaker() const;
    std::optional<FocusRegion> currentFocusRegion() const;
    std::optional<VideoTrack> displayedTrack() const;
    std::optional<QString> captionText() const;
    QList<KaraokeWordInput> karaokeWords() const;
    std::optional<double> karaokeTime() const;
    std::optional<QString> topicTitleText() const;
    NormRect videoCrop() const;

    // The same as pure functions.
    static std::optional<TranscriptBlock> currentSpeechBlock(
        const PodProject& project, const std::optional<QString>& currentBlockID);
    static std::optional<QString> currentSpeaker(
        const PodProject& project, const std::optional<QString>& currentBlockID);
    static std::optional<FocusRegion> currentFocusRegion(
        const PodProject& project, const std::optional<QString>& currentBlockID, double t);
    static std::optional<VideoTrack> displayedTrack(const PodProject& project,
        const std::optional<QString>& currentBlockID, double t, int selectedIndex);
    static std::optional<QString> captionText(
        const PodProject& project, const std::optional<QString>& currentBlockID);
    static QList<KaraokeWordInput> karaokeWords(
        const PodProject& project, const std::optional<QString>& currentBlockID);
    static std::optional<double> karaokeTime(
        const PodProject& project, const std::optional<QString>& currentBlockID, double t);
    static NormRect videoCrop(
        const PodProject& project, const std::optional<QString>& currentBlockID, double t);
    // The canvas box fitted to the export aspect in the space offered.
    static QSizeF canvasSize(QSizeF offered, VideoExportOptions::Aspect aspect);
    // "+1.50s".
    static QString offsetText(double offsetSeconds);
    // "9:16 · 縦向き" with its symbol.
    static QString aspectBadgeText(VideoExportOptions::Aspect aspect);
    static QString aspectBadgeSymbol(VideoExportOptions::Aspect aspect);

    QWidget* stage() const { return m_stage; }
    QWidget* canvas() const { return m_canvas; }
    QList<QToolButton*> cameraTiles() const { return m_tiles; }
    QLabel* cameraBadge() const { return m_cameraBadge; }
    QLabel* speakerBadge() const { return m_speakerBadge; }
    QLabel* trackNameLabel() const { return m_trackName; }
    QLabel* offsetLabel() const { return m_offset; }
    QToolButton* designButton() const { return m_designButton; }

Q_SIGNALS:
    void selectedIndexChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void refresh();
    void refreshTiles();
    void refreshComposite();

    QuiltraDocument& m_document;
    PlaybackEngine& m_player;
    QString m_documentPath;
    std::function<void()> m_onOpenDesign;
    bool m_compact;
    CanvasFactory m_canvasFactory;
    int m_selectedIndex = 0;

    QWidget* m_body = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_aspectBadge = nullptr;
    QWidget* m_stage = nullptr;
    QWidget* m_canvas = nullptr;
    DesignCompositeView* m_composite = nullptr;
    SyncedVideo* m_video = nullptr; // the displayed camera, replaced with its track
    QWidget* m_placeholder = nullptr;
    QLabel* m_placeholderIcon = nullptr;
    QLabel* m_placeholderText = nullptr;
    QWidget* m_badges = nullptr;
    QLabel* m_cameraBadge = nullptr;
    QLabel* m_speakerBadge = nullptr;
    QLabel* m_tapBadge = nullptr;
    QScrollArea* m_chooser = nullptr;
    QHBoxLayout* m_tileRow = nullptr;
    QList<QToolButton*> m_tiles;
    QWidget* m_info = nullptr;
    QLabel* m_trackName = nullptr;
    QLabel* m_offset = nullptr;
    QToolButton* m_designButton = nullptr;
    QString m_lastTrackId;
    qsizetype m_tileCount = -1;
};
