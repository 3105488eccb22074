// The least any get_status server pays per call when every call finds the state file
// changed: it stats the file and reads its bytes with `pread` through a handle kept while
// the name leads to the same inode, as QuillmoorMCP does, and answers each request line with the line itself
// padded with spaces to the size of a status reply, without looking at the bytes read. bench/mcp_compare.py runs
// it as it runs `cat` (the client's --raw), so its rate is the floor of the uncached
// rows: no server that reads the file per call can answer faster on that machine.
//
//   mcp_floor_server STATE_FILE [REPLY_BYTES]

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kCap = 256 * 1024 + 1;

bool writeAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mcp_floor_server STATE_FILE [REPLY_BYTES]\n");
        return 2;
    }
    const char* path = argv[1];
    const std::size_t replyBytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2048;
    std::vector<char> file(kCap);
    int fd = -1;
    ino_t heldInode = 0;
    std::string pending;
    std::string out;
    std::size_t bytesRead = 0;  // kept, so the reads cannot be left out
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, std::size_t(n));
        std::size_t start = 0;
        std::size_t newline;
        while ((newline = pending.find('\n', start)) != std::string::npos) {
            struct stat info {};
            if (::stat(path, &info) == 0) {
                if (fd < 0 || info.st_ino != heldInode) {
                    if (fd >= 0)
                        ::close(fd);
                    fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
                    heldInode = info.st_ino;
                }
                if (fd >= 0) {
                    const ssize_t got = ::pread(fd, file.data(), kCap, 0);
                    bytesRead += got > 0 ? std::size_t(got) : 0;
                }
            }
            const std::size_t line = newline - start;
            out.append(pending, start, line);
            if (line < replyBytes)
                out.append(replyBytes - line, ' ');
            out += '\n';
            start = newline + 1;
            // Written out as often as QuillmoorMCP writes its replies.
            if (out.size() >= 16384) {
                if (!writeAll(out))
                    return 1;
                out.clear();
            }
        }
        pending.erase(0, start);
        if (!writeAll(out))
            return 1;
        out.clear();
    }
    return bytesRead > 0 ? 0 : 1;  // a floor that never read the file measured nothing
}
