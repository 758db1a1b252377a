/*
 * Moves image files between a package's design folder and its hidden folder so that undo and redo
 * find the pictures their steps name. The removing and importing calls first hand the outgoing
 * name to keep, which renames the file aside, and then let the document change the project. After
 * that settle compares names: the slot on projectChanged puts files back at once, while deletion
 * runs from a queued call. m_kept and m_restored hold, per package path, the names that wait and
 * the names that were put back.
 */
#include "design_editor/RemovedDesignFiles.h"

#include "model/PackageFiles.h"
#include "model/PodProject.h"
#include "model/ProjectJson.h"
#include "model/ProjectPackage.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QUndoStack>

#include <exception>

namespace
{

const QString kKeptFolder = QStringLiteral(".removed-design");

// Absent and empty names are left out, so the sets compared in settle hold only names that can
// stand for a file.
void addName(QSet<QString>& names, const std::optional<QString>& name)
{
    if (name && !name->isEmpty())
        names.insert(*name);
}

// Names come from project data and childPath may refuse one, so callers test the result before
// they touch the disk.
std::optional<QString> designPath(const QString& documentPath, const QString& name)
{
    return AppPaths::childPath(documentPath + QLatin1Char('/') + projectpackage::kDesignFolder, name);
}

std::optional<QString> keptPath(const QString& documentPath, const QString& name)
{
    return AppPaths::childPath(RemovedDesignFiles::keptFolder(documentPath), name);
}

// Reads the project as last written to disk, without the edits that are still only in memory.
std::optional<PodProject> savedProject(const QString& documentPath)
{
    QFile file(documentPath + QLatin1Char('/') + projectpackage::kProjectFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return projectjson::decode(file.readAll());
    } catch (const std::exception&) {
        // An unreadable project names nothing, so settleAll treats its waiting files as unneeded.
        return std::nullopt;
    }
}

} // namespace

RemovedDesignFiles& RemovedDesignFiles::of(QuiltraDocument& document)
{
    if (auto* existing = document.findChild<RemovedDesignFiles*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // The document is the parent, so findChild above finds this keeper on later calls and Qt
    // deletes it with the document.
    return *new RemovedDesignFiles(document);
}

RemovedDesignFiles::RemovedDesignFiles(QuiltraDocument& document)
    : QObject(&document)
    , m_document(document)
{
    connect(&document, &QuiltraDocument::projectChanged, this, [this] {
        if (m_applying)
            return;
        settle(false);
        schedule();
    });
}

RemovedDesignFiles::~RemovedDesignFiles()
{
    // When the document deletes its children its own part is already destroyed, so settleAll must
    // not use m_document; it reads the project file instead.
    settleAll();
}

QString RemovedDesignFiles::keptFolder(const QString& documentPath)
{
    return documentPath + QLatin1Char('/') + kKeptFolder;
}

// A new image field in the design has to be added here, because settle deletes a waiting file
// whose name is missing from these sets.
QSet<QString> RemovedDesignFiles::namesIn(const PodProject& project)
{
    QSet<QString> names;
    const VideoDesign& design = project.videoDesign;
    addName(names, design.backgroundImageName);
    addName(names, design.frameImageName);
    addName(names, design.telop.bandImageName);
    addName(names, design.topicTitle.style.bandImageName);
    for (const OverlayItem& item : design.foregroundItems)
        addName(names, item.imageName);
    return names;
}

// Follows one stack at a time, the last one passed in; a null stack leaves the earlier one
// watched.
void RemovedDesignFiles::watch(QUndoStack* undoStack)
{
    if (!undoStack || undoStack == m_undoStack)
        return;
    if (m_undoStack)
        disconnect(m_undoStack, nullptr, this, nullptr);
    m_undoStack = undoStack;
    // Steps dropped from the stack (a new edit after undo, a clean-up) may free files.
    connect(undoStack, &QUndoStack::indexChanged, this, &RemovedDesignFiles::schedule);
}

// Lists the hidden folder only while the path has no entry in m_kept. Adopted names are then
// judged like the others: put back when the project names them, deleted when nothing does.
void RemovedDesignFiles::adoptLeftovers(const QString& documentPath)
{
    if (m_kept.contains(documentPath))
        return;
    // Files left by a run that ended without closing the document.
    QSet<QString>& names = m_kept[documentPath];
    for (const QString& name : packagefiles::listFiles(keptFolder(documentPath)))
        names.insert(name);
}

// A failed move is not reported: the file then stays in the design folder and the caller's edit
// goes on.
void RemovedDesignFiles::keep(
    const std::optional<QString>& name, const QString& documentPath, QUndoStack* undoStack)
{
    watch(undoStack);
    if (name && !documentPath.isEmpty())
        moveAside(*name, documentPath);
}

bool RemovedDesignFiles::moveAside(const QString& name, const QString& documentPath)
{
    const auto from = designPath(documentPath, name);
    const auto to = keptPath(documentPath, name);
    if (!from || !to || !QFileInfo(*from).isFile())
        return false;
    // Has to run before the insert below, which creates the entry for this path and would make
    // adoptLeftovers skip the files already there.
    adoptLeftovers(documentPath);
    if (!QDir().mkpath(keptFolder(documentPath)))
        return false;
    // QFile::rename refuses an existing target, so an older waiting file of the same name gives
    // way to this one.
    QFile::remove(*to);
    if (!QFile::rename(*from, *to))
        return false;
    m_kept[documentPath].insert(name);
    if (const auto restored = m_restored.find(documentPath); restored != m_restored.end())
        restored->remove(name);
    return true;
}

QSet<QString> RemovedDesignFiles::keptNames(const QString& documentPath) const
{
    return m_kept.value(documentPath);
}

// Walks the whole stack, including steps already undone, since a redo can need their images too.
QSet<QString> RemovedDesignFiles::namesInUndoSteps() const
{
    QSet<QString> names;
    if (!m_undoStack)
        return names;
    for (int i = 0; i < m_undoStack->count(); ++i) {
        if (const PodProject* held = QuiltraDocument::projectHeldBy(m_undoStack->command(i)))
            names.unite(namesIn(*held));
    }
    return names;
}

void RemovedDesignFiles::schedule()
{
    // One queued pass serves all changes made before the event loop runs, and with nothing waiting
    // there is nothing to delete.
    if (m_scheduled || m_kept.isEmpty())
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared first, so that a change made while settling can queue another pass.
        m_scheduled = false;
        settle(true);
    }, Qt::QueuedConnection);
}

