/*
 * Builds one card per configured Mixpanel project, asking for the projects one after another.
 * read() answers from fresh cached cards or sets up m_read and enters next(), which adds cards for
 * projects that cannot be asked and returns once it has sent a request. answered() adds that
 * project's card and calls next() again, until the index reaches the end and the cards are cached
 * and handed to done. What belongs to one run lives in Read; the cached cards, their time and the
 * generation outlive it.
 */
#include "app/controllers/signals/mixpanel_feed_client.h"

#include <QtCore/QLocale>

#include "app/controllers/signals/signals_monitor.h"
#include "core/signals/mixpanel_signals.h"

namespace quillmoor {

namespace {

constexpr QByteArrayView kMixpanelUserAgent = "Quillmoor/0.2";

// The id comes from the project alone: project 42 is mixpanel-42 whether it shows a number,
// Connect or Unavailable, so it stays the same card from one read to the next.
SignalCard mixpanelProjectCard(const MixpanelProject& project, const QString& value, const QString& detail,
                                    std::optional<QUrl> url, const QString& severity,
                                    std::optional<double> updatedAt) {
    return SignalCard{QStringLiteral("mixpanel-%1").arg(project.projectID),
                           project.name,
                           value,
                           detail,
                           QStringLiteral("person.2"),
                           std::move(url),
                           severity,
                           updatedAt,
                           QStringLiteral("mixpanel")};
}

QString mixpanelUnreachable() {
    return QStringLiteral("Mixpanel could not be reached.");
}

}  // namespace

// The state of one run. Configuration and secret are copies, so settings changed meanwhile do not
// mix into its cards. While a request is out, index names the project asked and page holds the
// link for its card.
struct MixpanelFeedClient::Read {
    qint64 generation = 0;
    double startedAt = 0;
    SignalsConfiguration configuration;
    std::optional<QString> secret;
    QList<SignalCard> cards;
    qsizetype index = 0;
    QUrl page;
    Done done;
    std::unique_ptr<NetworkCall> call;
};

MixpanelFeedClient::MixpanelFeedClient(BoundedNetworkReader& reader, ServiceEndpoints endpoints,
                                       std::function<double()> now)
    : m_reader(reader), m_endpoints(std::move(endpoints)), m_now(std::move(now)) {}

MixpanelFeedClient::~MixpanelFeedClient() = default;

// A run under way is not stopped here; the raised generation makes next() discard its cards at the
// end.
void MixpanelFeedClient::reset() {
    ++m_generation;
    m_lastMixpanelAt.reset();
    m_mixpanelCards.clear();
}

void MixpanelFeedClient::cancel() {
    // The callback goes with the read, so done is not called for a cancelled run.
    m_read.reset();
}

void MixpanelFeedClient::read(const SignalsConfiguration& configuration, const std::optional<QString>& secret,
                              Done done) {
    const double now = m_now();
    // A clock set back counts as fresh too.
    if (m_lastMixpanelAt && now - *m_lastMixpanelAt < cacheLifetime) {
        done(m_mixpanelCards);
        return;
    }
    // Replaces a run still under way, whose done then goes uncalled.
    m_read = std::make_unique<Read>();
    m_read->generation = m_generation;
    m_read->startedAt = now;
    m_read->configuration = configuration;
    m_read->secret = secret;
    m_read->done = std::move(done);
    // With no projects the loop in next() has nothing to do, so this card goes straight to done
    // and is cached like the others.
    if (configuration.mixpanelProjects.isEmpty())
        m_read->cards = {SignalsMonitor::setupCard()};
    next();
}

// Needs m_read to be set. Each pass either adds a card and advances the index, or sends a request
// and returns with the index unchanged, so the cards keep the order of the projects.
void MixpanelFeedClient::next() {
    Read& read = *m_read;
    const QList<MixpanelProject>& projects = read.configuration.mixpanelProjects;
    while (read.index < projects.size()) {
        const MixpanelProject& project = projects[read.index];
        if (!read.secret || read.configuration.mixpanelUsername.isEmpty()) {
            read.cards << mixpanelProjectCard(project, QStringLiteral("Connect"),
                                              QStringLiteral("Add your Mixpanel service account."),
                                              SignalsMonitor::settingsURL(), QStringLiteral("unknown"),
                                              std::nullopt);
            ++read.index;
            continue;
        }
        QUrl host = m_endpoints.mixpanel(read.configuration.mixpanelRegion);
        if (host.isEmpty())
            host = m_endpoints.mixpanelUS;
        // Path, query and fragment are dropped, so the page and the endpoint below start from the
        // same bare host whatever the configured address carried.
        const QUrl origin = host.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        QUrl page = origin;
        page.setPath(QStringLiteral("/project/%1/app/insights").arg(project.projectID));
        // Kept in the read because only a successful answer uses it; the failure cards link to the
        // settings.
        read.page = page.isValid() && !origin.isEmpty() ? page : SignalsMonitor::settingsURL();
        QUrl endpoint = origin;
        endpoint.setPath(QStringLiteral("/api/query/insights"));
        if (origin.isEmpty() || !endpoint.isValid()) {
            read.cards << mixpanelProjectCard(project, QStringLiteral("Unavailable"), mixpanelUnreachable(),
                                              SignalsMonitor::settingsURL(), QStringLiteral("unknown"),
                                              std::nullopt);
            ++read.index;
            continue;
        }
        const std::expected<QByteArray, SignalError> body = MixpanelSignals::requestBody(project.projectID);
        if (!body) {
            read.cards << mixpanelProjectCard(project, QStringLiteral("Unavailable"), body.error().errorDescription(),
                                              SignalsMonitor::settingsURL(), QStringLiteral("unknown"),
                                              std::nullopt);
            ++read.index;
            continue;
        }
        HttpRequest request;
        request.url = endpoint;
        request.method = "POST";
        request.timeoutSeconds = timeoutMilliseconds / 1000;
        request.bypassCache = true;
        // Basic authentication joins name and secret with a colon and encodes the UTF-8 bytes: u
        // and p become u:p, sent as dTpw.
        const QByteArray credential = (read.configuration.mixpanelUsername + u':' + *read.secret).toUtf8();
        request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Basic " + credential.toBase64()));
        request.headers.append(std::pair<QByteArray, QByteArray>("User-Agent", kMixpanelUserAgent.toByteArray()));
        BoundedNetworkReader::Options options;
        options.body = *body;
        options.maximumBytes = maximumBytes;
        options.timeoutMilliseconds = timeoutMilliseconds;
        read.call = m_reader.send(request, std::move(options), [this](NetworkResult result) { answered(std::move(result)); });
        return;
    }
    // Every project has its card.
    std::unique_ptr<Read> finished = std::move(m_read);
    // A run begun at generation 3 that finds 4 here was overtaken by reset(): it reports none and
    // leaves the cache alone.
    if (finished->generation != m_generation) {
        finished->done(std::nullopt);
        return;
    }
    // Connect and Unavailable cards are cached too, so a failed project is asked again only once
    // the lifetime has passed or after reset().
    m_mixpanelCards = finished->cards;
    // The age counts from the start of the run: cards begun at 100 and finished at 130 are already
    // 30 old.
    m_lastMixpanelAt = finished->startedAt;
    finished->done(finished->cards);
}

// Relies on m_read still being the run that sent the request, with its index unchanged since.
void MixpanelFeedClient::answered(NetworkResult result) {
    Read& read = *m_read;
    read.call.reset();
    const MixpanelProject& project = read.configuration.mixpanelProjects[read.index];
    const auto unavailable = [&](const QString& detail) {
        return mixpanelProjectCard(project, QStringLiteral("Unavailable"), detail, SignalsMonitor::settingsURL(),
                                   QStringLiteral("unknown"), std::nullopt);
    };
    if (!result) {
        // Only an answer over the size limit has its own wording; other network failures all read
        // as unreachable.
        read.cards << unavailable(result.error().kind == NetworkFailure::Kind::tooLarge
                                      ? SignalError::responseTooLarge().errorDescription()
                                      : mixpanelUnreachable());
    } else if (result->status < 200 || result->status > 299) {
        read.cards << unavailable(SignalError::http(result->status).errorDescription());
    } else {
        // Every status from 200 to 299 gets here, so a 204 without a body is left to the parser to
        // judge.
        const auto reading = MixpanelSignals::reading(result->body, m_now());
        if (reading) {
            // The number is grouped for the default locale, so 12345 reads 12,345 in US English.
            // The card is dated by the end of the measured window, not by the time of the request.
            read.cards << mixpanelProjectCard(project, QLocale().toString(qlonglong(reading->users)),
                                              QStringLiteral("Unique users · past 24 hours"), read.page,
                                              QStringLiteral("calm"), reading->windowEnd);
        } else if (const auto* error = std::get_if<SignalError>(&reading.error())) {
            read.cards << unavailable(error->errorDescription());
        } else {
            // The error holds something other than a SignalError, so the general text stands in
            // for it.
            read.cards << unavailable(mixpanelUnreachable());
        }
    }
    ++read.index;
    // After the last project this destroys the read, so read and project must not be used beyond
    // this call.
    next();
}

}  // namespace quillmoor
