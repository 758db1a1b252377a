#pragma once

#include "model/BGMClip.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSlider;
class QToolButton;
class ToggleSwitch;

// The settings of one music clip (gain, fades, ducking, looping, mute, delete) in
// the clip bar's popover. The controls edit a draft made at the first edit; a slider
// reports every value live and commits once at its release, the switch and the mute
// button commit at once. It never writes the project itself. Main thread.
class BGMClipSettingsView final : public QWidget
{
    Q_OBJECT
public:
    using UpdateCallback = std::function<void(const BGMClip& clip, bool commit)>;

    BGMClipSettingsView(const BGMClip& clip, UpdateCallback onUpdate,
        std::function<void()> onDelete, QWidget* parent = nullptr);

    // Closes the presentation; run before onDelete.
    std::function<void()> dismiss;

    // The clip the controls show: the draft when there is one.
    const BGMClip& current() const { return m_draft ? *m_draft : m_clip; }
    const std::optional<BGMClip>& draft() const { return m_draft; }

    // The clip as the lane holds it now; shown until the first edit.
    void setClip(const BGMClip& clip);

    // The value texts.
    static QString lengthText(double seconds);
    static QString gainText(double gain);
    static QString fadeText(double seconds);
    static QString duckText(double amount);

    enum class Field { gain, fadeIn, fadeOut, duckAmount };
    // A slider's value written (live) and its drag ended; what the controls do.
    void writeValue(Field field, double value);
    void endSliderDrag();
    void setLoops(bool loops);
    void toggleMute();
    void deleteClip();

private:
    void refresh();
    QSlider* makeSlider(Field field, double maximum);

    BGMClip m_clip;
    std::optional<BGMClip> m_draft;
    UpdateCallback m_onUpdate;
    std::function<void()> m_onDelete;
    bool m_refreshing = false;

    QLabel* m_name = nullptr;
    QLabel* m_length = nullptr;
    QSlider* m_gain = nullptr;
    QSlider* m_fadeIn = nullptr;
    QSlider* m_fadeOut = nullptr;
    QSlider* m_duck = nullptr;
    QLabel* m_gainText = nullptr;
    QLabel* m_fadeInText = nullptr;
    QLabel* m_fadeOutText = nullptr;
    QLabel* m_duckText = nullptr;
    ToggleSwitch* m_loop = nullptr;
    QToolButton* m_mute = nullptr;
};
