#include "core/sessions/ssh_destination.h"

namespace quillmoor::SSHDestination {
namespace {

bool isLeadCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool isFollowingCharacter(QChar c) {
    const char16_t u = c.unicode();
    return isLeadCharacter(c) || u == u'.' || u == u'@' || u == u':' || u == u'-';
}

}  // namespace

bool validate(const QString& destination) {
    if (destination.isEmpty() || destination.size() > kMaxLength)
        return false;
    // ssh would read a leading hyphen as an option.
    if (destination.front() == u'-')
        return false;
    // Every character is checked, so a trailing line feed or a NUL cannot slip past
    // the way it can past a pattern whose end anchor allows a final newline.
    if (!isLeadCharacter(destination.front()))
        return false;
    for (qsizetype i = 1; i < destination.size(); ++i) {
        if (!isFollowingCharacter(destination.at(i)))
            return false;
    }
    return true;
}

}  // namespace quillmoor::SSHDestination
