#include "mcp/agent_state.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/mcp/agent_state_limits.h"

namespace quillmoor::mcp::server {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::array<std::string_view, 5> kStatusRaw{"disabled", "unconfigured", "unavailable", "stale", "live"};

std::int64_t nanoseconds(const timespec& time) {
    return std::int64_t(time.tv_sec) * kNsPerSecond + time.tv_nsec;
}

// A file changed in place can change again within the same timestamp tick and keep
// its identity, so a reading taken that close to the file's last change is not kept.
// Whole-second stamps (older or foreign file systems) need the wider margin.
bool settled(std::int64_t modifiedNs, std::int64_t nowNs) {
    const std::int64_t margin = modifiedNs % kNsPerSecond == 0 ? 3 * kNsPerSecond : kNsPerSecond / 10;
    return nowNs - modifiedNs >= margin;
}

std::int64_t coarseRealTime() {
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &clock);
    return nanoseconds(clock);
}

// The members of one stored record, read as the app's reader reads them: a member that
// is missing or null is absent, one of the wrong type fails the record.
class Record {
public:
    explicit Record(const JsonValue& object) : m_object(object) {}

    bool failed() const { return m_failed; }

    std::optional<std::string> text(std::string_view key) {
        const JsonValue* value = present(key);
        if (value && value->kind != JsonValue::Kind::text)
            m_failed = true;
        return value && !m_failed ? std::optional(value->text) : std::nullopt;
    }
    std::optional<double> number(std::string_view key) {
        const JsonValue* value = present(key);
        if (value && !value->isNumber())
            m_failed = true;
        return value && !m_failed ? std::optional(value->toDouble()) : std::nullopt;
    }
    std::optional<bool> boolean(std::string_view key) {
        const JsonValue* value = present(key);
        if (value && value->kind != JsonValue::Kind::boolean)
            m_failed = true;
        return value && !m_failed ? std::optional(value->boolean) : std::nullopt;
    }
    // A member that must be there.
    template <typename T>
    T required(std::optional<T> value) {
        m_failed = m_failed || !value;
        return value.value_or(T{});
    }

private:
    const JsonValue* present(std::string_view key) const {
        const JsonValue* value = m_object.find(key);
        return value && !value->isNull() ? value : nullptr;
    }

    const JsonValue& m_object;
    bool m_failed = false;
};

std::optional<SharedAircraft> readAircraft(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::object)
        return std::nullopt;
    Record record(value);
    SharedAircraft a;
    a.hex = record.required(record.text("hex"));
    a.identity = record.required(record.text("identity"));
    a.type = record.text("type");
    a.registration = record.text("registration");
    a.routeHint = record.text("routeHint");
    a.distanceKm = record.required(record.number("distanceKm"));
    a.direction = record.required(record.text("direction"));
    a.altitudeFeet = record.number("altitudeFeet");
    a.observedAt = record.required(record.number("observedAt"));
    if (record.failed())
        return std::nullopt;
    return a;
}

JsonValue aircraftJson(const SharedAircraft& a) {
    JsonValue o = JsonValue::makeObject();
    if (a.altitudeFeet)
        o.members.push_back({"altitudeFeet", JsonValue::makeNumber(*a.altitudeFeet)});
    o.members.push_back({"direction", JsonValue::makeText(a.direction)});
    o.members.push_back({"distanceKm", JsonValue::makeNumber(a.distanceKm)});
    o.members.push_back({"hex", JsonValue::makeText(a.hex)});
    o.members.push_back({"identity", JsonValue::makeText(a.identity)});
    o.members.push_back({"observedAt", JsonValue::makeNumber(a.observedAt)});
    if (a.registration)
        o.members.push_back({"registration", JsonValue::makeText(*a.registration)});
    if (a.routeHint)
        o.members.push_back({"routeHint", JsonValue::makeText(*a.routeHint)});
    if (a.type)
        o.members.push_back({"type", JsonValue::makeText(*a.type)});
    return o;
}

