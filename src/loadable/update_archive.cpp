// libarchive's side of unpacking an update and libsodium's signature check, in a library
// of its own that the first update check loads.

#include "app/controllers/updates/update_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

namespace quillmoor {

namespace {

// Reads tar and zip archives entry by entry and checks detached signatures, offered as a table of
// plain functions. An archive is opened, stepped through with nextEntry, each entry's data copied
// if wanted, and closed; the void handle is libarchive's reader and carries the position between
// calls.
void* openArchive(const char* path) {
    archive* handle = archive_read_new();
    archive_read_support_filter_all(handle);
    archive_read_support_format_tar(handle);
    archive_read_support_format_zip(handle);
    if (archive_read_open_filename(handle, path, 64 * 1024) != ARCHIVE_OK) {
        archive_read_free(handle);
        return nullptr;
    }
    return handle;
}

UpdateArchive::Step nextEntry(void* handle, const char** name, UpdateArchive::Kind* kind, unsigned* permissions,
                              bool* link) {
    // The entry belongs to the reader, so the name handed out lasts only until the next header is
    // read. At the end or on damage the outputs stay untouched.
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(static_cast<archive*>(handle), &entry);
    if (status == ARCHIVE_EOF)
        return UpdateArchive::Step::end;
    // Even a header that libarchive reads with a mere warning counts as damaged.
    if (status != ARCHIVE_OK)
        return UpdateArchive::Step::damaged;
    *name = archive_entry_pathname(entry);
    const mode_t type = archive_entry_filetype(entry);
    *kind = type == AE_IFREG   ? UpdateArchive::Kind::file
            : type == AE_IFDIR ? UpdateArchive::Kind::folder
                               : UpdateArchive::Kind::other;
    *permissions = unsigned(archive_entry_perm(entry));
    *link = archive_entry_hardlink(entry) || archive_entry_symlink(entry);
    return UpdateArchive::Step::entry;
}

bool copyEntry(void* handle, int fd) {
    // On false, part of the data may already be in fd, which stays open for the caller.
    return archive_read_data_into_fd(static_cast<archive*>(handle), fd) == ARCHIVE_OK;
}

void closeArchive(void* handle) {
    archive_read_free(static_cast<archive*>(handle));
}

// The check takes bare pointers without lengths, so these sizes must agree with libsodium's.
static_assert(UpdateArchive::kSignatureBytes == crypto_sign_BYTES);
static_assert(UpdateArchive::kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES);

bool verifySignature(const unsigned char* signature, const unsigned char* bytes, unsigned long long length,
                     const unsigned char* publicKey) {
    // sodium_init returns 1 when already initialised, so repeated calls pass; only a negative
    // result fails.
    return sodium_init() >= 0 && crypto_sign_verify_detached(signature, bytes, length, publicKey) == 0;
}

const UpdateArchive reader{openArchive, nextEntry, copyEntry, closeArchive, verifySignature};

}  // namespace

}  // namespace quillmoor

extern "C" __attribute__((visibility("default"))) const quillmoor::UpdateArchive* quillmoor_update_archive_entry() {
    return &quillmoor::reader;
}
