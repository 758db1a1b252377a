#pragma once

#include "design_editor/DesignImporterResult.h"
#include "model/ShowTemplate.h"

#include <QJsonArray>
#include <QList>
#include <QString>

class VideoDesignView;
struct PodProject;

// The template tab's work on the design screen's state: the local templates (save,
// apply, delete, import a file) and sharing them through a hosted show (publish,
// fetch). Failures land in the screen's importError or cloudStatus. Main thread.
namespace designtemplates
{

// "9:16 · フレーム · テロップ": the ratio, then what the template carries.
QString templateSummary(const ShowTemplate& showTemplate);
// The project's name as stored; "番組テンプレート" for an empty name or "New Project".
QString defaultTemplateName(const PodProject& project);

void reloadTemplates(VideoDesignView& screen);
// Opens the save prompt with the default name.
void promptSaveTemplate(VideoDesignView& screen);
// The prompt's "保存": the trimmed name (or "番組テンプレート"), stored, then reloaded.
void saveCurrentAsTemplate(VideoDesignView& screen);
void applyTemplate(VideoDesignView& screen, const ShowTemplate& showTemplate);
void deleteTemplate(VideoDesignView& screen, const ShowTemplate& showTemplate);
// A template file: stored under a new id, so importing one file twice keeps both.
void handleTemplateImport(VideoDesignView& screen, const DesignImporterResult& result);

// The show's list as received followed by the local templates whose id it lacks.
struct PublishMerge {
    QJsonArray list;
    int added = 0;
};
PublishMerge mergeForPublish(const QJsonArray& showEntries, const QList<ShowTemplate>& local);
// The entries under "templates" of a show's answer: empty when the key is absent;
// throws when the body is not a JSON object or "templates" is not a list.
QJsonArray showTemplateEntries(const QByteArray& body);

bool canPublish(const VideoDesignView& screen);
bool canFetch(const VideoDesignView& screen);
// Both need a chosen show and a session; they run against the hosting service and
// report in cloudStatus. Their results reach only a screen that is still open.
void publishTemplatesToShow(VideoDesignView& screen);
void fetchTemplatesFromShow(VideoDesignView& screen);
// The hosted shows, refreshed when signed in.
void refreshShowsIfSignedIn(VideoDesignView& screen);

} // namespace designtemplates
