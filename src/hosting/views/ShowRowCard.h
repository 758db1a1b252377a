#pragma once

#include "hosting/HostingRecords.h"

#include <QWidget>

// One of the user's shows in the publishing panel: artwork, title, episode count, the
// feed copy button and, for an owner, the partner listing switch. With an episode to
// publish it carries the pick mark. Main thread.
class ShowRowCard final : public QWidget
{
    Q_OBJECT
public:
    // pickable: a pick mark shows, filled when chosen.
    ShowRowCard(
        const RemoteShowSummary& show, bool pickable, bool chosen, QWidget* parent = nullptr);

Q_SIGNALS:
    void tapped();
    void copyFeedClicked();
    // The switch keeps the stored value; the store's change rebuilds the row.
    void partnerListingRequested(bool on);
};
