#pragma once

// The risky-command flags of the requests one source delivers, kept while their texts
// stay the same. A source reads the same requests again and again (a collector line every
// two seconds, the request files on every scan); with its memory in use, each request's
// flags are found once, when its text first arrives or changes.

#include <optional>

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QString>

#include "core/approvals/approval_flags.h"

namespace quillmoor {

class RequestFlagMemory {
public:
    // While a Use is open on a thread, the request details built on that thread take their
    // flags from the memory.
    class Use {
    public:
        explicit Use(RequestFlagMemory& memory);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        RequestFlagMemory* m_previous;
    };

    // The flags of the texts a request detail shows: from the memory in use on this
    // thread, or found now.
    static ApprovalFlags flagsOf(const std::optional<QString>& command, const std::optional<QString>& path,
                                 const std::optional<QString>& cwd);

    // Forgets the flags no request asked for since the last call: their requests are gone,
    // or their texts changed. A source calls it after each pass over its requests, so the
    // memory holds no more than one pass's requests.
    void forgetUnused();
    qsizetype size() const;

private:
    struct Texts {
        std::optional<QString> command;
        std::optional<QString> path;
        std::optional<QString> cwd;
        bool operator==(const Texts&) const = default;
    };
    struct Kept {
        ApprovalFlags flags;
        bool used = true;
    };
    friend size_t qHash(const Texts& texts, size_t seed);

    ApprovalFlags flags(const Texts& texts);

    mutable QMutex m_lock;
    QHash<Texts, Kept> m_kept;
};

}  // namespace quillmoor
