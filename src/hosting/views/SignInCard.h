#pragma once

#include <QWidget>

class QPushButton;

// What the publishing panel shows signed out: why to publish here and the sign-in
// button. Main thread.
class SignInCard final : public QWidget
{
    Q_OBJECT
public:
    explicit SignInCard(QWidget* parent = nullptr);

    QPushButton* signInButton() const { return m_signInButton; }

Q_SIGNALS:
    void signInClicked();

private:
    QPushButton* m_signInButton = nullptr;
};
