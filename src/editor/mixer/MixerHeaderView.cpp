#include "editor/mixer/MixerHeaderView.h"

#include "editor/mixer/MemorySaveDialog.h"
#include "editor/mixer/MixerConsole.h"
#include "editor/mixer/MixerLayout.h"
#include "recording/RecordingEngine.h"
#include "ui/MenuText.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/Symbols.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace
{
constexpr double kVolumeSteps = 1000.0;
constexpr int kIconSize = 14;

QString orangeText()
{
    return QStringLiteral("color: %1;").arg(MixerLayout::systemOrange().name());
}
} // namespace

MixerHeaderView::MixerHeaderView(MixerConsole& console, QWidget* parent)
    : QWidget(parent)
    , m_console(console)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    // Input device.
    auto* deviceRow = new QHBoxLayout;
    deviceRow->setSpacing(8);
    auto* inputLabel = new QLabel(QStringLiteral("入力"), this);
    inputLabel->setFont(textFont(TextStyle::caption));
    m_devices = new QComboBox(this);
    m_devices->setMaximumWidth(MixerLayout::kDevicePickerMaxWidth);
    m_devices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_devices->setAccessibleName(QStringLiteral("入力"));
    inputLabel->setBuddy(m_devices);
    m_refresh = new QToolButton(this);
    m_refresh->setIcon(
        symbols::icon(QStringLiteral("arrow.clockwise"), colors::themeAccentLight()));
    m_refresh->setToolTip(QStringLiteral("デバイス一覧を更新"));
    m_refresh->setAccessibleName(QStringLiteral("デバイス一覧を更新"));
    m_refresh->setAutoRaise(true);
    deviceRow->addWidget(inputLabel);
    deviceRow->addWidget(m_devices);
    deviceRow->addWidget(m_refresh);
    row->addLayout(deviceRow);
    connect(m_devices, &QComboBox::activated, this, [this](int index) {
        m_console.selectInputDevice(m_devices->itemData(index).toUInt());
        refresh(); // a refused switch shows the previous device again
    });
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_console.refreshDevices(); });

    // Memories.
    m_memoryButton = new QToolButton(this);
    m_memoryButton->setText(QStringLiteral("メモリー"));
    m_memoryButton->setIcon(symbols::icon(QStringLiteral("square.stack"), colors::themeInk(80)));
    m_memoryButton->setIconSize(QSize(kIconSize, kIconSize));
    m_memoryButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_memoryButton->setFont(textFont(TextStyle::caption));
    m_memoryButton->setAutoRaise(true);
    m_memoryButton->setPopupMode(QToolButton::InstantPopup);
    m_memoryMenu = new QMenu(m_memoryButton);
    m_memoryButton->setMenu(m_memoryMenu);
    row->addWidget(m_memoryButton);
    connect(m_memoryMenu, &QMenu::aboutToShow, this, [this] {
        // Another window may have saved or deleted one meanwhile.
        m_console.reloadMemories();
        rebuildMemoryMenu();
    });
    connect(&m_console, &MixerConsole::memoriesChanged, this, [this] { rebuildMemoryMenu(); });

    // Flatten.
    m_flatten = new QPushButton(this);
    m_flatten->setIconSize(QSize(kIconSize, kIconSize));
    m_flatten->setFont(textFont(TextStyle::caption, QFont::Medium));
    m_flatten->setToolTip(QStringLiteral(
        "各チャンネルの音量を自動で揃えます(小さいchを持ち上げる)。取り消し可・非破壊。"));
    m_flatten->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; }").arg(colors::themeAccentLight().name()));
    row->addWidget(m_flatten);
    connect(m_flatten, &QPushButton::clicked, this, [this] { m_console.flatten(); });
    connect(&m_console, &MixerConsole::isFlatteningChanged, this, [this] { refresh(); });

    // Headphone monitoring.
    m_monitorControls = new QWidget(this);
    auto* monitor = new QHBoxLayout(m_monitorControls);
    monitor->setContentsMargins(0, 0, 0, 0);
    monitor->setSpacing(6);
    auto* phones = new QLabel(m_monitorControls);
    phones->setPixmap(symbols::pixmap(
        QStringLiteral("headphones"), MixerLayout::systemOrange(), kIconSize, devicePixelRatioF()));
    m_volume = new QSlider(Qt::Horizontal, m_monitorControls);
    m_volume->setRange(0, int(MixerLayout::kMonitorVolumeMax * kVolumeSteps));
    m_volume->setFixedWidth(MixerLayout::kMonitorVolumeWidth);
    m_volume->setAccessibleName(QStringLiteral("モニター音量"));
    m_stop = new QPushButton(QStringLiteral("停止"), m_monitorControls);
    m_stop->setFlat(true);
    m_stop->setFont(textFont(TextStyle::caption));
    m_stop->setStyleSheet(QStringLiteral("QPushButton { border: none; %1 }").arg(orangeText()));
    m_stop->setCursor(Qt::PointingHandCursor);
    monitor->addWidget(phones);
    monitor->addWidget(m_volume);
    monitor->addWidget(m_stop);
    row->addWidget(m_monitorControls);
    row->addStretch(1);
    connect(m_volume, &QSlider::valueChanged, this,
        [this](int raw) { m_console.setMonitorVolume(raw / kVolumeSteps); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_console.stopMonitoring(); });

    rebuildMemoryMenu();
    refresh();
}

