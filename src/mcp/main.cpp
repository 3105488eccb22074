// QuillmoorMCP: an MCP server over standard input and output. Each line on standard
// input is one JSON-RPC request; each reply is one line, and the replies to the lines of
// one read go out together, in one write per 16 KiB. A line longer than 64 KiB is answered with an error
// and skipped, never held whole.
// Plain C++ without Qt, so that a client's start of the server costs little.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "mcp/mcp_server.h"

namespace {

constexpr std::size_t kReadSize = 4096;
// Replies held for one write at most: past it they go out before the next line is read.
// A quarter of a pipe: a client with many requests in flight reads the first answers, and
// sends more, while the rest are worked on, instead of both sides waiting in turn.
constexpr std::size_t kReplyBatch = 16384;

// A client may hand over a non-blocking pipe: "nothing yet" then means waiting until
// there is, not the end. True when `fd` is ready for `events` (or closed at the other end).
bool waitFor(int fd, short events) {
    pollfd one{fd, events, 0};
    for (;;) {
        const int n = ::poll(&one, 1, -1);
        if (n > 0)
            return (one.revents & POLLNVAL) == 0;
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
    }
}

// Writes all of `lines`; a client that went away is not an error worth dying for.
void writeAll(const std::string& lines) {
    std::size_t written = 0;
    while (written < lines.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, lines.data() + written, lines.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitFor(STDOUT_FILENO, POLLOUT))
            continue;
        if (n <= 0)
            return;
        written += std::size_t(n);
    }
}

constexpr std::string_view kUsage =
    "Usage: QuillmoorMCP [--help]\n"
    "\n"
    "A Model Context Protocol server over standard input and output: an MCP client starts it\n"
    "with no arguments and sends one JSON-RPC request per line. It offers the tools get_status,\n"
    "get_nearby_aircraft, list_threads and show_status_card and the resource quillmoor://status,\n"
    "read from agent-state.json in $XDG_DATA_HOME/Quillmoor (default ~/.local/share/Quillmoor),\n"
    "which Quillmoor writes while its agent tools are on.\n";

}  // namespace

int main(int argc, char** argv) {
    // Help is answered without reading standard input; other arguments are left as they
    // always were, for clients that pass some.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            writeAll(std::string(kUsage));
            return 0;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    using quillmoor::mcp::server::kRequestLineLimit;
    quillmoor::mcp::server::McpServer server(quillmoor::mcp::server::supportDirectory());
    const std::string tooLong = quillmoor::mcp::server::tooLongReply() + '\n';

    // Read straight into one buffer sized once, and answer its lines where they lie. It is
    // left uninitialised: only the pages that requests fill are ever touched.
    constexpr std::size_t capacity = kRequestLineLimit + 2 * kReadSize;
    const std::unique_ptr<char[]> buffer(new char[capacity]);
    std::size_t size = 0;
    // The rest of an overlong line, already answered, is dropped up to its LF.
    bool skipping = false;
    std::string replies;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.get() + size, kReadSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitFor(STDIN_FILENO, POLLIN))
            continue;
        if (n <= 0)
            break;  // end of input or a failed read
        size += std::size_t(n);
        const std::string_view data(buffer.get(), size);
        std::size_t start = 0;
        if (skipping) {
            const std::size_t end = data.find('\n');
            if (end == std::string_view::npos) {
                size = 0;
                continue;
            }
            skipping = false;
            start = end + 1;
        }
        // The replies to the lines that came in together go out together, in one write
        // (or one per kReplyBatch bytes): a client with many requests in flight costs
        // one write per batch, not one per request.
        std::size_t newline;
        while ((newline = data.find('\n', start)) != std::string_view::npos) {
            if (newline - start > kRequestLineLimit) {
                replies += tooLong;
            } else if (server.replyLineInto(replies, data.substr(start, newline - start),
                                            quillmoor::mcp::server::wallClockNow())) {
                replies += '\n';
            }
            if (replies.size() >= kReplyBatch) {
                writeAll(replies);
                replies.clear();
            }
            start = newline + 1;
        }
        if (!replies.empty()) {
            writeAll(replies);
            replies.clear();
        }
        if (size - start > kRequestLineLimit) {
            writeAll(tooLong);
            skipping = true;
            size = 0;
            continue;
        }
        std::memmove(buffer.get(), buffer.get() + start, size - start);
        size -= start;
    }
    return 0;
}
