// The client bench/mcp_compare.py drives: starts one server on pipes, sends get_status
// calls for a while and prints what it measured as one line of key=value pairs. Plain
// POSIX and no Qt, so a round trip costs the client a few microseconds and it cannot be
// what bounds a server; run against `cat` (--raw) it prints its own ceiling.
//
//   mcp_compare_client --seconds S [--warmup S] [--window N] [--touch FILE] [--first FILE]
//                      [--raw] -- SERVER [ARGS...]
//   mcp_compare_client --starts N -- SERVER [ARGS...]
//
// The calls of the warm-up (none by default) are made the same way and not counted.
// Window 1 sends each request after the reply to the one before; a wider window keeps
// that many in flight. The first reply's bytes are written to --first for the caller to
// check; every later reply must answer an outstanding id and otherwise equal the first
// byte for byte. --touch sets FILE's times before every send, so a server that keeps a
// reading per file identity must read and answer the file afresh each time. --raw skips
// the MCP handshake (for `cat`). --starts starts the server N times, sends the handshake
// and a get_status call at once, and prints the wall time to that call's reply and the
// server's processor time until then (the median, min and max of each).

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr long long kFirstId = 7000001;  // no other number in a reply can be mistaken for it

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "mcp_compare_client: %s\n", message.c_str());
    std::exit(2);
}

double monotonic() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::string request(long long id) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"tools/call","params":{"name":"get_status","arguments":{}}})" "\n";
}

struct Server {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
    std::string pending;

    void start(char** argv) {
        int toServer[2];
        int fromServer[2];
        if (::pipe2(toServer, O_CLOEXEC) != 0 || ::pipe2(fromServer, O_CLOEXEC) != 0)
            fail("cannot make pipes");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toServer[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromServer[1], STDOUT_FILENO);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
            fail(std::string("cannot start ") + argv[0]);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toServer[0]);
        ::close(fromServer[1]);
        in = toServer[1];
        out = fromServer[0];
    }

    void send(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t n = ::write(in, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail("the server stopped reading");
            bytes.remove_prefix(size_t(n));
        }
    }

    // Reads whatever is there (blocking for at least one byte) onto `pending`.
    void receive() {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(out, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail("the server ended");
            pending.append(chunk, size_t(n));
            return;
        }
    }

    std::string line() {
        size_t end;
        while ((end = pending.find('\n')) == std::string::npos)
            receive();
        std::string result = pending.substr(0, end);
        pending.erase(0, end + 1);
        return result;
    }

    // Its user and system time, in seconds.
    double cpuSeconds() const {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
        FILE* file = std::fopen(path, "r");
        if (!file)
            fail("cannot read the server's times");
        char text[4096];
        const size_t n = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        text[n] = 0;
        const char* after = std::strrchr(text, ')');
        if (!after)
            fail("unreadable /proc stat");
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        // Fields after the name: state is the 3rd of the line; utime and stime the 14th and 15th.
        if (std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
            fail("unreadable /proc stat");
        return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
    }

    // Ends the server and returns its processor time, in seconds.
    double stop() {
        ::close(in);
        ::close(out);
        int status = 0;
        rusage usage{};
        for (int waited = 0; waited < 100; ++waited) {
            if (::wait4(pid, &status, WNOHANG, &usage) == pid)
                return seconds(usage);
            ::usleep(50'000);
        }
        ::kill(pid, SIGKILL);
        ::wait4(pid, &status, 0, &usage);
        return seconds(usage);
    }

    static double seconds(const rusage& usage) {
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
};

// The bytes of the first reply before and after its id.
struct Shape {
    std::string prefix;
    std::string suffix;

    static Shape of(const std::string& reply) {
        const std::string token = "\"id\":" + std::to_string(kFirstId);
        const size_t at = reply.find(token);
        if (at == std::string::npos || reply.find(token, at + 1) != std::string::npos)
            fail("the first reply does not hold its id once: " + reply.substr(0, 200));
        const size_t digits = at + token.size() - std::to_string(kFirstId).size();
        return Shape{reply.substr(0, digits), reply.substr(at + token.size())};
    }

    // The id a reply answers; fails when anything but the id differs from the first.
    long long idOf(std::string_view reply) const {
        if (reply.size() <= prefix.size() + suffix.size() || reply.substr(0, prefix.size()) != prefix ||
            reply.substr(reply.size() - suffix.size()) != suffix)
            fail("a reply differs from the first: " + std::string(reply.substr(0, 200)));
        const std::string_view digits = reply.substr(prefix.size(), reply.size() - prefix.size() - suffix.size());
        long long id = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                fail("a reply differs from the first: " + std::string(reply.substr(0, 200)));
            id = id * 10 + (c - '0');
        }
        return id;
    }
};

const char* const kHandshake =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"mcp_compare","version":"1"}}})" "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";

// Median, min and max of `values`.
std::string spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    char text[128];
    std::snprintf(text, sizeof text, "%.3f,%.3f,%.3f", values[values.size() / 2], values.front(), values.back());
    return text;
}

