/*
 * Builds the dialog for setting up a recording and keeps its controls in step with the camera
 * engine, the recorder, the live transcriber and the user defaults. The constructor copies the
 * stored audio settings into members, builds the sections and hands refresh() on as the callback
 * for changes in the recording objects. A choice by the user goes first to the engine, or to a
 * member and the defaults; refresh() draws from that state with signals blocked, so that drawing
 * is not taken for a new choice. Whether video is recorded is not stored here but read from the
 * camera selection.
 */
#include "recording/RecordingSetupSheet.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/RemoteCameraBrowser.h"
#include "camera/RotationPickerRow.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "recording/AddCameraSheet.h"
#include "recording/NoiseCutPanel.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingScreenRules.h"
#include "recording/SheetDialog.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/TranscriptionService.h" // LiveTranscriber.h needs it whole
#include "ui/MenuText.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ToggleSwitch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Plain text keeps characters such as "<" from being read as markup. The colour comes from a
// palette role rather than a fixed value, so it follows the palette.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(TextStyle::caption));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Text for display only. The stored form comes from rawValue, so this wording can change without
// touching saved settings.
QString modeText(RecordingChannelMode mode)
{
    switch (mode) {
    case RecordingChannelMode::all:
        return QStringLiteral("全チャンネル(最高・大容量)");
    case RecordingChannelMode::micsOnly:
        return QStringLiteral("マイクのみ(推奨)");
    case RecordingChannelMode::stereoMix:
        break;
    }
    return QStringLiteral("ステレオミックス(最小)");
}

} // namespace

// The initializers read from the parameter and not from m_objects, so they do not depend on the
// order in which the members are declared. The audio settings are read once here; after that each
// handler updates the member and the defaults together.
RecordingSetupSheet::RecordingSetupSheet(const RecordingObjects& objects, QWidget* parent)
    : QDialog(parent)
    , m_objects(objects)
    , m_channelModeValue(recordingChannelModeSetting(objects.defaults))
    , m_use16Bit(objects.defaults.boolValue(recordingsettings::kBitDepth16Key, false))
    , m_enabledMics(storedEnabledMics(objects.defaults))
    , m_useCompressed(recordingCompressedSetting(objects.defaults))
{
    setMinimumSize(480, 540);
    auto* outer = new QVBoxLayout(this);
    m_done
        = sheetdialog::addToolbar(this, outer, QStringLiteral("収録設定"), QStringLiteral("完了"));
    QWidget* form = sheetdialog::addScrollPage(this, outer);
    auto* sections = new QVBoxLayout(form);
    sections->setSpacing(14);

    auto* modeSection = new QGroupBox(QStringLiteral("収録モード"), form);
    auto* modeLayout = new QVBoxLayout(modeSection);
    m_mode = new SegmentedControl(
        { QStringLiteral("音声のみ"), QStringLiteral("ビデオ + 音声") }, modeSection);
    m_mode->setAccessibleName(QStringLiteral("収録モード"));
    // Index 1 means video, and refresh() uses the same mapping in the other direction.
    connect(m_mode, &SegmentedControl::currentIndexChanged, this,
        [this](int index) { setRecordsVideo(index == 1); });
    modeLayout->addWidget(m_mode);
    sections->addWidget(modeSection);

    auto* noiseSection = new QGroupBox(QStringLiteral("ノイズ除去"), form);
    auto* noiseLayout = new QVBoxLayout(noiseSection);
    m_noise = new NoiseCutPanel(objects.defaults, objects.services, noiseSection);
    noiseLayout->addWidget(m_noise);
    noiseLayout->addWidget(caption(
        QStringLiteral("収録後に自動でノイズを除去します(元に戻せます)。声を痩せさせないよう、"
                       "話者の声を登録して守れます。端末に余裕があれば収録中のモニター音も"
                       "リアルタイムでクリーンに。"),
        noiseSection));
    sections->addWidget(noiseSection);

    // The build functions create their section with the dialog as parent; it is then moved into
    // the scrolling form. The section is kept in a member because refresh() hides it and the
    // camera rows are created inside it.
    m_cameraSection = buildCameraSection();
    m_cameraSection->setParent(form);
    sections->addWidget(m_cameraSection);
    QGroupBox* audio = buildAudioSection();
    audio->setParent(form);
    sections->addWidget(audio);
    QGroupBox* live = buildLiveSection();
    live->setParent(form);
    sections->addWidget(live);
    sections->addStretch(1);
    // refresh() touches widgets of the camera, audio and live sections, so it may be connected and
    // run only after all of them are built.
    connectRecordingObjects(objects, this, [this] { refresh(); });
    refresh();
}