// {"content":[{"text":<text>,"type":"text"}]} as the result of a reply, after its id.
std::string textReplyTail(std::string_view text) {
    std::string tail = R"("jsonrpc":"2.0","result":{"content":[{"text":)";
    writeJsonText(tail, text, true);
    tail += R"(,"type":"text"}]}})";
    return tail;
}

std::string ownerName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

enum class WriteBlock { none, full, readOnly, otherOwner, denied, missing };

struct WriteCheck {
    WriteBlock block = WriteBlock::none;
    std::string owner;
};

// The block a failed access check on `name` stands for.
std::optional<WriteCheck> accessWriteBlock(const std::string& name, int mode) {
    if (::faccessat(AT_FDCWD, name.c_str(), mode, AT_EACCESS) == 0)
        return std::nullopt;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        return WriteCheck{WriteBlock::missing, {}};
    if (error == EROFS)
        return WriteCheck{WriteBlock::readOnly, {}};
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0 && info.st_uid != ::geteuid())
        return WriteCheck{WriteBlock::otherOwner, ownerName(info.st_uid)};
    return WriteCheck{error == EPERM ? WriteBlock::readOnly : WriteBlock::denied, {}};
}

// An immutable folder passes the access check even for its owner.
bool markedImmutable(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
    ::close(fd);
    return marked;
}

WriteCheck whyUnwritable(const std::string& folder) {
    if (auto blocked = accessWriteBlock(folder, W_OK | X_OK))
        return *blocked;
    if (markedImmutable(folder))
        return {WriteBlock::readOnly, {}};
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) == 0) {
        if (space.f_flag & ST_RDONLY)
            return {WriteBlock::readOnly, {}};
        // A write needs a few blocks for the new copy beside the old one.
        if (space.f_bavail * space.f_frsize < 64 * 1024)
            return {WriteBlock::full, {}};
    }
    return {};
}

}  // namespace

std::optional<SharedFlights> SharedFlights::read(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::object)
        return std::nullopt;
    Record record(value);
    SharedFlights reading;
    const std::string status = record.required(record.text("status"));
    const auto known = std::find(kStatusRaw.begin(), kStatusRaw.end(), status);
    if (known == kStatusRaw.end())
        return std::nullopt;
    reading.status = Status(known - kStatusRaw.begin());
    reading.validUntil = record.number("validUntil");
    reading.partial = record.boolean("partial").value_or(false);
    if (record.failed())
        return std::nullopt;
    const JsonValue* aircraft = value.find("aircraft");
    if (aircraft && !aircraft->isNull()) {
        if (aircraft->kind != JsonValue::Kind::array)
            return std::nullopt;
        for (const JsonValue& item : aircraft->items) {
            auto a = readAircraft(item);
            if (!a)
                return std::nullopt;
            reading.aircraft.push_back(std::move(*a));
        }
    }
    return reading;
}

JsonValue SharedFlights::currentAt(double at) const {
    const bool live = liveAt(at);
    JsonValue list = JsonValue::makeArray();
    if (live) {
        for (const SharedAircraft& a : aircraft) {
            if (a.isFresh(at))
                list.items.push_back(aircraftJson(a));
        }
    }
    const Status shown = live ? Status::live : status == Status::live ? Status::stale : status;
    JsonValue o = JsonValue::makeObject();
    o.members.push_back({"aircraft", std::move(list)});
    o.members.push_back({"partial", JsonValue::makeBool(live && partial)});
    o.members.push_back({"status", JsonValue::makeText(std::string(kStatusRaw[std::size_t(shown)]))});
    if (live)
        o.members.push_back({"validUntil", JsonValue::makeNumber(*validUntil)});
    return o;
}

std::string notRunningMessage() {
    return "Turn on Enable status tools in Quillmoor Settings \u2192 Agent tools, and keep Quillmoor running.";
}

