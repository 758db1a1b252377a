#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;

// After a publish: the directories to register the show with once, its feed address
// folded away, and "完了". Main thread.
class PublishSuccessView final : public QWidget
{
    Q_OBJECT
public:
    explicit PublishSuccessView(const QString& feedURL, QWidget* parent = nullptr);

    QLabel* feedAddressLabel() const { return m_feedAddress; }

Q_SIGNALS:
    // A directory's card: its registration site.
    void registrationChosen(const QUrl& registration);
    void finished();

private:
    QLabel* m_feedAddress = nullptr;
};
