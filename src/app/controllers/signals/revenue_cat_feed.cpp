/*
 * Walks a list of keys as a chain of callbacks: nextKey starts a key's project list, requestPage
 * gathers its pages, and nextProject asks for one overview at a time, handing back to nextKey when
 * the summaries run out, until finish delivers the result. All progress sits in the Reading behind
 * m_reading, so dropping or replacing that object ends the chain. fetch carries each request and
 * turns a failure into a function that still lacks its scope; the step that asked supplies the
 * name. A failure is noted and the chain moves on.
 */
#include "app/controllers/signals/revenue_cat_feed.h"

namespace quillmoor {

namespace {

constexpr QByteArrayView kRevenueCatUserAgent = "Quillmoor/0.2";

QString revenueUnreachable() {
    return QStringLiteral("RevenueCat could not be reached.");
}

// The sentence of an integration error in a scope: rejections and rate limits have
// their own, everything else names the scope.
QString describeRevenueError(const SignalError& error, const QString& scope) {
    if (error.kind() == SignalError::Kind::http && (error.code() == 401 || error.code() == 403))
        return QStringLiteral("RevenueCat rejected a key for %1. Use a v2 secret key with project and "
                              "overview-metrics read access.")
            .arg(scope);
    // Nothing in the feed retries. The ten minutes are RevenueCatMonitor::loopInterval, 600 s, so
    // the sentence and that interval must change together.
    if (error.kind() == SignalError::Kind::http && error.code() == 429)
        return QStringLiteral("RevenueCat is rate limiting Quillmoor; it will retry in ten minutes.");
    return scope + QStringLiteral(": ") + error.errorDescription();
}

// Gives the sentence as a function of the scope, because fetch meets failures without knowing
// which list or project it was asked for. The error is copied into the closure, which may outlive
// the failure passed in.
std::function<QString(const QString&)> revenueProblem(const SignalFailure& failure) {
    if (const auto* error = std::get_if<SignalError>(&failure))
        return [error = *error](const QString& scope) { return describeRevenueError(error, scope); };
    // Bytes that are not JSON at all.
    return [](const QString&) { return revenueUnreachable(); };
}

}  // namespace

// The whole state of one read() call. The summaries and projectIndex start afresh with each key,
// while seen, projects and problems build up across all of them. One call and one deadline are
// enough because requests never overlap.
struct RevenueCatFeed::Reading {
    QStringList keys;
    // Starts before the first key because nextKey advances first: with two keys it goes 0, 1, and
    // at 2 the reading finishes.
    qsizetype keyIndex = -1;
    QList<RevenueCatSignals::ProjectSummary> summaries;
    qsizetype projectIndex = 0;
    QSet<QString> seen;
    QList<RevenueProject> projects;
    QStringList problems;
    Done done;
    std::unique_ptr<NetworkCall> call;
    std::unique_ptr<TimerSource::Pending> deadline;
};

RevenueCatFeed::RevenueCatFeed(BoundedNetworkReader& reader, TimerSource& timers, ServiceEndpoints endpoints)
    : m_reader(reader), m_timers(timers), m_endpoints(std::move(endpoints)) {}

// Defined here because Reading is an incomplete type in the header, and the unique_ptr needs the
// full type to delete it.
RevenueCatFeed::~RevenueCatFeed() = default;

// Drops the state together with the handles of the running call and its deadline. Their callbacks
// use m_reading unchecked, so they must not fire once those handles are gone.
void RevenueCatFeed::cancel() {
    m_reading.reset();
}

// A reading still under way is replaced and its `done` is dropped with it. An empty key list
// finishes at once, so `done` can run before this returns.
void RevenueCatFeed::read(const QStringList& keys, Done done) {
    m_reading = std::make_unique<Reading>();
    m_reading->keys = keys.mid(0, keysRead);
    m_reading->done = std::move(done);
    nextKey();
}

void RevenueCatFeed::fetch(const HttpRequest& built, std::function<void(Fetched)> then) {
    HttpRequest request = built;
    request.bypassCache = true;
    request.headers.append(std::pair<QByteArray, QByteArray>("User-Agent", kRevenueCatUserAgent.toByteArray()));
    BoundedNetworkReader::Options options;
    options.maximumBytes = maximumBytes;
    options.timeoutMilliseconds = idleMilliseconds;
    Reading& reading = *m_reading;
    // The reply and the deadline share one continuation. Whichever comes first drops the other, so
    // it runs once.
    auto shared = std::make_shared<std::function<void(Fetched)>>(std::move(then));
    // The whole request ends within its own time-out even while bytes trickle in.
    reading.deadline = m_timers.after(overallSeconds, [this, shared] {
        m_reading->call.reset();
        m_reading->deadline.reset();
        (*shared)(std::unexpected([](const QString&) { return revenueUnreachable(); }));
    });
    reading.call = m_reader.send(request, std::move(options), [this, shared](NetworkResult result) {
        // Both slots are emptied before the continuation runs, because that may start the next
        // fetch and fill them again; clearing them afterwards would drop the new request.
        m_reading->call.reset();
        m_reading->deadline.reset();
        if (!result) {
            if (result.error().kind == NetworkFailure::Kind::tooLarge)
                (*shared)(std::unexpected(revenueProblem(SignalError::responseTooLarge())));
            else
                (*shared)(std::unexpected([](const QString&) { return revenueUnreachable(); }));
            return;
        }
        if (result->status < 200 || result->status > 299) {
            (*shared)(std::unexpected(revenueProblem(SignalError::http(result->status))));
            return;
        }
        (*shared)(std::move(result->body));
    });
}

void RevenueCatFeed::nextKey() {
    Reading& reading = *m_reading;
    ++reading.keyIndex;
    if (reading.keyIndex >= reading.keys.size()) {
        finish();
        return;
    }
    reading.summaries.clear();
    reading.projectIndex = 0;
    requestPage(std::nullopt);
}

void RevenueCatFeed::requestPage(const std::optional<QString>& path) {
    Reading& reading = *m_reading;
    const QString& key = reading.keys[reading.keyIndex];
    // Gives up on this key alone. Summaries gathered from its earlier pages go unused, since
    // nextKey clears them before the next list.
    const auto listFailed = [this](const std::function<QString(const QString&)>& problem) {
        m_reading->problems << problem(QStringLiteral("project list"));
        nextKey();
    };
    const auto request = RevenueCatSignals::projectsRequest(key, path, m_endpoints);
    if (!request) {
        listFailed(revenueProblem(request.error()));
        return;
    }
    fetch(*request, [this, listFailed](Fetched body) {
        if (!body) {
            listFailed(body.error());
            return;
        }
        const auto page = RevenueCatSignals::projects(*body);
        if (!page) {
            listFailed(revenueProblem(page.error()));
            return;
        }
        Reading& reading = *m_reading;
        // The cap is tested after the page is added: with pages of 100 the count goes 100, 200,
        // 300, and the third page ends the list even if it links on.
        reading.summaries << page->projects;
        // An empty page ends the list even when it links on: a server that kept
        // linking empty pages would otherwise page forever.
        if (page->nextPage && !page->projects.isEmpty() && reading.summaries.size() < summariesPerKey) {
            requestPage(page->nextPage);
            return;
        }
        nextProject();
    });
}

void RevenueCatFeed::nextProject() {
    Reading& reading = *m_reading;
    while (reading.projectIndex < reading.summaries.size()) {
        // The index moves on before the request goes out, so the callback's call to nextProject
        // takes the following summary. The copy lets the callbacks keep the id and name.
        const RevenueCatSignals::ProjectSummary summary = reading.summaries[reading.projectIndex++];
        if (reading.seen.contains(summary.id))
            continue;
        reading.seen.insert(summary.id);
        // Keeps a failed project visible without figures and continues. Its id is already in seen,
        // so a later key that lists the same project does not try it again.
        const auto placeholder = [this, summary](const std::function<QString(const QString&)>& problem) {
            m_reading->problems << problem(summary.name);
            m_reading->projects << RevenueProject{summary.id, summary.name, QStringLiteral("USD"), {}};
            nextProject();
        };
        const auto request =
            RevenueCatSignals::overviewRequest(summary.id, reading.keys[reading.keyIndex], m_endpoints);
        if (!request) {
            placeholder(revenueProblem(request.error()));
            return;
        }
        fetch(*request, [this, summary, placeholder](Fetched body) {
            if (!body) {
                placeholder(body.error());
                return;
            }
            auto project = RevenueCatSignals::overview(*body, summary);
            if (!project) {
                placeholder(revenueProblem(project.error()));
                return;
            }
            m_reading->projects << std::move(*project);
            nextProject();
        });
        return;
    }
    nextKey();
}

void RevenueCatFeed::finish() {
    // Moved out first, so m_reading is already empty when `done` runs and a new read() started
    // from there is not disturbed.
    std::unique_ptr<Reading> reading = std::move(m_reading);
    RevenueReading result;
    result.projects = std::move(reading->projects);
    if (!reading->problems.isEmpty())
        result.problem = reading->problems.first();
    reading->done(std::move(result));
}

}  // namespace quillmoor
