/*
 * Checks the text of a status card and queues the card as a JSON file in the support folder's
 * inbox. checkCardArguments has to pass first, because writeStatusCard does not look at lengths or
 * white space. Text is measured both in grapheme clusters, through a range table and a small state
 * machine, and in bytes. The file is written under a temporary name and renamed when complete, so
 * a card's final name never shows half a card. Nothing is kept in memory between calls: the folder
 * itself is the queue.
 */
#include "mcp/status_cards.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/mcp/agent_state_limits.h"
#include "mcp/agent_state.h"

namespace quillmoor::mcp::server {
namespace {

// The classes by which Unicode splits text into clusters, with pictographic added for emoji
// sequences. l, v, t, lv and lvt are the parts and whole syllables of Hangul; other also stands
// for code points outside the table.
enum class GraphemeClass : std::uint8_t {
    other,
    cr,
    lf,
    control,
    extend,
    zwj,
    regionalIndicator,
    prepend,
    spacingMark,
    l,
    v,
    t,
    lv,
    lvt,
    pictographic,
};

// Both ends belong to the range.
struct GraphemeRange {
    std::uint32_t first;
    std::uint32_t last;
    GraphemeClass kind;
};

// The ranges must be sorted and must not overlap, or the binary search below picks the wrong one.
constexpr GraphemeRange kGraphemeRanges[] = {
#include "mcp/grapheme_table.inc"
};

GraphemeClass graphemeClass(std::uint32_t c) {
    const auto* end = std::end(kGraphemeRanges);
    // Finds the first range that starts after c, so only the one before it can hold c. With ranges
    // 10–12 and 20–25, 22 steps back to 20–25 and matches; 15 steps back to 10–12, lies past its
    // end and is other.
    const auto* at = std::upper_bound(std::begin(kGraphemeRanges), end, c,
                                      [](std::uint32_t value, const GraphemeRange& r) { return value < r.first; });
    // c lies before the first range, so there is none to step back to.
    if (at == std::begin(kGraphemeRanges))
        return GraphemeClass::other;
    --at;
    return c <= at->last ? at->kind : GraphemeClass::other;
}

// The code points of a text kept as UTF-8 (lone surrogates in their three-byte form).
std::vector<std::uint32_t> codePoints(std::string_view text) {
    std::vector<std::uint32_t> points;
    // Enough for any text, as each point takes at least one byte.
    points.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        std::uint32_t c = p[i];
        std::size_t length = 1;
        // The lead byte alone gives the length, and continuation bytes are not checked. Each
        // branch also requires its bytes to be there, so a sequence cut off at the end is not read
        // past. E2 80 93 gives 0x2013.
        if (c >= 0xF0 && i + 3 < size) {
            c = (std::uint32_t(p[i] & 0x07) << 18) | (std::uint32_t(p[i + 1] & 0x3F) << 12) |
                (std::uint32_t(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            length = 4;
        } else if (c >= 0xE0 && i + 2 < size) {
            c = (std::uint32_t(p[i] & 0x0F) << 12) | (std::uint32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            length = 3;
        } else if (c >= 0xC0 && i + 1 < size) {
            c = (std::uint32_t(p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F);
            length = 2;
        }
        points.push_back(c);
        i += length;
    }
    return points;
}

// Whether the text is nothing but white space (what trimming removes).
bool isWhiteSpaceOnly(std::string_view text) {
    // An empty text has no character to object to and returns true, which is how an empty title
    // gets refused.
    for (const std::uint32_t c : codePoints(text)) {
        const bool space = c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
                           c == 0x205F || c == 0x3000;
        if (!space)
            return false;
    }
    return true;
}

// The UTF-8 size the app counts: a lone surrogate is written as one "?".
std::size_t encodedSize(std::string_view text) {
    std::size_t size = text.size();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        // ED followed by A0 or more is a surrogate, three bytes here but one in the app's count.
        // "a" and a lone surrogate take 4 bytes and count as 2. ED 9F, just below the surrogates,
        // keeps its full size.
        if (p[i] == 0xED && p[i + 1] >= 0xA0)
            size -= 2;
    }
    return size;
}

std::string platformError(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Creates each missing folder of `path` with mode 0700; existing ones stay as they are.
bool makeFolders(const std::string& path, int* error) {
    // For /a/b this tries /a, then /a/b. Creating without looking first means that another process
    // making the same folder meanwhile does no harm.
    const std::string clean = cleanPath(path);
    std::string current;
    std::string_view rest(clean);
    if (rest.starts_with('/')) {
        current = "/";
        rest.remove_prefix(1);
    }
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (!current.empty() && !current.ends_with('/'))
            current += '/';
        current += part;
        // EEXIST does not tell a folder from a file, so the check after the loop settles what the
        // last part is.
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = errno;
            return false;
        }
    }
    struct stat info {};
    // stat follows links, so a link to a folder will do.
    if (::stat(clean.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = ENOTDIR;
        return false;
    }
    return true;
}

// A random (version 4) UUID in upper case, as the card's name.
std::string newUuid() {
    unsigned char bytes[16]{};
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        // The call may be interrupted or give fewer bytes than asked, hence the loop.
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += std::size_t(n);
    }
    // Fixes the version digit to 4 and the top bits of byte 8 to 10: 3C becomes 4C, and FF becomes
    // BF.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

}  // namespace

std::string queueFullMessage() {
    return "Quillmoor\u2019s card queue is full. Try again later.";
}

// Whether two adjacent characters of these classes never have a boundary between them,
// by the pair alone.
bool joined(GraphemeClass p, GraphemeClass c) {
    using G = GraphemeClass;
    // Must precede the next test, which would split CR LF like other controls.
    if (p == G::cr && c == G::lf)
        return true;
    // Must precede the last line, or a combining mark after a line break would join the break.
    if (p == G::control || p == G::cr || p == G::lf || c == G::control || c == G::cr || c == G::lf)
        return false;
    // This test and the next two keep a Hangul syllable whole when it is spelled as leading
    // consonant, vowel and trailing consonant.
    if (p == G::l && (c == G::l || c == G::v || c == G::lv || c == G::lvt))
        return true;
    if ((p == G::lv || p == G::v) && (c == G::v || c == G::t))
        return true;
    if ((p == G::lvt || p == G::t) && c == G::t)
        return true;
    // Extenders, joiners and spacing marks cling to what stands before them, a prepended character
    // to what follows.
    return c == G::extend || c == G::zwj || c == G::spacingMark || p == G::prepend;
}

std::size_t graphemeCount(std::string_view text) {
    using G = GraphemeClass;
    // What the characters before tell: a pictographic character with extenders, then a
    // joiner, joins the next pictographic one; a regional indicator the next one. As the
    // app counts, an indicator right after a pictographic character starts no pair.
    enum class State { normal, pictographicExtended, pictographicJoined, indicator };
    State state = State::normal;
    // Starting as if after a line break puts a boundary before the first character, so it is
    // counted; an empty text gives 0.
    G previous = G::lf;
    std::size_t count = 0;
    for (const std::uint32_t point : codePoints(text)) {
        const G c = graphemeClass(point);
        // The pair alone gives a first answer, which the state below may only turn from boundary
        // to none.
        bool boundary = !joined(previous, c);
        // Set when the state has used up this character, which then must not start a new sequence
        // below.
        bool handled = false;
        switch (state) {
        case State::normal:
            break;
        case State::pictographicExtended:
            if (c == G::extend) {
                handled = true;
            } else if (c == G::zwj) {
                state = State::pictographicJoined;
                handled = true;
            } else {
                state = State::normal;
            }
            break;
        case State::pictographicJoined:
            // Emoji, joiner, emoji counts as 1: the joiner clings to the first, and this drops the
            // boundary before the second. As that one becomes previous, another joiner can carry
            // the chain on.
            if (c == G::pictographic) {
                boundary = false;
                handled = true;
            }
            state = State::normal;
            break;
        case State::indicator:
            // The second indicator completes a flag and the state returns to normal, so four in a
            // row count as 2, not 1.
            if (c == G::regionalIndicator) {
                boundary = false;
                handled = true;
            }
            state = State::normal;
            break;
        }
        if (!handled) {
            if (previous == G::pictographic) {
                if (c == G::extend)
                    state = State::pictographicExtended;
                else if (c == G::zwj)
                    state = State::pictographicJoined;
            } else if (c == G::regionalIndicator) {
                state = State::indicator;
            }
        }
        if (boundary)
            ++count;
        previous = c;
    }
    return count;
}

std::optional<std::string> checkCardArguments(const JsonValue& arguments) {
    const std::string titleRule = "Provide a title of 1\u2013120 characters.";
    for (const JsonMember& member : arguments.members) {
        // An unknown member is refused with the title's rule, even beside a good title.
        if (member.key != "title" && member.key != "detail")
            return titleRule;
    }
    const JsonValue* title = arguments.find("title");
    if (!title || title->kind != JsonValue::Kind::text)
        return titleRule;
    // Both limits are needed: a letter with 1000 two-byte combining marks is one character but
    // 2001 bytes. The title is only tested, not trimmed, so spaces around it stay in the card.
    if (isWhiteSpaceOnly(title->text) || graphemeCount(title->text) > std::size_t(kTitleMaxCharacters) ||
        encodedSize(title->text) > std::size_t(kTitleMaxBytes))
        return titleRule;
    // The detail may be missing or empty.
    if (const JsonValue* detail = arguments.find("detail")) {
        if (detail->kind != JsonValue::Kind::text)
            return "The detail must be text.";
        if (graphemeCount(detail->text) > std::size_t(kDetailMaxCharacters) ||
            encodedSize(detail->text) > std::size_t(kDetailMaxBytes))
            return "The detail must fit in 500 characters.";
    }
    return std::nullopt;
}

std::expected<std::string, std::string> writeStatusCard(const std::string& directory, const std::string& title,
                                                        const std::string& detail, double now) {
    const std::string inbox = directory + "/inbox";
    int error = 0;
    if (!makeFolders(inbox, &error))
        return std::unexpected(platformError("Couldn't create the card folder", error));

    // Every entry counts except cards still being written: one left by a killed server
    // would otherwise hold a place in the queue until the app sweeps it.
    DIR* folder = ::opendir(inbox.c_str());
    if (!folder)
        return std::unexpected(platformError("Couldn't list the card folder", EACCES));
    int entries = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != ".." && !isCardTemporaryFileName(name))
            ++entries;
    }
    ::closedir(folder);
    if (entries >= kCardQueueLimit)
        return std::unexpected(queueFullMessage());

