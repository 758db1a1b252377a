// Answers of the hosting service through every strict decoder the calls use. The
// first byte picks the decoder, the rest is the body. A body either decodes or
// fails with the decoding or invalid-answer error; nothing else may escape. A record
// that decodes reads back from what it writes.
#include "fuzz/FuzzTarget.h"

#include "hosting/CutSuggestion.h"
#include "hosting/EditReminders.h"
#include "hosting/HostingAPI.h"
#include "hosting/HostingAPIAccount.h"
#include "hosting/HostingEnvelope.h"
#include "hosting/HostingRecords.h"
#include "hosting/LiveRecords.h"
#include "platform/QuiltraError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <iterator>

namespace
{

// A record that decodes is written back as the same record.
template <typename T> void record(const QJsonObject& top)
{
    const QJsonObject written = T::fromJson(top).toJson();
    FUZZ_CHECK(T::fromJson(written).toJson() == written,
        QJsonDocument(top).toJson() + "\n--- written:\n" + QJsonDocument(written).toJson());
}

// Each call's way of reading its answer, as the top-level object of the body.
const std::function<void(const QJsonObject&)> kDecoders[] = {
    record<RemoteShowSummary>,
    record<RemoteShowDetail>,
    record<RemoteEpisode>,
    record<RemoteUserInfo>,
    record<CloudTranscription>,
    record<HostingChapter>,
    record<BroadcasterProfile>,
    record<LiveOnboardingResponse>,
    record<LiveSlotsResponse>,
    record<StreamerCred>,
    record<LiveReservation>,
    record<LiveReservationsResponse>,
    record<LiveConnection>,
    record<LiveGoLiveInfo>,
    record<ShowCadence>,
    [](const QJsonObject& top) { (void)CutSuggestion::fromJsonObject(top); },
    [](const QJsonObject& top) { (void)HostingAPI::showTemplateFromWire(top); },
    // The wrapped lists and records, as the account calls unwrap them.
    [](const QJsonObject& top) {
        using namespace HostingAPI::envelope;
        (void)decodeList<RemoteShowSummary>(
            container(top, QStringLiteral("shows")), QStringLiteral("shows"));
    },
    [](const QJsonObject& top) {
        using namespace HostingAPI::envelope;
        (void)decodeList<RemoteEpisode>(
            container(top, QStringLiteral("episodes")), QStringLiteral("episodes"));
    },
    [](const QJsonObject& top) {
        using namespace HostingAPI::envelope;
        (void)decode<RemoteShowDetail>(
            container(top, QStringLiteral("show")), QStringLiteral("show"));
    },
    [](const QJsonObject& top) {
        using namespace HostingAPI::envelope;
        for (const QJsonObject& obj : objects(top, QStringLiteral("templates")))
            (void)HostingAPI::showTemplateFromWire(obj);
    },
    [](const QJsonObject& top) {
        (void)HostingAPI::envelope::string(top, QStringLiteral("token"));
    },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepareProcess();
    if (size == 0)
        return 0;
    const auto& decoder = kDecoders[data[0] % std::size(kDecoders)];
    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    // Failed answers are read for their message whatever they hold.
    (void)HostingAPI::errorMessage(body);
    try {
        decoder(HostingAPI::envelope::top(body));
    } catch (const DecodingError&) {
    } catch (const QuiltraError&) {
    }
    return 0;
}