// Removes the add-camera sheet while the members of this dialog still exist. Child widgets are
// otherwise deleted in the QWidget destructor, after those members are gone. Deleting a null
// pointer does nothing.
RecordingSetupSheet::~RecordingSetupSheet()
{
    delete m_addCameraSheet;
}

// Only the frame is built here: the layout for the rows stays empty until rebuildCameraRows()
// fills it from the devices present.
QGroupBox* RecordingSetupSheet::buildCameraSection()
{
    auto* section = new QGroupBox(QStringLiteral("カメラ(複数選択で同時収録)"), this);
    auto* layout = new QVBoxLayout(section);
    m_cameraRowsLayout = new QVBoxLayout;
    m_cameraRowsLayout->setSpacing(4);
    layout->addLayout(m_cameraRowsLayout);
    m_addCamera = new QPushButton(
        symbols::icon(QStringLiteral("plus.circle.fill"), colors::themeAccent(), 16),
        QStringLiteral("カメラを追加(iPhone / UVC)…"), section);
    m_addCamera->setFlat(true);
    QPalette accent = m_addCamera->palette();
    accent.setColor(QPalette::ButtonText, colors::themeAccent());
    m_addCamera->setPalette(accent);
    connect(m_addCamera, &QPushButton::clicked, this, &RecordingSetupSheet::presentAddCamera);
    layout->addWidget(m_addCamera, 0, Qt::AlignLeft);
    auto* rotationRow = new QFormLayout;
    m_rotation = new QComboBox(section);
    // The items follow allRotationSettings(), and both the handler below and refresh() translate
    // between row and setting by position in that list. Sorting or filtering the items here would
    // select the wrong rotation.
    for (RotationSetting r : allRotationSettings()) {
        const RotationPickerRow row = rotationPickerRow(r);
        m_rotation->addItem(row.text, row.tag);
    }
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex().
    connect(m_rotation, &QComboBox::activated, this,
        [this](int index) { m_objects.camera.setRotation(allRotationSettings().at(index)); });
    rotationRow->addRow(QStringLiteral("向き"), m_rotation);
    layout->addLayout(rotationRow);
    return section;
}

// The controls are drawn from the members, while the size estimate reads the defaults. Each
// handler therefore updates both before it calls refresh(); with only one of them written, the
// controls and the estimate would disagree.
QGroupBox* RecordingSetupSheet::buildAudioSection()
{
    auto* section = new QGroupBox(QStringLiteral("オーディオ入力"), this);
    auto* layout = new QVBoxLayout(section);
    auto* values = new QFormLayout;
    m_device = new QLabel(section);
    // The device name comes from outside the program and is shown literally, not as rich text.
    m_device->setTextFormat(Qt::PlainText);
    values->addRow(QStringLiteral("デバイス"), m_device);
    m_channels = new QLabel(section);
    values->addRow(QStringLiteral("チャンネル"), m_channels);
    m_channelMode = new QComboBox(section);
    // Row n is mode n of allRecordingChannelModes(), which the handler and refresh() both rely on.
    for (RecordingChannelMode mode : allRecordingChannelModes())
        m_channelMode->addItem(modeText(mode), rawValue(mode));
    connect(m_channelMode, &QComboBox::activated, this, [this](int index) {
        m_channelModeValue = allRecordingChannelModes().at(index);
        saveRecordingChannelMode(m_objects.defaults, m_channelModeValue);
        refresh();
    });
    values->addRow(QStringLiteral("記録するチャンネル"), m_channelMode);
    layout->addLayout(values);

    // The toggles get a container of their own, so that the whole group can be hidden at once
    // while rebuildMicToggles() adds and deletes its content.
    m_micBox = new QWidget(section);
    m_micLayout = new QVBoxLayout(m_micBox);
    m_micLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_micBox);

    auto* formats = new QFormLayout;
    m_format = new QComboBox(section);
    m_format->addItem(QStringLiteral("圧縮 AAC(小容量・推奨)"), true);
    m_format->addItem(QStringLiteral("非圧縮 WAV(最高音質)"), false);
    connect(m_format, &QComboBox::activated, this, [this](int index) {
        // Row 0 is the compressed format. The handler goes by the row, not by the item's data, so
        // the order of the two items above matters.
        m_useCompressed = index == 0;
        m_objects.defaults.setBool(recordingsettings::kCompressedKey, m_useCompressed);
        refresh();
    });
    formats->addRow(QStringLiteral("録音形式"), m_format);
    m_bitDepth = new QComboBox(section);
    m_bitDepth->addItem(QStringLiteral("24bit(高音質)"), false);
    m_bitDepth->addItem(QStringLiteral("16bit(小さい)"), true);
    connect(m_bitDepth, &QComboBox::activated, this, [this](int index) {
        // Row 1 is 16 bit; here too the row decides.
        m_use16Bit = index == 1;
        m_objects.defaults.setBool(recordingsettings::kBitDepth16Key, m_use16Bit);
        refresh();
    });
    formats->addRow(QStringLiteral("ビット深度"), m_bitDepth);
    // The form layout creates this label in addRow, so it can be fetched only afterwards. It is
    // kept so that the label disappears together with its field.
    m_bitDepthRow = formats->labelForField(m_bitDepth);
    layout->addLayout(formats);
    m_estimate = caption({}, section);
    layout->addWidget(m_estimate);
    return section;
}