void RemovedDesignFiles::reconcile()
{
    settle(true);
}

// Works in two passes, and the first can add names for the second. Example: a.png is removed and
// waits in m_kept. An undo names it again, so the second pass renames it back and lists it in
// m_restored. A redo drops the name, so the first pass moves it aside once more.
void RemovedDesignFiles::settle(bool deleteUnnamed)
{
    if (m_kept.isEmpty() && m_restored.isEmpty())
        return;
    const QSet<QString> live = namesIn(m_document.project());
    // A file put back for an undo leaves again when a redo takes its name away.
    for (const QString& documentPath : m_restored.keys()) {
        // A copy, because moveAside and the remove below change the stored set during the loop.
        const QSet<QString> restored = m_restored.value(documentPath);
        for (const QString& name : restored) {
            // A name that can't be moved, for example because its file is gone, is forgotten
            // instead of being tried again on each change.
            if (!live.contains(name) && !moveAside(name, documentPath))
                m_restored[documentPath].remove(name);
        }
        if (m_restored.value(documentPath).isEmpty())
            m_restored.remove(documentPath);
    }
    // The stack is searched only for a deleting pass; otherwise the empty set is not consulted.
    const QSet<QString> undoable = deleteUnnamed ? namesInUndoSteps() : QSet<QString>();
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        const QString& documentPath = it.key();
        bool putBack = false;
        for (auto name = it->begin(); name != it->end();) {
            const auto kept = keptPath(documentPath, *name);
            const auto design = designPath(documentPath, *name);
            // A name without a valid path or a file in the hidden folder has nothing left to
            // settle and is struck off.
            bool done = !kept || !design || !QFileInfo(*kept).isFile();
            if (!done && live.contains(*name)) {
                // A newer file of the same name stays; the kept one waits on.
                if (!QFileInfo::exists(*design)) {
                    QDir().mkpath(QFileInfo(*design).path());
                    // If the rename fails, done stays false and the name waits for the next pass.
                    done = QFile::rename(*kept, *design);
                    putBack = putBack || done;
                    if (done)
                        m_restored[documentPath].insert(*name);
                }
            } else if (!done && deleteUnnamed && !undoable.contains(*name)) {
                QFile::remove(*kept);
                done = true;
            }
            name = done ? it->erase(name) : std::next(name);
        }
        // The folder is reread once per package after the loop, not once per file.
        if (putBack)
            m_document.rereadDesignFolder(documentPath);
        if (it->isEmpty()) {
            // rmdir removes only an empty folder, so files not listed in m_kept survive here.
            QDir().rmdir(keptFolder(documentPath));
            it = m_kept.erase(it);
        } else {
            ++it;
        }
    }
}

