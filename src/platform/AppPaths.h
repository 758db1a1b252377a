#pragma once

#include <QString>

#include <optional>

// The program's folders (project library, application data, group container,
// private temporary folder) and the one safe way to join a stored file name to a
// folder. Folders are created on demand; callable from any thread.
class AppPaths final {
public:
    AppPaths() = delete;

    // ~/Documents/Library: where project packages live.
    static QString libraryFolder();
    // $XDG_DATA_HOME/orvanta-studio: the application's own data.
    static QString applicationDataFolder();
    // …/orvanta-studio/group: data shared with helpers of this program.
    static QString groupContainer();
    // $XDG_CACHE_HOME/orvanta-studio/tmp, mode 0700 and owned by this user. Throws
    // QuiltraError when the folder cannot be made private.
    static QString temporaryFolder();
    // …/orvanta-studio/Recovery, mode 0700: recordings a crash left behind, kept
    // until the user deals with them (no clean-up touches it). Throws like
    // temporaryFolder().
    static QString recoveryFolder();
    // $XDG_CONFIG_HOME/orvanta-studio: settings.
    static QString configFolder();

    // A fresh path in the temporary folder: prefix + upper-case UUID + extension
    // (given with or without the dot). The file is not created.
    static QString tempFile(const QString& prefix, const QString& extension);

    // True when name is one path component: not empty, not "." or "..", without
    // separators or NUL.
    static bool isSafeComponent(const QString& name);
    // text cut at its end until its file-name encoding takes at most maxBytes (a file
    // name holds 255), never splitting a character of two UTF-16 units.
    static QString cutToBytes(QString text, qsizetype maxBytes);
    // folder/name when name is a safe single component, otherwise nothing.
    static std::optional<QString> childPath(const QString& folder, const QString& name);

    // Upper-case UUID without braces, as every stored identifier is written.
    static QString newUuidString();

    // Bytes an unprivileged writer may still put in the file system holding folder;
    // 0 when it cannot be asked. Asks the file system itself, so it also answers in a
    // chroot, where the mount table names no mount for the path.
    static qint64 freeBytes(const QString& folder);
};
