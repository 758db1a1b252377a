#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

// Creates a show: title, the feed ID that becomes its address for good, description
// and author. Main thread.
class CreateShowForm final : public QWidget
{
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString slug;
        QString description;
        QString author;
    };

    explicit CreateShowForm(const Texts& texts, QWidget* parent = nullptr);

    // What the fields hold.
    Texts texts() const;

    QLineEdit* titleField() const { return m_titleField; }
    QLineEdit* slugField() const { return m_slugField; }
    QLineEdit* descriptionField() const { return m_descriptionField; }
    QLineEdit* authorField() const { return m_authorField; }
    QPushButton* createButton() const { return m_createButton; }

Q_SIGNALS:
    // The user changed a field.
    void edited();
    void createClicked();
    void cancelClicked();

private:
    QLineEdit* m_titleField = nullptr;
    QLineEdit* m_slugField = nullptr;
    QLineEdit* m_descriptionField = nullptr;
    QLineEdit* m_authorField = nullptr;
    QPushButton* m_createButton = nullptr;
};
