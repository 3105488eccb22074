#pragma once

// The agent-state file as the MCP server last read it. The app replaces the file every
// few seconds while a client may ask many times a second, so the reading is kept while
// the file's identity (device, inode, size, modification and status-change times in
// nanoseconds) stays the same; only what depends on the request's time is worked out
// per call. The status-change time sees a rewrite that put the old modification time
// back (cp -p, touch -r), which no writer can set.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/json_value.h"
#include "mcp/mapped_file.h"

struct stat;

namespace quillmoor::mcp::server {

// A number of a stored reading: its value as the app's reader reads it, and its text
// when that is proven to be what the writer writes for the value (copied then, not
// converted back).
struct SharedNumber {
    double value = 0;
    std::string_view text;  // empty: written from the value
};

// One aircraft of the Flights reading the app shares. Its texts are views into the
// bytes read (or into the reading's own copies of texts written with escapes).
struct SharedAircraft {
    std::string_view hex;
    std::string_view identity;
    std::optional<std::string_view> type;
    std::optional<std::string_view> registration;
    std::optional<std::string_view> routeHint;
    SharedNumber distanceKm;
    std::string_view direction;
    std::optional<SharedNumber> altitudeFeet;
    SharedNumber observedAt;

    // Reported no more than 45 s before `at` and no more than 2 s after it.
    bool isFresh(double at) const {
        const double age = at - observedAt.value;
        return age >= -2 && age <= 45;
    }
};

// The Flights module's reading as the app shares it. It refers to the bytes it was read
// from, which must outlive it.
struct SharedFlights {
    enum class Status : std::uint8_t { disabled, unconfigured, unavailable, stale, live };

    Status status = Status::disabled;
    std::optional<SharedNumber> validUntil;
    std::vector<SharedAircraft> aircraft;
    bool partial = false;
    // The texts written with escapes, read; each keeps its place while the reading lives.
    std::vector<std::unique_ptr<std::string>> decoded;

    // None when `bytes` is not a reading (a wrong type, a missing member). `bytes` is a
    // value within a file read whole (readJsonMembers) and without a number beyond a
    // double, so it is read without being checked again.
    static std::optional<SharedFlights> read(std::string_view bytes);
    // Checks the value opening at `at` as the strict reader does and reads it into
    // `reading` (as constructed, but for aircraft kept from a reading before, which it
    // drops) as read() does, in one pass, for the usual form of a reading. Returns just
    // past the value; none (and `reading` unspecified) leaves it to the general check and
    // read, which then decide.
    static const char* scan(const char* at, const char* end, SharedFlights& reading);
    bool liveAt(double at) const { return status == Status::live && validUntil && !(at > validUntil->value); }
    // The reading as it stands at `at`: a live reading past its validity turns stale, only
    // fresh aircraft stay, and every other status keeps only its status.
    JsonValue currentAt(double at) const;
    // The bytes writeJson writes for currentAt(at), slashes escaped, without building it,
    // escaped once more as writeJsonEscaped does (the reply carries it inside a string).
    void writeCurrentAtEscaped(double at, std::string& out) const;
};

std::string notRunningMessage();
std::string staleMessage();
// Why there is no usable agent-state file when the app cannot write its data folder
// `folder`; none while it can (the app is then off or not running).
std::optional<std::string> unwritableFolderMessage(const std::string& folder);

class AgentStateFile {
public:
    // The state file of the support folder `directory`.
    explicit AgentStateFile(std::string directory);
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
    // statusTail(now) appended to `out`; or the refusal's text, with nothing appended. A
    // reading that is not kept (read again by the next call) is written straight into `out`.
    std::optional<std::string> appendStatusTail(double now, std::string& out);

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
        std::string_view bytes;           // the file, in the read buffer
        std::vector<JsonMemberSpan> members;  // in the writer's order, once each
        std::vector<std::unique_ptr<std::string>> keys;  // their keys written with escapes, read
        // Built only for load: the state without its sessions, and the sessions.
        std::optional<JsonValue> state;
        std::optional<JsonValue> threads;

        // As Parsed{}, member by member: on every reading, without building a whole one
        // to move from.
        void reset() {
            enabled = false;
            missing = false;
            writtenAt.reset();
            flights = SharedFlights{};
            bytes = {};
            members.clear();
            keys.clear();
            state.reset();
            threads.reset();
        }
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
    void read(const struct stat* held);
    void closeHeld();
    std::optional<std::string> refusal(double now) const;
    void keyAt(double now, AnswerKey* key) const;
    JsonValue stateAt(double now);
    void writeStatusEscaped(double now, std::string& out) const;
    std::string_view keptTail(double now);

    std::string m_directory;
    std::string m_path;
    std::string m_folder;  // the directory as the refusals name it
    std::optional<Identity> m_identity;  // set only while m_parsed may be served again
    Parsed m_parsed;
    std::unique_ptr<char[]> m_buffer;  // one read buffer, sized to the cap once
    // The file's handle, kept while its name leads to the same inode.
    int m_fd = -1;
    MappedFile m_mapped;  // of the held file
    std::uint64_t m_heldDevice = 0;
    std::uint64_t m_heldInode = 0;
    std::uint64_t m_reads = 0;
    std::uint64_t m_renders = 0;
    std::optional<AnswerKey> m_renderedKey;
    std::string m_rendered;
    mutable std::string m_scratch;  // a member written anew, before it is escaped into the reply
    AnswerKey m_key;  // scratch, kept for its storage
};

// The folder `path` names, without repeated or trailing slashes, "." or "..".
std::string cleanPath(const std::string& path);

}  // namespace quillmoor::mcp::server
