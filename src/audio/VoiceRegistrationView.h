/*
 * Declares the voice recording dialog, whose state can be read from outside and whose recording,
 * timer step and saving can be called directly as well as through its buttons. The private methods
 * move that state along, and refresh brings the widgets into line with it.
 */
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class VoiceProfileStore;
class VoiceTakeRecorder;

// The sheet in which the user reads a sentence aloud and saves it as a voice
// profile: records a take of 2 to 6 seconds, analyses it on a worker and stores
// the profile under the typed name. Window-modal; main thread.
class VoiceRegistrationView final : public QDialog
{
    Q_OBJECT
public:
    using RecorderFactory = std::function<std::unique_ptr<VoiceTakeRecorder>()>;

    // The store is kept by reference and must outlive the dialog. The factory is called once for
    // each take, and onSaved runs after the profile is stored, just before the dialog closes.
    VoiceRegistrationView(VoiceProfileStore& store, RecorderFactory makeRecorder,
        std::function<void()> onSaved, QWidget* parent = nullptr);
    // Defined in the source file because unique_ptr needs the complete recorder type to delete it.
    ~VoiceRegistrationView() override;

    bool isRecording() const { return m_isRecording; }
    // Seconds as last polled; the value stays after a take ends, until the next one starts.
    double elapsed() const { return m_elapsed; }
    const std::optional<QString>& recordedURL() const { return m_recordedURL; }
    const std::optional<QString>& status() const { return m_status; }
    bool isSaving() const { return m_isSaving; }
    bool canSave() const;

    void toggleRecording();
    void tick();
    // Returns before the analysis is finished; a failure shows up later in status().
    void save();
    // Discards the take and closes.
    void cancel();
    void reject() override;

    QLineEdit* nameField() const { return m_nameField; }
    QPushButton* recordButton() const { return m_recordButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QLabel* statusLine() const { return m_statusLine; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    void startRecording();
    void stopRecording();
    void finishSave(const std::optional<QList<float>>& weights, const QString& name);
    void discardTake();
    QString trimmedName() const;
    void refresh();

    VoiceProfileStore& m_store;
    RecorderFactory m_makeRecorder;
    std::function<void()> m_onSaved;
    bool m_isRecording = false;
    double m_elapsed = 0;
    // Path of the take's temporary file, which this class deletes.
    std::optional<QString> m_recordedURL;
    std::optional<QString> m_status;
    bool m_isSaving = false;
    // Set only while a take is running, in step with m_isRecording.
    std::unique_ptr<VoiceTakeRecorder> m_recorder;
    QTimer* m_timer = nullptr;

    QLineEdit* m_nameField = nullptr;
    QPushButton* m_recordButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_card = nullptr;
    QLabel* m_readSymbol = nullptr;
    QLabel* m_readLabel = nullptr;
    QLabel* m_sentence = nullptr;
    QLabel* m_stateLine = nullptr;
    QLabel* m_statusLine = nullptr;
};
