#pragma once

#include "audio/InputDevices.h"

#include <QList>
#include <QWidget>

class MixerConsole;
class QComboBox;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;

// The mixer's header row: the input picker with its refresh button, the memory
// menu with its save dialog, the flatten button and, while the headphones play
// something, the monitor volume and "停止". Main thread.
class MixerHeaderView final : public QWidget
{
    Q_OBJECT
public:
    explicit MixerHeaderView(MixerConsole& console, QWidget* parent = nullptr);

    void refresh();

    QComboBox* devicePicker() const { return m_devices; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* memoryButton() const { return m_memoryButton; }
    QMenu* memoryMenu() const { return m_memoryMenu; }
    QPushButton* flattenButton() const { return m_flatten; }
    QWidget* monitorControls() const { return m_monitorControls; }
    QSlider* monitorVolume() const { return m_volume; }
    QPushButton* stopMonitorButton() const { return m_stop; }
    // Opens the save dialog (also the menu's "現在の設定を保存…").
    void presentSaveDialog();

private:
    void rebuildMemoryMenu();
    void refreshDevices();

    MixerConsole& m_console;
    QComboBox* m_devices = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_memoryButton = nullptr;
    QMenu* m_memoryMenu = nullptr;
    QPushButton* m_flatten = nullptr;
    QWidget* m_monitorControls = nullptr;
    QSlider* m_volume = nullptr;
    QPushButton* m_stop = nullptr;
    QList<AudioInputDevice> m_shownDevices;
};
