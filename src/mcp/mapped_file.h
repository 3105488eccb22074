#pragma once

#include <cstddef>

namespace quillmoor::mcp::server {

// A read-only shared mapping of a regular file, through which its bytes are copied
// without the kernel's copy of a read call. The file may shrink under the mapping (a
// program truncating it in place): a copy that meets a page past the file's new end
// fails instead of dying of the bus error, and the caller reads the file the usual way.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Maps at least `length` bytes of `fd` (a regular file's handle), unless what is mapped
    // covers them already. False when the file cannot be mapped (a file system without
    // mappings, or no memory); nothing is mapped then.
    bool cover(int fd, std::size_t length);
    void reset();

    // Copies the first `length` bytes mapped into `to`. False when part of them is no
    // longer in the file; `to` then holds some of them.
    bool copyTo(char* to, std::size_t length) const;

private:
    const char* m_data = nullptr;
    std::size_t m_length = 0;
};

// Copies `length` bytes from `from`, which may lie in a shared file mapping, into `to`.
// False when the copy met a page past the end of the file (the bus error is caught).
bool copyFromMapping(const char* from, std::size_t length, char* to);

}  // namespace quillmoor::mcp::server
