#pragma once

// The words the risky-command rules know: their tables of programs, wrappers and
// options, the reasons they give, and the tests they put to single words. Internal to
// the rule engine (approval_flag_rules.cpp and the files of its parts).

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include "core/approvals/approval_flags.h"

namespace quillmoor::approval_flag_words {

using Rule = ApprovalFlags::Rule;
using Table = std::span<const std::u16string_view>;

// ---- Rule tables: exact, case-sensitive names --------------------------------------

inline constexpr std::u16string_view kShells[] = {u"sh",  u"bash", u"zsh",  u"dash", u"ksh",  u"fish",
                                                  u"ash", u"mksh", u"yash", u"posh", u"rbash", u"lksh"};
inline constexpr std::u16string_view kInterpreters[] = {u"python", u"python3", u"perl", u"ruby", u"node"};
// Other names of interpreters: pypy runs Python, nodejs is node.
inline constexpr std::u16string_view kPythonNames[] = {u"python", u"pypy"};
inline constexpr std::u16string_view kNodeNames[] = {u"nodejs"};
inline constexpr std::u16string_view kDownloaders[] = {u"curl", u"wget"};
inline constexpr std::u16string_view kDatabases[] = {u"psql",   u"mysql",  u"mariadb",          u"sqlite3",
                                                     u"sqlcmd", u"duckdb", u"clickhouse-client"};
inline constexpr std::u16string_view kErasers[] = {u"eraseDisk",   u"eraseVolume",   u"zeroDisk", u"randomDisk",
                                                   u"secureErase", u"partitionDisk", u"reformat"};
inline constexpr std::u16string_view kDatabaseResets[] = {u"db:drop", u"db:reset", u"migrate:fresh", u"migrate:reset"};
inline constexpr std::u16string_view kDevices[] = {u"/dev/null", u"/dev/stdin", u"/dev/stdout", u"/dev/stderr", u"/dev/tty"};

// Wrappers that run another program, with their options as their manuals give them, so
// that an option's value is never mistaken for the wrapped program: the short options
// whose value is the rest of their cluster or else the next word (-u root, -uroot,
// -nu root), those whose value can only be attached (xargs -i{}), the long options whose
// value may be the next word (--chdir DIR), and every other long option, so that an
// abbreviation (--ch) is read as getopt reads it; a cluster with a letter the wrapper
// does not know is refused whole, as getopt refuses it. `operands` counts the operands that
// come before the program.
//
// Some run a shell command string instead: the value of a command option (script -c,
// sg -c, and flock's -c after its file), or, for `joined`, the words after the operands
// joined by blanks (watch without -x, sg).
enum class Runs : quint8 {
    program,  // the words after the operands: a program and its arguments
    joined,   // the words after the operands, joined into a shell command
    nothing,  // the operands are files; only a command option runs something
};

struct Wrapper {
    std::u16string_view name = {};
    std::u16string_view shortOptions = {};  // every short option; a cluster with another letter is refused
    std::u16string_view shortWithValue = {};
    std::u16string_view shortAttachedValue = {};
    Table longWithValue = {};
    Table longOptions = {};
    size_t operands = 0;
    Runs runs = Runs::program;
    std::u16string_view commandLetters = {};  // options whose value is a shell command
    Table commandLong = {};
    std::u16string_view programLetters = {};  // options that make a `joined` wrapper run a program (watch -x)
    Table programLong = {};
    Table longWithTwoValues = {};  // bwrap --bind SOURCE DEST
    Table longWithThreeValues = {};
    bool optionsAfterOperands = false;  // setarch ARCH -R PROGRAM
    // Options after which it runs nothing: it works on a process (taskset -p PID).
    std::u16string_view processLetters = {};
    Table processLong = {};
};

inline constexpr std::u16string_view kSudoLongWithValue[] = {
    u"--close-from", u"--chdir", u"--group", u"--host",   u"--prompt", u"--chroot",
    u"--role",       u"--type",  u"--user",  u"--other-user", u"--command-timeout", u"--login-class", u"--auth-type"};
inline constexpr std::u16string_view kSudoLongOptions[] = {
    u"--askpass", u"--background", u"--bell",  u"--preserve-env",     u"--edit",  u"--set-home",
    u"--help",    u"--login",      u"--list",  u"--remove-timestamp", u"--reset-timestamp",
    u"--non-interactive", u"--preserve-groups", u"--stdin", u"--shell", u"--version", u"--validate"};
inline constexpr std::u16string_view kEnvLongWithValue[] = {u"--chdir", u"--split-string", u"--unset"};
inline constexpr std::u16string_view kEnvLongOptions[] = {
    u"--ignore-environment", u"--null",  u"--block-signal", u"--default-signal", u"--ignore-signal",
    u"--list-signal-handling", u"--debug", u"--help", u"--version"};
inline constexpr std::u16string_view kXargsLongWithValue[] = {u"--arg-file",  u"--delimiter", u"--max-args",
                                                              u"--max-procs", u"--max-chars", u"--process-slot-var"};
inline constexpr std::u16string_view kXargsLongOptions[] = {
    u"--null", u"--eof", u"--replace", u"--max-lines", u"--interactive", u"--no-run-if-empty",
    u"--verbose", u"--exit", u"--open-tty", u"--show-limits", u"--help", u"--version"};
inline constexpr std::u16string_view kNiceLongWithValue[] = {u"--adjustment"};
inline constexpr std::u16string_view kHelpVersion[] = {u"--help", u"--version"};
inline constexpr std::u16string_view kTimeLongWithValue[] = {u"--format", u"--output"};
inline constexpr std::u16string_view kTimeLongOptions[] = {u"--append", u"--portability", u"--quiet",
                                                           u"--verbose", u"--help", u"--version"};
inline constexpr std::u16string_view kTimeoutLongWithValue[] = {u"--signal", u"--kill-after"};
inline constexpr std::u16string_view kTimeoutLongOptions[] = {u"--foreground", u"--preserve-status", u"--verbose",
                                                              u"--help", u"--version"};
inline constexpr std::u16string_view kStdbufLongWithValue[] = {u"--input", u"--output", u"--error"};
inline constexpr std::u16string_view kSetsidLongOptions[] = {u"--ctty", u"--fork", u"--wait", u"--help", u"--version"};
inline constexpr std::u16string_view kIoniceLongWithValue[] = {u"--class", u"--classdata", u"--pid", u"--pgid", u"--uid"};
inline constexpr std::u16string_view kIoniceLongOptions[] = {u"--ignore", u"--help", u"--version"};
inline constexpr std::u16string_view kPkexecLongWithValue[] = {u"--user"};
inline constexpr std::u16string_view kPkexecLongOptions[] = {u"--disable-internal-agent", u"--keep-cwd", u"--help",
                                                             u"--version"};
inline constexpr std::u16string_view kRun0LongWithValue[] = {
    u"--user", u"--group", u"--chdir", u"--setenv", u"--nice", u"--unit", u"--property",
    u"--slice", u"--machine", u"--background", u"--description", u"--shell-prompt-prefix"};
inline constexpr std::u16string_view kRun0LongOptions[] = {u"--no-ask-password", u"--slice-inherit", u"--help",
                                                           u"--version"};
// util-linux, procps, systemd, numactl, coreutils, bubblewrap and the others, from their
// manuals.
inline constexpr std::u16string_view kFlockLongWithValue[] = {u"--wait", u"--timeout", u"--conflict-exit-code"};
inline constexpr std::u16string_view kFlockLongOptions[] = {u"--shared", u"--exclusive", u"--unlock", u"--nonblock",
                                                            u"--nb", u"--close", u"--no-fork", u"--verbose",
                                                            u"--help", u"--version"};
inline constexpr std::u16string_view kCommandLong[] = {u"--command"};
inline constexpr std::u16string_view kScriptLongWithValue[] = {u"--echo", u"--log-in", u"--log-out", u"--log-io",
                                                               u"--log-timing", u"--logging-format",
                                                               u"--output-limit", u"--command"};
inline constexpr std::u16string_view kScriptLongOptions[] = {u"--append", u"--return", u"--flush", u"--force",
                                                             u"--quiet", u"--timing", u"--help", u"--version"};
inline constexpr std::u16string_view kTasksetLongOptions[] = {u"--all-tasks", u"--cpu-list", u"--pid", u"--help",
                                                              u"--version"};
inline constexpr std::u16string_view kChrtLongWithValue[] = {u"--sched-runtime", u"--sched-period",
                                                             u"--sched-deadline"};
inline constexpr std::u16string_view kChrtLongOptions[] = {u"--all-tasks", u"--batch", u"--deadline", u"--fifo",
                                                           u"--idle", u"--other", u"--rr", u"--reset-on-fork",
                                                           u"--max", u"--pid", u"--verbose", u"--help", u"--version"};
inline constexpr std::u16string_view kSetprivLongWithValue[] = {
    u"--reuid", u"--regid", u"--ruid", u"--euid", u"--rgid", u"--egid", u"--groups", u"--inh-caps",
    u"--ambient-caps", u"--bounding-set", u"--securebits", u"--pdeathsig", u"--selinux-label",
    u"--apparmor-profile", u"--landlock-access", u"--landlock-rule"};
inline constexpr std::u16string_view kSetprivLongOptions[] = {u"--clear-groups", u"--keep-groups", u"--init-groups",
                                                              u"--nnp", u"--no-new-privs", u"--reset-env", u"--dump",
                                                              u"--help", u"--version"};
inline constexpr std::u16string_view kPrlimitLongWithValue[] = {u"--pid", u"--output"};
inline constexpr std::u16string_view kPrlimitLongOptions[] = {
    u"--noheadings", u"--raw", u"--verbose", u"--core", u"--data", u"--nice", u"--fsize", u"--sigpending",
    u"--memlock", u"--rss", u"--nofile", u"--msgqueue", u"--rtprio", u"--stack", u"--cpu", u"--nproc", u"--as",
    u"--locks", u"--rttime", u"--help", u"--version"};
inline constexpr std::u16string_view kUnshareLongWithValue[] = {
    u"--root", u"--wd", u"--setuid", u"--setgid", u"--propagation", u"--setgroups", u"--map-user",
    u"--map-group", u"--map-users", u"--map-groups", u"--monotonic", u"--boottime"};
inline constexpr std::u16string_view kUnshareLongOptions[] = {
    u"--ipc", u"--mount", u"--net", u"--pid", u"--uts", u"--user", u"--cgroup", u"--time", u"--fork",
    u"--kill-child", u"--mount-proc", u"--map-root-user", u"--map-current-user", u"--map-auto",
    u"--keep-caps", u"--help", u"--version"};
inline constexpr std::u16string_view kFakerootLongWithValue[] = {u"--lib", u"--faked", u"--fd-base"};
inline constexpr std::u16string_view kFakerootLongOptions[] = {u"--unknown-is-real", u"--help", u"--version"};
inline constexpr std::u16string_view kDbusRunSessionLongWithValue[] = {u"--config-file", u"--dbus-daemon"};
inline constexpr std::u16string_view kWatchLongWithValue[] = {u"--interval", u"--equexit", u"--shotsdir"};
inline constexpr std::u16string_view kWatchLongOptions[] = {u"--beep", u"--color", u"--no-color", u"--differences",
                                                            u"--errexit", u"--chgexit", u"--precise",
                                                            u"--no-rerun", u"--no-title", u"--no-wrap", u"--exec",
                                                            u"--help", u"--version"};
inline constexpr std::u16string_view kWatchProgramLong[] = {u"--exec"};
inline constexpr std::u16string_view kPidLong[] = {u"--pid"};
inline constexpr std::u16string_view kLoaderLongWithValue[] = {u"--library-path", u"--inhibit-rpath", u"--audit",
                                                               u"--preload", u"--argv0", u"--glibc-hwcaps-prepend",
                                                               u"--glibc-hwcaps-mask"};
inline constexpr std::u16string_view kLoaderPrintLong[] = {u"--list", u"--verify", u"--help", u"--version",
                                                           u"--list-tunables", u"--list-diagnostics"};
inline constexpr std::u16string_view kLoaderLongOptions[] = {u"--inhibit-cache", u"--list", u"--verify", u"--help",
                                                             u"--version", u"--list-tunables", u"--list-diagnostics"};
inline constexpr std::u16string_view kChrtProcessLong[] = {u"--pid", u"--max"};
inline constexpr std::u16string_view kSystemdRunLongWithValue[] = {
    u"--unit", u"--property", u"--description", u"--slice", u"--uid", u"--gid", u"--nice",
    u"--working-directory", u"--setenv", u"--host", u"--machine", u"--capsule", u"--service-type",
    u"--on-active", u"--on-boot", u"--on-startup", u"--on-unit-active", u"--on-unit-inactive",
    u"--on-calendar", u"--timer-property", u"--path-property", u"--socket-property"};
inline constexpr std::u16string_view kSystemdRunLongOptions[] = {
    u"--user", u"--system", u"--scope", u"--no-block", u"--wait", u"--pty", u"--pipe", u"--quiet",
    u"--collect", u"--same-dir", u"--shell", u"--remain-after-exit", u"--send-sighup", u"--no-ask-password",
    u"--slice-inherit", u"--on-clock-change", u"--on-timezone-change", u"--help", u"--version"};
inline constexpr std::u16string_view kNumactlLongWithValue[] = {
    u"--interleave", u"--preferred", u"--preferred-many", u"--membind", u"--cpunodebind", u"--physcpubind",
    u"--weighted-interleave", u"--offset", u"--length", u"--shm", u"--file", u"--shmmode", u"--shmid"};
inline constexpr std::u16string_view kNumactlLongOptions[] = {u"--all", u"--localalloc", u"--show", u"--hardware",
                                                              u"--balancing", u"--huge", u"--strict", u"--touch",
                                                              u"--dump", u"--dump-nodes", u"--help", u"--version"};
inline constexpr std::u16string_view kSetarchLongOptions[] = {
    u"--verbose", u"--addr-no-randomize", u"--fdpic-funcptrs", u"--mmap-page-zero", u"--addr-compat-layout",
    u"--read-implies-exec", u"--32bit", u"--short-inode", u"--whole-seconds", u"--sticky-timeouts", u"--3gb",
    u"--4gb", u"--uname-2.6", u"--list", u"--show", u"--help", u"--version"};
inline constexpr std::u16string_view kUclampsetLongOptions[] = {u"--all-tasks", u"--pid", u"--reset-on-fork",
                                                                u"--system", u"--verbose", u"--help", u"--version"};
inline constexpr std::u16string_view kStraceLongWithValue[] = {
    u"--output", u"--trace", u"--signal", u"--status", u"--string-limit", u"--user", u"--env", u"--attach",
    u"--trace-path", u"--columns", u"--trace-fds", u"--inject", u"--fault"};
inline constexpr std::u16string_view kStraceLongOptions[] = {
    u"--follow-forks", u"--output-separately", u"--summary-only", u"--summary", u"--quiet", u"--seccomp-bpf",
    u"--no-abbrev", u"--decode-fds", u"--decode-pids", u"--timestamps", u"--absolute-timestamps",
    u"--relative-timestamps", u"--syscall-times", u"--instruction-pointer", u"--stack-trace", u"--help",
    u"--version"};
inline constexpr std::u16string_view kXvfbRunLongWithValue[] = {u"--error-file", u"--auth-file", u"--server-num",
                                                                u"--xauth-protocol", u"--server-args", u"--wait"};
inline constexpr std::u16string_view kXvfbRunLongOptions[] = {u"--auto-servernum", u"--listen-tcp", u"--help"};
inline constexpr std::u16string_view kChrootLongWithValue[] = {u"--groups", u"--userspec"};
inline constexpr std::u16string_view kChrootLongOptions[] = {u"--skip-chdir", u"--help", u"--version"};
inline constexpr std::u16string_view kNsenterLongWithValue[] = {u"--target", u"--setuid", u"--setgid"};
inline constexpr std::u16string_view kNsenterLongOptions[] = {
    u"--all", u"--mount", u"--uts", u"--ipc", u"--net", u"--pid", u"--user", u"--cgroup", u"--time",
    u"--user-parent", u"--preserve-credentials", u"--keep-caps", u"--root", u"--wd", u"--wdns", u"--env",
    u"--no-fork", u"--follow-context", u"--help", u"--version"};
inline constexpr std::u16string_view kBwrapLongWithValue[] = {
    u"--args", u"--argv0", u"--uid", u"--gid", u"--hostname", u"--chdir", u"--unsetenv", u"--lock-file",
    u"--sync-fd", u"--remount-ro", u"--exec-label", u"--file-label", u"--proc", u"--dev", u"--tmpfs",
    u"--mqueue", u"--dir", u"--seccomp", u"--add-seccomp-fd", u"--block-fd", u"--userns-block-fd",
    u"--info-fd", u"--json-status-fd", u"--cap-add", u"--cap-drop", u"--perms", u"--size", u"--userns",
    u"--userns2", u"--pidns", u"--overlay-src", u"--tmp-overlay", u"--ro-overlay"};
inline constexpr std::u16string_view kBwrapLongWithTwoValues[] = {
    u"--setenv", u"--bind", u"--bind-try", u"--dev-bind", u"--dev-bind-try", u"--ro-bind", u"--ro-bind-try",
    u"--file", u"--bind-data", u"--ro-bind-data", u"--symlink", u"--chmod"};
inline constexpr std::u16string_view kBwrapLongWithThreeValues[] = {u"--overlay"};
inline constexpr std::u16string_view kCcacheLongWithValue[] = {u"--max-size", u"--max-files", u"--set-config",
                                                               u"--get-config", u"--dir", u"--recompress",
                                                               u"--config-path"};
inline constexpr std::u16string_view kSystemdInhibitLongWithValue[] = {u"--what", u"--who", u"--why", u"--mode"};
inline constexpr std::u16string_view kSystemdInhibitLongOptions[] = {u"--list", u"--no-pager", u"--no-legend",
                                                                     u"--help", u"--version"};

inline constexpr Wrapper kPrefixes[] = {
    {u"sudo", u"AaBbCcDEegHhiKklNnPpRrSsTtUuVv", u"aCcDgpRrTtUu", u"h", kSudoLongWithValue, kSudoLongOptions, 0},
    {u"doas", u"CLnsu", u"Cu", {}, {}, {}, 0},
    {u"env", u"0CiSuv", u"CSu", {}, kEnvLongWithValue, kEnvLongOptions, 0},
    {u"xargs", u"0aEeIiLlnprPstxd", u"aEILnPsd", u"eil", kXargsLongWithValue, kXargsLongOptions, 0},
    {u"nice", u"n", u"n", {}, kNiceLongWithValue, kHelpVersion, 0},
    {u"nohup", {}, {}, {}, {}, kHelpVersion, 0},
    // The shell's keyword takes -p; GNU time's options are read as well.
    {u"time", u"afopqvV", u"fo", {}, kTimeLongWithValue, kTimeLongOptions, 0},
    {u"command", u"pvV", {}, {}, {}, {}, 0},
    {u"exec", u"acl", u"a", {}, {}, {}, 0},
    // timeout DURATION PROGRAM: the duration comes before the program it runs.
    {u"timeout", u"ksv", u"ks", {}, kTimeoutLongWithValue, kTimeoutLongOptions, 1},
    {u"stdbuf", u"ioe", u"ioe", {}, kStdbufLongWithValue, kHelpVersion, 0},
    {u"setsid", u"cfwhV", {}, {}, {}, kSetsidLongOptions, 0},
    {u"ionice", u"ncpPutVh", u"cnpPu", {}, kIoniceLongWithValue, kIoniceLongOptions, 0},
    {u"builtin", {}, {}, {}, {}, {}, 0},
    {u"pkexec", {}, {}, {}, kPkexecLongWithValue, kPkexecLongOptions, 0},
    {u"run0", u"ugD", u"ugD", {}, kRun0LongWithValue, kRun0LongOptions, 0},
    // flock [options] FILE PROGRAM..., or FILE -c COMMAND.
    {.name = u"flock", .shortOptions = u"sxeunwEoFhV", .shortWithValue = u"wE", .longWithValue = kFlockLongWithValue,
     .longOptions = kFlockLongOptions, .operands = 1, .commandLetters = u"c", .commandLong = kCommandLong},
    // script [options] [FILE]: the file is where the session is written; -c runs a command.
    {.name = u"script", .shortOptions = u"aeEfIOBTmoqtchV", .shortWithValue = u"EIOBTmoc", .shortAttachedValue = u"t",
     .longWithValue = kScriptLongWithValue, .longOptions = kScriptLongOptions, .runs = Runs::nothing,
     .commandLetters = u"c", .commandLong = kCommandLong},
    // taskset [options] MASK PROGRAM...; chrt [options] PRIORITY PROGRAM...
    {.name = u"taskset", .shortOptions = u"acphV", .longOptions = kTasksetLongOptions, .operands = 1,
     .processLetters = u"p", .processLong = kPidLong},
    {.name = u"chrt", .shortOptions = u"abdfiorRTPDmpvhV", .shortWithValue = u"TPD", .longWithValue = kChrtLongWithValue,
     .longOptions = kChrtLongOptions, .operands = 1, .processLetters = u"pm", .processLong = kChrtProcessLong},
    {u"setpriv", u"dhV", {}, {}, kSetprivLongWithValue, kSetprivLongOptions, 0},
    // prlimit's resource options take their limits attached only (-n1024, --nofile=1024).
    {.name = u"prlimit", .shortOptions = u"cdefilmnqrstuvxyphoV", .shortWithValue = u"po",
     .shortAttachedValue = u"cdefilmnqrstuvxy", .longWithValue = kPrlimitLongWithValue,
     .longOptions = kPrlimitLongOptions, .processLetters = u"p", .processLong = kPidLong},
    {u"unshare", u"imnpuUCTfrcRwSGlhV", u"RwSG", {}, kUnshareLongWithValue, kUnshareLongOptions, 0},
    {u"fakeroot", u"lisbuhv", u"lisb", {}, kFakerootLongWithValue, kFakerootLongOptions, 0},
    {u"dbus-run-session", {}, {}, {}, kDbusRunSessionLongWithValue, kHelpVersion, 0},
    // watch runs its words through `sh -c` unless -x makes it run them as a program.
    {.name = u"watch", .shortOptions = u"bcCdegnpqrstwxhv", .shortWithValue = u"nqs", .longWithValue = kWatchLongWithValue,
     .longOptions = kWatchLongOptions, .runs = Runs::joined, .programLetters = u"x", .programLong = kWatchProgramLong},
    {u"systemd-run", u"upEHMCdtPqGSrhV", u"upEHMC", {}, kSystemdRunLongWithValue, kSystemdRunLongOptions, 0},
    {u"numactl", u"aiNmCpPwlsHbSth", u"iNmCpPw", {}, kNumactlLongWithValue, kNumactlLongOptions, 0},
    // setarch ARCH [options] PROGRAM...; linux32 and the others are setarch with the
    // architecture in their name.
    {.name = u"setarch", .shortOptions = u"vRFZLXBISTh3V", .longOptions = kSetarchLongOptions, .operands = 1,
     .optionsAfterOperands = true},
    {u"linux32", u"vRFZLXBISTh3V", {}, {}, {}, kSetarchLongOptions, 0},
    {u"linux64", u"vRFZLXBISTh3V", {}, {}, {}, kSetarchLongOptions, 0},
    {u"i386", u"vRFZLXBISTh3V", {}, {}, {}, kSetarchLongOptions, 0},
    {u"x86_64", u"vRFZLXBISTh3V", {}, {}, {}, kSetarchLongOptions, 0},
    {.name = u"uclampset", .shortOptions = u"mMapRsvhV", .shortWithValue = u"mM", .longOptions = kUclampsetLongOptions,
     .processLetters = u"p", .processLong = kPidLong},
    {u"strace", u"abeEIoOpPsSuUXcCdDfFhiknNqrtTvVwxyYzZ", u"abeEIoOpPsSuUX", {}, kStraceLongWithValue,
     kStraceLongOptions, 0},
    // valgrind's options all carry their value after "=".
    {u"valgrind", u"qvh", {}, {}, {}, {}, 0},
    {u"xvfb-run", u"aefnpswlh", u"efnpsw", {}, kXvfbRunLongWithValue, kXvfbRunLongOptions, 0},
    {u"ssh-agent", u"acsDdkEOPt", u"aEOPt", {}, {}, {}, 0},
    // sg GROUP COMMAND: the command goes to `sh -c`.
    {.name = u"sg", .operands = 1, .runs = Runs::joined, .commandLetters = u"c"},
    {u"chroot", {}, {}, {}, kChrootLongWithValue, kChrootLongOptions, 1},
    {u"nsenter", u"amuinpUCTtSGrwFZehV", u"tSG", u"rw", kNsenterLongWithValue, kNsenterLongOptions, 0},
    {.name = u"bwrap", .longWithValue = kBwrapLongWithValue, .longWithTwoValues = kBwrapLongWithTwoValues,
     .longWithThreeValues = kBwrapLongWithThreeValues},
    // ccache COMPILER ARGS...: the compiler may be any program.
    {u"ccache", u"cCdhkKMopsSVxXzF", u"MFodkX", {}, kCcacheLongWithValue, {}, 0},
    {u"systemd-inhibit", {}, {}, {}, kSystemdInhibitLongWithValue, kSystemdInhibitLongOptions, 0},
    // Tracers, sandboxes, proxies and helpers that run the program after their options.
    {.name = u"ltrace", .shortWithValue = u"aADeEFlnopsuwx", .processLetters = u"p"},
    {u"catchsegv", {}, {}, {}, {}, {}, 0},
    {u"eatmydata", {}, {}, {}, {}, {}, 0},
    {u"chronic", u"evh", {}, {}, {}, {}, 0},
    {u"ifne", u"n", {}, {}, {}, {}, 0},
    {u"firejail", {}, {}, {}, {}, {}, 0},
    {u"torsocks", u"uapPiqdh", u"uapP", {}, {}, {}, 0},
    {u"proxychains", u"fq", u"f", {}, {}, {}, 0},
    {u"proxychains4", u"fq", u"f", {}, {}, {}, 0},
    // faketime [options] TIMESTAMP PROGRAM...
    {u"faketime", u"mfh", {}, {}, {}, {}, 1},
    {u"unbuffer", u"p", {}, {}, {}, {}, 0},
    {u"dbus-launch", {}, {}, {}, {}, {}, 0},
    {u"tini", u"svwgpel", u"pe", {}, {}, {}, 0},
    {u"dumb-init", u"crvhV", u"r", {}, {}, {}, 0},
    {u"runuser", u"uglmpfsPwhV", u"ugsw", {}, {}, {}, 0},
    {u"fakechroot", u"eldsh", u"eld", {}, {}, {}, 0},
    {u"cgexec", u"g", u"g", {}, {}, {}, 0},
    {u"flatpak-spawn", {}, {}, {}, {}, {}, 0},
    // busybox and toybox run the applet named after them.
    {u"busybox", {}, {}, {}, {}, {}, 0},
    {u"toybox", {}, {}, {}, {}, {}, 0},
    // entr runs its program when files change; -s hands its first operand to a shell.
    {.name = u"entr", .shortOptions = u"acdnprzs", .commandLetters = u"s"},
    // perf SUBCOMMAND [options] PROGRAM...: stat, record and trace run it (see kPerfRunners).
    {.name = u"perf", .shortWithValue = u"eptorxGCIDMcFmuj", .operands = 1, .optionsAfterOperands = true},
    // The dynamic loader run as a program (ld-linux-x86-64.so.2 /bin/rm -rf x).
    {.name = u"ld.so", .longWithValue = kLoaderLongWithValue, .longOptions = kLoaderLongOptions,
     .processLong = kLoaderPrintLong},
};
// Wrappers' options that run the program in another folder, as `cd` would.
struct FolderOption {
    std::u16string_view wrapper;
    char16_t letter = 0;
    std::u16string_view longName;
};
inline constexpr FolderOption kFolderOptions[] = {
    {u"env", u'C', u"--chdir"},       {u"sudo", u'D', u"--chdir"}, {u"run0", u'D', u"--chdir"},
    {u"unshare", u'w', u"--wd"},      {u"bwrap", 0, u"--chdir"},  {u"systemd-run", 0, u"--working-directory"}};
// perf's subcommands that run the program after their options.
inline constexpr std::u16string_view kPerfRunners[] = {u"stat", u"record", u"trace", u"ftrace", u"c2c", u"mem",
                                                       u"sched", u"lock", u"kmem", u"kwork", u"timechart"};
// Programs that read shell commands on their input to run later.
inline constexpr std::u16string_view kQueuedShells[] = {u"at", u"batch"};

// A call publishes when one of its program's word sequences occurs, as consecutive
// words, among its arguments that are not options. Rows of one program are checked in
// table order; an empty second word ends a one-word sequence.
struct PublishingSequence {
    std::u16string_view program;
    std::array<std::u16string_view, 2> words;
};

inline constexpr PublishingSequence kPublishing[] = {
    {u"npm", {u"publish"}},
    {u"pnpm", {u"publish"}},
    {u"bun", {u"publish"}},
    {u"yarn", {u"publish"}},
    {u"yarn", {u"npm", u"publish"}},
    {u"cargo", {u"publish"}},
    {u"gem", {u"push"}},
    {u"twine", {u"upload"}},
    {u"docker", {u"push"}},
    {u"docker", {u"image", u"push"}},
    {u"gh", {u"release", u"create"}},
    {u"terraform", {u"apply"}},
    {u"terraform", {u"destroy"}},
    {u"kubectl", {u"apply"}},
    {u"kubectl", {u"delete"}},
    {u"firebase", {u"deploy"}},
    {u"fly", {u"deploy"}},
    {u"flyctl", {u"deploy"}},
};

// Long options of the programs whose rules ask for one, as their manuals list them, so
// that an abbreviation counts exactly when the program would take it.
inline constexpr std::u16string_view kRmLongOptions[] = {
    u"--force", u"--interactive", u"--one-file-system", u"--no-preserve-root", u"--preserve-root",
    u"--recursive", u"--dir", u"--verbose", u"--help", u"--version"};
inline constexpr std::u16string_view kGitPushLongOptions[] = {
    u"--all", u"--branches", u"--prune", u"--mirror", u"--dry-run", u"--porcelain", u"--delete", u"--tags",
    u"--follow-tags", u"--signed", u"--no-signed", u"--atomic", u"--no-atomic", u"--push-option",
    u"--receive-pack", u"--exec", u"--force-with-lease", u"--no-force-with-lease", u"--force-if-includes",
    u"--no-force-if-includes", u"--force", u"--repo", u"--set-upstream", u"--thin", u"--no-thin", u"--quiet",
    u"--verbose", u"--progress", u"--no-progress", u"--recurse-submodules", u"--no-recurse-submodules",
    u"--verify", u"--no-verify", u"--ipv4", u"--ipv6"};
inline constexpr std::u16string_view kGitBranchLongOptions[] = {
    u"--delete", u"--force", u"--move", u"--copy", u"--list", u"--create-reflog", u"--no-create-reflog",
    u"--edit-description", u"--track", u"--no-track", u"--set-upstream-to", u"--unset-upstream", u"--color",
    u"--no-color", u"--remotes", u"--all", u"--verbose", u"--quiet", u"--abbrev", u"--no-abbrev", u"--column",
    u"--no-column", u"--sort", u"--merged", u"--no-merged", u"--contains", u"--no-contains", u"--points-at",
    u"--format", u"--show-current", u"--ignore-case", u"--omit-empty", u"--recurse-submodules"};
inline constexpr std::u16string_view kGitResetLongOptions[] = {
    u"--mixed", u"--soft", u"--hard", u"--merge", u"--keep", u"--quiet", u"--no-quiet", u"--refresh",
    u"--no-refresh", u"--recurse-submodules", u"--no-recurse-submodules", u"--intent-to-add", u"--patch",
    u"--pathspec-from-file", u"--pathspec-file-nul"};
inline constexpr std::u16string_view kGitCleanLongOptions[] = {u"--force", u"--dry-run", u"--quiet", u"--exclude",
                                                               u"--interactive"};

// Short lists used in place.
inline constexpr std::u16string_view kAdminWrappers[] = {u"sudo", u"doas", u"pkexec", u"run0"};
inline constexpr std::u16string_view kInputRunners[] = {u"source", u".", u"eval"};
inline constexpr std::u16string_view kFindRunners[] = {u"-exec", u"-execdir", u"-ok", u"-okdir"};
inline constexpr std::u16string_view kFindCommandEnds[] = {u";", u"+"};
inline constexpr std::u16string_view kMigrationReset[] = {u"migrate", u"reset"};
inline constexpr std::u16string_view kDroppedObjects[] = {u"table", u"database", u"schema"};
inline constexpr std::u16string_view kDiskFormatters[] = {u"mkfs", u"newfs"};  // name prefixes
// git's options before the subcommand (git.c): those whose value may be the next word,
// and those that take none. Any other option word is passed over alone.
inline constexpr std::u16string_view kGitOptionsWithValue[] = {u"-C", u"-c", u"--git-dir", u"--work-tree",
                                                               u"--namespace", u"--super-prefix", u"--config-env",
                                                               u"--shallow-file"};
// Configuration a git call takes: keys are case-insensitive but for the middle part of a
// three-part key (remote.<name>.push). Keys whose value is a command git runs through
// the shell, as its manual gives them.
inline constexpr std::u16string_view kGitCommandKeys[] = {
    u"core.sshcommand", u"core.fsmonitor", u"core.editor", u"diff.external", u"sequence.editor", u"core.pager",
    u"core.askpass", u"core.gitproxy", u"core.alternaterefscommand", u"gpg.program", u"sendemail.tocmd",
    u"sendemail.cccmd", u"sendemail.sendmailcmd", u"web.browser"};
// Keys of a named driver, remote, tool or submodule (section.<name>.name) whose value is
// a command; `bang` ones only when the value starts with "!".
struct GitCommandKey {
    std::u16string_view section;
    std::u16string_view name;
    bool bang = false;
};
inline constexpr GitCommandKey kGitNamedCommandKeys[] = {
    {u"remote", u"uploadpack"}, {u"remote", u"receivepack"}, {u"filter", u"clean"}, {u"filter", u"smudge"},
    {u"filter", u"process"},    {u"diff", u"textconv"},      {u"diff", u"command"},  {u"merge", u"driver"},
    {u"mergetool", u"cmd"},     {u"difftool", u"cmd"},       {u"browser", u"cmd"},   {u"man", u"cmd"},
    {u"credential", u"helper", true}, {u"submodule", u"update", true}};
// Variables of git's environment whose value is a command, and the subcommands that run
// it (any, when none are listed): editors only where one opens.
inline constexpr std::u16string_view kGitEditorSubcommands[] = {
    u"commit", u"merge", u"rebase", u"tag", u"notes", u"config", u"add", u"revert", u"cherry-pick", u"pull",
    u"am", u"branch", u"send-email", u"stash", u"var"};
inline constexpr std::u16string_view kGitSequenceSubcommands[] = {u"rebase"};
struct GitEnvironmentCommand {
    std::u16string_view variable;
    Table subcommands;
};
inline constexpr GitEnvironmentCommand kGitEnvironmentCommands[] = {
    {u"GIT_SSH_COMMAND", {}},  {u"GIT_SSH", {}},     {u"GIT_ASKPASS", {}},       {u"SSH_ASKPASS", {}},
    {u"GIT_PAGER", {}},        {u"PAGER", {}},       {u"GIT_EXTERNAL_DIFF", {}}, {u"GIT_PROXY_COMMAND", {}},
    {u"GIT_EDITOR", kGitEditorSubcommands}, {u"VISUAL", kGitEditorSubcommands},
    {u"EDITOR", kGitEditorSubcommands},     {u"GIT_SEQUENCE_EDITOR", kGitSequenceSubcommands}};
// Options of a subcommand whose value is a command: the long option (value after "=" or
// as the next word) and the short letter (attached, or the next word unless attachedOnly).
struct GitCommandOption {
    std::u16string_view subcommand;
    std::u16string_view longName;
    char16_t letter = 0;
    bool attachedOnly = false;
};
inline constexpr GitCommandOption kGitCommandOptions[] = {
    {u"clone", u"--upload-pack", u'u'},   {u"fetch", u"--upload-pack"},     {u"pull", u"--upload-pack"},
    {u"ls-remote", u"--upload-pack"},     {u"fetch-pack", u"--upload-pack"}, {u"push", u"--receive-pack"},
    {u"push", u"--exec"},                 {u"send-pack", u"--receive-pack"}, {u"archive", u"--exec"},
    {u"rebase", u"--exec", u'x'},         {u"difftool", u"--extcmd", u'x'}, {u"grep", u"--open-files-in-pager", u'O', true},
    {u"send-email", u"--to-cmd"},         {u"send-email", u"--cc-cmd"},     {u"send-email", u"--header-cmd"},
    {u"filter-branch", u"--env-filter"},  {u"filter-branch", u"--tree-filter"}, {u"filter-branch", u"--index-filter"},
    {u"filter-branch", u"--parent-filter"}, {u"filter-branch", u"--msg-filter"}, {u"filter-branch", u"--commit-filter"},
    {u"filter-branch", u"--tag-name-filter"}, {u"instaweb", u"--httpd"}};
inline constexpr std::u16string_view kGitTrue[] = {u"true", u"yes", u"on", u"1"};
inline constexpr std::u16string_view kGitFalse[] = {u"false", u"no", u"off", u"0", u""};
// git config's options that take a value, and those that only read.
inline constexpr std::u16string_view kGitConfigOptionsWithValue[] = {u"-f", u"--file", u"--blob", u"--type",
                                                                     u"--default", u"--comment", u"--value"};
inline constexpr std::u16string_view kGitConfigReaders[] = {
    u"--get", u"--get-all", u"--get-regexp", u"--get-urlmatch", u"-l", u"--list", u"--get-color",
    u"--get-colorbool", u"-e", u"--edit", u"--rename-section", u"--remove-section", u"get", u"list", u"edit"};
inline constexpr std::u16string_view kGitConfigUnsetters[] = {u"--unset", u"--unset-all", u"unset"};
inline constexpr std::u16string_view kShellOptionsWithName[] = {u"-o", u"+o", u"-O", u"+O"};
// Reserved words after which a command starts, and those that end a compound command
// (only redirections can follow them).
inline constexpr std::u16string_view kCommandPrefixWords[] = {u"if",   u"then", u"elif", u"else", u"do", u"while", u"until",
                                                              u"!",    u"{",    u"fi",   u"done", u"esac", u"}"};
// Reserved words that open a compound command (besides the header words below) and
// those that close one.
inline constexpr std::u16string_view kCompoundOpeners[] = {u"if", u"while", u"until", u"{"};
inline constexpr std::u16string_view kCompoundClosers[] = {u"fi", u"done", u"esac", u"}"};
// Reserved words whose words up to the next separator are no command.
inline constexpr std::u16string_view kHeaderWords[] = {u"for", u"select", u"case", u"[["};
// Compound commands a coprocess may be named before.
inline constexpr std::u16string_view kCompoundStarts[] = {u"{", u"if", u"while", u"until", u"for", u"select", u"case"};
// What interpreters take before the script they run, from their manuals: the options whose
// value may be the next word, and the options whose value is the code itself (or a module
// to run), after which they read no script. Any other option takes nothing from the words
// after it.
struct Interpreter {
    std::u16string_view name;
    std::u16string_view shortWithValue;
    std::u16string_view shortCode;
    Table longWithValue;
    Table longCode;
};
inline constexpr std::u16string_view kPythonLongWithValue[] = {u"--check-hash-based-pycs"};
inline constexpr std::u16string_view kRubyLongWithValue[] = {u"--encoding", u"--external-encoding",
                                                             u"--internal-encoding", u"--enable", u"--disable",
                                                             u"--dump"};
inline constexpr std::u16string_view kNodeLongWithValue[] = {
    u"--require", u"--import", u"--loader", u"--experimental-loader", u"--input-type", u"--conditions",
    u"--title", u"--env-file", u"--inspect-port", u"--redirect-warnings", u"--stack-trace-limit",
    u"--unhandled-rejections", u"--icu-data-dir", u"--openssl-config", u"--tls-cipher-list", u"--trace-event-categories",
    u"--diagnostic-dir", u"--report-directory", u"--report-filename", u"--max-http-header-size"};
inline constexpr std::u16string_view kNodeLongCode[] = {u"--eval", u"--print", u"--check", u"--test", u"--run"};
inline constexpr Interpreter kInterpreterOptions[] = {
    {u"python", u"WX", u"cm", kPythonLongWithValue, {}},
    {u"python3", u"WX", u"cm", kPythonLongWithValue, {}},
    {u"perl", u"I", u"eE", {}, {}},
    {u"ruby", u"rICE", u"e", kRubyLongWithValue, {}},
    {u"node", u"rC", u"epc", kNodeLongWithValue, kNodeLongCode},
};
// Files that name a process's own input or one of its descriptors.
inline constexpr std::u16string_view kInputFiles[] = {u"/dev/stdin", u"/dev/fd/0", u"/proc/self/fd/0"};
inline constexpr std::u16string_view kDescriptorFolders[] = {u"/dev/fd/", u"/proc/self/fd/"};
// Programs and builtins that print nothing on their standard output when they work, so
// that a group of commands prints only what its other commands print.
inline constexpr std::u16string_view kSilentPrograms[] = {
    u"true", u"false", u":", u"cd", u"pushd", u"popd", u"export", u"declare", u"typeset", u"local", u"readonly",
    u"unset", u"shift", u"set", u"shopt", u"exit", u"return", u"break", u"continue", u"wait", u"sleep",
    u"[", u"test", u"mkdir", u"chmod", u"touch", u"alias", u"trap"};
// Programs that copy a file to another: cp SOURCE DEST, and their options with a value.
inline constexpr std::u16string_view kCopiers[] = {u"cp", u"install", u"mv", u"ln"};
inline constexpr std::u16string_view kCopierShortWithValue = u"mogtS";
inline constexpr std::u16string_view kCopierLongWithValue[] = {u"--mode", u"--owner", u"--group",
                                                               u"--target-directory", u"--suffix"};
// Compound commands that a pipe can take the output of, by the words that open and close
// them.
inline constexpr std::u16string_view kGroupOpeners[] = {u"{", u"if", u"while", u"until", u"for", u"select", u"case"};
// Signals of a trap whose body runs only as the shell exits.
inline constexpr std::u16string_view kExitSignals[] = {u"EXIT", u"0", u"SIGEXIT"};
// Most folders a command's `cd`s may leave the next commands in, and most remembered
// descriptors and configuration values.
inline constexpr qsizetype kMaximumFolders = 8;

// Builtins that set the variables their arguments name, and the variables they set
// when none is named.
inline constexpr std::u16string_view kVariableSetters[] = {u"read", u"mapfile", u"readarray", u"let", u"getopts",
                                                           u"printf"};
inline constexpr std::u16string_view kImpliedVariables[] = {u"REPLY", u"MAPFILE", u"OPTARG", u"OPTIND"};
// Builtins whose assignment arguments set variables.
inline constexpr std::u16string_view kDeclarers[] = {u"export", u"declare", u"typeset", u"local", u"readonly"};
inline constexpr std::u16string_view kSplitStringOption = u"--split-string";
// Most variables, aliases and downloaded files remembered of one command.
inline constexpr qsizetype kMaximumRemembered = 256;

// Path parts that can hold secrets: folders and credential files of the tools a developer
// runs, and private keys. A template of an environment file (.env.example) holds none.
inline constexpr std::u16string_view kSecretNames[] = {
    u".ssh",      u".aws",   u".env",   u".gnupg", u".netrc", u".git-credentials", u".pgpass", u".npmrc",
    u".pypirc",   u"id_rsa", u"id_dsa", u"id_ecdsa", u"id_ed25519", u"id_ecdsa_sk", u"id_ed25519_sk"};
inline constexpr std::u16string_view kSecretPrefixes[] = {u".env."};
inline constexpr std::u16string_view kSecretTemplates[] = {u".example", u".sample", u".template", u".dist"};
// Runs of path parts that can hold secrets only together: the keyrings folder and the
// configuration files that keep tokens.
inline constexpr std::array<std::u16string_view, 3> kSecretRuns[] = {
    {u".local", u"share", u"keyrings"}, {u".docker", u"config.json"}, {u".kube", u"config"},
    {u".config", u"gh", u"hosts.yml"}};

// ---- What each operand of a program is -----------------------------------------------

// What a word given to a program is, from the program's manual: the rules read only paths
// as paths, check command strings as commands, and never take a pattern, a script or
// data for a file.
enum class Operand : quint8 {
    path,     // a file or folder it reads or writes
    pattern,  // a pattern, script or filter it matches or edits with
    code,     // a program in another language, read by the code rules
    awk,      // an awk program: the commands it runs and the files it names are checked
    sed,      // a sed script: the same for its e, s///e, r and w commands
    command,  // a shell command it runs
    data,     // text it uses as it is
    upload,   // data, or after "@" a file it reads and sends (curl -d @FILE)
    form,     // NAME=VALUE, or NAME=@FILE and NAME=<FILE: a file it reads and sends
    encoded,  // data, or @FILE and NAME@FILE: a file it reads and sends
    action,   // tar's checkpoint action: exec=COMMAND runs a command
    sshOption,  // ssh -o KEY=VALUE: ProxyCommand and LocalCommand run a command
    volume,     // docker -v HOST:CONTAINER: the host part, when it is a path
};

// An option with a value and what its value is. `gives` marks the options that give what
// the first operand would otherwise be (grep -e PATTERN, sed -f FILE), so that every
// operand is of the second kind. `values` counts the words it takes (jq --arg NAME VALUE:
// the first is data, the last of the kind).
struct OperandOption {
    std::u16string_view name;  // the letter for a short option, the whole word for a long one
    Operand kind = Operand::data;
    bool gives = false;
    size_t values = 1;
};
using OperandOptions = std::span<const OperandOption>;

struct ProgramOperands {
    std::u16string_view name;  // the program, or "git SUBCOMMAND" and "npm SUBCOMMAND"
    OperandOptions shortOptions = {};
    OperandOptions longOptions = {};
    // Options written with one dash and several letters (zip -TT, find -name): whole words.
    OperandOptions wordOptions = {};
    std::u16string_view optionalLetters = {};  // value only attached (sed -i.bak)
    Table otherLong = {};  // the long options without a value, so that abbreviations read right
    Operand first = Operand::path;
    Operand rest = Operand::path;
    bool permutes = true;       // options after operands, as GNU getopt takes them
    bool abbreviates = true;    // an unambiguous beginning of a long option names it
    bool oldStyle = false;      // tar's first word is a cluster without the dash
    bool assignments = false;   // awk: NAME=VALUE operands set variables
};

inline constexpr OperandOption kGrepShort[] = {{u"e", Operand::pattern, true}, {u"f", Operand::path, true},
                                               {u"A"}, {u"B"}, {u"C"}, {u"m"}, {u"d"}, {u"D"}};
inline constexpr OperandOption kGrepLong[] = {
    {u"--regexp", Operand::pattern, true}, {u"--file", Operand::path, true}, {u"--after-context"},
    {u"--before-context"}, {u"--context"}, {u"--max-count"}, {u"--devices"}, {u"--directories"},
    {u"--binary-files"}, {u"--label"}, {u"--include", Operand::pattern}, {u"--exclude", Operand::pattern},
    {u"--exclude-dir", Operand::pattern}, {u"--exclude-from", Operand::path}, {u"--group-separator"}};
inline constexpr std::u16string_view kGrepOtherLong[] = {
    u"--extended-regexp", u"--fixed-strings", u"--basic-regexp", u"--perl-regexp", u"--ignore-case",
    u"--no-ignore-case", u"--word-regexp", u"--line-regexp", u"--null-data", u"--no-messages", u"--invert-match",
    u"--version", u"--help", u"--byte-offset", u"--line-number", u"--line-buffered", u"--with-filename",
    u"--no-filename", u"--only-matching", u"--quiet", u"--silent", u"--text", u"--files-without-match",
    u"--files-with-matches", u"--count", u"--initial-tab", u"--null", u"--recursive", u"--dereference-recursive",
    u"--no-group-separator", u"--color", u"--colour"};
// ripgrep reads its options whole (no abbreviations); --pre runs a command on each file.
inline constexpr OperandOption kRgShort[] = {{u"e", Operand::pattern, true}, {u"f", Operand::path, true},
                                             {u"g", Operand::pattern}, {u"t"}, {u"T"}, {u"A"}, {u"B"}, {u"C"},
                                             {u"m"}, {u"j"}, {u"M"}, {u"E"}, {u"r"}, {u"d"}};
inline constexpr OperandOption kRgLong[] = {
    {u"--regexp", Operand::pattern, true}, {u"--file", Operand::path, true}, {u"--glob", Operand::pattern},
    {u"--iglob", Operand::pattern}, {u"--type"}, {u"--type-not"}, {u"--type-add"}, {u"--type-clear"},
    {u"--replace"}, {u"--max-depth"}, {u"--max-count"}, {u"--after-context"}, {u"--before-context"},
    {u"--context"}, {u"--threads"}, {u"--encoding"}, {u"--max-columns"}, {u"--max-filesize"}, {u"--colors"},
    {u"--color"}, {u"--ignore-file", Operand::path}, {u"--pre", Operand::command},
    {u"--pre-glob", Operand::pattern}, {u"--sort"}, {u"--sortr"}, {u"--path-separator"},
    {u"--context-separator"}, {u"--field-match-separator"}, {u"--field-context-separator"}, {u"--engine"},
    {u"--dfa-size-limit"}, {u"--regex-size-limit"}, {u"--hyperlink-format"}};
inline constexpr OperandOption kSedShort[] = {{u"e", Operand::sed, true}, {u"f", Operand::path, true}, {u"l"}};
inline constexpr OperandOption kSedLong[] = {{u"--expression", Operand::sed, true},
                                             {u"--file", Operand::path, true}, {u"--line-length"}};
inline constexpr std::u16string_view kSedOtherLong[] = {
    u"--in-place", u"--quiet", u"--silent", u"--debug", u"--posix", u"--regexp-extended", u"--separate",
    u"--sandbox", u"--unbuffered", u"--null-data", u"--zero-terminated", u"--follow-symlinks", u"--binary",
    u"--help", u"--version"};
// awk stops reading options at its program; gawk's -e gives program text, -E a file.
inline constexpr OperandOption kAwkShort[] = {{u"F"}, {u"v"}, {u"f", Operand::path, true},
                                              {u"e", Operand::awk, true}, {u"E", Operand::path, true},
                                              {u"i", Operand::path}, {u"l"}};
inline constexpr OperandOption kAwkLong[] = {
    {u"--field-separator"}, {u"--assign"}, {u"--file", Operand::path, true}, {u"--source", Operand::awk, true},
    {u"--exec", Operand::path, true}, {u"--include", Operand::path}, {u"--load"}};
inline constexpr std::u16string_view kAwkOtherLong[] = {
    u"--characters-as-bytes", u"--traditional", u"--copyright", u"--debug", u"--dump-variables", u"--gen-pot",
    u"--help", u"--lint", u"--bignum", u"--use-lc-numeric", u"--non-decimal-data", u"--optimize", u"--profile",
    u"--pretty-print", u"--posix", u"--re-interval", u"--sandbox", u"--version"};
// jq reads its filter first; --arg and the like take a name and a value.
inline constexpr OperandOption kJqShort[] = {{u"f", Operand::path, true}, {u"L", Operand::path}};
inline constexpr OperandOption kJqLong[] = {
    {u"--from-file", Operand::path, true}, {u"--arg", Operand::data, false, 2}, {u"--argjson", Operand::data, false, 2},
    {u"--slurpfile", Operand::path, false, 2}, {u"--rawfile", Operand::path, false, 2}, {u"--indent"}};
inline constexpr OperandOption kGitGrepShort[] = {{u"e", Operand::pattern, true}, {u"f", Operand::path, true},
                                                  {u"A"}, {u"B"}, {u"C"}, {u"m"}};
inline constexpr OperandOption kGitGrepLong[] = {{u"--max-depth"}, {u"--threads"}, {u"--after-context"},
                                                 {u"--before-context"}, {u"--context"}, {u"--max-count"}};
inline constexpr OperandOption kGitLogShort[] = {{u"S", Operand::pattern}, {u"G", Operand::pattern}, {u"n"}};
inline constexpr OperandOption kGitLogLong[] = {
    {u"--grep", Operand::pattern}, {u"--author", Operand::pattern}, {u"--committer", Operand::pattern},
    {u"--grep-reflog", Operand::pattern}, {u"--format"}, {u"--pretty"}, {u"--since"}, {u"--until"}, {u"--after"},
    {u"--before"}, {u"--max-count"}, {u"--skip"}, {u"--date"}};
// curl sends what -d @FILE, -F NAME=@FILE and -T FILE name; its operands are URLs.
inline constexpr OperandOption kCurlShort[] = {
    {u"d", Operand::upload}, {u"F", Operand::form}, {u"T", Operand::path}, {u"o", Operand::path},
    {u"K", Operand::path},   {u"c", Operand::path}, {u"b"},     {u"H", Operand::upload}, {u"X"}, {u"u"}, {u"A"},
    {u"e"},                  {u"x"},                {u"U"},     {u"w", Operand::upload}, {u"m"}, {u"r"},
    {u"E", Operand::path},   {u"C"},                {u"Y"},     {u"y"}, {u"z"}, {u"t"}, {u"Q"}, {u"P"},
    {u"D", Operand::path}};
inline constexpr OperandOption kCurlLong[] = {
    {u"--data", Operand::upload},       {u"--data-ascii", Operand::upload}, {u"--data-binary", Operand::upload},
    {u"--data-raw"},                    {u"--data-urlencode", Operand::encoded}, {u"--json", Operand::upload},
    {u"--form", Operand::form},         {u"--form-string"},                {u"--upload-file", Operand::path},
    {u"--output", Operand::path},       {u"--config", Operand::path},      {u"--cookie"},
    {u"--cookie-jar", Operand::path},   {u"--header", Operand::upload},    {u"--request"},
    {u"--user"},                        {u"--user-agent"},                 {u"--referer"},
    {u"--proxy"},                       {u"--write-out", Operand::upload}, {u"--max-time"},
    {u"--connect-timeout"},             {u"--retry"},                      {u"--cert", Operand::path},
    {u"--key", Operand::path},          {u"--cacert", Operand::path},      {u"--capath", Operand::path},
    {u"--dump-header", Operand::path},  {u"--trace", Operand::path},       {u"--trace-ascii", Operand::path},
    {u"--stderr", Operand::path},       {u"--output-dir", Operand::path},  {u"--url"},
    {u"--resolve"},                     {u"--range"},                      {u"--limit-rate"},
    {u"--netrc-file", Operand::path},   {u"--variable", Operand::encoded}, {u"--oauth2-bearer"}};
inline constexpr OperandOption kWgetShort[] = {
    {u"O", Operand::path}, {u"o", Operand::path}, {u"a", Operand::path}, {u"i", Operand::path},
    {u"P", Operand::path}, {u"e"}, {u"U"}, {u"t"}, {u"T"}, {u"w"}, {u"Q"}, {u"l"}, {u"A"}, {u"R"}, {u"D"},
    {u"I"}, {u"X"}, {u"B"}};
inline constexpr OperandOption kWgetLong[] = {
    {u"--post-file", Operand::path},   {u"--body-file", Operand::path},   {u"--post-data"},
    {u"--body-data"},                  {u"--output-document", Operand::path}, {u"--output-file", Operand::path},
    {u"--append-output", Operand::path}, {u"--input-file", Operand::path}, {u"--directory-prefix", Operand::path},
    {u"--header"},                     {u"--user"},                      {u"--password"},
    {u"--load-cookies", Operand::path}, {u"--save-cookies", Operand::path}, {u"--ca-certificate", Operand::path},
    {u"--certificate", Operand::path}, {u"--private-key", Operand::path}, {u"--user-agent"},
    {u"--method"},                     {u"--execute"},                   {u"--tries"},
    {u"--timeout"},                    {u"--wait"},                      {u"--config", Operand::path},
    {u"--referer"}};
// tar runs commands for --to-command, -I, --rsh-command, -F and a checkpoint's exec.
inline constexpr OperandOption kTarShort[] = {
    {u"f", Operand::path}, {u"C", Operand::path}, {u"T", Operand::path}, {u"X", Operand::path},
    {u"g", Operand::path}, {u"I", Operand::command}, {u"F", Operand::command}, {u"K"}, {u"N"}, {u"b"},
    {u"H"}, {u"L"}, {u"V"}};
inline constexpr OperandOption kTarLong[] = {
    {u"--file", Operand::path},          {u"--directory", Operand::path}, {u"--files-from", Operand::path},
    {u"--exclude-from", Operand::path},  {u"--listed-incremental", Operand::path}, {u"--exclude", Operand::pattern},
    {u"--to-command", Operand::command}, {u"--use-compress-program", Operand::command},
    {u"--rsh-command", Operand::command}, {u"--info-script", Operand::command},
    {u"--new-volume-script", Operand::command}, {u"--checkpoint-action", Operand::action},
    {u"--transform", Operand::pattern},  {u"--xform", Operand::pattern}, {u"--format"}, {u"--owner"},
    {u"--group"},                        {u"--mode"},  {u"--mtime"}, {u"--label"}, {u"--blocking-factor"},
    {u"--tape-length"},                  {u"--newer"}, {u"--after-date"}, {u"--starting-file"},
    {u"--volno-file", Operand::path},    {u"--index-file", Operand::path}};
inline constexpr std::u16string_view kTarOtherLong[] = {
    u"--create", u"--extract", u"--get", u"--list", u"--append", u"--update", u"--diff", u"--compare",
    u"--delete", u"--gzip", u"--bzip2", u"--xz", u"--zstd", u"--lzip", u"--lzma", u"--auto-compress",
    u"--verbose", u"--checkpoint", u"--totals", u"--overwrite", u"--keep-old-files", u"--strip-components",
    u"--no-same-owner", u"--same-owner", u"--preserve-permissions", u"--numeric-owner", u"--sort",
    u"--warning", u"--wildcards", u"--no-wildcards", u"--anchored", u"--dereference", u"--help", u"--version"};
// zip -TT and --unzip-command: the command that tests the archive.
inline constexpr OperandOption kZipWords[] = {{u"-TT", Operand::command}, {u"--unzip-command", Operand::command},
                                              {u"-b", Operand::path}, {u"--temp-path", Operand::path},
                                              {u"-n"}, {u"--suffixes"}, {u"-Z"}, {u"--compression-method"}};
// npx and npm exec run -c and --call through a shell; the words after the package are
// its program's arguments.
inline constexpr OperandOption kNpxShort[] = {{u"c", Operand::command}, {u"p"}};
inline constexpr OperandOption kNpxLong[] = {{u"--call", Operand::command}, {u"--package"}, {u"--workspace"}};
inline constexpr OperandOption kCutShort[] = {{u"d"}, {u"f"}, {u"b"}, {u"c"}};
inline constexpr OperandOption kCutLong[] = {{u"--delimiter"}, {u"--fields"}, {u"--bytes"}, {u"--characters"},
                                             {u"--output-delimiter"}};
inline constexpr OperandOption kSortShort[] = {{u"t"}, {u"k"}, {u"S"}, {u"T", Operand::path}, {u"o", Operand::path}};
inline constexpr OperandOption kSortLong[] = {{u"--field-separator"}, {u"--key"}, {u"--buffer-size"},
                                              {u"--temporary-directory", Operand::path}, {u"--output", Operand::path},
                                              {u"--parallel"}, {u"--compress-program", Operand::command},
                                              {u"--files0-from", Operand::path}};
inline constexpr OperandOption kPrintfShort[] = {{u"v"}};
// rsync runs -e's remote shell here; ssh runs -o ProxyCommand and LocalCommand here.
inline constexpr OperandOption kRsyncShort[] = {{u"e", Operand::command}, {u"f", Operand::pattern},
                                                {u"T", Operand::path}, {u"B"}, {u"M"}, {u"@"}};
inline constexpr OperandOption kRsyncLong[] = {
    {u"--rsh", Operand::command},      {u"--rsync-path"},                 {u"--filter", Operand::pattern},
    {u"--exclude", Operand::pattern},  {u"--include", Operand::pattern},  {u"--exclude-from", Operand::path},
    {u"--include-from", Operand::path}, {u"--files-from", Operand::path}, {u"--log-file", Operand::path},
    {u"--password-file", Operand::path}, {u"--temp-dir", Operand::path},  {u"--partial-dir", Operand::path},
    {u"--backup-dir", Operand::path},  {u"--link-dest", Operand::path},   {u"--compare-dest", Operand::path},
    {u"--copy-dest", Operand::path},   {u"--chmod"}, {u"--chown"}, {u"--block-size"}, {u"--timeout"},
    {u"--contimeout"}, {u"--port"}, {u"--remote-option"}, {u"--info"}, {u"--debug"}, {u"--out-format"},
    {u"--log-file-format"}, {u"--bwlimit"}, {u"--max-size"}, {u"--min-size"}, {u"--max-delete"},
    {u"--suffix"}, {u"--iconv"}, {u"--protocol"}, {u"--checksum-choice"}, {u"--compress-choice"},
    {u"--compress-level"}, {u"--skip-compress"}, {u"--usermap"}, {u"--groupmap"}, {u"--address"},
    {u"--sockopts"}, {u"--outbuf"}, {u"--stop-after"}, {u"--stop-at"}, {u"--modify-window"}};
inline constexpr OperandOption kSshShort[] = {
    {u"o", Operand::sshOption}, {u"F", Operand::path}, {u"i", Operand::path}, {u"E", Operand::path},
    {u"S", Operand::path},      {u"b"}, {u"c"}, {u"D"}, {u"e"}, {u"I"}, {u"J"}, {u"L"}, {u"l"}, {u"m"},
    {u"O"}, {u"p"}, {u"Q"}, {u"R"}, {u"W"}, {u"w"}, {u"B"}, {u"P"}};

// docker run and exec: the image or container and the command after it run in the
// container; a volume's host side is a path here.
inline constexpr OperandOption kDockerRunShort[] = {
    {u"v", Operand::volume}, {u"w"}, {u"e"}, {u"p"}, {u"u"}, {u"l"}, {u"m"}, {u"h"}, {u"a"}, {u"c"}};
inline constexpr OperandOption kDockerRunLong[] = {
    {u"--volume", Operand::volume}, {u"--workdir"}, {u"--env"}, {u"--env-file", Operand::path}, {u"--name"},
    {u"--publish"}, {u"--network"}, {u"--net"}, {u"--user"}, {u"--entrypoint"}, {u"--label"},
    {u"--label-file", Operand::path}, {u"--cidfile", Operand::path}, {u"--platform"}, {u"--hostname"},
    {u"--memory"}, {u"--cpus"}, {u"--restart"}, {u"--add-host"}, {u"--device"}, {u"--gpus"}, {u"--shm-size"},
    {u"--ulimit"}, {u"--log-driver"}, {u"--log-opt"}, {u"--security-opt"}, {u"--cap-add"}, {u"--cap-drop"},
    {u"--tmpfs"}, {u"--pull"}, {u"--mount"}, {u"--expose"}, {u"--dns"}, {u"--attach"}, {u"--detach-keys"},
    {u"--stop-signal"}, {u"--stop-timeout"}, {u"--health-cmd"}, {u"--ipc"}, {u"--pid"}, {u"--runtime"}};
inline constexpr OperandOption kDockerExecShort[] = {{u"w"}, {u"e"}, {u"u"}};
inline constexpr OperandOption kDockerExecLong[] = {{u"--workdir"}, {u"--env"}, {u"--env-file", Operand::path},
                                                    {u"--user"}, {u"--detach-keys"}};
// docker's own options before its subcommand, with a value.
inline constexpr std::u16string_view kDockerOptionsWithValue[] = {
    u"-c", u"--context", u"-H", u"--host", u"--config", u"-l", u"--log-level", u"--tlscacert", u"--tlscert",
    u"--tlskey"};
// find's tests whose value is a pattern or a format, not a file.
inline constexpr std::u16string_view kFindPatternTests[] = {
    u"-name", u"-iname", u"-path", u"-ipath", u"-regex", u"-iregex", u"-wholename", u"-iwholename", u"-lname",
    u"-ilname", u"-printf", u"-user", u"-group", u"-perm", u"-type", u"-xtype", u"-size", u"-mtime", u"-mmin",
    u"-atime", u"-amin", u"-ctime", u"-cmin", u"-maxdepth", u"-mindepth", u"-regextype", u"-fstype", u"-uid",
    u"-gid", u"-links", u"-inum", u"-used", u"-context", u"-newermt"};

inline constexpr ProgramOperands kProgramOperands[] = {
    {.name = u"grep", .shortOptions = kGrepShort, .longOptions = kGrepLong, .otherLong = kGrepOtherLong,
     .first = Operand::pattern},
    {.name = u"egrep", .shortOptions = kGrepShort, .longOptions = kGrepLong, .otherLong = kGrepOtherLong,
     .first = Operand::pattern},
    {.name = u"fgrep", .shortOptions = kGrepShort, .longOptions = kGrepLong, .otherLong = kGrepOtherLong,
     .first = Operand::pattern},
    {.name = u"zgrep", .shortOptions = kGrepShort, .longOptions = kGrepLong, .otherLong = kGrepOtherLong,
     .first = Operand::pattern},
    {.name = u"rg", .shortOptions = kRgShort, .longOptions = kRgLong, .first = Operand::pattern,
     .abbreviates = false},
    {.name = u"sed", .shortOptions = kSedShort, .longOptions = kSedLong, .optionalLetters = u"i",
     .otherLong = kSedOtherLong, .first = Operand::sed},
    {.name = u"awk", .shortOptions = kAwkShort, .longOptions = kAwkLong, .optionalLetters = u"dDlLop",
     .otherLong = kAwkOtherLong, .first = Operand::awk, .permutes = false, .assignments = true},
    {.name = u"gawk", .shortOptions = kAwkShort, .longOptions = kAwkLong, .optionalLetters = u"dDlLop",
     .otherLong = kAwkOtherLong, .first = Operand::awk, .permutes = false, .assignments = true},
    {.name = u"mawk", .shortOptions = kAwkShort, .longOptions = kAwkLong, .otherLong = kAwkOtherLong,
     .first = Operand::awk, .permutes = false, .assignments = true},
    {.name = u"nawk", .shortOptions = kAwkShort, .longOptions = kAwkLong, .otherLong = kAwkOtherLong,
     .first = Operand::awk, .permutes = false, .assignments = true},
    {.name = u"jq", .shortOptions = kJqShort, .longOptions = kJqLong, .first = Operand::pattern,
     .abbreviates = false},
    {.name = u"git grep", .shortOptions = kGitGrepShort, .longOptions = kGitGrepLong, .first = Operand::pattern},
    {.name = u"git log", .shortOptions = kGitLogShort, .longOptions = kGitLogLong},
    {.name = u"git show", .shortOptions = kGitLogShort, .longOptions = kGitLogLong},
    {.name = u"git diff", .shortOptions = kGitLogShort, .longOptions = kGitLogLong},
    {.name = u"git whatchanged", .shortOptions = kGitLogShort, .longOptions = kGitLogLong},
    {.name = u"curl", .shortOptions = kCurlShort, .longOptions = kCurlLong, .first = Operand::data,
     .rest = Operand::data},
    {.name = u"wget", .shortOptions = kWgetShort, .longOptions = kWgetLong, .first = Operand::data,
     .rest = Operand::data},
    {.name = u"tar", .shortOptions = kTarShort, .longOptions = kTarLong, .otherLong = kTarOtherLong,
     .oldStyle = true},
    {.name = u"zip", .wordOptions = kZipWords, .permutes = true, .abbreviates = false},
    {.name = u"npx", .shortOptions = kNpxShort, .longOptions = kNpxLong, .first = Operand::data,
     .permutes = false, .abbreviates = false},
    {.name = u"npm exec", .shortOptions = kNpxShort, .longOptions = kNpxLong, .first = Operand::data,
     .permutes = false, .abbreviates = false},
    {.name = u"npm x", .shortOptions = kNpxShort, .longOptions = kNpxLong, .first = Operand::data,
     .permutes = false, .abbreviates = false},
    {.name = u"cut", .shortOptions = kCutShort, .longOptions = kCutLong},
    {.name = u"sort", .shortOptions = kSortShort, .longOptions = kSortLong},
    {.name = u"echo", .first = Operand::data, .rest = Operand::data, .permutes = false},
    {.name = u"printf", .shortOptions = kPrintfShort, .first = Operand::data, .rest = Operand::data,
     .permutes = false},
    {.name = u"tr", .first = Operand::data, .rest = Operand::data},
    {.name = u"rsync", .shortOptions = kRsyncShort, .longOptions = kRsyncLong},
    {.name = u"ssh", .shortOptions = kSshShort, .first = Operand::data, .rest = Operand::data,
     .permutes = false, .abbreviates = false},
    {.name = u"scp", .shortOptions = kSshShort, .abbreviates = false},
    {.name = u"sftp", .shortOptions = kSshShort, .first = Operand::data, .abbreviates = false},
    {.name = u"docker run", .shortOptions = kDockerRunShort, .longOptions = kDockerRunLong, .first = Operand::data,
     .rest = Operand::data, .permutes = false, .abbreviates = false},
    {.name = u"docker container run", .shortOptions = kDockerRunShort, .longOptions = kDockerRunLong,
     .first = Operand::data, .rest = Operand::data, .permutes = false, .abbreviates = false},
    {.name = u"docker exec", .shortOptions = kDockerExecShort, .longOptions = kDockerExecLong, .first = Operand::data,
     .rest = Operand::data, .permutes = false, .abbreviates = false},
};

// ---- Reason texts: fixed English, never localized ----------------------------------

inline constexpr std::u16string_view kDeletesReason = u"Deletes files and folders without using the Trash";
inline constexpr std::u16string_view kForcePushReason = u"Force-push can overwrite commits on the remote";
inline constexpr std::u16string_view kHardResetReason = u"Throws away uncommitted changes";
inline constexpr std::u16string_view kBranchDeleteReason = u"Deletes a branch even if it isn\u2019t merged";
inline constexpr std::u16string_view kAdminReason = u"Runs with administrator rights";
inline constexpr std::u16string_view kDownloadReason = u"Runs a script straight from the internet";
inline constexpr std::u16string_view kPublishesReason = u"Publishes or changes something other people use";
inline constexpr std::u16string_view kDiskReason = u"Can erase a whole disk";
inline constexpr std::u16string_view kTablesReason = u"Deletes database tables and their data";
inline constexpr std::u16string_view kResetReason = u"Resets the database and deletes its data";
inline constexpr std::u16string_view kBuiltReason = u"Runs a command it builds at run time";
inline constexpr std::u16string_view kTooComplexReason = u"Too complex to check fully";
inline constexpr std::u16string_view kTouchesPrefix = u"Touches \u2068";
inline constexpr std::u16string_view kOutsideSuffix = u"\u2069, outside this project";
inline constexpr std::u16string_view kSecretsSuffix = u"\u2069, which can hold secrets";

// ---- Lookups -----------------------------------------------------------------------

QStringView view(std::u16string_view text);
QString toQString(std::u16string_view text);
QSet<QString> setOf(Table table);

// The tables as hash sets and maps, built once on first use.
struct Lookup {
    QSet<QString> shells = setOf(kShells);
    QSet<QString> interpreters = setOf(kInterpreters);
    QSet<QString> downloaders = setOf(kDownloaders);
    QSet<QString> databases = setOf(kDatabases);
    QSet<QString> erasers = setOf(kErasers);
    QSet<QString> databaseResets = setOf(kDatabaseResets);
    QSet<QString> devices = setOf(kDevices);
    struct Prefix {
        QString shortOptions;
        QString shortWithValue;
        QString shortAttachedValue;
        QSet<QString> longWithValue;
        QStringList longOptions;  // every long option, those with a value included
        size_t operands = 0;
        Runs runs = Runs::program;
        QString commandLetters;
        QSet<QString> commandLong;
        QString programLetters;
        QSet<QString> programLong;
        QSet<QString> longWithTwoValues;
        QSet<QString> longWithThreeValues;
        bool optionsAfterOperands = false;
        QString processLetters;
        QSet<QString> processLong;
    };
    QHash<QString, Prefix> prefixes;

