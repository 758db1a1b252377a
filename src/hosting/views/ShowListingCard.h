#pragma once

#include "hosting/HostingRecords.h"

#include <QWidget>

class HostingStore;
class QLabel;
class ShowInfoForm;
class ToggleSwitch;

// The partner listing of a show: a switch for its owner, its state for a member; for
// the owner also the row that opens the show-information form below it. Main thread.
class ShowListingCard final : public QWidget
{
    Q_OBJECT
public:
    ShowListingCard(
        const RemoteShowSummary& show, bool member, HostingStore& store, QWidget* parent = nullptr);

    bool isPartnerListed() const;
    void setPartnerListing(bool on);
    void toggleInfoEditor();
    bool isEditingInfo() const { return m_isEditingInfo; }

    QWidget* partnerSwitch() const;
    QLabel* partnerState() const { return m_partnerState; }
    QWidget* infoRow() const { return m_infoRow; }
    // Null for a member.
    ShowInfoForm* infoForm() const { return m_infoForm; }

private:
    void refreshPartner();
    void refreshInfoForm();

    RemoteShowSummary m_show;
    HostingStore& m_store;
    bool m_isEditingInfo = false;
    ToggleSwitch* m_partnerSwitch = nullptr;
    QLabel* m_partnerState = nullptr;
    QWidget* m_infoRow = nullptr;
    QLabel* m_infoChevron = nullptr;
    ShowInfoForm* m_infoForm = nullptr;
};
