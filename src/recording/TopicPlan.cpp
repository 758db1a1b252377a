#include "recording/TopicPlan.h"

#include "platform/QuiltraError.h"
#include "recording/RecordingScreenRules.h"
#include "recording/RecordingServices.h"

namespace topicplan
{

QFuture<QList<PlannedTopic>> requestTopicPlan(
    const RecordingServices& services, const QString& theme, const QStringList& existing)
{
    const std::optional<QString> token
        = services.sessionToken ? services.sessionToken() : std::nullopt;
    if (!token || !services.planTopics)
        return QtFuture::makeExceptionalFuture<QList<PlannedTopic>>(std::make_exception_ptr(
            QuiltraError(10, QStringLiteral("AI提案には「番組」タブでのサインインが必要です。"))));
    return services.planTopics(*token, theme, existing, recordingscreen::kTopicRequestCount)
        .then(QtFuture::Launch::Sync, [](const QList<HostingAPI::TopicProposal>& answer) {
            QList<PlannedTopic> topics;
            for (const HostingAPI::TopicProposal& proposal : answer) {
                PlannedTopic topic;
                topic.title = proposal.title;
                topic.note = proposal.note;
                topics.append(topic);
            }
            return topics;
        });
}

QFuture<QList<PlannedTopic>> suggest(
    const RecordingServices& services, const QString& theme, const QStringList& existing)
{
    if (services.onDevice() && services.suggestTopicsOnDevice)
        return services.suggestTopicsOnDevice(theme, existing, recordingscreen::kTopicRequestCount);
    return requestTopicPlan(services, theme, existing);
}

} // namespace topicplan
