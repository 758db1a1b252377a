/*
 * Declares the recording screen as a widget that borrows the document, recorder, transcriber and
 * settings, and holds its own camera engine. The window hands these over in a Context with
 * callbacks for what only the window can do, such as showing the topic panel or importing a file.
 * Operations are public so that the window and tests can drive the screen without clicks, and
 * const accessors let them look at the outcome. Engine and widget types are only forward-declared
 * here, so code that uses what an accessor returns must include that type's own header.
 */
#pragma once

#include "recording/RecordingObjects.h"
#include "recording/RecordingServices.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CameraCaptureEngine;
class CameraDevices;
class CameraStripView;
class CoachMarkOverlay;
class CoachTourController;
class CueMarkerView;
class Defaults;
class LiveTranscriber;
class LiveTranscriptView;
class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QShortcut;
class QStackedWidget;
class QToolButton;
class QUndoStack;
class QuiltraDocument;
class RecordButtonView;
class RecordingControlBarView;
class RecordingEngine;
class RemoteCameraBrowser;
class TakeLifecycle;
class TourAnchors;

// The screen of an editor window while its project is recorded: the header with the
// input and cameras, the idle prompt with the record button, and during a take the
// camera tiles, live lanes and transcript, the control bar, the marker button and the
// write-health warning. Offers the start wizard once, runs its own tour and presents
// the setup, wizard and camera sheets. Owns its camera engine. Main thread.
class RecordingModeView final : public QWidget
{
    Q_OBJECT
public:
    // The reference members tie the view to one set of objects for life: a Context can be copied
    // but not assigned, and the referenced objects must outlive the view. The path, callbacks and
    // services are held by value, so a path copied here does not follow a later change to the
    // caller's string. Calling an empty std::function throws std::bad_function_call, so an
    // optional callback has to be tested before use.
    struct Context {
        QuiltraDocument& document;
        RecordingEngine& recorder;
        LiveTranscriber& liveTranscriber;
        RemoteCameraBrowser& remoteCameras;
        Defaults& defaults;
        QString documentPath; // empty while never saved
        // The session stack when set, else the window's.
        std::function<QUndoStack*()> undoStack;
        std::function<bool()> isTopicPanelVisible;
        std::function<void(bool)> setTopicPanelVisible;
        std::function<void()> onImportFile;
        std::function<void(const QString&)> onError;
        std::function<void()> onClose; // unset: no close button
        RecordingServices services;
    };

    RecordingModeView(Context context, QWidget* parent = nullptr);
    // Must be defined where CameraDevices and CameraCaptureEngine are complete types, because the
    // unique_ptr members delete them there. A defaulted destructor in this header would not
    // compile in files that see only the forward declarations.
    ~RecordingModeView() override;

    CameraCaptureEngine& camera() const { return *m_camera; }
    // Dereferences without a check, as do tour() and anchors(); the pointers start as null, so
    // they must be set before any of these is called. coachOverlay() returns a plain pointer
    // instead, and callers have to allow for null.
    TakeLifecycle& take() const { return *m_take; }
    CoachTourController& tour() const { return *m_tour; }
    TourAnchors& anchors() const { return *m_anchors; }
    CoachMarkOverlay* coachOverlay() const { return m_coachOverlay; }

    // Operations of the screen.
    void toggleRecording();
    void togglePause();
    void addCueMarker();
    void offerWizardIfNeeded();
    void startRecordingTourIfNeeded();
    // Takes both values because the pair tells the direction: false then true is a start, true
    // then false is a stop.
    void advanceTourOnRecordingChange(bool oldValue, bool newValue);
    void finishRecordingTour(bool suppressed);
    void presentWizard();
    void presentSetup();
    void presentCameraDetail(const QString& cameraID);

    // Derived values.
    bool isCompact() const;
    bool hasAnyCamera() const;
    QList<int> laneChannels() const;
    QStringList laneLabels() const;

    // State, for the window and tests.
    bool didOfferWizard() const { return m_didOfferWizard; }
    QDialog* wizard() const { return m_wizard; }
    QDialog* setupSheet() const { return m_setup; }
    QDialog* cameraSheet() const { return m_cameraSheet; }
    // An empty optional means no time is set, which keeps it distinct from a marker at 0.0
    // seconds.
    std::optional<double> cueFlashTime() const { return m_cueFlashTime; }
    // Returns a reference to the member, so a caller that keeps it sees later changes and must not
    // use it after the view is gone; copy it to remember a value.
    const std::optional<QString>& expandedCameraID() const { return m_expandedCameraID; }

