#include "mcp/mapped_file.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <emmintrin.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quillmoor::mcp::server {
namespace {

// The copy under way on this thread, for the bus error handler: a fault in [from, end)
// is the file shrinking under it.
struct CopyUnderWay {
    const char* volatile from = nullptr;
    const char* volatile end = nullptr;
    sigjmp_buf jump;
};
thread_local CopyUnderWay t_copy;
struct sigaction s_previous {};

void onBusError(int, siginfo_t* info, void*) {
    const char* at = static_cast<const char*>(info->si_addr);
    if (t_copy.from && at >= t_copy.from && at < t_copy.end)
        siglongjmp(t_copy.jump, 1);
    // Not a copy's: the access repeats on return and meets the handler there was before.
    ::sigaction(SIGBUS, &s_previous, nullptr);
}

void installHandler() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        // Not blocked while handled: the jump out leaves the mask as it was without a
        // system call to save and restore it on every copy.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &s_previous) == 0;
    }();
    (void)installed;
}

// A plain copy in 16-byte steps. Not memcpy: the C library copies a few kilobytes with
// the string move instruction, which some processors run many times slower than this.
void copyBytes(char* to, const char* from, std::size_t length) {
    std::size_t at = 0;
    for (; at + 64 <= length; at += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 48), d);
        // Kept a loop: a compiler that saw a copy here would call memcpy.
        asm volatile("" ::: "memory");
    }
    for (; at + 16 <= length; at += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
    for (; at < length; ++at) {
        to[at] = from[at];
        asm volatile("" ::: "memory");
    }
}

}  // namespace

bool copyFromMapping(const char* from, std::size_t length, char* to) {
    installHandler();
    if (sigsetjmp(t_copy.jump, 0) != 0) {
        t_copy.from = nullptr;
        return false;
    }
    t_copy.end = from + length;
    t_copy.from = from;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copyBytes(to, from, length);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_copy.from = nullptr;
    return true;
}

MappedFile::~MappedFile() {
    reset();
}

void MappedFile::reset() {
    if (m_data)
        ::munmap(const_cast<char*>(m_data), m_length);
    m_data = nullptr;
    m_length = 0;
}

bool MappedFile::cover(int fd, std::size_t length) {
    if (m_data && m_length >= length)
        return true;
    reset();
    if (length == 0)
        return true;
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t whole = (length + page - 1) / page * page;
    void* data = ::mmap(nullptr, whole, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
        return false;
    m_data = static_cast<const char*>(data);
    m_length = whole;
    return true;
}

bool MappedFile::copyTo(char* to, std::size_t length) const {
    if (length == 0)
        return true;
    if (!m_data || length > m_length)
        return false;
    return copyFromMapping(m_data, length, to);
}

}  // namespace quillmoor::mcp::server