// Starts the server `count` times; the time from each start to the reply to a
// get_status call sent with the handshake. The server's processor time is read once
// it has ended, after its standard input closed, so its exit is counted too.
int measureStarts(int count, char** argv) {
    std::vector<double> wall;
    std::vector<double> cpu;
    const std::string token = "\"id\":" + std::to_string(kFirstId);
    for (int run = 0; run < count; ++run) {
        Server server;
        const double begin = monotonic();
        server.start(argv);
        server.send(std::string(kHandshake) + request(kFirstId));
        for (;;) {
            const std::string reply = server.line();
            if (reply.find(token) != std::string::npos) {
                if (reply.find("\"result\"") == std::string::npos || reply.find("isError") != std::string::npos)
                    fail("the first get_status was refused: " + reply.substr(0, 200));
                break;
            }
        }
        wall.push_back((monotonic() - begin) * 1e3);
        cpu.push_back(server.stop() * 1e3);
    }
    std::printf("starts=%d start_ms=%s cpu_ms=%s\n", count, spread(wall).c_str(), spread(cpu).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    double seconds = 3;
    double warmup = 0;
    long long window = 1;
    const char* touch = nullptr;
    const char* firstPath = nullptr;
    bool raw = false;
    int starts = 0;
    int at = 1;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
        const std::string_view flag = argv[at];
        if (flag == "--raw") {
            raw = true;
            continue;
        }
        if (at + 1 >= argc)
            fail("missing value after " + std::string(flag));
        const char* value = argv[++at];
        if (flag == "--seconds")
            seconds = std::atof(value);
        else if (flag == "--warmup")
            warmup = std::atof(value);
        else if (flag == "--window")
            window = std::atoll(value);
        else if (flag == "--touch")
            touch = value;
        else if (flag == "--first")
            firstPath = value;
        else if (flag == "--starts")
            starts = std::atoi(value);
        else
            fail("unknown flag " + std::string(flag));
    }
    if (at + 1 >= argc || seconds <= 0 || window < 1)
        fail("usage: mcp_compare_client --seconds S [--window N] [--touch FILE] [--first FILE] [--raw] -- SERVER...");

    if (starts > 0)
        return measureStarts(starts, argv + at + 1);

    Server server;
    server.start(argv + at + 1);
    if (!raw) {
        server.send(kHandshake);
        server.line();
    }
    const auto touchFile = [touch] {
        if (touch && ::utimensat(AT_FDCWD, touch, nullptr, 0) != 0)
            fail(std::string("cannot touch ") + touch);
    };

    // The first reply sets the shape the others must have.
    touchFile();
    server.send(request(kFirstId));
    const std::string first = server.line();
    const Shape shape = Shape::of(first);
    if (firstPath) {
        FILE* file = std::fopen(firstPath, "w");
        if (!file || std::fwrite(first.data(), 1, first.size(), file) != first.size() || std::fclose(file) != 0)
            fail("cannot write the first reply");
    }

    // Ids from kFirstId + 1 on; a flag per id sent says whether it is still outstanding.
    long long nextId = kFirstId + 1;
    std::vector<char> outstanding;
    const auto sendMore = [&](long long count) {
        touchFile();
        std::string batch;
        for (long long i = 0; i < count; ++i) {
            batch += request(nextId++);
            outstanding.push_back(1);
        }
        server.send(batch);
    };

    // Calls for `duration` seconds: how many, in what time, and the server's processor
    // time meanwhile. Ends with nothing in flight.
    struct Run {
        long long calls = 0;
        double elapsed = 0;
        double cpu = 0;
    };
    const auto run = [&](double duration) {
        const double cpuBefore = server.cpuSeconds();
        const double begin = monotonic();
        const double deadline = begin + duration;
        double end = begin;
        long long calls = 0;
        long long open = window;
        double cpuAfter = 0;
        bool sending = true;
        sendMore(window);
        while (open > 0) {
            server.receive();
            long long answered = 0;
            size_t start = 0;
            size_t newline;
            while ((newline = server.pending.find('\n', start)) != std::string::npos) {
                const long long id = shape.idOf(std::string_view(server.pending).substr(start, newline - start));
                const long long slot = id - kFirstId - 1;
                if (slot < 0 || slot >= (long long)outstanding.size() || !outstanding[size_t(slot)])
                    fail("a reply answers no outstanding request: id " + std::to_string(id));
                outstanding[size_t(slot)] = 0;
                ++answered;
                start = newline + 1;
            }
            server.pending.erase(0, start);
            open -= answered;
            if (!sending || answered == 0)
                continue;
            calls += answered;
            end = monotonic();
            if (end >= deadline) {
                sending = false;
                cpuAfter = server.cpuSeconds();
            } else {
                sendMore(answered);
                open += answered;
            }
        }
        return Run{calls, end - begin, cpuAfter - cpuBefore};
    };
    // A server that compiles its code as it runs has done so by the end of the warm-up.
    if (warmup > 0)
        run(warmup);
    const Run timed = run(seconds);
    server.stop();
    std::printf("calls=%lld seconds=%.6f calls_per_second=%.1f server_cpu_us_per_call=%.3f\n", timed.calls,
                timed.elapsed, double(timed.calls) / timed.elapsed, timed.cpu / double(timed.calls) * 1e6);
    return 0;
}
