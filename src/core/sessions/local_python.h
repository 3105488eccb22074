#pragma once

// Finding a Python 3 interpreter for the collector and the hook helpers on this
// machine: where to look, which version is enough, and what to say when none is.
// Running the candidates is left to the caller, through the function parameters.

#include <functional>
#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::LocalPython {

// The operating system whose usual interpreter places are searched. On a Mac,
// /usr/bin/python3 is a stub that offers to install the developer tools; on Linux it
// is the distribution's own interpreter.
enum class Platform : quint8 { macOS, linuxOS };

#ifdef Q_OS_MACOS
inline constexpr Platform hostPlatform = Platform::macOS;
#else
inline constexpr Platform hostPlatform = Platform::linuxOS;
#endif

struct Version {
    int major = 0;
    int minor = 0;
    bool operator==(const Version&) const = default;
};

// The oldest accepted version.
inline constexpr Version minimum{3, 9};

// The command that installs the Mac's developer tools.
QString fix();
// The system stub on a Mac, the real interpreter on Linux: "/usr/bin/python3".
QString systemStub();
// "/usr/bin/xcode-select"; it does not exist on Linux.
QString xcodeSelect();
// Makes an interpreter print "<major>.<minor>" and a line break.
QStringList probeArguments();
// The local collector: the script from standard input, unbuffered, every 2 seconds,
// without the approvals part.
QStringList collectorArguments();

// The one-line text shown when no interpreter is found. Not localized. The Linux text
// names the system's package manager instead of Apple's tools and Homebrew.
QString problem(Platform platform = hostPlatform);

// The interpreter paths to try, in order, without repeats. `path` is the PATH
// variable (none when unset) and `developerPython` the result of developerPython().
//
// macOS: Homebrew, /usr/local, the python.org framework, ~/.local/bin, pyenv and
// MacPorts; then python3 in each absolute PATH folder other than /usr/bin, /bin,
// /usr/sbin and /sbin; then, only with a developer interpreter, the stub followed by
// that interpreter; last Xcode's and the Command Line Tools' interpreters.
//
// Linux: /usr/local/bin, ~/.local/bin and pyenv; then the PATH folders by the same
// rule; last the distribution's /usr/bin/python3. No Mac folders, and
// `developerPython` is not used.
QStringList candidates(const QString& home, const std::optional<QString>& path,
                       const std::optional<QString>& developerPython, Platform platform = hostPlatform);

// The interpreter inside the developer folder that `xcode-select -p` printed, when
// that prints one absolute path and `isExecutable` says yes for the interpreter.
std::optional<QString> developerPython(const std::optional<QString>& xcodeSelectOutput,
                                       const std::function<bool(const QString&)>& isExecutable);

// Whether the text a candidate printed for probeArguments() names 3.9 or later.
// Pieces between the dots that are not whole numbers are skipped.
bool accepts(const QString& output);

// Walks `candidates` in order: a path that `isExecutable` rejects is skipped without
// running it; otherwise `probe` runs it with probeArguments() and gives what it
// printed (none when it failed, timed out or printed too much). The first candidate
// whose output is accepted is the interpreter. Once `isCancelled` says yes, the walk
// ends with none.
std::optional<QString> firstAccepted(const QStringList& candidates,
                                     const std::function<bool(const QString&)>& isExecutable,
                                     const std::function<std::optional<QString>(const QString&)>& probe,
                                     const std::function<bool()>& isCancelled = {});

}  // namespace quillmoor::LocalPython
