// Reads collector lines from standard input and takes each as the app does: its transport
// refuses a line longer than it buffers, then the line is decoded. Exits 1 at the first
// line the app would refuse, naming why; the script tests use it so that a line the app
// cannot read fails them.

#include <cstdio>
#include <iostream>
#include <string>

#include "app/controllers/sources/ssh_transport.h"
#include "core/sources/snapshot.h"

int main() {
    std::string line;
    int count = 0;
    while (std::getline(std::cin, line)) {
        ++count;
        // With its line feed, the line sits unfinished in the transport until it ends.
        if (qsizetype(line.size()) + 1 > quillmoor::SSHTransport::pendingLimit) {
            std::cerr << "line " << count << ": Invalid telemetry stream. (" << line.size() << " bytes)\n";
            return 1;
        }
        const auto snapshot = quillmoor::Snapshot::decode(QByteArray::fromStdString(line));
        if (!snapshot) {
            std::cerr << "line " << count << ": " << quillmoor::describe(snapshot.error()).toStdString() << "\n";
            return 1;
        }
        std::cout << "line " << count << ": " << snapshot->codex.threads.size() << " sessions, "
                  << (snapshot->approvals ? snapshot->approvals->items.size() : 0) << " requests\n";
    }
    return count > 0 ? 0 : 2;
}