// The switch acts on the transcriber directly and keeps no copy in this dialog; refresh() reads
// the state back from there.
QGroupBox* RecordingSetupSheet::buildLiveSection()
{
    auto* section = new QGroupBox(QStringLiteral("ライブ文字起こし"), this);
    auto* row = new QHBoxLayout(section);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel(QStringLiteral("収録中に文字起こしを表示"), section));
    texts->addWidget(caption(
        QStringLiteral("約6秒ごとに軽量モデルでプレビュー(確定版は収録後に高精度で作り直します)"),
        section));
    row->addLayout(texts, 1);
    m_live = new ToggleSwitch(section);
    m_live->setText(QStringLiteral("収録中に文字起こしを表示"));
    connect(m_live, &ToggleSwitch::toggled, this,
        [this](bool on) { m_objects.liveTranscriber.setEnabled(on); });
    row->addWidget(m_live, 0, Qt::AlignVCenter);
    return section;
}

// Starts the camera search and the noise panel on the first real showing, not in the constructor.
// Spontaneous show events come from the window system, for example when a minimized window
// returns, and must not count as that first showing.
void RecordingSetupSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_appeared || event->spontaneous())
        return;
    m_appeared = true;
    m_objects.camera.refreshCameras();
    m_noise->appear();
}

bool RecordingSetupSheet::recordsVideo() const
{
    return !m_objects.camera.selectedCameraIDs().isEmpty();
}

// Changes the camera selection, since that is what recordsVideo() reads. Switching on selects the
// first available camera, but only when none is selected, so an existing choice survives.
// Switching off deselects every camera.
void RecordingSetupSheet::setRecordsVideo(bool video)
{
    CameraCaptureEngine& camera = m_objects.camera;
    if (video) {
        if (!camera.availableCameras().isEmpty() && camera.selectedCameraIDs().isEmpty())
            camera.toggleCamera(camera.availableCameras().first().uniqueID);
    } else {
        // The loop runs over a list taken beforehand, because each toggle changes the engine's
        // selection.
        const QStringList selected = camera.selectedCameraIDs();
        for (const QString& id : selected)
            camera.toggleCamera(id);
    }
    // Needed even when nothing was selected: without an available camera recordsVideo() stays
    // false, and this puts the control back to audio only.
    refresh();
}

bool RecordingSetupSheet::micEnabled(int channel) const
{
    return recordingscreen::micToggleState(m_enabledMics, channel);
}

// Returns false when the change is refused because it would leave no mic on; the member and the
// defaults then stay as they were. The first change from an empty set stores the offered channels
// explicitly: with four choices, switching 1 off stores 0, 2 and 3.
bool RecordingSetupSheet::setMicEnabled(int channel, bool on)
{
    const std::optional<QSet<int>> next = recordingscreen::toggledMics(m_enabledMics,
        recordingscreen::micChoices(
            m_objects.document.project(), m_objects.recorder.inputChannelCount()),
        channel, on);
    if (next) {
        m_enabledMics = *next;
        // A QSet has no defined order. Sorting makes equal choices produce equal stored arrays.
        QList<int> sorted(m_enabledMics.cbegin(), m_enabledMics.cend());
        std::sort(sorted.begin(), sorted.end());
        QJsonArray stored;
        for (int c : sorted)
            stored.append(c);
        m_objects.defaults.setArray(recordingsettings::kEnabledMicsKey, stored);
    }
    // Also runs after a refusal, since the clicked box has already changed its mark and must be
    // set back.
    refresh();
    return next.has_value();
}

