#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class HostingStore;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The owner's team of a show: a one-time invite code to hand out and the members,
// each of whom can be excluded. Main thread.
class ShowTeamCard final : public QWidget
{
    Q_OBJECT
public:
    ShowTeamCard(const QString& slug, HostingStore& store, QWidget* parent = nullptr);

    void setMembers(const QStringList& members);
    const QStringList& members() const { return m_members; }
    const std::optional<QString>& inviteCode() const { return m_inviteCode; }
    void issueInviteCode();
    void excludeMember(const QString& memberId);
    QList<QPushButton*> removeButtons() const { return m_removeButtons; }

Q_SIGNALS:
    // An exclusion ended, whether or not the member went.
    void membersChanged();

private:
    void refresh();

    QString m_slug;
    HostingStore& m_store;
    std::optional<QString> m_inviteCode;
    QStringList m_members;
    QStringList m_removing;
    QWidget* m_codeBox = nullptr;
    QLabel* m_codeText = nullptr;
    QVBoxLayout* m_memberRows = nullptr;
    QList<QPushButton*> m_removeButtons;
};