    Lookup();
};

const Lookup& lookup();

bool isOneOf(QStringView text, Table table);
bool startsWithAny(QStringView text, Table table);
bool endsWithAny(QStringView text, Table table);

// ---- Words -------------------------------------------------------------------------

// The last non-empty "/"-separated component, or the whole text when there is none:
// /usr/bin/rm and ./rm are both rm. A versioned name of a shell or interpreter is its
// table's name (python3.11 and pypy3 are python3, bash5 is bash).
QString programName(const QString& text);
QString readerName(const QString& name);
// The name a wrapper has in the table: the dynamic loader's file names are ld.so.
QString wrapperName(const QString& name);
// A text as one single-quoted shell word.
QString singleQuoted(const QString& text);

bool isAsciiDigit(QChar c);
// A blank or a line feed: what may stand between the words of a compound command.
bool isLineBlank(char16_t c);
bool isNameCharacter(QChar c);

// NAME=value, NAME+=value or NAME[subscript]=value with a name of "_", ASCII letters
// and digits that does not start with a digit.
bool isAssignment(const QString& text);

// A cluster of short options such as -rf that holds the letter.
bool isShortOptionWith(const QString& text, QChar letter);

// --recursive, or --recursive=...: a long option, alone or with its value.
bool isLongOption(const QString& text, QStringView option);

// The long option of `known` that a word names, alone or with "=value", as getopt reads
// it: the option written out, or any abbreviation that no other option of `known`
// shares (--recu for --recursive). Empty when the word names none or is ambiguous.
QStringView longOptionNamed(const QString& text, Table known);
QString longOptionNamed(const QString& text, const QStringList& known);

// One option word of a wrapper: how many words it takes (2 when its value is the next
// word) and, when an option with a value is `letter` or `longName`, that value if it is
// attached to the word.
struct WrapperOption {
    size_t words = 1;
    QChar letter;        // the short option whose value ends the cluster, if any
    QString longName;    // the long option named, if any
    std::optional<QString> attached;
    bool command = false;  // its value is a shell command (script -c)
    bool program = false;  // it makes a joined wrapper run a program (watch -x)
    bool process = false;  // it makes the wrapper work on a process and run nothing
};
WrapperOption wrapperOption(const Lookup::Prefix& wrapper, const QString& text);

// The kind of one argument of a call and where its value starts in the word's text
// (after "--file=" or "-e"); an option without a value is data.
struct OperandAt {
    Operand kind = Operand::data;
    qsizetype offset = 0;
};
// The table's row for a program, or "git SUBCOMMAND" and "npm SUBCOMMAND" for the
// arguments after the subcommand; none when the table does not know it.
const ProgramOperands* operandsRow(const QString& program);
// What each argument is, read as the program's option parser reads them.
std::vector<OperandAt> operandsOf(const ProgramOperands& row, std::span<const ShellWord> args);

// What an awk program or a sed script does outside itself, as far as its text tells, in
// the order it says it: the shell commands it runs, the files it reads or writes, and the
// text it prints into a command's input.
struct ScriptEffect {
    enum class Kind : quint8 {
        command,  // a command string it hands to the shell
        piped,    // a command string whose input it prints; `printed` when fixed
        path,     // a file it reads or writes
        built,    // a command it builds at run time
    };
    Kind kind = Kind::command;
    QString text;
    std::optional<QString> printed;
};
std::vector<ScriptEffect> awkEffects(QStringView program);
std::vector<ScriptEffect> sedEffects(QStringView script);

bool isSecretProne(QStringView part);
// How many parts of a path, from the first, run to the first part that can hold secrets
// (alone or ending one of the runs above); 0 when none does.
qsizetype secretPartCount(const QStringList& parts);

// The SQL tokens of one word (lower-cased, cut at white space and ";"), as far as the
// destructive statements care: whether the word holds one by itself, and its first and
// last tokens, which can form one with the neighbouring words.
struct SqlTokens {
    bool destroys = false;
    QString first;
    QString last;
};

SqlTokens sqlTokens(const QString& text);

// The SQL token stream read so far: whether it destroys data, and whether its last
// token is "drop".
struct SqlStream {
    bool destroys = false;
    bool afterDrop = false;

