#pragma once

#include "hosting/PendingEpisode.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The episode part of the publishing panel: its title, length and chapters, the
// upload's progress and the publish button. Main thread.
class PublishEpisodeForm final : public QWidget
{
    Q_OBJECT
public:
    // hint: asks for a show to publish to.
    PublishEpisodeForm(
        const PendingEpisode& episode, const QString& title, bool hint, QWidget* parent = nullptr);

    // The store's progress and status; the button follows canPublish.
    void refresh(bool canPublish, bool busy, std::optional<double> progress, const QString& status);

    QLineEdit* titleField() const { return m_titleField; }
    QPushButton* publishButton() const { return m_publishButton; }
    QProgressBar* uploadBar() const { return m_uploadBar; }
    QLabel* progressText() const { return m_progressText; }
    QLabel* hint() const { return m_hint; }

Q_SIGNALS:
    void titleEdited(const QString& title);
    void publishClicked();

private:
    QLineEdit* m_titleField = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_uploadBar = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_publishButton = nullptr;
    QLabel* m_hint = nullptr;
};