std::string staleMessage() {
    return "Quillmoor\u2019s readings are stale. Open Quillmoor and reconnect.";
}

std::optional<std::string> unwritableFolderMessage(const std::string& folder) {
    const WriteCheck why = whyUnwritable(folder);
    std::string reason;
    switch (why.block) {
    case WriteBlock::full:
        reason = "its disk is full";
        break;
    case WriteBlock::readOnly:
        reason = "it is read-only";
        break;
    case WriteBlock::otherOwner:
        reason = "it belongs to " + why.owner;
        break;
    case WriteBlock::denied:
        reason = "it has no write permission";
        break;
    case WriteBlock::missing:
    case WriteBlock::none:
        return std::nullopt;
    }
    return "Quillmoor can\u2019t write its data folder " + folder + " (" + reason +
           "), so it has no status to share. Make the folder yours and writable, then restart Quillmoor.";
}

std::string cleanPath(const std::string& path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        if (part == ".." && absolute)
            continue;
        parts.push_back(part);
    }
    std::string clean = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            clean += '/';
        clean += parts[i];
    }
    return clean.empty() ? "." : clean;
}

AgentStateFile::AgentStateFile(std::string directory, RealClock clock)
    : m_directory(std::move(directory)),
      m_path(m_directory + "/agent-state.json"),
      m_folder(cleanPath(m_directory)),
      m_clock(clock ? std::move(clock) : RealClock(&coarseRealTime)) {}

AgentStateFile::~AgentStateFile() {
    closeHeld();
}

std::expected<JsonValue, std::string> AgentStateFile::load(double now) {
    refresh();
    if (auto refused = refusal(now))
        return std::unexpected(std::move(*refused));
    if (m_parsed.threads && !m_parsed.threadsRead)
        m_parsed.threadsRead = readJsonValue(m_bytes.substr(m_parsed.threads->offset, m_parsed.threads->length));
    JsonValue state = m_parsed.state;
    state.insert("flights", m_parsed.flights.currentAt(now));
    if (m_parsed.threadsRead)
        state.insert("threads", *m_parsed.threadsRead);
    return state;
}

std::expected<std::string_view, std::string> AgentStateFile::statusTail(double now) {
    refresh();
    if (auto refused = refusal(now))
        return std::unexpected(std::move(*refused));
    AnswerKey key = keyAt(now);
    if (m_renderedKey == key)
        return m_rendered;
    ++m_renders;
    m_parsed.state.insert("flights", m_parsed.flights.currentAt(now));
    m_rendered = textReplyTail(toJson(m_parsed.state, true));
    // Not kept while the file may still change under the same identity.
    if (m_identity)
        m_renderedKey = std::move(key);
    else
        m_renderedKey.reset();
    return m_rendered;
}

AgentStateFile::Identity AgentStateFile::identityOf(const struct stat& info) {
    return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::int64_t(info.st_size),
            nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

// Reads the file again unless it is the one last read and has not changed since. The
// handle is kept while the name leads to its inode: a file changed in place is read again
// through it, a file replaced (the app's rewrite) is opened anew.
void AgentStateFile::refresh() {
    struct stat info {};
    const bool named = ::stat(m_path.c_str(), &info) == 0;
    if (named && m_identity && identityOf(info) == *m_identity)
        return;
    const bool held = named && m_fd >= 0 && std::uint64_t(info.st_dev) == m_heldDevice &&
                      std::uint64_t(info.st_ino) == m_heldInode;
    if (!held)
        closeHeld();
    read(held ? &info : nullptr);
}

void AgentStateFile::closeHeld() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Reads and parses the file: only a regular file, opened without blocking on a FIFO or
// device, and never more than one byte past the cap, so a file swapped or growing under
// us cannot defeat it. `held`: the stat of the inode the kept handle reads (its type was
// checked on the handle when it was opened, and an inode keeps its type).
void AgentStateFile::read(const struct stat* held) {
    m_identity.reset();
    m_renderedKey.reset();
    m_parsed = Parsed{};
    m_bytes = {};
    struct stat opened {};
    if (!held) {
        // Without the access time: a read after every rewrite would otherwise write the
        // inode back (only the owner may ask; anyone else reads as usual).
        int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOATIME);
        if (fd < 0 && errno == EPERM)
            fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            m_parsed.missing = errno == ENOENT || errno == EACCES;
            return;
        }
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return;
        }
        m_fd = fd;
        m_heldDevice = std::uint64_t(opened.st_dev);
        m_heldInode = std::uint64_t(opened.st_ino);
        held = &opened;
    }
    if (!readBytes(*held))
        return;
    if (settled(nanoseconds(held->st_mtim), m_clock()))
        m_identity = identityOf(*held);
    parse();
}

