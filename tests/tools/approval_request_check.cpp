// Decodes each pending-request file named on the command line as the app does and
// prints what the cards would rely on, one line per file. Exits 1 at the first file the
// app would refuse; the hook script's tests use it so that a request the app cannot
// read fails them.

#include <iostream>

#include <QtCore/QFile>

#include "core/approvals/pending_approval.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: approval_request_check FILE...\n";
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::cerr << argv[i] << ": cannot be opened\n";
            return 1;
        }
        const QByteArray bytes = file.readAll();
        const auto request = quillmoor::PendingApproval::decode(bytes);
        if (!request) {
            std::cerr << argv[i] << ": " << request.error().description().toStdString() << "\n";
            return 1;
        }
        if (!request->isValid()) {
            std::cerr << argv[i] << ": not a valid request\n";
            return 1;
        }
        const auto& detail = request->detail;
        std::cout << "bytes=" << bytes.size() << " kind=" << quillmoor::toRaw(request->kind).toStdString()
                  << " agent=" << request->agent.value_or(QString()).toStdString()
                  << " detail=" << (detail ? quillmoor::toRaw(detail->kind).toStdString() : std::string("none"))
                  << " lines=" << (detail ? detail->lines.size() : 0)
                  << " omitted=" << (detail ? detail->omitted : 0)
                  << " truncated=" << (detail && detail->truncated ? 1 : 0)
                  << " complete=" << (request->showsEverything() ? 1 : 0)
                  << " always=" << (request->offersAlwaysAllow() ? 1 : 0)
                  << " questions=" << (request->questions ? request->questions->size() : 0) << "\n";
    }
    return 0;
}
