#pragma once

// libarchive's side of unpacking an update and libsodium's check of its signatures, in a
// library of its own that the first update check loads (see loadable_library.h): a run
// that never checks for an update maps neither library nor what they bring.

namespace quillmoor {

struct UpdateArchive {
    enum class Kind : int { file, folder, other };
    enum class Step : int { entry, end, damaged };

    // Opens a tar or zip archive under any compression; null when it does not open.
    void* (*open)(const char* path);
    // Reads the next entry's header: its name (valid until the next call), kind,
    // permission bits and whether it is a hard or symbolic link.
    Step (*next)(void* archive, const char** name, Kind* kind, unsigned* permissions, bool* link);
    // Writes the current entry's data to `fd`; false when it could not all be written.
    bool (*copyTo)(void* archive, int fd);
    void (*close)(void* archive);

    // Whether `signature` (kSignatureBytes) is the Ed25519 signature of the bytes by the
    // public key (kPublicKeyBytes).
    bool (*verify)(const unsigned char* signature, const unsigned char* bytes, unsigned long long length,
                   const unsigned char* publicKey);
    static constexpr int kSignatureBytes = 64;
    static constexpr int kPublicKeyBytes = 32;

    // The library and its entry point returning the reader.
    static constexpr char kLibrary[] = "quillmoor_update_archive";
    static constexpr char kEntry[] = "quillmoor_update_archive_entry";

    // The app's side: the library's functions, loading it on the first call; null when it
    // is missing.
    static const UpdateArchive* load();
};

}  // namespace quillmoor