void RemovedDesignFiles::settleAll()
{
    for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it) {
        // The saved project decides, not the one in memory: an image removed without saving is
        // still named on disk and gets its file back.
        const QString& documentPath = it.key();
        const std::optional<PodProject> saved = savedProject(documentPath);
        const QSet<QString> named = saved ? namesIn(*saved) : QSet<QString>();
        for (const QString& name : it.value()) {
            const auto kept = keptPath(documentPath, name);
            const auto design = designPath(documentPath, name);
            if (!kept || !design)
                continue;
            // The project on disk still shows this image: it must find its file.
            if (named.contains(name) && !QFileInfo::exists(*design)
                && QFile::rename(*kept, *design))
                continue;
            // Also reached for a named image when the design folder already has a file of that
            // name.
            QFile::remove(*kept);
        }
        QDir(keptFolder(documentPath)).removeRecursively();
    }
    // With both maps empty a second call, such as the destructor's after an explicit close, does
    // nothing.
    m_kept.clear();
    m_restored.clear();
}

void RemovedDesignFiles::removeDesignImage(
    QuiltraDocument::DesignImageRole role, const QString& documentPath, QUndoStack* undoStack)
{
    const VideoDesign& design = m_document.project().videoDesign;
    // keep comes first because it needs the name that the project is about to lose.
    keep(role == QuiltraDocument::DesignImageRole::Background ? design.backgroundImageName
                                                              : design.frameImageName,
        documentPath, undoStack);
    m_document.removeDesignImage(role, documentPath, undoStack);
}

void RemovedDesignFiles::removeBandImage(const QuiltraDocument::TelopStylePath& style,
    const QString& documentPath, QUndoStack* undoStack)
{
    // The style path is applied to a local copy, which leaves the document's own project
    // untouched.
    PodProject current = m_document.project();
    keep(style(current).bandImageName, documentPath, undoStack);
    m_document.removeBandImage(style, documentPath, undoStack);
}

void RemovedDesignFiles::removeForegroundItem(
    const QString& itemId, const QString& documentPath, QUndoStack* undoStack)
{
    for (const OverlayItem& item : m_document.project().videoDesign.foregroundItems) {
        // Ids match regardless of case. An unknown id keeps nothing aside but still reaches the
        // document call below.
        if (item.id.compare(itemId, Qt::CaseInsensitive) == 0) {
            keep(item.imageName, documentPath, undoStack);
            break;
        }
    }
    m_document.removeForegroundItem(itemId, documentPath, undoStack);
}

QString RemovedDesignFiles::importDesignImage(const QString& sourcePath,
    QuiltraDocument::DesignImageRole role, const QString& documentPath, QUndoStack* undoStack)
{
    const VideoDesign& design = m_document.project().videoDesign;
    const std::optional<QString> previous = role == QuiltraDocument::DesignImageRole::Background
        ? design.backgroundImageName
        : design.frameImageName;
    keep(previous, documentPath, undoStack);
    // If the old picture is bg.png and the new source is called bg.png too, the import must pick
    // another name, or undo would show the new picture. The previous name is added separately
    // because keep records it only when it really moved a file.
    QSet<QString> taken = keptNames(documentPath) | namesInUndoSteps();
    addName(taken, previous);
    try {
        return m_document.importDesignImage(sourcePath, role, documentPath, undoStack, taken);
    } catch (...) {
        // The project still names the previous picture, so this pass puts its file back.
        settle(false);
        throw;
    }
}

void RemovedDesignFiles::applyShowTemplate(
    const ShowTemplate& showTemplate, const QString& documentPath, QUndoStack* undoStack)
{
    const VideoDesign design = m_document.project().videoDesign;
    keep(design.backgroundImageName, documentPath, undoStack);
    keep(design.frameImageName, documentPath, undoStack);
    QSet<QString> taken = keptNames(documentPath) | namesInUndoSteps();
    addName(taken, design.backgroundImageName);
    addName(taken, design.frameImageName);
    // The template changes the names one by one: a file put back between two of those
    // changes would be deleted by the next picture's clean-up.
    m_applying = true;
    try {
        m_document.applyShowTemplate(showTemplate, documentPath, undoStack, taken);
    } catch (...) {
        // Must be reset before the exception leaves, or later project changes would be ignored.
        m_applying = false;
        // The design still names the old pictures: their files go back.
        settle(false);
        throw;
    }
    m_applying = false;
    // Makes up for the changes skipped while m_applying was set; deletion is again left to the
    // event loop.
    settle(false);
    schedule();
}

QString RemovedDesignFiles::importBandImage(const QString& sourcePath,
    const QuiltraDocument::TelopStylePath& style, const QString& documentPath,
    QUndoStack* undoStack)
{
    PodProject current = m_document.project();
    keep(style(current).bandImageName, documentPath, undoStack);
    try {
        return m_document.importBandImage(sourcePath, style, documentPath, undoStack);
    } catch (...) {
        // The style still names the old band: its file goes back.
        settle(false);
        throw;
    }
}
