#pragma once

// The agent-state file as the MCP server last read it. The app replaces the file every
// few seconds while a client may ask many times a second, so the reading is kept while
// the file's identity (device, inode, size, modification and status-change times in
// nanoseconds) stays the same; only what depends on the request's time is worked out
// per call. The status-change time sees a rewrite that put the old modification time
// back (cp -p, touch -r), which no writer can set.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/json_value.h"

struct stat;

namespace quillmoor::mcp::server {

// One aircraft of the Flights reading the app shares.
struct SharedAircraft {
    std::string hex;
    std::string identity;
    std::optional<std::string> type;
    std::optional<std::string> registration;
    std::optional<std::string> routeHint;
    double distanceKm = 0;
    std::string direction;
    std::optional<double> altitudeFeet;
    double observedAt = 0;

    // Reported no more than 45 s before `at` and no more than 2 s after it.
    bool isFresh(double at) const {
        const double age = at - observedAt;
        return age >= -2 && age <= 45;
    }
};

// The Flights module's reading as the app shares it.
struct SharedFlights {
    enum class Status : std::uint8_t { disabled, unconfigured, unavailable, stale, live };

    Status status = Status::disabled;
    std::optional<double> validUntil;
    std::vector<SharedAircraft> aircraft;
    bool partial = false;

    // None when `value` is not a reading (a wrong type, a missing member, an unknown
    // status). A member that is missing or null is absent.
    static std::optional<SharedFlights> read(const JsonValue& value);
    bool liveAt(double at) const { return status == Status::live && validUntil && !(at > *validUntil); }
    // The reading as it stands at `at`: a live reading past its validity turns stale, only
    // fresh aircraft stay, and every other status keeps only its status.
    JsonValue currentAt(double at) const;
};

std::string notRunningMessage();
std::string staleMessage();
// Why there is no usable agent-state file when the app cannot write its data folder
// `folder`; none while it can (the app is then off or not running).
std::optional<std::string> unwritableFolderMessage(const std::string& folder);

class AgentStateFile {
public:
    // Nanoseconds since 1970 on the file system's clock, the one its times are stamped by.
    using RealClock = std::function<std::int64_t()>;

    // The state file of the support folder `directory`; `clock` (the coarse real-time
    // clock when empty) says how long ago the file last changed.
    explicit AgentStateFile(std::string directory, RealClock clock = {});
    ~AgentStateFile();
    AgentStateFile(const AgentStateFile&) = delete;
    AgentStateFile& operator=(const AgentStateFile&) = delete;

    const std::string& directory() const { return m_directory; }

    // The state at `now`, sessions ("threads") included, with "flights" re-timed to
    // `now`; or the refusal's text.
    std::expected<JsonValue, std::string> load(double now);

    // The get_status reply from just after `{"id":<id>,`; or the refusal's text. The bytes
    // are kept and served again while the answer cannot differ (the same reading of the
    // file, and the same verdicts of everything in it that depends on the time).
    std::expected<std::string_view, std::string> statusTail(double now);

    // How often the file's bytes were read and parsed, and the status reply rendered.
    std::uint64_t reads() const { return m_reads; }
    std::uint64_t renders() const { return m_renders; }

private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        bool operator==(const Identity&) const = default;
    };

    // What the file says, whatever the time.
    struct Parsed {
        bool enabled = false;             // false: the not-running refusal
        bool missing = false;             // no file to read: the data folder may be unwritable
        std::optional<double> writtenAt;  // none: the stale refusal
        SharedFlights flights;            // disabled unless the stored one reads
        JsonValue state;                  // without its sessions; its flights as last shown
        std::optional<JsonSpan> threads;  // where the sessions lie in m_bytes, checked only
        std::optional<JsonValue> threadsRead;  // read on the first request that shows them
    };

    // Equal keys at two times mean equal answers.
    struct AnswerKey {
        std::uint64_t reading = 0;
        bool flightsLive = false;
        std::vector<bool> freshAircraft;
        bool operator==(const AnswerKey&) const = default;
    };

    static Identity identityOf(const struct stat& info);
    void refresh();
    void closeHeld();
    void read(const struct stat* held);
    bool readBytes(const struct stat& info);
    void parse();
    std::optional<std::string> refusal(double now) const;
    AnswerKey keyAt(double now) const;

    std::string m_directory;
    std::string m_path;
    std::string m_folder;  // the directory as the refusals name it
    RealClock m_clock;
    std::optional<Identity> m_identity;  // set only while m_parsed may be served again
    Parsed m_parsed;
    // The file's handle, kept while its name leads to the same inode.
    int m_fd = -1;
    std::uint64_t m_heldDevice = 0;
    std::uint64_t m_heldInode = 0;
    std::unique_ptr<char[]> m_buffer;  // sized to the cap once, left uninitialised
    std::string_view m_bytes;           // the file as last read, in m_buffer
    std::uint64_t m_reads = 0;
    std::uint64_t m_renders = 0;
    std::optional<AnswerKey> m_renderedKey;
    std::string m_rendered;
};

// The folder `path` names, without repeated or trailing slashes, "." or "..".
std::string cleanPath(const std::string& path);

}  // namespace quillmoor::mcp::server
