// Preloaded into the real program by the launch tests: writes one line to standard error
// for every process it starts (fork, vfork, clone, posix_spawn, and the clone system call
// that Qt's process start makes through syscall()) and every file it syncs (fsync,
// fdatasync), with the thread that did it, in the order they happen among the program's
// own log lines. Only the program itself is watched: the library takes itself out of the
// environment its children inherit.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void launchProbeStart() {
    unsetenv("LD_PRELOAD");
}

// "launch-probe: <call> on <main|thread name>".
void launchProbeNote(const char* call) {
    char thread[17] = {};
    if (gettid() != getpid())
        prctl(PR_GET_NAME, thread);
    char line[128];
    const int length =
        std::snprintf(line, sizeof line, "launch-probe: %s on %s\n", call, thread[0] ? thread : "main");
    if (length > 0 && write(2, line, std::size_t(length)) < 0)
        return;
}

}  // namespace

extern "C" {

#define LAUNCH_PROBE_NEXT(name) (reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name)))

pid_t fork() noexcept {
    launchProbeNote("fork");
    return LAUNCH_PROBE_NEXT(fork)();
}

pid_t vfork() noexcept {
    launchProbeNote("vfork");
    // vfork's child may not return from this frame: fork is what it becomes.
    return LAUNCH_PROBE_NEXT(fork)();
}

int clone(int (*function)(void*), void* stack, int flags, void* argument, ...) noexcept {
    launchProbeNote("clone");
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    auto* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    return LAUNCH_PROBE_NEXT(clone)(function, stack, flags, argument, parentTid, tls, childTid);
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    launchProbeNote("posix_spawn");
    return LAUNCH_PROBE_NEXT(posix_spawn)(pid, path, actions, attributes, argv, envp);
}

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    launchProbeNote("posix_spawnp");
    return LAUNCH_PROBE_NEXT(posix_spawnp)(pid, file, actions, attributes, argv, envp);
}

int fsync(int fd) {
    launchProbeNote("fsync");
    return LAUNCH_PROBE_NEXT(fsync)(fd);
}

int fdatasync(int fd) {
    launchProbeNote("fdatasync");
    return LAUNCH_PROBE_NEXT(fdatasync)(fd);
}

long syscall(long number, ...) noexcept {
    va_list rest;
    va_start(rest, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(rest, long);
    va_end(rest);
    if (number == SYS_clone || number == SYS_clone3)
        launchProbeNote("clone (system call)");
    return LAUNCH_PROBE_NEXT(syscall)(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // extern "C"
