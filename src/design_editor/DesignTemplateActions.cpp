/*
 * Stores, applies and imports show templates, and shares them through a hosted show. After a save,
 * delete, import or fetch, the screen's list is loaded again from the store, so the store and not
 * the screen decides what is listed. A cloud run takes the slug and token at its start, raises the
 * busy flag, and at its end sets a status text before lowering the flag. Publishing reads the
 * show's list until two reads in a row agree, then writes that list with the missing local
 * templates added. Fetching goes the other way and saves only templates whose id the store lacks.
 * Both directions compare ids without regard to case.
 */
#include "design_editor/DesignTemplateActions.h"

#include "design_editor/DesignErrorText.h"
#include "design_editor/RemovedDesignFiles.h"
#include "design_editor/VideoDesignView.h"
#include "hosting/HostingAPI.h"
#include "hosting/HostingAPIAccount.h"
#include "hosting/HostingStore.h"
#include "library/ShowTemplateStore.h"
#include "model/PodProject.h"
#include "platform/FutureSteps.h"
#include "platform/QuiltraError.h"
#include "platform/ServiceErrors.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <memory>

namespace designtemplates
{

namespace
{

const QString kFallbackName = QStringLiteral("番組テンプレート");
const QString kTemplatesKey = QStringLiteral("templates");

QString templatesPath(const QString& slug)
{
    return QStringLiteral("shows/") + HostingAPI::encodeSegment(slug)
        + QStringLiteral("/templates");
}

// Ids compare in one case: the service and older files may differ in it.
QString idKey(const QString& id)
{
    return id.toUpper();
}

// The slug and token of a cloud run; none when either is missing.
struct CloudTarget {
    QString slug;
    QString token;
};
// Copies both values, so a run keeps the slug and token it started with even if the selection or
// the session changes meanwhile.
std::optional<CloudTarget> cloudTarget(const VideoDesignView& screen)
{
    if (!screen.selectedShowSlug() || !screen.hosting() || !screen.hosting()->sessionToken())
        return std::nullopt;
    return CloudTarget { *screen.selectedShowSlug(), *screen.hosting()->sessionToken() };
}

} // namespace

QString templateSummary(const ShowTemplate& showTemplate)
{
    // The parts come in a fixed order and those not in use are left out: a square template with a
    // background image and chapter titles gives "1:1 · 背景 · 章名".
    QStringList parts;
    switch (showTemplate.videoExport.aspect) {
    case VideoExportOptions::Aspect::Landscape:
        parts << QStringLiteral("16:9");
        break;
    case VideoExportOptions::Aspect::Portrait:
        parts << QStringLiteral("9:16");
        break;
    case VideoExportOptions::Aspect::Square:
        parts << QStringLiteral("1:1");
        break;
    }
    const VideoDesign& design = showTemplate.videoDesign;
    if (design.backgroundImageName)
        parts << QStringLiteral("背景");
    if (design.frameImageName)
        parts << QStringLiteral("フレーム");
    if (design.telop.enabled)
        parts << QStringLiteral("テロップ");
    if (design.topicTitle.enabled)
        parts << QStringLiteral("章名");
    return parts.join(QStringLiteral(" · "));
}

// The name is not trimmed here, so one made of spaces is offered as it is; saveCurrentAsTemplate
// trims it and falls back then.
QString defaultTemplateName(const PodProject& project)
{
    if (project.name.isEmpty() || project.name == QStringLiteral("New Project"))
        return kFallbackName;
    return project.name;
}

void reloadTemplates(VideoDesignView& screen)
{
    screen.setTemplates(loadShowTemplates());
}

void promptSaveTemplate(VideoDesignView& screen)
{
    // The name is set before the prompt is presented, so the prompt opens already filled.
    screen.setNewTemplateName(defaultTemplateName(screen.project()));
    screen.setSavePromptPresented(true);
}

void saveCurrentAsTemplate(VideoDesignView& screen)
{
    QString name = screen.newTemplateName().trimmed();
    if (name.isEmpty())
        name = kFallbackName;
    const ShowTemplate made = screen.document().makeShowTemplate(name, screen.documentPath());
    // A template that could not be stored is said, not lost silently.
    if (!saveShowTemplate(made))
        screen.setImportError(QStringLiteral("テンプレートを保存できませんでした"));
    // Reloading also follows a failed save, so the list shows what is really stored.
    reloadTemplates(screen);
}

void applyTemplate(VideoDesignView& screen, const ShowTemplate& showTemplate)
{
    // The change goes through RemovedDesignFiles with the undo stack; an exception ends here as a
    // message on the screen and does not reach the caller.
    try {
        RemovedDesignFiles::of(screen.document())
            .applyShowTemplate(showTemplate, screen.documentPath(), screen.undoStack());
    } catch (...) {
        screen.setImportError(
            QStringLiteral("テンプレートの適用に失敗: ") + designErrorText(std::current_exception()));
    }
}

void deleteTemplate(VideoDesignView& screen, const ShowTemplate& showTemplate)
{
    deleteShowTemplate(showTemplate);
    reloadTemplates(screen);
}

void handleTemplateImport(VideoDesignView& screen, const DesignImporterResult& result)
{
    if (result.error) {
        screen.setImportError(*result.error);
        return;
    }
    if (result.paths.isEmpty())
        return;
    const QString prefix = QStringLiteral("テンプレートの読み込みに失敗: ");
    // Reading has its own try block: a file that cannot be read ends the import before anything is
    // stored.
    ShowTemplate imported;
    try {
        imported = readShowTemplateFile(result.paths.first());
    } catch (...) {
        screen.setImportError(prefix + designErrorText(std::current_exception()));
        return;
    }
    // A new id: an import never replaces a stored template, not even its own source.
    imported.id = newRecordId();
    if (!saveShowTemplate(imported))
        screen.setImportError(prefix + QStringLiteral("テンプレートを保存できませんでした"));
    reloadTemplates(screen);
}

QJsonArray showTemplateEntries(const QByteArray& body)
{
    QJsonParseError parse {};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError)
        throw DecodingError(QString(), QStringLiteral("not JSON: ") + parse.errorString());
    // A valid JSON text can still have the wrong shape: a bare list is refused here, while {} goes
    // on and counts as a show with no templates yet.
    if (!doc.isObject())
        throw HostingAPIError::invalidResponse();
    const QJsonObject top = doc.object();
    if (!top.contains(kTemplatesKey))
        return {};
    // A list that is there but unreadable must never pass for an empty one: a
    // publish would then replace the show's templates.
    const QJsonValue value = top.value(kTemplatesKey);
    // An explicit null is refused as well: {"templates": null} throws, unlike a missing key.
    if (!value.isArray())
        throw HostingAPIError::invalidResponse();
    return value.toArray();
}