    JsonValue card = JsonValue::makeObject();
    // The caller's time is stored, in seconds, so the clock is not read here.
    card.members.push_back({"createdAt", JsonValue::makeNumber(now)});
    card.members.push_back({"detail", JsonValue::makeText(detail)});
    card.members.push_back({"title", JsonValue::makeText(title)});
    const std::string bytes = toJson(card, false);

    // A random name lets several servers add cards without agreeing on names, and the temporary
    // name is derived from it.
    const std::string name = newUuid() + ".json";
    const std::string target = inbox + "/" + name;
    // The temporary file is owner-only from the moment it exists.
    const std::string temporary = inbox + "/." + name + ".tmp";
    // O_EXCL fails rather than open a file or link already bearing this name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(platformError("Couldn't write the card", errno));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since repeating a write that makes no progress might never
        // end.
        if (n <= 0) {
            // Saved first, because close and unlink may change errno.
            const int writeError = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return std::unexpected(platformError("Couldn't write the card", writeError));
        }
        written += std::size_t(n);
    }
    // Synced before the rename, so that after a crash the final name does not stand for missing
    // data. close is checked because some file systems report a failed write only then.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int syncError = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(platformError("Couldn't write the card", syncError));
    }
    // Both names are in one folder, so the rename is a single step: a reader finds the whole card
    // or none.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(platformError("Couldn't write the card", renameError));
    }
    // The umask may have taken bits from the mode given to open; this sets it exactly.
    if (::chmod(target.c_str(), 0600) != 0)
        return std::unexpected(platformError("Couldn't protect the card", errno));
    return target;
}

}  // namespace quillmoor::mcp::server