// Until the recorder reports a channel count and a rate, one channel and 48000 Hz stand in. The
// count in the text is that of the input, not of the recorded channels: with 12 inputs and four
// mics the size covers four channels while the text says 12ch.
QString RecordingSetupSheet::sizeEstimate() const
{
    const int n = std::max(1, m_objects.recorder.inputChannelCount());
    const double rate
        = m_objects.recorder.inputSampleRate() > 0 ? m_objects.recorder.inputSampleRate() : 48000;
    return recordingscreen::sizeEstimateText(
        estimatedGigabytesPerHour(m_objects.defaults, n, rate), n);
}

// Can be called at any time after construction and any number of times, as it only redraws the
// present state. Each control is set under a QSignalBlocker where its signal would otherwise act
// on the engine or the transcriber.
void RecordingSetupSheet::refresh()
{
    // Without this, setCurrentIndex() could call setRecordsVideo(), which changes the camera
    // selection and calls refresh() again. The blocker holds until the function ends.
    const QSignalBlocker blockMode(m_mode);
    m_mode->setCurrentIndex(recordsVideo() ? 1 : 0);
    // A selected camera keeps the section visible even when no device is listed any more, so the
    // user can still see that video is on.
    m_cameraSection->setVisible(recordsVideo() || !m_objects.camera.availableCameras().isEmpty());
    rebuildCameraRows();
    {
        const QSignalBlocker block(m_rotation);
        m_rotation->setCurrentIndex(
            int(allRotationSettings().indexOf(m_objects.camera.rotation())));
    }

    RecordingEngine& recorder = m_objects.recorder;
    m_device->setText(recorder.inputDeviceName());
    m_channels->setText(QString::number(recorder.inputChannelCount()) + QStringLiteral("ch"));
    {
        const QSignalBlocker block(m_channelMode);
        m_channelMode->setCurrentIndex(int(allRecordingChannelModes().indexOf(m_channelModeValue)));
    }
    rebuildMicToggles();
    {
        const QSignalBlocker block(m_format);
        m_format->setCurrentIndex(m_useCompressed ? 0 : 1);
        const QSignalBlocker blockDepth(m_bitDepth);
        m_bitDepth->setCurrentIndex(m_use16Bit ? 1 : 0);
    }
    // The bit depth plays no part in the compressed size, so its row is hidden there. The chosen
    // value stays stored and shows again when the format returns to uncompressed.
    m_bitDepth->setVisible(!m_useCompressed);
    if (m_bitDepthRow)
        m_bitDepthRow->setVisible(!m_useCompressed);
    m_estimate->setText(sizeEstimate());
    // Keeps setChecked() from passing the state just read back to the transcriber.
    const QSignalBlocker blockLive(m_live);
    m_live->setChecked(m_objects.liveTranscriber.isEnabled());
}