// Show entries keep their order and content, even those without a text id, which simply cannot
// match a local template. With "AB" on the show and "ab" and "cd" stored locally, the list ends
// with two entries and added is 1.
PublishMerge mergeForPublish(const QJsonArray& showEntries, const QList<ShowTemplate>& local)
{
    PublishMerge merge;
    merge.list = showEntries;
    QSet<QString> onShow;
    for (const QJsonValue& entry : showEntries) {
        const QJsonValue id = entry.toObject().value(QStringLiteral("id"));
        if (id.isString())
            onShow.insert(idKey(id.toString()));
    }
    for (const ShowTemplate& t : local) {
        if (onShow.contains(idKey(t.id)))
            continue;
        merge.list.append(HostingAPI::showTemplateToWire(t));
        // Recording the id at once also drops a second local template with the same id.
        onShow.insert(idKey(t.id));
        ++merge.added;
    }
    return merge;
}

// The session is not considered here; publishTemplatesToShow checks it and returns quietly without
// one. It does not test the busy flag, so callers ask here before starting a run.
bool canPublish(const VideoDesignView& screen)
{
    return screen.selectedShowSlug() && !screen.templates().isEmpty() && !screen.cloudBusy();
}

bool canFetch(const VideoDesignView& screen)
{
    return screen.selectedShowSlug() && !screen.cloudBusy();
}

namespace
{

// One publish of the local templates. It runs on the application, not the screen, so
// leaving design mode does not drop its write; the screen hears of the end while it
// lives.
struct TemplatePublish {
    // Becomes null when the screen is destroyed; end() then does nothing while the run itself goes
    // on.
    QPointer<VideoDesignView> view;
    QString path;
    QString token;
    // A copy from the start of the run, so templates saved or deleted meanwhile do not change what
    // is published.
    QList<ShowTemplate> local;
    // Unset until the first read, which keeps "not read yet" apart from a show whose list is
    // empty.
    std::optional<QJsonArray> lastRead;
    int reads = 0;

