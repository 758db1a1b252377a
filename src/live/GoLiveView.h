#pragma once

#include "hosting/LiveRecords.h"
#include "library/SoundPreset.h"
#include "live/LiveScreenRules.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <optional>

class AdaptiveGridView;
class Defaults;
class IcecastStreamer;
class LiveStore;
class QDialog;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class StudioDial;

// The live studio of one booked slot: the slot's clock, the input level on a dial,
// starting and ending the broadcast on its own IcecastStreamer, the slot's opening
// jingle, sound pads from the sound library while on air, and the end of the slot
// ending the broadcast. Hiding or closing the screen ends the broadcast. Main thread.
class GoLiveView final : public QWidget
{
    Q_OBJECT
public:
    GoLiveView(const LiveReservation& reservation, LiveStore& store, Defaults& defaults,
        QWidget* parent = nullptr, livescreen::Clock clock = livescreen::systemNow);
    ~GoLiveView() override;

    // A window-modal sheet titled "生放送" holding a new studio, with a close button;
    // it deletes itself when closed.
    static QDialog* presentSheet(const LiveReservation& reservation, LiveStore& store,
        Defaults& defaults, QWidget* parent, livescreen::Clock clock = livescreen::systemNow);

    const LiveReservation& reservation() const { return m_reservation; }
    IcecastStreamer& streamer() const { return *m_streamer; }
    const QDateTime& now() const { return m_now; }
    bool isConnecting() const { return m_connecting; }
    bool endedBySlot() const { return m_endedBySlot; }
    bool hasGoneLive() const { return m_hasGoneLive; }
    const QList<SoundPreset>& jingles() const { return m_jingles; }

    // Fetches fresh go-live information and starts the streamer with it.
    void connectStream();
    void stopBroadcast();
    void handleClockTick(const QDateTime& tick);
    void loadPads();
    // The file chosen in the import dialog (the first of the list counts).
    void importPadFile(const QStringList& files);
    void playPad(const SoundPreset& preset);
    void presentImporter();

    // What the screen shows, for tests.
    QLabel* stateLabel() const { return m_stateLabel; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* remainingLabel() const { return m_remainingLabel; }
    QLabel* elapsedLabel() const { return m_elapsedLabel; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QPushButton* startButton() const { return m_startButton; }
    QPushButton* stopButton() const { return m_stopButton; }
    QWidget* connectingIndicator() const { return m_connectingIndicator; }
    QWidget* stoppingIndicator() const { return m_stoppingIndicator; }
    QWidget* padPanel() const { return m_padPanel; }
    AdaptiveGridView* padGrid() const { return m_padGrid; }
    QLabel* padEmptyLabel() const { return m_padEmpty; }
    QToolButton* importButton() const { return m_importButton; }
    QDialog* importer() const { return m_importer; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildPadPanel(QWidget* parent);
    QWidget* padButton(const SoundPreset& preset);
    void rebuildPads();
    void handleStateChange();
    void setConnecting(bool connecting);
    void refresh();

    LiveReservation m_reservation;
    LiveStore& m_store;
    Defaults& m_defaults;
    livescreen::Clock m_clock;
    IcecastStreamer* m_streamer = nullptr; // a child
    QDateTime m_now;
    bool m_connecting = false;
    QList<SoundPreset> m_jingles;
    std::optional<QString> m_openingJingleURL;
    bool m_endedBySlot = false;
    bool m_hasGoneLive = false;
    QTimer* m_ticker = nullptr;
    QDialog* m_importer = nullptr;

    StudioDial* m_dial = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_stateLabel = nullptr;
    QWidget* m_liveLines = nullptr;
    QLabel* m_remainingLabel = nullptr;
    QLabel* m_elapsedLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_padPanel = nullptr;
    AdaptiveGridView* m_padGrid = nullptr;
    QLabel* m_padEmpty = nullptr;
    QToolButton* m_importButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QWidget* m_connectingIndicator = nullptr;
    QWidget* m_stoppingIndicator = nullptr;
};
