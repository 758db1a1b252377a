#pragma once

#include "hosting/HostingRecords.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class HostingStore;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The episodes of a show, newest first, each with its edit sheet and delete button;
// placeholders while they load. Main thread.
class EpisodeFeedCard final : public QWidget
{
    Q_OBJECT
public:
    EpisodeFeedCard(const QString& slug, HostingStore& store, QWidget* parent = nullptr);

    // Takes the episodes; the list keeps its placeholders until setLoaded().
    void setEpisodes(const QList<RemoteEpisode>& episodes);
    void setLoaded();
    const QList<RemoteEpisode>& episodes() const { return m_episodes; }
    bool isLoading() const { return m_isLoading; }

    void startEditingEpisode(const RemoteEpisode& episode);
    void saveEpisodeEdits();
    void deleteEpisode(const RemoteEpisode& episode);

    QDialog* episodeEditor() const { return m_episodeEditor; }
    QWidget* episodeList() const { return m_episodeBody; }
    QList<QToolButton*> deleteButtons() const { return m_deleteButtons; }
    QLineEdit* episodeTitleField() const { return m_episodeTitle; }
    QPushButton* episodeSaveButton() const { return m_episodeSave; }

Q_SIGNALS:
    // A deletion ended, whether or not the episode went.
    void episodesChanged();

private:
    void refresh();
    void refreshEpisodeSave();

    QString m_slug;
    HostingStore& m_store;
    QList<RemoteEpisode> m_episodes;
    bool m_isLoading = true;
    QStringList m_deleting;
    std::optional<RemoteEpisode> m_editingEpisode;
    bool m_isSavingEpisode = false;

    QLabel* m_episodeCount = nullptr;
    QWidget* m_episodeBody = nullptr;
    QVBoxLayout* m_episodeRows = nullptr;
    QList<QToolButton*> m_deleteButtons;
    QPointer<QDialog> m_episodeEditor;
    QLineEdit* m_episodeTitle = nullptr;
    QPlainTextEdit* m_episodeNotes = nullptr;
    QPushButton* m_episodeSave = nullptr;
};
