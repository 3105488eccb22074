#include "core/mcp/agent_state_cache.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "core/foundation/json.h"
#include "core/mcp/status_files.h"

namespace quillmoor::mcp {
namespace {

constexpr qint64 kNsPerSecond = 1'000'000'000;

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * kNsPerSecond + time.tv_nsec;
}

// A file changed in place can change again within the same timestamp tick and keep
// its identity, so a reading taken that close to the file's last change is not kept.
// Whole-second stamps (older or foreign file systems) need the wider margin.
bool settled(qint64 modifiedNs) {
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    const qint64 margin = modifiedNs % kNsPerSecond == 0 ? 3 * kNsPerSecond : kNsPerSecond / 10;
    return nanoseconds(clock) - modifiedNs >= margin;
}

}  // namespace

MCPResult<QJsonObject> AgentStateCache::load(const QString& path, double now) {
    refresh(path);
    return answer(now, true);
}

MCPResult<QByteArray> AgentStateCache::rendered(const QString& path, double now,
                                                const std::function<QByteArray(const QJsonObject&)>& render) {
    refresh(path);
    if (auto refused = refusal(now))
        return std::unexpected(std::move(*refused));
    keyAt(now, &m_key);
    if (m_renderedKey && *m_renderedKey == m_key)
        return m_rendered;
    m_renderedKey.reset();
    m_rendered = render(*answer(now, false));
    m_renderedKey = m_key;
    return m_rendered;
}

// Reads the file again unless it is the one last read and has not changed since.
void AgentStateCache::refresh(const QString& path) {
    bool reuse = false;
    if (m_identity && path == m_path) {
        struct stat info {};
        if (::stat(m_encodedPath.constData(), &info) == 0) {
            reuse = Identity{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                             nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)} == *m_identity;
        }
    }
    if (!reuse)
        read(path);
}

// Opens the file once and reads it from that handle: only a regular file, never
// blocking on a FIFO or device, and never more than one byte past the limit, so a
// file swapped or growing under us cannot defeat the cap.
void AgentStateCache::read(const QString& path) {
    if (path != m_path) {
        m_path = path;
        m_encodedPath = QFile::encodeName(path);
    }
    m_identity.reset();
    m_parsed = Parsed{};
    m_renderedKey.reset();

    const int fd = ::open(m_encodedPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        m_parsed.missing = errno == ENOENT || errno == EACCES;
        return;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || info.st_size > kStateFileLimit)
        return;
    const Identity identity{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                            nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
    const bool keep = settled(identity.modifiedNs);

    if (m_buffer.size() != kStateFileLimit + 1)
        m_buffer.resize(kStateFileLimit + 1);
    ++m_reads;
    qsizetype total = 0;
    while (total < m_buffer.size()) {
        const ssize_t n = ::read(fd, m_buffer.data() + total, size_t(m_buffer.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (n == 0)
            break;
        total += n;
    }
    if (total > kStateFileLimit)
        return;

    // The whole file is checked, but the sessions, most of it, are built only for a
    // request that shows them.
    const QByteArray bytes = QByteArray::fromRawData(m_buffer.constData(), total);
    const auto document = json::parseOmitting(bytes, u"threads");
    if (keep)
        m_identity = identity;
    if (!document || !document->isObject())
        return;
    QJsonObject state = document->toObject();
    if (state.contains(QLatin1StringView("threads"))) {
        state.remove(QLatin1StringView("threads"));
        m_parsed.bytes = QByteArray(bytes.constData(), bytes.size());
    }
    const QJsonValue enabled = state.value(QLatin1StringView("enabled"));
    if (!enabled.isBool() || !enabled.toBool())
        return;
    m_parsed.enabled = true;
    const QJsonValue writtenAt = state.value(QLatin1StringView("writtenAt"));
    if (writtenAt.isDouble())
        m_parsed.writtenAt = writtenAt.toDouble();
    const QJsonValue flights = state.value(QLatin1StringView("flights"));
    if (flights.isObject()) {
        if (auto stored = json::Value(flights, json::KeyStyle::Exact).as<FlightsReading>())
            m_parsed.flights = std::move(*stored);
    }
    m_parsed.state = std::move(state);
}

std::optional<MCPFailure> AgentStateCache::refusal(double now) const {
    // Without a file, or with an old one, a data folder the app cannot write (another
    // user's after a run as root, a read-only mount) is the reason to give.
    const auto unwritable = [this] { return unwritableFolderMessage(QFileInfo(m_path).absolutePath()); };
    if (!m_parsed.enabled) {
        if (m_parsed.missing) {
            if (auto message = unwritable())
                return MCPFailure{std::move(*message)};
        }
        return MCPFailure{notRunningMessage()};
    }
    const std::optional<double> written = m_parsed.writtenAt;
    if (!written || !(now - *written < kStateMaxAge && *written <= now + kStateMaxLead))
        return MCPFailure{unwritable().value_or(staleMessage())};
    return std::nullopt;
}

void AgentStateCache::keyAt(double now, AnswerKey* key) const {
    key->reading = m_reads;
    key->flightsLive = m_parsed.flights.liveAt(now);
    key->freshAircraft.clear();
    if (key->flightsLive) {
        for (const NearbyAircraft& aircraft : m_parsed.flights.aircraft)
            key->freshAircraft.push_back(aircraft.isFresh(now));
    }
}

MCPResult<QJsonObject> AgentStateCache::answer(double now, bool withThreads) {
    if (auto refused = refusal(now))
        return std::unexpected(std::move(*refused));
    QJsonObject state = m_parsed.state;
    if (withThreads && !m_parsed.bytes.isNull()) {
        if (!m_parsed.threads) {
            // The same bytes read before, so they parse again.
            const auto document = json::parse(m_parsed.bytes);
            m_parsed.threads = document ? document->toObject().value(QLatin1StringView("threads")) : QJsonValue();
        }
        state.insert(QLatin1StringView("threads"), *m_parsed.threads);
    }
    state.insert(QLatin1StringView("flights"), m_parsed.flights.current(now).toJson());
    return state;
}

}  // namespace quillmoor::mcp
