/*
 * Declares a dialog whose public methods do what its controls do, so calling code can drive the
 * wizard without clicks. State that belongs to the take stays in the shared objects; the members
 * hold only the widgets, the progress of the AI request and a few flags about the display. The
 * accessors hand out widgets the wizard owns, which callers must not delete.
 */
#pragma once

#include "recording/RecordingObjects.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

class CoachMarkOverlay;
class CoachTourController;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SegmentedControl;
class ToggleSwitch;
class TourAnchors;

// The page that prepares a first take: the theme and topics (with AI suggestions),
// audio only or with video, the input check and the live transcript. Every answer
// goes straight into the shared objects, the project without undo; closing only
// dismisses. Runs its own short tour. Window-modal; main thread.
class RecordingStartWizard final : public QDialog
{
    Q_OBJECT
public:
    RecordingStartWizard(const RecordingObjects& objects, std::function<void()> onExpandTopics,
        QWidget* parent = nullptr);
    ~RecordingStartWizard() override;

    // Reads the title from the topic field; a blank field adds nothing.
    void addTopic();
    void removeTopic(const QString& topicID);
    void setRecordsVideo(bool video);
    bool recordsVideo() const;
    void setAISuggestTopics(bool on);
    // Starts a request and returns at once. isGeneratingTopics stays true until the answer is
    // handled, and topicStatus then tells the result.
    void generateTopicSuggestions();

    bool aiSuggestTopics() const { return m_aiSuggestTopics; }
    bool isGeneratingTopics() const { return m_isGeneratingTopics; }
    const QString& topicStatus() const { return m_topicStatus; }
    // False until the wizard is first shown, because availability is asked at that moment.
    bool showsAISwitch() const { return m_aiAvailable; }

    QPlainTextEdit* themeEditor() const { return m_theme; }
    QLabel* themePlaceholder() const { return m_placeholder; }
    QLineEdit* topicField() const { return m_newTopic; }
    QToolButton* addTopicButton() const { return m_addTopic; }
    // The rows are deleted and rebuilt at each refresh, so fetch the list again after any change.
    QList<QWidget*> topicRows() const { return m_topicRows; }
    ToggleSwitch* aiSwitch() const { return m_aiSwitch; }
    QLabel* aiStatusLabel() const { return m_aiStatus; }
    SegmentedControl* videoPicker() const { return m_video; }
    QLabel* videoStatus() const { return m_videoStatus; }
    QLabel* inputLine() const { return m_inputLine; }
    ToggleSwitch* liveSwitch() const { return m_live; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* detailButton() const { return m_detail; }
    QPushButton* chooseCamerasButton() const { return m_chooseCameras; }
    CoachTourController& tour() const { return *m_tour; }
    // Null while no such sheet exists.
    QDialog* setupSheet() const { return m_setup; }
    QDialog* addCameraSheet() const { return m_addCamera; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* card(
        const QString& symbol, const QString& title, const QString& anchor, QWidget* content);
    QWidget* buildThemeCard();
    QWidget* buildVideoCard();
    QWidget* buildAudioCard();
    QWidget* buildLiveBlock();
    // Must not run before all the builders have created their widgets.
    void refresh();
    void rebuildTopics();

    // A copy of the bundle only; the document and the engines behind it are shared and must
    // outlive the wizard.
    RecordingObjects m_objects;
    // May be empty. It runs after suggested topics have been added to the project, possibly when
    // the wizard is already gone.
    std::function<void()> m_onExpandTopics;
    bool m_aiSuggestTopics = false;
    bool m_isGeneratingTopics = false;
    // The result of the last request; empty before the first and while one runs.
    QString m_topicStatus;
    bool m_aiAvailable = false;
    // Set at the first show that does not come from the window system, so that its setup runs
    // once.
    bool m_appeared = false;
    bool m_composingTheme = false; // an input method composes in the theme editor

    CoachTourController* m_tour = nullptr;
    TourAnchors* m_anchors = nullptr;
    CoachMarkOverlay* m_overlay = nullptr;
    QPlainTextEdit* m_theme = nullptr;
    QLabel* m_placeholder = nullptr;
    QVBoxLayout* m_topicsLayout = nullptr;
    QList<QWidget*> m_topicRows;
    QLineEdit* m_newTopic = nullptr;
    QToolButton* m_addTopic = nullptr;
    QWidget* m_aiBox = nullptr;
    ToggleSwitch* m_aiSwitch = nullptr;
    QLabel* m_aiStatus = nullptr;
    SegmentedControl* m_video = nullptr;
    QLabel* m_videoStatus = nullptr;
    QPushButton* m_chooseCameras = nullptr;
    QLabel* m_inputIcon = nullptr;
    QLabel* m_inputName = nullptr;
    QLabel* m_inputLine = nullptr;
    ToggleSwitch* m_live = nullptr;
    QWidget* m_liveStatus = nullptr;
    QLabel* m_liveStatusText = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_detail = nullptr;
    // QPointer turns null by itself when the sheet is deleted, so neither pointer is left
    // dangling.
    QPointer<QDialog> m_setup;
    QPointer<QDialog> m_addCamera;
};