    void end(const QString& status) const
    {
        if (!view)
            return;
        view->setCloudStatus(status);
        view->setCloudBusy(false);
    }
};

// The service stores the whole list without a precondition, so the list is read again
// right before the write; a list that changed in between is merged afresh (once).
constexpr int kMaxTemplateReads = 3;

// One round: read the list, then either read again or write. The callbacks share the run through
// its pointer, which keeps it alive between requests. Each path ends in run->end, in a further
// round or in the write, so the busy flag does not stay up on a screen that is still open.
void readThenWrite(std::shared_ptr<TemplatePublish> run)
{
    QObject* owner = QCoreApplication::instance();
    const auto fail = [run](std::exception_ptr error) {
        run->end(QStringLiteral("公開に失敗: ") + designErrorText(error));
    };
    futuresteps::whenDone(owner, HostingAPI::request(run->path, "GET", run->token),
        [run, fail, owner](QFuture<QByteArray> read) {
            if (std::exception_ptr error = futuresteps::failureOf(read))
                return fail(error);
            QJsonArray entries;
            try {
                entries = showTemplateEntries(read.result());
            } catch (...) {
                return fail(std::current_exception());
            }
            ++run->reads;
            // The first read has nothing to compare with and is followed by a second. If reads 1
            // and 2 agree, the write follows; if they differ, read 3 must equal read 2, or the run
            // gives up without writing. So even an empty show is read twice.
            if (!run->lastRead || *run->lastRead != entries) {
                if (run->reads >= kMaxTemplateReads)
                    return run->end(
                        QStringLiteral("公開に失敗: 番組のテンプレートが同時に更新されています。"
                                       "少し待ってから、もう一度公開してください。"));
                run->lastRead = entries;
                return readThenWrite(run);
            }
            // The merge uses the list just confirmed, not an earlier one. The request carries the
            // whole list, because what is left out would be lost from the show.
            const PublishMerge merge = mergeForPublish(entries, run->local);
            const QJsonObject body { { kTemplatesKey, merge.list } };
            futuresteps::whenDone(owner, HostingAPI::request(run->path, "PUT", run->token, body),
                [run, fail, merge](QFuture<QByteArray> stored) {
                    if (std::exception_ptr error = futuresteps::failureOf(stored))
                        return fail(error);
                    // With 3 entries on the show and 2 new local ones, the text reports 2
                    // published and 5 shared.
                    run->end(QStringLiteral("%1 件を番組へ公開(共有 %2 件)")
                                 .arg(merge.added)
                                 .arg(merge.list.size()));
                });
        });
}

} // namespace

void publishTemplatesToShow(VideoDesignView& screen)
{
    const std::optional<CloudTarget> target = cloudTarget(screen);
    if (!target)
        return;
    auto run = std::make_shared<TemplatePublish>();
    run->view = &screen;
    run->path = templatesPath(target->slug);
    run->token = target->token;
    run->local = screen.templates();
    screen.setCloudBusy(true);
    screen.setCloudStatus(QStringLiteral("公開中…"));
    readThenWrite(run);
}

void fetchTemplatesFromShow(VideoDesignView& screen)
{
    const std::optional<CloudTarget> target = cloudTarget(screen);
    if (!target)
        return;
    screen.setCloudBusy(true);
    screen.setCloudStatus(QStringLiteral("取得中…"));
    // The screen is the context here, where a publish uses the application. The callback holds a
    // plain pointer to it, so it must not run once the screen is gone.
    VideoDesignView* view = &screen;
    futuresteps::whenDone(view,
        HostingAPI::request(templatesPath(target->slug), "GET", target->token),
        [view](QFuture<QByteArray> read) {
            QJsonArray entries;
            // A failed request and an unreadable answer end in the same variable, so one branch
            // reports both and lowers the busy flag.
            std::exception_ptr error = futuresteps::failureOf(read);
            if (!error) {
                try {
                    entries = showTemplateEntries(read.result());
                } catch (...) {
                    error = std::current_exception();
                }
            }
            if (error) {
                view->setCloudStatus(QStringLiteral("取得に失敗: ") + designErrorText(error));
                view->setCloudBusy(false);
                return;
            }
            // The ids are read from the store when the answer arrives, so templates saved while
            // the request was under way count as known.
            QSet<QString> known;
            for (const ShowTemplate& t : loadShowTemplates())
                known.insert(idKey(t.id));
            int written = 0;
            for (const QJsonValue& entry : entries) {
                ShowTemplate fetched;
                try {
                    fetched = HostingAPI::showTemplateFromWire(entry.toObject());
                } catch (...) {
                    // An entry that cannot be read is skipped, so it does not hold up the rest.
                    continue;
                }
                if (known.contains(idKey(fetched.id)))
                    continue;
                // The store names the file by the id only when it is a UUID.
                if (saveShowTemplate(fetched)) {
                    // Only a stored template becomes known, so a second entry with the same id is
                    // then skipped.
                    known.insert(idKey(fetched.id));
                    ++written;
                }
            }
            reloadTemplates(*view);
            // The two numbers may differ: of 5 entries, with 2 already known and 1 unreadable, 2
            // are written and the text shows 2 and 5.
            view->setCloudStatus(
                QStringLiteral("%1 件を取り込み(番組に %2 件)").arg(written).arg(entries.size()));
            view->setCloudBusy(false);
        });
}

void refreshShowsIfSignedIn(VideoDesignView& screen)
{
    // Without a token (also one still being read) the refresh waits or does nothing.
    if (screen.hosting())
        screen.hosting()->refreshShows();
}

} // namespace designtemplates
