/*
 * Builds a dialog with two groups, local cameras and nearby phones, and keeps both in step with
 * the capture engine and the phone browser. Those two objects own the data; change signals from
 * either lead to refresh(), which throws the rows away and builds them again from the current
 * lists. Clicking a row hands the choice back to the engine or the browser. Browsing for phones is
 * tied to visibility: showing the sheet installs the pairing callback and starts the search,
 * hiding or destroying it undoes both, and m_browsing keeps the two sides paired.
 */
#include "recording/AddCameraSheet.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/RemoteCameraBrowser.h"
#include "recording/SheetDialog.h"
#include "ui/AlertDialog.h"
#include "ui/MenuText.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(TextStyle::caption));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

AddCameraSheet::AddCameraSheet(
    CameraCaptureEngine& camera, RemoteCameraBrowser& remoteCameras, QWidget* parent)
    : QDialog(parent)
    , m_camera(camera)
    , m_remote(remoteCameras)
{
    setMinimumSize(440, 420);
    auto* outer = new QVBoxLayout(this);
    m_done = sheetdialog::addToolbar(
        this, outer, QStringLiteral("カメラを追加"), QStringLiteral("完了"));
    auto* local = new QGroupBox(QStringLiteral("UVC / 外部カメラ"), this);
    auto* localLayout = new QVBoxLayout(local);
    localLayout->addWidget(
        note(QStringLiteral("USB-C に UVC 対応カメラを接続すると一覧に自動で"
                            "表示されます。表示されない場合は再スキャンしてください。"),
            local));
    auto* rescanRow = new QHBoxLayout;
    m_rescan
        = new QPushButton(symbols::icon(QStringLiteral("arrow.clockwise"), colors::themeInk(), 16),
            QStringLiteral("再スキャン"), local);
    m_rescan->setFlat(true);
    connect(m_rescan, &QPushButton::clicked, this, &AddCameraSheet::rescan);
    rescanRow->addWidget(m_rescan);
    rescanRow->addStretch(1);
    m_spinner = sheetdialog::spinner(local, 16);
    m_spinner->hide();
    rescanRow->addWidget(m_spinner);
    localLayout->addLayout(rescanRow);
    // The rows get a nested layout of their own, so refresh() can append to it without working out
    // positions among the note and the rescan row.
    m_cameraLayout = new QVBoxLayout;
    localLayout->addLayout(m_cameraLayout);
    outer->addWidget(local);

    auto* phones
        = new QGroupBox(QStringLiteral("iPhone をカメラにする(Orvanta Studio Camera)"), this);
    auto* phoneOuter = new QVBoxLayout(phones);
    phoneOuter->addWidget(
        note(QStringLiteral(
                 "iPhone で Orvanta Studio を開くとカメラモードで起動し、ここに自動で表示されます。"
                 "録画は iPhone 本体にフル画質で行われ、収録停止後に自動転送されます。"),
            phones));
    m_phoneLayout = new QVBoxLayout;
    phoneOuter->addLayout(m_phoneLayout);
    m_error = new QLabel(phones);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(textFont(TextStyle::caption));
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_error->setPalette(red);
    phoneOuter->addWidget(m_error);
    m_searching = new QWidget(phones);
    auto* searching = new QHBoxLayout(m_searching);
    searching->setContentsMargins(0, 0, 0, 0);
    searching->setSpacing(8);
    searching->addWidget(sheetdialog::spinner(m_searching, 16));
    searching->addWidget(note(QStringLiteral("近くの iPhone を探しています…"), m_searching), 1);
    phoneOuter->addWidget(m_searching);
    outer->addWidget(phones);
    outer->addStretch(1);

    connect(&camera, &CameraCaptureEngine::availableCamerasChanged, this, &AddCameraSheet::refresh);
    connect(
        &camera, &CameraCaptureEngine::selectedCameraIDsChanged, this, &AddCameraSheet::refresh);
    connect(&remoteCameras, &RemoteCameraBrowser::discoveredPeersChanged, this,
        &AddCameraSheet::refresh);
    connect(&remoteCameras, &RemoteCameraBrowser::connectedPeersChanged, this,
        &AddCameraSheet::refresh);
    connect(&remoteCameras, &RemoteCameraBrowser::connectingPeersChanged, this,
        &AddCameraSheet::refresh);
    connect(&remoteCameras, &RemoteCameraBrowser::lastErrorChanged, this, &AddCameraSheet::refresh);
    // The signals report changes only, so what is already known has to be filled in once here.
    refresh();
}

// Covers a sheet destroyed while still browsing. Once the base class destructors run, hideEvent()
// of this class can no longer be reached, so the search and the callback must be ended here. After
// a normal hide m_browsing is already false and nothing is done twice.
AddCameraSheet::~AddCameraSheet()
{
    if (m_browsing) {
        m_remote.stopBrowsing();
        m_remote.onPairingRequest = nullptr;
    }
}

void AddCameraSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored; the sheet was not reopened then, so the running search is left alone.
    if (event->spontaneous() || m_browsing)
        return;
    m_browsing = true;
    // The pairing code is asked for only while the user can see it here.
    QPointer<AddCameraSheet> self(this);
    // Installed before startBrowsing() so that a request arriving as soon as the search starts
    // finds its handler. The callback lives in the browser, hence the guarded pointer: if the
    // sheet is gone, the request is answered with a refusal rather than left open.
    m_remote.onPairingRequest
        = [self](const QString& name, const QString& code, std::function<void(bool)> answer) {
              if (!self) {
                  answer(false);
                  return;
              }
              self->askPairing(name, code, std::move(answer));
          };
    m_remote.startBrowsing();
}

void AddCameraSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous() || !m_browsing)
        return;
    m_browsing = false;
    m_remote.stopBrowsing();
    m_remote.onPairingRequest = nullptr;
}

// Shows the code in an alert and passes the user's decision to answer, at most once.
void AddCameraSheet::askPairing(
    const QString& cameraName, const QString& code, std::function<void(bool)> answer)
{
    // Both buttons and the destroyed handler hold a copy of once, and they must share one state,
    // which a plain captured std::function would not give them. Pressing 接続する calls answer(true)
    // and empties the shared function; when the alert is destroyed later, once(false) finds it
    // empty and does nothing.
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(answer));
    const auto once = [shared](bool yes) {
        if (*shared) {
            (*shared)(yes);
            *shared = nullptr;
        }
    };
    AlertDialog* alert = AlertDialog::present(this, QStringLiteral("iPhone と接続しますか?"),
        QStringLiteral("「") + cameraName + QStringLiteral("」の画面に表示されている番号が ") + code
            + QStringLiteral(" と同じなら「接続する」を押してください。"),
        { { QStringLiteral("キャンセル"), AlertDialog::Role::cancel, [once] { once(false); } },
            { QStringLiteral("接続する"), AlertDialog::Role::defaultAction,
                [once] { once(true); } } });
    // Closed any other way: no pairing.
    connect(alert, &QObject::destroyed, this, [once] { once(false); });
}

void AddCameraSheet::rescan()
{
    // Set before refreshCameras(), so a refresh that call may trigger already shows the spinner.
    m_isScanning = true;
    m_camera.refreshCameras();
    refresh();
    // The spinner stays for a fixed 600 ms and does not measure the scan. With this as the context
    // object, the timer's call is dropped if the sheet is destroyed first.
    QTimer::singleShot(kScanSpinnerMs, this, [this] {
        m_isScanning = false;
        refresh();
    });
}

// Rebuilds all rows from the current state instead of patching them, so it may be called at any
// time and in any order of signals. Deleting a widget also takes it out of its layout; the lists
// must be cleared afterwards because they still hold the old pointers.
void AddCameraSheet::refresh()
{
    m_spinner->setVisible(m_isScanning);
    for (QPushButton* row : std::as_const(m_cameraRows))
        delete row;
    m_cameraRows.clear();
    const QStringList selected = m_camera.selectedCameraIDs();
    for (const CameraDeviceInfo& device : m_camera.availableCameras()) {
        const bool added = selected.contains(device.uniqueID);
        // The group boxes are not kept as members; they are reached as the parents of m_rescan
        // here and of m_error below. Moving either widget elsewhere would move the rows too.
        auto* row = new QPushButton(
            symbols::icon(added ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("video"),
                colors::themeAccent(), 16),
            menuText(device.localizedName), m_rescan->parentWidget());
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("text-align: left;"));
        row->setObjectName(QStringLiteral("camera:") + device.uniqueID);
        // A copy for the click handler, which outlives the loop's reference to the device.
        const QString id = device.uniqueID;
        connect(row, &QPushButton::clicked, this, [this, id] {
            m_camera.toggleCamera(id);
            accept();
        });
        m_cameraLayout->addWidget(row);
        m_cameraRows.append(row);
    }

    for (QLabel* row : std::as_const(m_connectedRows))
        delete row;
    for (QPushButton* row : std::as_const(m_discoveredRows))
        delete row;
    m_connectedRows.clear();
    m_discoveredRows.clear();
    QWidget* phones = m_error->parentWidget();
    for (const RemotePeer& peer : m_remote.connectedPeers()) {
        auto* row = new QLabel(peer.displayName + QStringLiteral("(接続済み)"), phones);
        row->setTextFormat(Qt::PlainText);
        QPalette accent = row->palette();
        accent.setColor(QPalette::WindowText, colors::themeAccent());
        row->setPalette(accent);
        m_phoneLayout->addWidget(row);
        m_connectedRows.append(row);
    }
    // A phone can be both discovered and connected, and is then listed only as connected. With A
    // and B discovered, A connected and B connecting, the result is a label for A and a disabled
    // button for B.
    for (const RemotePeer& peer : m_remote.discoveredPeers()) {
        if (m_remote.connectedPeers().contains(peer))
            continue;
        const bool connecting = m_remote.connectingPeers().contains(peer);
        auto* row = new QPushButton(symbols::icon(QStringLiteral("iphone"), colors::themeInk(), 16),
            // The phone's name as its owner typed it: "&" is no shortcut mark.
            menuText(peer.displayName)
                + (connecting ? QStringLiteral(" に接続中…") : QStringLiteral(" に接続")),
            phones);
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("text-align: left;"));
        // Disabled while connecting, so a second click cannot ask for the same connection again.
        row->setEnabled(!connecting);
        connect(row, &QPushButton::clicked, this, [this, peer] { m_remote.connect(peer); });
        m_phoneLayout->addWidget(row);
        m_discoveredRows.append(row);
    }
    m_error->setText(m_remote.lastError().value_or(QString()));
    m_error->setVisible(m_remote.lastError().has_value());
    // The search hint gives way as soon as one phone is known, connected or not.
    m_searching->setVisible(
        m_remote.discoveredPeers().isEmpty() && m_remote.connectedPeers().isEmpty());
}
