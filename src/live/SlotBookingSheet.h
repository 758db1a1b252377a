#pragma once

#include "hosting/LiveRecords.h"

#include <QDialog>

class LiveReservationView;
class LiveStore;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The sheet in which the user confirms one open slot: an optional programme title,
// an optional show of the user's, and the booking. It edits the reservation screen's
// booking state and hands the booking to the screen, which closes the sheet when the
// store answers and shows the outcome itself. Window-modal. Main thread.
class SlotBookingSheet final : public QDialog
{
    Q_OBJECT
public:
    SlotBookingSheet(const LiveSlot& slot, LiveStore& store, LiveReservationView& screen,
        QWidget* parent = nullptr);

    const LiveSlot& slot() const { return m_slot; }
    QLineEdit* titleField() const { return m_title; }
    // Absent while the user has no shows.
    QComboBox* showPicker() const { return m_showPicker; }
    QPushButton* bookButton() const { return m_book; }

private:
    void refreshBusy();
    // The show block follows the store's shows; it is built when the first arrive.
    void refreshShows();
    void buildShowBlock();

    LiveSlot m_slot;
    LiveStore& m_store;
    LiveReservationView& m_screen;
    QLineEdit* m_title = nullptr;
    QVBoxLayout* m_column = nullptr;
    int m_showBlockIndex = 0;
    QWidget* m_showBlock = nullptr;
    QComboBox* m_showPicker = nullptr;
    QPushButton* m_book = nullptr;
};
