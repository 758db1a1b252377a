#include "platform/NetworkServiceBrowser.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <net/if.h>

#include <atomic>

namespace
{

struct PollFree {
    void operator()(AvahiThreadedPoll* p) const { avahi_threaded_poll_free(p); }
};

// Lookups are made from the main thread while Avahi's thread runs callbacks.
class PollLock
{
public:
    explicit PollLock(AvahiThreadedPoll* poll)
        : m_poll(poll)
    {
        if (m_poll)
            avahi_threaded_poll_lock(m_poll);
    }
    ~PollLock()
    {
        if (m_poll)
            avahi_threaded_poll_unlock(m_poll);
    }
    PollLock(const PollLock&) = delete;
    PollLock& operator=(const PollLock&) = delete;

private:
    AvahiThreadedPoll* m_poll;
};

QString hostText(const AvahiAddress* address, AvahiIfIndex interface)
{
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    QString host = QString::fromLatin1(text);
    // A link-local IPv6 address is reachable only through its interface.
    if (address->proto == AVAHI_PROTO_INET6 && host.startsWith(QLatin1String("fe80"))) {
        char name[IF_NAMESIZE] = {};
        if (if_indextoname(unsigned(interface), name))
            host += QLatin1Char('%') + QString::fromLatin1(name);
    }
    return host;
}

} // namespace

struct NetworkServiceBrowser::State {
    struct Lookup {
        State* state = nullptr;
        QPointer<QObject> context;
        std::function<void(std::optional<ServiceEndpoint>)> done;
        quint64 browse = 0; // the browse a found service belongs to; 0 for resolve()
    };

    NetworkServiceBrowser* owner = nullptr;
    std::unique_ptr<AvahiThreadedPoll, PollFree> poll;
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    std::atomic<quint64> browse { 0 };
    // Avahi's thread only: how many interface/protocol pairs announce each name.
    QHash<QString, int> announced;
    QSet<Lookup*> lookups;

    bool ensureClient()
    {
        if (client)
            return true;
        // Tried again on each use: the daemon may have started since.
        poll.reset(avahi_threaded_poll_new());
        if (!poll)
            return false;
        int error = 0;
        client = avahi_client_new(avahi_threaded_poll_get(poll.get()), AvahiClientFlags(0),
            &State::clientChanged, nullptr, &error);
        if (client && avahi_threaded_poll_start(poll.get()) >= 0)
            return true;
        if (client)
            avahi_client_free(client);
        client = nullptr;
        poll.reset();
        return false;
    }

    void post(std::function<void()> work)
    {
        QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
    }

    void finishLookup(Lookup* lookup, std::optional<ServiceEndpoint> endpoint)
    {
        lookups.remove(lookup);
        const quint64 browseId = lookup->browse;
        if (browseId != 0) {
            if (endpoint) {
                post([this, browseId, e = *endpoint] {
                    if (browse == browseId)
                        Q_EMIT owner->serviceFound(e);
                });
            }
        } else {
            post([context = lookup->context, done = std::move(lookup->done), endpoint] {
                if (context)
                    done(endpoint);
            });
        }
        delete lookup;
    }

    static void clientChanged(AvahiClient*, AvahiClientState, void*) { }

    static void resolved(AvahiServiceResolver* r, AvahiIfIndex interface, AvahiProtocol,
        AvahiResolverEvent event, const char* name, const char*, const char*, const char*,
        const AvahiAddress* address, uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
        void* userdata)
    {
        auto* lookup = static_cast<Lookup*>(userdata);
        std::optional<ServiceEndpoint> endpoint;
        if (event == AVAHI_RESOLVER_FOUND && address)
            endpoint
                = ServiceEndpoint { QString::fromUtf8(name), hostText(address, interface), port };
        avahi_service_resolver_free(r);
        lookup->state->finishLookup(lookup, endpoint);
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
        AvahiLookupResultFlags, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        if (event == AVAHI_BROWSER_NEW) {
            const QString key = QString::fromUtf8(name);
            if (state->announced[key]++ > 0)
                return;
            auto* lookup = new Lookup { state, nullptr, {}, state->browse.load() };
            state->lookups.insert(lookup);
            if (!avahi_service_resolver_new(state->client, interface, protocol, name, type, domain,
                    AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), &State::resolved, lookup)) {
                state->lookups.remove(lookup);
                delete lookup;
            }
        } else if (event == AVAHI_BROWSER_REMOVE) {
            const QString key = QString::fromUtf8(name);
            if (--state->announced[key] > 0)
                return;
            state->announced.remove(key);
            const quint64 browseId = state->browse;
            state->post([state, browseId, key] {
                if (state->browse == browseId)
                    Q_EMIT state->owner->serviceLost(key);
            });
        }
    }
};

NetworkServiceBrowser::NetworkServiceBrowser(QObject* parent)
    : ServiceBrowser(parent)
    , m_state(std::make_unique<State>())
{
    m_state->owner = this;
}

NetworkServiceBrowser::~NetworkServiceBrowser()
{
    if (m_state->poll)
        avahi_threaded_poll_stop(m_state->poll.get());
    if (m_state->client)
        avahi_client_free(m_state->client); // frees the browser and pending resolvers
    qDeleteAll(m_state->lookups);
}

void NetworkServiceBrowser::startBrowsing(const QString& type)
{
    stopBrowsing();
    if (!m_state->ensureClient())
        return;
    PollLock lock(m_state->poll.get());
    m_state->announced.clear();
    ++m_state->browse;
    m_state->browser = avahi_service_browser_new(m_state->client, AVAHI_IF_UNSPEC,
        AVAHI_PROTO_UNSPEC, type.toUtf8().constData(), "local", AvahiLookupFlags(0),
        &State::browsed, m_state.get());
}

void NetworkServiceBrowser::stopBrowsing()
{
    PollLock lock(m_state->poll.get());
    ++m_state->browse; // reports still queued for the old browse are dropped
    if (m_state->browser) {
        avahi_service_browser_free(m_state->browser);
        m_state->browser = nullptr;
    }
    m_state->announced.clear();
}

void NetworkServiceBrowser::resolve(const QString& name, const QString& type, QObject* context,
    std::function<void(std::optional<ServiceEndpoint>)> done)
{
    auto fail = [&] {
        QMetaObject::invokeMethod(
            this,
            [context = QPointer<QObject>(context), done = std::move(done)] {
                if (context)
                    done(std::nullopt);
            },
            Qt::QueuedConnection);
    };
    if (!m_state->ensureClient()) {
        fail();
        return;
    }
    PollLock lock(m_state->poll.get());
    auto* lookup = new State::Lookup { m_state.get(), context, done, 0 };
    m_state->lookups.insert(lookup);
    if (!avahi_service_resolver_new(m_state->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
            name.toUtf8().constData(), type.toUtf8().constData(), "local", AVAHI_PROTO_UNSPEC,
            AvahiLookupFlags(0), &State::resolved, lookup)) {
        m_state->lookups.remove(lookup);
        delete lookup;
        fail();
    }
}
