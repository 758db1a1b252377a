#pragma once

#include "library/StickerGenerateSheet.h"
#include "library/StickerLayer.h"
#include "library/StickerVoiceRecorder.h"
#include "ui/AlertDialog.h"

#include <QDialog>
#include <QPointer>

class Defaults;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class RecPulse;
class StickerAddLayerPanel;
class StickerLayerControls;
class StickerStudioModel;
class StickerTimelineView;

// The sound-sticker studio, a sheet of the home window: the sticker's name, the
// transport and its clock, the timeline of layers, the selected layer's controls
// and the add-layer panel; it hosts the generate sheet and the confirmation of a
// save. Every opening starts a new, empty model. Main thread.
class StickerStudioView final : public QDialog
{
    Q_OBJECT
public:
    explicit StickerStudioView(Defaults& defaults,
        StickerVoiceRecorder::RecorderFactory makeRecorder = {}, QWidget* parent = nullptr);
    ~StickerStudioView() override;

    StickerStudioModel& model() const { return *m_model; }
    StickerTimelineView* timeline() const { return m_timeline; }
    StickerGenerateSheet* generateSheet() const { return m_generateSheet; }
    AlertDialog* savedAlert() const { return m_savedAlert; }

    // "%d:%04.1f" of whole minutes and the remaining seconds (59.97 shows 0:60.0).
    static QString timeText(double seconds);

    // In-place edits of the first layer with this id; nothing when none matches.
    static void toggleLayerMute(StickerStudioModel& model, const QString& id);
    static void setLayerStartTime(StickerStudioModel& model, const QString& id, double seconds);
    static void setLayerGain(StickerStudioModel& model, const QString& id, double gain);

    void openGenerateSheet();
    void toggleVoiceRecording();

public Q_SLOTS:
    // "閉じる": the preview stops before the sheet goes.
    void reject() override;

private:
    QWidget* buildToolbar();
    QWidget* buildHeader();
    QWidget* buildTransport();
    QWidget* buildEmptyState();
    void refresh();
    void presentSavedAlert();

    StickerStudioModel* m_model = nullptr;
    StickerLayerKind m_genKind = StickerLayerKind::base;
    QPushButton* m_save = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_remaining = nullptr;
    QToolButton* m_play = nullptr;
    RecPulse* m_pulse = nullptr;
    QLabel* m_recordingText = nullptr;
    QLabel* m_clock = nullptr;
    QStackedWidget* m_main = nullptr;
    QWidget* m_emptyState = nullptr;
    StickerTimelineView* m_timeline = nullptr;
    StickerLayerControls* m_layerControls = nullptr;
    StickerAddLayerPanel* m_addLayer = nullptr;
    QPointer<StickerGenerateSheet> m_generateSheet;
    QPointer<AlertDialog> m_savedAlert;
    bool m_playingShown = false;
};
