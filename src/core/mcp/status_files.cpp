#include "core/mcp/status_files.h"

namespace quillmoor::mcp {

bool isCardTemporaryName(const QString& name) {
    return isCardTemporaryFileName(name.toStdString());
}

}  // namespace quillmoor::mcp
