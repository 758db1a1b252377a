#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What a file dialog of the design screen hands back: the chosen files (empty when
// cancelled) or the dialog's own failure.
struct DesignImporterResult {
    QStringList paths;
    std::optional<QString> error;
};
