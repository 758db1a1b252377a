#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

// Joins a show's team with the owner's invite code. Main thread.
class JoinShowForm final : public QWidget
{
    Q_OBJECT
public:
    JoinShowForm(const QString& code, QWidget* parent = nullptr);

    QLineEdit* codeField() const { return m_codeField; }
    QPushButton* joinButton() const { return m_joinButton; }

Q_SIGNALS:
    void codeEdited(const QString& code);
    void joinClicked();
    void cancelClicked();

private:
    QLineEdit* m_codeField = nullptr;
    QPushButton* m_joinButton = nullptr;
};