// Works in two stages: rows are created only when the list of devices and phones has changed, and
// the marks and texts of the camera rows are then updated on each call.
void RecordingSetupSheet::rebuildCameraRows()
{
    CameraCaptureEngine& camera = m_objects.camera;
    const QList<CameraDeviceInfo> devices = camera.availableCameras();
    const QList<RemotePeer> peers = m_objects.remoteCameras.connectedPeers();
    // The key for that comparison. It holds id and name of each camera and the name of each phone,
    // in order, so a renamed or reordered device also leads to new rows.
    QStringList listed;
    for (const CameraDeviceInfo& device : devices)
        listed.append(device.uniqueID + QLatin1Char('\n') + device.localizedName);
    for (const RemotePeer& peer : peers)
        listed.append(QStringLiteral("iPhone\n") + peer.displayName);
    // The same rows: only the marks and the badge change. A row rebuilt under the
    // keyboard's focus would hand it to another button, which the next Space pressed.
    if (listed != m_cameraRowsListed) {
        // Deleting a widget also takes it out of its layout, so the layout needs no clearing of
        // its own.
        for (QPushButton* row : std::as_const(m_cameraRows))
            delete row;
        for (QLabel* row : std::as_const(m_phoneRows))
            delete row;
        m_cameraRows.clear();
        m_phoneRows.clear();
        m_cameraRowsListed = listed;
        for (const CameraDeviceInfo& device : devices) {
            auto* row = new QPushButton(m_cameraSection);
            row->setFlat(true);
            row->setObjectName(QStringLiteral("camera:") + device.uniqueID);
            row->setStyleSheet(QStringLiteral("text-align: left;"));
            // The handler outlives this loop and its device list, so it captures a copy of the id.
            const QString id = device.uniqueID;
            connect(row, &QPushButton::clicked, this, [this, id] {
                m_objects.camera.toggleCamera(id);
                refresh();
            });
            m_cameraRowsLayout->addWidget(row);
            m_cameraRows.append(row);
        }
        for (const RemotePeer& peer : peers) {
            auto* label = new QLabel(m_cameraSection);
            label->setTextFormat(Qt::PlainText);
            label->setText(peer.displayName + QStringLiteral("(iPhone・接続済み)"));
            QPalette ink = label->palette();
            ink.setColor(QPalette::WindowText, colors::themeInk());
            label->setPalette(ink);
            m_cameraRowsLayout->addWidget(label);
            m_phoneRows.append(label);
        }
    }
    const QStringList selected = camera.selectedCameraIDs();
    // Rows and devices pair up by index. This holds because m_cameraRows was filled in device
    // order and is rebuilt as soon as that order changes.
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const CameraDeviceInfo& device = devices.at(i);
        const bool on = selected.contains(device.uniqueID);
        // The first id in the selection order is the main camera, whatever its place in the list:
        // with B selected before A, the mark goes to B.
        const bool main = !selected.isEmpty() && selected.first() == device.uniqueID;
        QPushButton* row = m_cameraRows.at(i);
        row->setIcon(
            symbols::icon(on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                colors::themeAccent(), 18));
        // The device's name as it reads: a lone "&" would mark a shortcut and vanish.
        const QString name = menuText(device.localizedName);
        row->setText(main ? name + QStringLiteral("    メイン") : name);
    }
}

void RecordingSetupSheet::rebuildMicToggles()
{
    const QList<recordingscreen::ChannelChoice> choices = recordingscreen::micChoices(
        m_objects.document.project(), m_objects.recorder.inputChannelCount());
    // Toggles matter only in the mics-only mode. With a single choice there is nothing to switch,
    // as the last mic cannot be turned off.
    const bool shown = m_channelModeValue == RecordingChannelMode::micsOnly && choices.size() >= 2;
    m_micBox->setVisible(shown);
    // The same channels: only the states change. A toggle rebuilt under the keyboard's
    // focus would hand it to another control, which the next Space then pressed.
    if (shown && choices == m_micChoices) {
        for (qsizetype i = 0; i < choices.size(); ++i) {
            const QSignalBlocker block(m_micToggles.at(i));
            m_micToggles.at(i)->setChecked(micEnabled(choices.at(i).index));
        }
        return;
    }
    for (QCheckBox* toggle : std::as_const(m_micToggles))
        delete toggle;
    m_micToggles.clear();
    // Cleared together with the toggles, so that a later call that shows them again cannot take
    // the update path above with no toggles to update.
    m_micChoices.clear();
    if (!shown)
        return;
    m_micChoices = choices;
    for (const recordingscreen::ChannelChoice& choice : choices) {
        auto* toggle = new QCheckBox(menuText(choice.name), m_micBox);
        toggle->setChecked(micEnabled(choice.index));
        const int index = choice.index;
        // The change is queued because setMicEnabled() ends in refresh(), which may delete this
        // very checkbox; it must first finish handling its click. With the dialog as context, a
        // call still waiting is dropped if the dialog is destroyed. clicked is used because
        // setChecked() does not emit it, so drawing the state does not store it.
        connect(toggle, &QCheckBox::clicked, this, [this, index](bool on) {
            // A refused switch-off springs back in the refresh.
            QMetaObject::invokeMethod(
                this, [this, index, on] { setMicEnabled(index, on); }, Qt::QueuedConnection);
        });
        m_micLayout->addWidget(toggle);
        m_micToggles.append(toggle);
    }
}

// Passes the member pointer along with a function that creates the sheet; the destructor relies on
// that same member to delete it.
void RecordingSetupSheet::presentAddCamera()
{
    sheetdialog::presentOnce(m_addCameraSheet,
        [this] { return new AddCameraSheet(m_objects.camera, m_objects.remoteCameras, this); });
}