    void read(const SqlTokens& tokens);
};

// What the rules ask of a call's arguments, one bit per question, asked of every tail
// of the argument list (see Tails).
enum Fact : quint64 {
    recursiveOption = 1u << 0,     // -r, -R, --recursive
    deleteOption = 1u << 1,        // -delete
    deviceOutput = 1u << 2,        // of=/dev/...
    databaseReset = 1u << 3,       // db:drop and the like, or "migrate reset"
    notDash = 1u << 4,             // anything but "-"
    shortF = 1u << 5,              // git: -f in a cluster
    shortUpperD = 1u << 6,         // -D
    shortD = 1u << 7,              // -d
    pushForce = 1u << 8,           // git push --force
    pushForceWithLease = 1u << 9,  // git push --force-with-lease
    pushDelete = 1u << 10,         // git push --delete
    pushMirror = 1u << 11,         // git push --mirror
    pushPrune = 1u << 12,          // git push --prune
    forcedRefspec = 1u << 13,      // +main
    deleteRefspec = 1u << 14,      // :main
    branchForce = 1u << 15,        // git branch --force
    branchDelete = 1u << 16,       // git branch --delete
    resetHard = 1u << 17,          // git reset --hard
    cleanForce = 1u << 18,         // git clean --force
    firstPublishingRow = 19,       // one bit per row of the publishing table from here
};
static_assert(firstPublishingRow + std::size(kPublishing) <= 64);

}  // namespace quillmoor::approval_flag_words