    // Pieces, for tests.
    RecordButtonView* recordButton() const { return m_recordButton; }
    RecordingControlBarView* controlBar() const { return m_controlBar; }
    CueMarkerView* markerView() const { return m_marker; }
    QWidget* warningCard() const { return m_warning; }
    QWidget* inputSummary() const { return m_inputSummary; }
    QLabel* inputDeviceLabel() const { return m_deviceLabel; }
    QLabel* inputChannelsLabel() const { return m_channelsLabel; }
    CameraStripView* thumbnails() const { return m_thumbnails; }
    CameraStripView* tiles() const { return m_tiles; }
    QScrollArea* cameraColumn() const { return m_tilesScroll; }
    QWidget* timeline() const { return m_timeline; }
    LiveTranscriptView* transcript() const { return m_transcript; }
    QToolButton* closeButton() const { return m_closeButton; }
    QToolButton* setupButton() const { return m_setupButton; }
    QToolButton* topicButton() const { return m_topicButton; }
    QPushButton* prepareButton() const { return m_prepareButton; }
    QPushButton* importButton() const { return m_importButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildIdlePrompt();
    QWidget* buildWarningCard();
    QWidget* buildLiveArea();
    void refresh();
    void restyle();
    void layoutHeader();
    void layoutLiveArea();
    void rebuildTimeline();
    void placeOverlays();
    void onRecordingChanged();
    QUndoStack* undoStack() const;
    // Returns a struct of references, so building one copies no engine or document. Its services
    // member is a reference too, and must be bound to an object that outlives the sheets, not to a
    // temporary.
    RecordingObjects objects() const;

    Context m_context;
    // Declared before m_camera so that it is destroyed after it, as members go in reverse order.
    // Child widgets still attached when the destructor body ends are deleted later still, by the
    // QWidget base, so their destructors must not reach for the camera.
    std::unique_ptr<CameraDevices> m_devices;
    std::unique_ptr<CameraCaptureEngine> m_camera;
    TakeLifecycle* m_take = nullptr;
    CoachTourController* m_tour = nullptr;
    TourAnchors* m_anchors = nullptr;

    bool m_wasRecording = false;
    bool m_didOfferWizard = false;
    bool m_compact = false;
    std::optional<double> m_cueFlashTime;
    std::optional<QString> m_expandedCameraID;
    // A QPointer turns null when its dialog is deleted, so wizard() and its siblings never return
    // a dangling pointer. A dialog that is merely hidden still counts as present.
    QPointer<QDialog> m_wizard;
    QPointer<QDialog> m_setup;
    QPointer<QDialog> m_cameraSheet;

    QWidget* m_header = nullptr;
    QBoxLayout* m_headerRow1 = nullptr;
    QBoxLayout* m_headerRow2 = nullptr;
    QToolButton* m_closeButton = nullptr;
    QToolButton* m_setupButton = nullptr;
    QToolButton* m_topicButton = nullptr;
    QWidget* m_inputSummary = nullptr;
    QLabel* m_deviceLabel = nullptr;
    QLabel* m_channelsLabel = nullptr;
    CameraStripView* m_thumbnails = nullptr;
    QWidget* m_warning = nullptr;
    QStackedWidget* m_main = nullptr;
    QWidget* m_idle = nullptr;
    RecordButtonView* m_recordButton = nullptr;
    QPushButton* m_prepareButton = nullptr;
    QPushButton* m_importButton = nullptr;
    QWidget* m_live = nullptr;
    QBoxLayout* m_liveLayout = nullptr;
    QScrollArea* m_tilesScroll = nullptr;
    CameraStripView* m_tiles = nullptr;
    QWidget* m_tilesDivider = nullptr;
    QWidget* m_laneColumn = nullptr;
    QBoxLayout* m_laneLayout = nullptr;
    QWidget* m_timeline = nullptr;
    LiveTranscriptView* m_transcript = nullptr;
    RecordingControlBarView* m_controlBar = nullptr;
    CueMarkerView* m_marker = nullptr;
    CoachMarkOverlay* m_coachOverlay = nullptr;
    QShortcut* m_pauseKey = nullptr;
    QShortcut* m_markKey = nullptr;
    // Colours taken from the theme, applied again when another theme is picked.
    QList<std::function<void()>> m_themed;
    // Setting a palette or style sheet makes Qt send the widget another change event, so restyling
    // in response to such an event could start itself again without a flag to stop it.
    bool m_restyling = false;
};
