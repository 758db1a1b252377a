// Where the editor window's questions go: whether this device or the hosting service
// can transcribe, the sign-in state, and the AI questions (topic groups, cut ranges)
// with their fallback from a lost device model to the cloud.
#include "editor/ProjectViewModel.h"

#include "editor/ProjectEdits.h"
#include "model/QuiltraDocument.h"
#include "platform/LanguageModel.h"
#include "platform/QuiltraError.h"
#include "transcription/TranscriptionService.h"

#include <QPointer>
#include <QPromise>

bool ProjectViewModel::deviceRouteAvailable() const
{
    return m_services.deviceRecognizes
        && m_services.deviceRecognizes(
            *m_transcription, m_document.project().transcriptionLanguage);
}

bool ProjectViewModel::cloudRouteAvailable() const
{
    // A token source with no asynchronous read is one that answers at once.
    if (!m_services.sessionTokenAsync) {
        const std::optional<QString> token
            = m_services.sessionToken ? m_services.sessionToken() : std::nullopt;
        return token && !token->isEmpty();
    }
    return m_signedIn;
}

void ProjectViewModel::readSignedIn(std::function<void(bool)> then)
{
    const auto take = [this, then = std::move(then)](const std::optional<QString>& token) {
        const bool signedIn = token && !token->isEmpty();
        if (signedIn != m_signedIn) {
            m_signedIn = signedIn;
            Q_EMIT signedInChanged();
        }
        if (then)
            then(signedIn);
    };
    if (m_services.sessionTokenAsync) {
        m_services.sessionTokenAsync().then(this, [take](QFuture<std::optional<QString>> token) {
            std::optional<QString> value;
            try {
                value = token.result();
            } catch (...) {
                // Locked or not answering: signed out until it answers.
            }
            take(value);
        });
        return;
    }
    take(m_services.sessionToken ? m_services.sessionToken() : std::nullopt);
}

std::optional<QUrl> ProjectViewModel::silentRecogniser() const
{
    return m_transcription->silentRecogniser(m_document.project().transcriptionLanguage);
}

std::optional<bool> ProjectViewModel::automaticRoute() const
{
    if (cloudRouteAvailable())
        return true;
    if (deviceRouteAvailable() && !silentRecogniser())
        return false;
    return std::nullopt;
}

void ProjectViewModel::openConnectionSettings()
{
    if (onOpenConnectionSettings)
        onOpenConnectionSettings();
}

void ProjectViewModel::signIn()
{
    if (onSignIn)
        onSignIn();
}

ProjectViewModel::AIRoute ProjectViewModel::aiRoute(
    AITask task, std::optional<QString>* token) const
{
    // The device answers only what it has an assistant for; the rest goes to the cloud.
    const bool deviceServes
        = task == AITask::topics ? bool(m_services.extractTopics) : bool(m_services.detectCuts);
    if (deviceServes && m_services.languageModelAvailable && m_services.languageModelAvailable())
        return AIRoute::device;
    std::optional<QString> stored
        = m_services.sessionToken ? m_services.sessionToken() : std::nullopt;
    if (stored && !stored->isEmpty()) {
        if (token)
            *token = stored;
        return AIRoute::cloud;
    }
    return AIRoute::none;
}

