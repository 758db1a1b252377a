#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// Migrates a podcast hosted elsewhere from its RSS address under a new feed ID, with
// the store's progress beside the button while it runs. Main thread.
class ImportShowForm final : public QWidget
{
    Q_OBJECT
public:
    ImportShowForm(const QString& rssURL, const QString& slug, QWidget* parent = nullptr);

    // The store's status while busy; hidden otherwise.
    void showStatus(bool busy, const QString& text);

    QLineEdit* rssField() const { return m_rssField; }
    QLineEdit* slugField() const { return m_slugField; }
    QPushButton* migrateButton() const { return m_migrateButton; }

Q_SIGNALS:
    void rssEdited(const QString& text);
    void slugEdited(const QString& text);
    void migrateClicked();
    void cancelClicked();

private:
    QLineEdit* m_rssField = nullptr;
    QLineEdit* m_slugField = nullptr;
    QPushButton* m_migrateButton = nullptr;
    QWidget* m_status = nullptr;
    QLabel* m_statusText = nullptr;
};
