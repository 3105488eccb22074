#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include "mcp/mapped_file.h"

namespace quillmoor::mcp::server {
namespace {

class MappedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("file")).toStdString();
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(m_fd, 0);
    }
    void TearDown() override { ::close(m_fd); }

    // Writes `bytes` over the file in place, its length set to theirs.
    void writeInPlace(const std::string& bytes) {
        ASSERT_EQ(::ftruncate(m_fd, off_t(bytes.size())), 0);
        ASSERT_EQ(::pwrite(m_fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }

    static std::string pattern(std::size_t length, char salt) {
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = char('a' + (i * 7 + std::size_t(salt)) % 26);
        return bytes;
    }

    std::string copied(MappedFile& mapped, std::size_t length) {
        std::string to(length, '\0');
        if (!mapped.cover(m_fd, length) || !mapped.copyTo(to.data(), length))
            return "(failed)";
        return to;
    }

    QTemporaryDir m_dir;
    std::string m_path;
    int m_fd = -1;
};

// Lengths around the 16- and 64-byte steps of the copy and the page size, each grown to
// from the one before on the same mapping, then the file rewritten in place: the copy
// shows the file as it is now, never bytes of an earlier version.
TEST_F(MappedFileTest, CopiesTheFileAsItIsNow) {
    MappedFile mapped;
    for (const std::size_t length : {std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(63), std::size_t(65),
                                     std::size_t(4095), std::size_t(4096), std::size_t(4097), std::size_t(10000)}) {
        const std::string bytes = pattern(length, 'x');
        writeInPlace(bytes);
        EXPECT_EQ(copied(mapped, length), bytes) << length;
        const std::string changed = pattern(length, 'y');
        writeInPlace(changed);
        EXPECT_EQ(copied(mapped, length), changed) << length << ", changed in place";
    }
}

// A program truncating the file in place under the mapping: the copy of the pages past
// its new end fails instead of killing the server with a bus error, again and again,
// and leaves the bus error unblocked; what is left of the file still copies.
TEST_F(MappedFileTest, AFileTruncatedUnderTheCopyFailsTheCopy) {
    const std::string bytes = pattern(3 * 4096 + 10, 'z');
    writeInPlace(bytes);
    MappedFile mapped;
    ASSERT_TRUE(mapped.cover(m_fd, bytes.size()));
    ASSERT_EQ(::ftruncate(m_fd, 10), 0);
    std::string to(bytes.size(), '\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(mapped.copyTo(to.data(), bytes.size())) << attempt;
        sigset_t blocked;
        ASSERT_EQ(::sigprocmask(SIG_BLOCK, nullptr, &blocked), 0);
        EXPECT_FALSE(::sigismember(&blocked, SIGBUS)) << attempt;
    }
    EXPECT_TRUE(mapped.copyTo(to.data(), 10));
    EXPECT_EQ(to.substr(0, 10), bytes.substr(0, 10));
}

// The handler takes only a copy's own faults: any other bus error still ends the program.
TEST_F(MappedFileTest, OtherBusErrorsStillEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    writeInPlace(pattern(2 * 4096, 'q'));
    EXPECT_EXIT(
        {
            char* data = static_cast<char*>(::mmap(nullptr, 2 * 4096, PROT_READ, MAP_SHARED, m_fd, 0));
            if (data == MAP_FAILED)
                std::_Exit(3);
            if (::ftruncate(m_fd, 10) != 0)
                std::_Exit(4);
            char to[4096];
            if (copyFromMapping(data + 4096, sizeof to, to))  // the handler now in place
                std::_Exit(5);
            const char byte = *static_cast<volatile char*>(data + 4096);
            std::_Exit(byte == 0 ? 6 : 7);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace quillmoor::mcp::server
