#pragma once

#include "library/SoundPreset.h"

#include <QFuture>
#include <QList>
#include <QString>

class Defaults;

// The sound library: an ordered index of entries in the settings and a flat
// folder of copied audio files. No object and no cache: each call reads or
// writes the settings and the folder directly. Main thread.

inline const QString kSoundPresetsKey = QStringLiteral("soundPresets");
// Where an index that could not be read is set aside before a new one replaces it.
inline const QString kSoundPresetsBackupKey = QStringLiteral("soundPresets.unreadable");
inline const QString kDidSeedSoundsKey = QStringLiteral("didSeedCC0Sounds_v1");
// The built-in sounds compiled into the program.
inline const QString kBundledSoundsFolder = QStringLiteral(":/CC0Sounds");

// …/orvanta-studio/SoundPresets, created on every call (a failure is ignored).
// An entry's file is AppPaths::childPath(soundPresetsDirectory(), fileName).
QString soundPresetsDirectory();

// The entries in library order; empty when the index is absent, not data, or
// cannot be read (one bad entry makes the whole index unreadable).
QList<SoundPreset> loadSoundPresets(const Defaults& defaults);

// Replaces the index. An index that could not be read is first copied to the
// backup key; a list that cannot be encoded stores nothing.
void saveSoundPresets(Defaults& defaults, const QList<SoundPreset>& presets);

// Copies the file into the library as a fresh UUID name with the source's
// extension and appends an entry named `name`. Throws QuiltraError (domain
// "File") when the copy fails; the index is then unchanged.
SoundPreset importSoundPreset(
    Defaults& defaults, const QString& sourcePath, const QString& name, SoundPresetKind kind);

// The same, with the copy on a worker, so a large file does not hold the window: the
// entry is appended on context's thread once the copy is done. A missing source or
// one that is no regular file throws at once; a failed copy fails the future with
// the QuiltraError, and the index is then unchanged.
QFuture<SoundPreset> importSoundPresetInBackground(Defaults& defaults, const QString& sourcePath,
    const QString& name, SoundPresetKind kind, QObject* context);

// Removes the entry's file (failures ignored) and every entry with its id.
void deleteSoundPreset(Defaults& defaults, const SoundPreset& preset);

// The first time only: imports the ten built-in sounds found in resourceFolder
// as sound effects, skipping any that are missing or fail, then sets the flag.
void seedBundledSoundsIfNeeded(
    Defaults& defaults, const QString& resourceFolder = kBundledSoundsFolder);
