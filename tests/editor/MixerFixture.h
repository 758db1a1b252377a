#pragma once

#include "audio/InputDevices.h"
#include "editor/EditorServices.h"
#include "editor/ProjectViewModel.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "support/AudioDeviceFixtures.h"
#include "support/MediaFixtures.h"
#include "ui/CoachTourController.h"
#include "ui/ToastCenter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUndoStack>

#include <memory>

// One editor window's model as the mixer sees it: a package folder (or none, never
// saved), the window's undo stack (or none), toasts and settings (the program's one
// settings object, which other windows may share).
struct MixerWindowOptions {
    bool saved = true;
    bool withUndo = true;
    Defaults* sharedDefaults = nullptr; // null: this window's own
};

class MixerWindow
{
public:
    using Options = MixerWindowOptions;

    explicit MixerWindow(Options options = Options())
    {
        if (options.saved) {
            packagePath = dir.filePath(QStringLiteral("Show.quiltra"));
            QDir().mkpath(packagePath + QStringLiteral("/Audio"));
        }
        ownDefaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("defaults.json")));
        defaults = options.sharedDefaults ? options.sharedDefaults : ownDefaults.get();
        model = std::make_unique<ProjectViewModel>(
            ProjectViewModel::Context {
                document, packagePath, options.withUndo ? &undo : nullptr, toast, tour, *defaults },
            EditorServices());
    }

    // A first track of channels with no file behind it.
    void addTrack(int channels)
    {
        document.updateProject(nullptr, [&](PodProject& p) {
            Track t;
            t.fileName = QStringLiteral("take.wav");
            t.channelCount = channels;
            p.tracks.append(t);
        });
    }

    // A take in "Audio" whose channel c is a sine at peak levelsDb[c] dBFS, as the
    // first track.
    bool addTake(const QList<double>& levelsDb)
    {
        const QString folder = packagePath.isEmpty() ? dir.path() : packagePath + "/Audio";
        QStringList merge { QStringLiteral("-M") };
        for (qsizetype c = 0; c < levelsDb.size(); ++c) {
            const QString part = dir.filePath(QStringLiteral("part%1.wav").arg(c));
            if (!fixtures::run(QStringLiteral("sox"),
                    { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                        QStringLiteral("-b"), QStringLiteral("16"), part, QStringLiteral("synth"),
                        QStringLiteral("3"), QStringLiteral("sine"), QString::number(300 + 200 * c),
                        QStringLiteral("gain"), QString::number(levelsDb[c]) }))
                return false;
            merge.append(part);
        }
        merge.append(folder + QStringLiteral("/take.wav"));
        if (!fixtures::run(QStringLiteral("sox"), merge))
            return false;
        addTrack(int(levelsDb.size()));
        return true;
    }

    QTemporaryDir dir;
    QString packagePath;
    std::unique_ptr<Defaults> ownDefaults;
    Defaults* defaults = nullptr;
    QuiltraDocument document;
    QUndoStack undo;
    ToastCenter toast;
    CoachTourController tour;
    std::unique_ptr<ProjectViewModel> model;
};

namespace mixertest
{

// The ALSA test devices: "studio_mic4" (the default input) and "studio_mic2", each
// playing tones long enough for a test. Call once, before PortAudio is first used.
inline bool useTestDevices(const QTemporaryDir& dir)
{
    const QString mic4 = dir.filePath(QStringLiteral("studio_mic4.raw"));
    if (!fixtures::multichannelRaw(mic4, 30.0))
        return false;
    fixtures::useTestAudioDevices(mic4);
    return fixtures::feedTestCaptureDevice(
        fixtures::kTestMic2, dir.filePath(QStringLiteral("studio_mic2.raw")), 30.0);
}

inline quint32 deviceId(const QString& name)
{
    for (const AudioInputDevice& d : listInputDevices())
        if (d.name == name)
            return d.id;
    return 0;
}

} // namespace mixertest