void MixerHeaderView::refreshDevices()
{
    RecordingEngine* recorder = m_console.recorder();
    const QList<AudioInputDevice> devices
        = recorder ? recorder->availableDevices() : QList<AudioInputDevice>();
    const QSignalBlocker blocker(m_devices);
    // Project edits refresh the header too: the list is rebuilt only when it changed.
    if (devices != m_shownDevices) {
        m_shownDevices = devices;
        m_devices->clear();
        for (const AudioInputDevice& device : devices)
            m_devices->addItem(mixer::deviceTitle(device), QVariant::fromValue(device.id));
    }
    m_devices->setCurrentIndex(
        recorder ? m_devices->findData(QVariant::fromValue(recorder->selectedDeviceID())) : -1);
}

void MixerHeaderView::refresh()
{
    RecordingEngine* recorder = m_console.recorder();
    const bool recording = m_console.isRecording();
    refreshDevices();
    m_devices->setEnabled(recorder && !recording);
    m_refresh->setEnabled(recorder && !recording);

    const int channels = m_console.channelCount();
    m_memoryButton->setEnabled(channels >= 1);
    m_flatten->setVisible(channels >= 2);
    const bool flattening = m_console.isFlattening();
    m_flatten->setEnabled(!flattening);
    // While it runs the face is a small progress symbol alone.
    m_flatten->setText(flattening ? QString() : QStringLiteral("フラット化"));
    m_flatten->setIcon(
        symbols::icon(flattening ? QStringLiteral("progress")
                                 : QStringLiteral("slider.horizontal.below.rectangle"),
            colors::themeAccentLight()));

    const bool monitoring = !m_console.monitor().isOff();
    m_monitorControls->setVisible(monitoring);
    if (recorder) {
        const QSignalBlocker blocker(m_volume);
        m_volume->setValue(int(std::lround(recorder->monitorVolume() * kVolumeSteps)));
    }
}

void MixerHeaderView::rebuildMemoryMenu()
{
    m_memoryMenu->clear();
    const QList<MixerMemory>& memories = m_console.memories();
    if (memories.isEmpty())
        m_memoryMenu->addAction(QStringLiteral("保存されたメモリーはありません"))
            ->setEnabled(false);
    for (const MixerMemory& memory : memories)
        m_memoryMenu->addAction(menuText(mixer::memoryTitle(memory)), this,
            [this, memory] { m_console.recallMemory(memory); });
    m_memoryMenu->addSeparator();
    m_memoryMenu->addAction(
        QStringLiteral("現在の設定を保存…"), this, [this] { presentSaveDialog(); });
    if (!memories.isEmpty()) {
        QMenu* remove = m_memoryMenu->addMenu(QStringLiteral("削除"));
        for (const MixerMemory& memory : memories)
            remove->addAction(menuText(memory.name), this,
                [this, id = memory.id] { m_console.deleteMemory(id); });
    }
    m_memoryMenu->addSeparator();
    m_memoryMenu->addAction(
        QStringLiteral("リセット(初期値に戻す)"), this, [this] { m_console.resetMixer(); });
}

void MixerHeaderView::presentSaveDialog()
{
    auto* dialog = new MemorySaveDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(
        dialog, &QDialog::accepted, this, [this, dialog] { m_console.saveMemory(dialog->name()); });
    dialog->open();
}
