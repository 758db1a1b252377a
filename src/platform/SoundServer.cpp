#include "platform/SoundServer.h"

#include <chrono>
#include <memory>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kAnswerTime { 1000 };

struct MainloopFree {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextRelease {
    void operator()(pa_context* c) const
    {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};

// One question to the server, answered through its callbacks on this thread.
struct Query {
    QByteArray name;
    std::optional<SoundServerSource> answer;
    bool done = false;
    pa_operation* pending = nullptr;

    void track(pa_operation* operation)
    {
        if (pending)
            pa_operation_unref(pending);
        pending = operation;
        if (!operation)
            done = true;
    }

    static void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* self)
    {
        auto* query = static_cast<Query*>(self);
        if (eol == 0 && info && info->sample_spec.channels > 0 && info->sample_spec.rate > 0)
            query->answer = SoundServerSource { int(info->sample_spec.channels),
                double(info->sample_spec.rate) };
        if (eol != 0)
            query->done = true;
    }

    static void serverInfo(pa_context* context, const pa_server_info* info, void* self)
    {
        auto* query = static_cast<Query*>(self);
        if (!info || !info->default_source_name || !*info->default_source_name) {
            query->done = true;
            return;
        }
        query->track(pa_context_get_source_info_by_name(
            context, info->default_source_name, &Query::sourceInfo, self));
    }

    static void stateChanged(pa_context* context, void* self)
    {
        auto* query = static_cast<Query*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            if (query->name.isEmpty())
                query->track(pa_context_get_server_info(context, &Query::serverInfo, self));
            else
                query->track(pa_context_get_source_info_by_name(
                    context, query->name.constData(), &Query::sourceInfo, self));
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            query->done = true;
            break;
        default:
            break;
        }
    }
};

} // namespace

std::optional<SoundServerSource> SoundServer::source(const QByteArray& name)
{
    std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    if (!loop)
        return std::nullopt;
    Query query;
    query.name = name;
    std::unique_ptr<pa_context, ContextRelease> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "orvanta-studio"));
    if (!context)
        return std::nullopt;
    pa_context_set_state_callback(context.get(), &Query::stateChanged, &query);
    // A desktop without a running server gets none started by us.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::nullopt;
    const Clock::time_point deadline = Clock::now() + kAnswerTime;
    while (!query.done) {
        const auto left
            = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        if (pa_mainloop_prepare(loop.get(), int(left.count())) < 0
            || pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0)
            break;
    }
    query.track(nullptr);
    pa_context_set_state_callback(context.get(), nullptr, nullptr);
    return query.answer;
}
