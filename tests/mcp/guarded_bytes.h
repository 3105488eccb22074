#pragma once

// Bytes placed against memory that cannot be read, so a test sees a read past either end
// of them fault instead of passing by chance.

#include <cstdlib>
#include <cstring>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace quillmoor::mcp::server::testing {

// A readable page between two that are not.
class GuardedPage {
public:
    GuardedPage() : m_page(std::size_t(sysconf(_SC_PAGESIZE))) {
        void* base = mmap(nullptr, 3 * m_page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED || mprotect(static_cast<char*>(base) + m_page, m_page, PROT_READ | PROT_WRITE) != 0)
            std::abort();
        m_base = static_cast<char*>(base);
    }
    ~GuardedPage() { munmap(m_base, 3 * m_page); }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    std::size_t size() const { return m_page; }
    // `bytes` copied to end where the readable page ends.
    std::string_view atEnd(std::string_view bytes) { return place(m_base + 2 * m_page - bytes.size(), bytes); }
    // `bytes` copied to start where the readable page starts.
    std::string_view atStart(std::string_view bytes) { return place(m_base + m_page, bytes); }

private:
    static std::string_view place(char* at, std::string_view bytes) {
        std::memcpy(at, bytes.data(), bytes.size());
        return {at, bytes.size()};
    }

    std::size_t m_page;
    char* m_base = nullptr;
};

}  // namespace quillmoor::mcp::server::testing
