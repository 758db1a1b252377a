#pragma once

#include "assist/TopicPlanning.h"
#include "assist/views/TopicOutline.h"
#include "hosting/HostingAPIAI.h"

#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class LanguageModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QUndoStack;
class QuiltraDocument;

// The editor's side panel: a planner for the episode while recording (theme, AI
// suggestions, planned topics with key phrases, a live coverage check), an outline of
// topics, cut candidates and markers once recorded, and the episode note export. The
// host says which face to show and how to jump and delete; the panel never includes the
// recording screen. Main thread.
class TopicPlannerPanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kCheckIntervalMs = 20000;
    static constexpr int kSuggestionCount = 6;

    struct Hooks {
        std::function<QUndoStack*()> undoStack; // the session's, else the window's; may be null
        std::function<bool()> isRecordingMode; // no tracks yet, or recording
        std::function<bool()> isRecording;
        std::function<bool()> liveTranscriptionEnabled;
        std::function<QList<PlannerLine>()> liveLines;
        std::function<void(const QString&)> jumpToBlock;
        std::function<void(const QList<QString>&)> deleteBlocks;
        std::function<std::optional<QString>()> sessionToken;
        // Read for the panel's own state, which never waits on the keyring.
        std::function<QFuture<std::optional<QString>>()> sessionTokenAsync;
        std::function<QFuture<QList<HostingAPI::TopicProposal>>(
            const QString&, const QString&, const QStringList&, qint64)>
            planTopics;
        // The two ways in when no AI can answer; each button shows only when set.
        std::function<void()> openConnectionSettings;
        std::function<void()> signIn;
        // Where the user wants the note; empty when the dialog was cancelled.
        std::function<QString(QWidget*, const QString& suggestedName)> chooseNoteDestination;
    };

    // document and model outlive the panel. Hooks left unset do nothing (sessionToken,
    // planTopics and chooseNoteDestination default to the hosting service and the dialog).
    TopicPlannerPanel(QuiltraDocument& document, const LanguageModel& model, Hooks hooks,
        QWidget* parent = nullptr);

    // The host calls this when the recording state or the face changes.
    void refresh();
    // Asks the keyring without blocking whether a hosting session is stored.
    void readSignedIn();

    bool isRecordingFace() const;
    bool isAIAvailable() const;
    QString statusText() const { return m_statusText; }
    // The buttons under the AI requirement, for the tests.
    QList<QPushButton*> waysInButtons() const;
    QString statusRowText() const;
    bool isSuggesting() const { return m_isSuggesting; }
    std::optional<QString> keyPhraseLoadingID() const { return m_keyPhraseLoadingID; }
    bool isAssessing() const { return m_isAssessing; }
    QSet<QString> collapsedSections() const { return m_collapsed; }

    // Planner.
    void suggestIdeas();
    void addTopic();
    void toggleDone(const QString& id);
    void moveTopic(const QString& id, int step);
    void deleteTopic(const QString& id);
    void moveTopics(const QSet<int>& sources, int destination);
    void requestKeyPhrases(const QString& id);
    void clearKeyPhrases(const QString& id);
    // Ends the current burst of theme typing: its one undo step is pushed now.
    void finishThemeEdit();
    void runAutoCheck();
    // Outline.
    void toggleSection(const QString& key);
    // The episode note: written to the temporary folder, then moved where the user says.
    void exportEpisodeNote();

    QPlainTextEdit* themeEditor() const { return m_theme; }
    QPushButton* suggestButton() const { return m_suggest; }
    QLineEdit* addField() const { return m_addField; }
    QToolButton* addButton() const { return m_addButton; }
    QListWidget* topicList() const { return m_topics; }
    QToolButton* noteButton() const { return m_noteButton; }
    QWidget* outline() const { return m_outline; }

Q_SIGNALS:
    void statusTextChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What the topic rows and the outline were last built from: each is rebuilt only
    // when its own inputs change.
    struct TopicRowsInput {
        QList<PlannedTopic> topics;
        std::optional<QString> loadingID;
        bool aiAvailable = false;
        bool operator==(const TopicRowsInput&) const = default;
    };
    struct OutlineInput {
        QList<BlockGroup> groups;
        TranscriptBlockList blocks;
        QList<Marker> markers;
        QSet<QString> collapsed;
        bool operator==(const OutlineInput&) const = default;
    };

    QUndoStack* undoStack() const;
    void edit(const std::function<void(QList<PlannedTopic>&)>& change);
    void setStatusText(const QString& text);
    void rebuild();
    void rebuildTopics();
    void rebuildOutline();
    void showTopicMenu(const QPoint& pos);
    void applySuggestions(const QList<PlannedTopic>& topics);
    void onThemeEdited();

    QuiltraDocument& m_document;
    const LanguageModel& m_model;
    Hooks m_hooks;

    QLabel* m_headerIcon = nullptr;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_progress = nullptr;
    QToolButton* m_noteButton = nullptr;
    QStackedWidget* m_faces = nullptr;
    QPlainTextEdit* m_theme = nullptr;
    QPushButton* m_suggest = nullptr;
    QLabel* m_requirement = nullptr;
    QWidget* m_waysIn = nullptr;
    QListWidget* m_topics = nullptr;
    QLineEdit* m_addField = nullptr;
    QToolButton* m_addButton = nullptr;
    QLabel* m_status = nullptr;
    TopicOutline* m_outline = nullptr;

    bool m_isSuggesting = false;
    std::optional<QString> m_keyPhraseLoadingID;
    bool m_isAssessing = false;
    QString m_statusText;
    qsizetype m_lastAssessedLineCount = 0;
    QSet<QString> m_collapsed;
    QTimer m_assessTimer;
    // Theme typing: the stack's index just after the running burst's step.
    std::optional<int> m_themeStepIndex;
    QTimer m_themeBurst;
    bool m_rebuilding = false;
    // Changes while hidden are built when the panel shows.
    bool m_stale = false;
    bool m_signedIn = false;
    std::optional<TopicRowsInput> m_builtTopics;
    std::optional<OutlineInput> m_builtOutline;
};
