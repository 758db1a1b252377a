#pragma once

#include "hosting/HostingRecords.h"
#include "hosting/ShowDashboardRules.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class HostingStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ToggleSwitch;

// The owner's show-information form: artwork, texts, category, language and the
// partner id, saved to the hosting service in one go. Main thread.
class ShowInfoForm final : public QWidget
{
    Q_OBJECT
public:
    ShowInfoForm(const RemoteShowSummary& show, HostingStore& store, QWidget* parent = nullptr);

    // Reads the show's details into the fields; a save waits for them.
    void fill();
    showdashboard::ShowInfo info() const;
    void importArtwork(const QString& pickedFile);
    const std::optional<QString>& pendingArtworkFile() const { return m_pendingArtworkFile; }
    const std::optional<QString>& editArtworkURL() const { return m_editArtworkURL; }
    void save();
    bool isSaving() const { return m_isSaving; }
    bool isSaved() const { return m_isSaved; }
    const QString& saveProblem() const { return m_saveProblem; }
    void refreshSaveRow();

    QLineEdit* titleField() const { return m_titleField; }
    QLineEdit* descriptionField() const { return m_descriptionField; }
    QLineEdit* podcastIdField() const { return m_podcastIdField; }
    QComboBox* categoryMenu() const { return m_categoryMenu; }
    QPushButton* saveButton() const { return m_saveButton; }

private:
    void showArtwork();

    QString m_slug;
    HostingStore& m_store;
    bool m_detailsLoaded = false;
    std::optional<QString> m_editArtworkURL;
    std::optional<QString> m_pendingArtworkFile;
    bool m_isSaving = false;
    bool m_isSaved = false;
    QString m_saveProblem;
    // An artwork uploaded for the pending file whose show update failed: the next
    // save sends this address instead of uploading again.
    std::optional<std::pair<QString, QString>> m_uploadedArtwork;

    QLabel* m_artworkPreview = nullptr;
    QLineEdit* m_titleField = nullptr;
    QLineEdit* m_descriptionField = nullptr;
    QLineEdit* m_authorField = nullptr;
    QLineEdit* m_emailField = nullptr;
    QLineEdit* m_podcastIdField = nullptr;
    QComboBox* m_categoryMenu = nullptr;
    QComboBox* m_languageMenu = nullptr;
    ToggleSwitch* m_explicitSwitch = nullptr;
    QPushButton* m_saveButton = nullptr;
    QWidget* m_savedLabel = nullptr;
    QLabel* m_saveProblemLabel = nullptr;
};
