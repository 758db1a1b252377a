#pragma once

#include "hosting/HostingRecords.h"

#include <QString>
#include <QWidget>

#include <optional>

class QToolButton;

// Where the show is listed on the partner hosting site: its listen page and its own
// RSS address to copy. Shown only for a show that has a listen page. Main thread.
class ListenCard final : public QWidget
{
    Q_OBJECT
public:
    explicit ListenCard(const RemoteShowSummary& show, QWidget* parent = nullptr);

    void copyRssURL();

private:
    void refreshCopyButton();

    std::optional<QString> m_rssURL;
    bool m_didCopy = false;
    QToolButton* m_copy = nullptr;
};
