#include "design_editor/DesignTemplateActions.h"

#include "design_editor/DesignErrorText.h"
#include "design_editor/VideoDesignView.h"
#include "hosting/HostingAPI.h"
#include "hosting/HostingAPIAccount.h"
#include "hosting/HostingStore.h"
#include "hosting/StoreSteps.h"
#include "library/ShowTemplateStore.h"
#include "model/PodProject.h"
#include "platform/QuiltraError.h"
#include "platform/ServiceErrors.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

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
std::optional<CloudTarget> cloudTarget(const VideoDesignView& screen)
{
    if (!screen.selectedShowSlug() || !screen.hosting() || !screen.hosting()->sessionToken())
        return std::nullopt;
    return CloudTarget { *screen.selectedShowSlug(), *screen.hosting()->sessionToken() };
}

} // namespace

QString templateSummary(const ShowTemplate& showTemplate)
{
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
    reloadTemplates(screen);
}

void applyTemplate(VideoDesignView& screen, const ShowTemplate& showTemplate)
{
    try {
        screen.document().applyShowTemplate(
            showTemplate, screen.documentPath(), screen.undoStack());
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
    ShowTemplate imported;
    try {
        QFile file(result.paths.first());
        if (!file.open(QIODevice::ReadOnly))
            throw QuiltraError(QStringLiteral("File"), 260,
                QStringLiteral("ファイルを開けませんでした: ") + file.errorString());
        QJsonParseError parse {};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
        if (parse.error != QJsonParseError::NoError || !doc.isObject())
            throw DecodingError(QString(), QStringLiteral("not a JSON object"));
        imported = ShowTemplate::fromJson(doc.object());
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
    if (!doc.isObject())
        throw HostingAPIError::invalidResponse();
    const QJsonObject top = doc.object();
    if (!top.contains(kTemplatesKey))
        return {};
    // A list that is there but unreadable must never pass for an empty one: a
    // publish would then replace the show's templates.
    const QJsonValue value = top.value(kTemplatesKey);
    if (!value.isArray())
        throw HostingAPIError::invalidResponse();
    return value.toArray();
}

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
        onShow.insert(idKey(t.id));
        ++merge.added;
    }
    return merge;
}

bool canPublish(const VideoDesignView& screen)
{
    return screen.selectedShowSlug() && !screen.templates().isEmpty() && !screen.cloudBusy();
}

bool canFetch(const VideoDesignView& screen)
{
    return screen.selectedShowSlug() && !screen.cloudBusy();
}

void publishTemplatesToShow(VideoDesignView& screen)
{
    const std::optional<CloudTarget> target = cloudTarget(screen);
    if (!target)
        return;
    const QList<ShowTemplate> local = screen.templates();
    screen.setCloudBusy(true);
    screen.setCloudStatus(QStringLiteral("公開中…"));
    VideoDesignView* view = &screen;
    const auto fail = [view](std::exception_ptr error) {
        view->setCloudStatus(QStringLiteral("公開に失敗: ") + designErrorText(error));
        view->setCloudBusy(false);
    };
    const QString path = templatesPath(target->slug);
    storesteps::whenDone(view, HostingAPI::request(path, "GET", target->token),
        [view, fail, path, token = target->token, local](QFuture<QByteArray> read) {
            if (std::exception_ptr error = storesteps::failureOf(read))
                return fail(error);
            PublishMerge merge;
            try {
                merge = mergeForPublish(showTemplateEntries(read.result()), local);
            } catch (...) {
                return fail(std::current_exception());
            }
            const QJsonObject body { { kTemplatesKey, merge.list } };
            storesteps::whenDone(view, HostingAPI::request(path, "PUT", token, body),
                [view, fail, merge](QFuture<QByteArray> stored) {
                    if (std::exception_ptr error = storesteps::failureOf(stored))
                        return fail(error);
                    view->setCloudStatus(QStringLiteral("%1 件を番組へ公開(共有 %2 件)")
                                             .arg(merge.added)
                                             .arg(merge.list.size()));
                    view->setCloudBusy(false);
                });
        });
}

void fetchTemplatesFromShow(VideoDesignView& screen)
{
    const std::optional<CloudTarget> target = cloudTarget(screen);
    if (!target)
        return;
    screen.setCloudBusy(true);
    screen.setCloudStatus(QStringLiteral("取得中…"));
    VideoDesignView* view = &screen;
    storesteps::whenDone(view,
        HostingAPI::request(templatesPath(target->slug), "GET", target->token),
        [view](QFuture<QByteArray> read) {
            QJsonArray entries;
            std::exception_ptr error = storesteps::failureOf(read);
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
            QSet<QString> known;
            for (const ShowTemplate& t : loadShowTemplates())
                known.insert(idKey(t.id));
            int written = 0;
            for (const QJsonValue& entry : entries) {
                ShowTemplate fetched;
                try {
                    fetched = HostingAPI::showTemplateFromWire(entry.toObject());
                } catch (...) {
                    continue;
                }
                if (known.contains(idKey(fetched.id)))
                    continue;
                // The store names the file by the id only when it is a UUID.
                if (saveShowTemplate(fetched)) {
                    known.insert(idKey(fetched.id));
                    ++written;
                }
            }
            reloadTemplates(*view);
            view->setCloudStatus(
                QStringLiteral("%1 件を取り込み(番組に %2 件)").arg(written).arg(entries.size()));
            view->setCloudBusy(false);
        });
}

void refreshShowsIfSignedIn(VideoDesignView& screen)
{
    if (screen.hosting() && screen.hosting()->sessionToken())
        screen.hosting()->refreshShows();
}

} // namespace designtemplates
