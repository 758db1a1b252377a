#pragma once

#include "editor/common/LiveEditGesture.h"
#include "model/BGMClip.h"
#include "model/PodProject.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Defaults;
class PlaybackEngine;
class QUndoStack;
class QuiltraDocument;
class ToastCenter;
struct SoundPreset;

// What the music lane does, without its widgets: the output-time axis, live and
// committed clip edits (one undo step per gesture), deleting with an undo toast and
// adding music from a file or a preset (converted on a worker). Main thread.
class BGMLaneController final : public QObject
{
    Q_OBJECT
public:
    struct Inputs {
        QuiltraDocument& document;
        PlaybackEngine& player;
        ToastCenter& toast;
        Defaults& defaults;
        std::function<std::optional<QString>()> primaryAudioPath;
        std::function<QString()> documentPath; // empty while never saved
        std::function<QUndoStack*()> undoStack; // session, else window; may be null
        std::function<void(const QString&)> onError;
    };

    static constexpr double kDefaultGain = 0.35;
    static constexpr double kDefaultFadeIn = 2.0;
    static constexpr double kDefaultFadeOut = 3.0;
    static constexpr double kDefaultDuck = 0.7;

    explicit BGMLaneController(Inputs inputs, QObject* parent = nullptr);
    ~BGMLaneController() override;

    const PodProject& project() const;
    PlaybackEngine& player() const { return m_in.player; }
    Defaults& defaults() const { return m_in.defaults; }
    bool canAdd() const;
    // An addition is converting: the add menu waits for it.
    bool isAdding() const { return m_adding; }

    // Output seconds of the kept blocks.
    double editedDuration() const;
    // max(1, edited, the end of the last clip).
    double timelineDuration() const;
    static double timelineDuration(const PodProject& project);

    // A whole edited clip: live (commit false) straight into the project, committed
    // as one undo step back to where the gesture began.
    void updateClip(const BGMClip& clip, bool commit);
    // A gesture that ends without its commit (a popover closed mid-drag, a lost
    // pointer) keeps what it wrote as one step.
    void endGesture();
    void deleteClip(const BGMClip& clip);

    // The music of a chosen file (the first of paths) or a preset, added at the
    // playhead's output time while playing, else at 0.
    QFuture<void> importFromFile(const QStringList& paths);
    QFuture<void> addFromPreset(const SoundPreset& preset);
    QList<SoundPreset> bgmPresets() const;

Q_SIGNALS:
    void addingChanged(bool adding);
    // The project changed: the lane redraws.
    void changed();

private:
    // base names the clip and, with "bgm-" before it, its file in the package.
    QFuture<void> add(const QString& source, const QString& failure, const QString& base);
    void setAdding(bool adding);
    QUndoStack* undoStack() const;

    Inputs m_in;
    LiveEditGesture m_gesture;
    bool m_adding = false;
};
