#pragma once

#include "model/QuiltraDocument.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

#include <QUndoStack>

// Image files taken out of the video design (background and frame images, band
// images, foreground items) wait in a hidden folder of the package while an undo
// step could bring their names back, so undo shows the image again. A waiting file
// goes back into "Design" as soon as the project names it again and is deleted once
// neither the project nor any undo step names it; the rest are settled when the
// document closes. One per document, a child of it; main thread.
class RemovedDesignFiles final : public QObject
{
    Q_OBJECT
public:
    // The document's own keeper, made on first use. Make it before views that draw
    // design files connect to the document: it puts files back in its own slot.
    static RemovedDesignFiles& of(QuiltraDocument& document);

    // The hidden folder of a package.
    static QString keptFolder(const QString& documentPath);
    // Every design file name a project refers to.
    static QSet<QString> namesIn(const PodProject& project);

    ~RemovedDesignFiles() override;

    // The document's removals and the band import, with the file that leaves the
    // design kept aside instead of deleted. Same arguments and failures.
    void removeDesignImage(QuiltraDocument::DesignImageRole role, const QString& documentPath,
        QUndoStack* undoStack);
    void removeBandImage(const QuiltraDocument::TelopStylePath& style,
        const QString& documentPath, QUndoStack* undoStack);
    void removeForegroundItem(
        const QString& itemId, const QString& documentPath, QUndoStack* undoStack);
    // A background or frame image that replaces another: the earlier file waits for
    // undo, and the new one never takes a name an undo step could bring back.
    QString importDesignImage(const QString& sourcePath, QuiltraDocument::DesignImageRole role,
        const QString& documentPath, QUndoStack* undoStack);
    // A template's look: the background and frame it replaces wait for undo.
    void applyShowTemplate(
        const ShowTemplate& showTemplate, const QString& documentPath, QUndoStack* undoStack);
    QString importBandImage(const QString& sourcePath,
        const QuiltraDocument::TelopStylePath& style, const QString& documentPath,
        QUndoStack* undoStack);

    // Moves "Design"/name of the package into the hidden folder; nothing without
    // a path, a valid name or such a file. Watches undoStack from then on.
    void keep(const std::optional<QString>& name, const QString& documentPath,
        QUndoStack* undoStack);
    // Names of the files now waiting in a package's hidden folder.
    QSet<QString> keptNames(const QString& documentPath) const;

    // Puts back what the project names and deletes what nothing names. Runs by
    // itself: putting back at once on every project change, deleting from the event
    // loop (an edit's undo step is pushed after the change is published).
    void reconcile();
    // Closing: a waiting file that the saved project names goes back, all others
    // are deleted, and the hidden folder with them.
    void settleAll();

private:
    explicit RemovedDesignFiles(QuiltraDocument& document);
    void watch(QUndoStack* undoStack);
    void settle(bool deleteUnnamed);
    void schedule();
    void adoptLeftovers(const QString& documentPath);
    bool moveAside(const QString& name, const QString& documentPath);
    QSet<QString> namesInUndoSteps() const;

    QuiltraDocument& m_document;
    QPointer<QUndoStack> m_undoStack;
    QMap<QString, QSet<QString>> m_kept; // package path → names waiting there
    QMap<QString, QSet<QString>> m_restored; // package path → names put back for an undo
    bool m_scheduled = false;
    bool m_applying = false; // a template is being applied
};
