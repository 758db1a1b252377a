#pragma once

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// The media folders of a package as the document knows them: each file name
// with the path that holds its bytes now (inside the package, or staged until
// the first save). A plain value, so a save can work from a copy.
struct PackageFolder {
    QMap<QString, QString> files; // stored name → current path

    QSet<QString> names() const
    {
        QSet<QString> out;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            out.insert(it.key());
        return out;
    }
    bool operator==(const PackageFolder&) const = default;
};

struct PackageContents {
    PackageFolder audio; // always written, even when empty
    std::optional<PackageFolder> video; // written only when present
    std::optional<PackageFolder> design;
    bool operator==(const PackageContents&) const = default;
};
