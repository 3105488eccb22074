/*
 * Checks how an installed hook script is classified against the bundled copy, and the text form of
 * its digest. The classification cases run from one table in which either side may be absent,
 * empty or filled.
 */
#include <gtest/gtest.h>

#include "core/hooks/hook_integrity.h"

namespace quillmoor::hook_integrity_test {
namespace {

using State = HookIntegrity::State;

TEST(HookIntegrity, ComparesInstalledWithBundled) {
    const QByteArray hook("#!/usr/bin/env python3\nprint('hi')\n");
    QByteArray changed = hook;
    // Changes one byte and keeps the length, so a comparison of sizes alone would not tell the two
    // scripts apart.
    changed[5] = 'X';
    const struct {
        std::optional<QByteArray> installed, bundled;
        State state;
    } cases[] = {
        {std::nullopt, std::nullopt, State::notInstalled},
        {std::nullopt, hook, State::notInstalled},
        {hook, std::nullopt, State::modified},
        {hook, hook, State::intact},
        {changed, hook, State::modified},
        {QByteArray(), QByteArray(), State::intact},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HookIntegrity::check(c.installed, c.bundled), c.state);
}

TEST(HookIntegrity, DigestIsLowerCaseSha256) {
    EXPECT_EQ(HookIntegrity::digest(QByteArray()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(HookIntegrity::digest("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

}  // namespace
}  // namespace quillmoor::hook_integrity_test
