#pragma once

// The program's entry: the application object first (Fusion, dark), then the self-check
// dispatcher, then the quit signals, then the legacy migration, then the application
// delegate with its store.

#include <functional>
#include <memory>

#include <QtCore/QStringList>

namespace quillmoor {

class InstanceLink;
class Preferences;
class QuillmoorApplicationDelegate;
class QuitSignals;
class ShellStore;

// Everything the running app owns, in the order it is built and the reverse of its end.
struct QuillmoorShell {
    std::unique_ptr<Preferences> defaults;
    std::unique_ptr<ShellStore> store;
    std::unique_ptr<QuillmoorApplicationDelegate> delegate;
    std::unique_ptr<QuitSignals> quitSignals;
    // Serves links from later launches; none when this launch is not the only one.
    std::unique_ptr<InstanceLink> instanceLink;
    // The links this launch was started with, opened once it has launched.
    QStringList launchLinks;

    QuillmoorShell();
    ~QuillmoorShell();
    QuillmoorShell(QuillmoorShell&&) noexcept;
    QuillmoorShell& operator=(QuillmoorShell&&) noexcept;
};

// Runs a self-check in the app's place and answers whether one ran; a failing check ends
// the process.
using SelfCheck = std::function<bool(const QStringList& arguments, const std::function<void(const QString&)>& emit)>;

struct EntryOptions {
    // Builds the central store once the migration has run; the production store when empty.
    std::function<std::unique_ptr<ShellStore>()> makeStore;
    // Tried first; none: this launch runs no self-check.
    SelfCheck selfCheck;
    // Where a self-check's summary line goes; standard output when empty.
    std::function<void(const QString&)> emit;
    // Whether SIGTERM and SIGINT are routed into the quit order.
    bool handleQuitSignals = true;
    // Whether a launch hands its links to an app already running and ends, and else
    // serves the socket for later launches.
    bool singleInstance = false;
};

// Entry steps after the application object exists: the self-check dispatcher (none is
// returned when a check ran), the hand-off to a running app (none is returned when it
// took the links), the migration, the store and the delegate. Launching is
// left to the caller's event loop.
std::unique_ptr<QuillmoorShell> enterQuillmoor(const QStringList& arguments, const EntryOptions& options = {});

// Runs the desktop app, or the self-check the arguments ask for, and returns its exit status.
int runQuillmoor(int argc, char** argv, const SelfCheck& selfCheck);

}  // namespace quillmoor