// The bytes of the held file, which `info` describes, into m_bytes; false past the cap or
// on a failed read.
bool AgentStateFile::readBytes(const struct stat& info) {
    if (info.st_size > kStateFileLimit)
        return false;
    ++m_reads;
    constexpr std::size_t capacity = std::size_t(kStateFileLimit) + 1;
    if (!m_buffer)
        m_buffer.reset(new char[capacity]);
    std::size_t total = 0;
    while (total < capacity) {
        const std::size_t wanted = capacity - total;
        const ssize_t n = ::pread(m_fd, m_buffer.get() + total, wanted, off_t(total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        total += std::size_t(n);
        // A regular file reads short only at its end.
        if (std::size_t(n) < wanted)
            break;
    }
    if (total > std::size_t(kStateFileLimit))
        return false;
    m_bytes = std::string_view(m_buffer.get(), total);
    return true;
}

// The whole file is checked; the sessions, most of it, are read only for a request that
// shows them. A file that is not JSON, or holds a number beyond a double, is refused
// whole.
void AgentStateFile::parse() {
    auto document = readJson(m_bytes, JsonReadOptions{.checkOnlyKey = "threads", .spanKey = {}});
    if (!document || document->beyondDouble || document->value.kind != JsonValue::Kind::object)
        return;
    JsonValue& state = document->value;
    const JsonValue* enabled = state.find("enabled");
    if (!enabled || enabled->kind != JsonValue::Kind::boolean || !enabled->boolean)
        return;
    m_parsed.enabled = true;
    if (const JsonValue* writtenAt = state.find("writtenAt"); writtenAt && writtenAt->isNumber())
        m_parsed.writtenAt = writtenAt->toDouble();
    if (const JsonValue* flights = state.find("flights")) {
        if (auto reading = SharedFlights::read(*flights))
            m_parsed.flights = std::move(*reading);
    }
    state.remove("flights");
    m_parsed.threads = document->checkedSpan;
    m_parsed.state = std::move(state);
}

std::optional<std::string> AgentStateFile::refusal(double now) const {
    // Without a file, or with an old one, a data folder the app cannot write (another
    // user's after a run as root, a read-only mount) is the reason to give.
    if (!m_parsed.enabled) {
        if (m_parsed.missing) {
            if (auto message = unwritableFolderMessage(m_folder))
                return message;
        }
        return notRunningMessage();
    }
    const std::optional<double> written = m_parsed.writtenAt;
    if (!written || !(now - *written < kStateMaxAge && *written <= now + kStateMaxLead))
        return unwritableFolderMessage(m_folder).value_or(staleMessage());
    return std::nullopt;
}

AgentStateFile::AnswerKey AgentStateFile::keyAt(double now) const {
    AnswerKey key;
    key.reading = m_reads;
    key.flightsLive = m_parsed.flights.liveAt(now);
    if (key.flightsLive) {
        for (const SharedAircraft& aircraft : m_parsed.flights.aircraft)
            key.freshAircraft.push_back(aircraft.isFresh(now));
    }
    return key;
}

}  // namespace quillmoor::mcp::server