namespace
{

// Neither the device nor a hosting session can answer. A language model named in the
// settings that did not answer is named with its address.
QuiltraError noAIRoute(ProjectViewModel::AITask task, const LanguageModel* model)
{
    const bool topics = task == ProjectViewModel::AITask::topics;
    const QString cloud = topics
        ? QStringLiteral("クラウド抽出には番組タブでのサインインが必要です。")
        : QStringLiteral("クラウド検出には番組タブでのサインインが必要です。");
    if (model && model->configured() && !model->isAvailable()
        && model->lastProbe().outcome != LocalEndpoint::Probe::Outcome::unset)
        return QuiltraError(10,
            LocalEndpoint::describeFailure(
                model->lastProbe(), QStringLiteral("この端末の言語モデル"))
                + cloud);
    return QuiltraError(10,
        (topics ? QStringLiteral("この端末はオンデバイス抽出に非対応です。")
                : QStringLiteral("この端末はオンデバイス検出に非対応です。"))
            + cloud);
}

// The question once the language model named in the settings was asked again (when its
// last probe failed or is old), so a server started since the window opened is used.
template <typename T>
QFuture<T> afterModelProbe(LanguageModel* model, QObject* context, std::function<QFuture<T>()> ask)
{
    if (!model || !model->configured())
        return ask();
    model->reprobeIfStale();
    if (!model->isProbing())
        return ask();
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        model, &LocalEndpoint::probingChanged, context, [model, ask, promise, connection, context] {
            if (model->isProbing())
                return;
            QObject::disconnect(*connection);
            ask().then(context, [promise](QFuture<T> done) {
                try {
                    promise->addResult(done.result());
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                promise->finish();
            });
        });
    return promise->future();
}

// The device's answer; when the device failed at connection level (no server, or no
// complete answer in time) and a hosting session exists, the hosting service's answer.
// The model is probed again, so the next command sees the device as it is now.
template <typename T>
QFuture<T> orCloudWhenDeviceLost(QObject* context, QFuture<T> device, LanguageModel* model,
    std::function<std::optional<QString>()> token, std::function<QFuture<T>(const QString&)> cloud)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    const auto settle = [promise](QFuture<T> done) {
        try {
            promise->addResult(done.result());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    device.then(context, [=](QFuture<T> done) {
        try {
            done.waitForFinished(); // rethrows the route's failure
        } catch (const QuiltraError& error) {
            const bool lost = error.domain() == QLatin1String("LanguageModel")
                && (error.code() == LanguageModel::Unreachable
                    || error.code() == LanguageModel::TimedOut);
            const std::optional<QString> session = lost && token ? token() : std::nullopt;
            if (lost && model)
                model->reprobe();
            if (session && !session->isEmpty()) {
                QFuture<T> answer;
                try {
                    answer = cloud(*session);
                } catch (...) {
                    answer = QtFuture::makeExceptionalFuture<T>(std::current_exception());
                }
                answer.then(context, settle);
                return;
            }
        } catch (...) {
        }
        settle(done);
    });
    return promise->future();
}

// A call that may throw before it hands back its future, as a future either way.
template <typename T, typename Call> QFuture<T> asked(Call call)
{
    try {
        return call();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
}

// The answer, or nothing when the route failed in any way.
template <typename T> QFuture<std::optional<T>> guarded(QObject* context, QFuture<T> answer)
{
    return answer.then(context, [](QFuture<T> done) -> std::optional<T> {
        try {
            return done.result();
        } catch (...) {
            return std::nullopt;
        }
    });
}

} // namespace

QFuture<QList<BlockGroup>> ProjectViewModel::askTopicGroups(const TranscriptBlockList& blocks)
{
    return afterModelProbe<QList<BlockGroup>>(
        m_services.languageModel.get(), this, [this, blocks] { return askTopicGroupsNow(blocks); });
}

QFuture<QList<BlockGroup>> ProjectViewModel::askTopicGroupsNow(const TranscriptBlockList& blocks)
{
    using Groups = QList<BlockGroup>;
    const std::function<QFuture<Groups>(const QString&)> cloud
        = [suggest = m_services.suggestTopics, blocks](const QString& token) {
              return suggest(token, pipelineAILines(blocks))
                  .then([blocks](const QList<HostingAPI::TopicGroup>& answer) {
                      return topicGroupsFromAnswer(answer, blocks);
                  });
          };
    std::optional<QString> token;
    switch (aiRoute(AITask::topics, &token)) {
    case AIRoute::device:
        return orCloudWhenDeviceLost<Groups>(this,
            asked<Groups>([&] { return m_services.extractTopics(blocks); }),
            m_services.languageModel.get(), m_services.sessionToken, cloud);
    case AIRoute::cloud:
        return asked<Groups>([&] { return cloud(*token); });
    case AIRoute::none:
        break;
    }
    return QtFuture::makeExceptionalFuture<Groups>(
        std::make_exception_ptr(noAIRoute(AITask::topics, m_services.languageModel.get())));
}

QFuture<QList<CutDetector::CutRange>> ProjectViewModel::askCutRanges(
    const TranscriptBlockList& blocks)
{
    return afterModelProbe<QList<CutDetector::CutRange>>(
        m_services.languageModel.get(), this, [this, blocks] { return askCutRangesNow(blocks); });
}

QFuture<QList<CutDetector::CutRange>> ProjectViewModel::askCutRangesNow(
    const TranscriptBlockList& blocks)
{
    using Ranges = QList<CutDetector::CutRange>;
    const std::function<QFuture<Ranges>(const QString&)> cloud = [suggest = m_services.suggestCuts,
                                                                     blocks](const QString& token) {
        const QList<HostingAPI::TranscriptLine> lines = pipelineAILines(blocks);
        QList<qsizetype> asked;
        for (const HostingAPI::TranscriptLine& line : lines)
            asked.append(qsizetype(line.index));
        return suggest(token, lines).then([blocks, asked](const QList<CutSuggestion>& answer) {
            return CutDetector::rangesFromAnswer(answer, asked, blocks);
        });
    };
    std::optional<QString> token;
    switch (aiRoute(AITask::cuts, &token)) {
    case AIRoute::device:
        return orCloudWhenDeviceLost<Ranges>(this,
            asked<Ranges>([&] { return m_services.detectCuts(blocks); }),
            m_services.languageModel.get(), m_services.sessionToken, cloud);
    case AIRoute::cloud:
        return asked<Ranges>([&] { return cloud(*token); });
    case AIRoute::none:
        break;
    }
    return QtFuture::makeExceptionalFuture<Ranges>(
        std::make_exception_ptr(noAIRoute(AITask::cuts, m_services.languageModel.get())));
}

QFuture<std::optional<QList<BlockGroup>>> ProjectViewModel::suggestTopicGroups(
    const TranscriptBlockList& blocks)
{
    return guarded(this, askTopicGroups(blocks));
}

QFuture<std::optional<QList<CutDetector::CutRange>>> ProjectViewModel::suggestCutRanges(
    const TranscriptBlockList& blocks)
{
    return guarded(this, askCutRanges(blocks));
}

void ProjectViewModel::showAIFailure(const QString& cause)
{
    AppError error;
    error.category = AppError::Category::Generic;
    error.title = QStringLiteral("うまくいきませんでした");
    error.cause = cause;
    const bool deviceAnswers
        = m_services.languageModelAvailable && m_services.languageModelAvailable();
    if (!deviceAnswers) {
        // Both ways in: a language model on this device, or the hosting service.
        QPointer<ProjectViewModel> self(this);
        error.recoveryLabel = kSetUpLanguageModel;
        error.recovery = [self] {
            if (self)
                self->openConnectionSettings();
        };
        if (!cloudRouteAvailable()) {
            error.alternativeLabel = QStringLiteral("サインイン");
            error.alternative = [self] {
                if (self)
                    self->signIn();
            };
        }
        error.nextStep = QStringLiteral("「%1」から接続するか、番組タブでサインインしてください。")
                             .arg(kSetUpLanguageModel);
    }
    setAppError(error);
}
