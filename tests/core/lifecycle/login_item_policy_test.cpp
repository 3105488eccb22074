/*
 * Checks two rules from tables of inputs: which program paths may be registered as a login item
 * for a given home folder, and how an app link splits into its host and last path component. Every
 * row streams its own input into the expectation, so a failure names the row and the rest still
 * run.
 */
#include <gtest/gtest.h>

#include "core/lifecycle/app_link.h"
#include "core/lifecycle/login_item_policy.h"

using namespace quillmoor;

TEST(LoginItemPolicy, RegistersBundlesInApplicationsAndProgramsOutsideTemporaryFolders) {
    const QString home = QStringLiteral("/home/ann");
    struct Case {
        const char* path;
        bool allowed;
    };
    // Bundles pass only in /Applications or the given home's Applications, so bob's folder fails
    // for ann, while a plain program passes even from Downloads. Dot segments count as resolved:
    // "/usr/bin/../../tmp/Quillmoor" is /tmp/Quillmoor and fails.
    const Case cases[] = {
        {"/Applications/Quillmoor.app", true},
        {"/home/ann/Applications/Quillmoor.app", true},
        {"/home/ann/Downloads/Quillmoor.app", false},
        {"/Volumes/Quillmoor/Quillmoor.app", false},
        {"/home/bob/Applications/Quillmoor.app", false},
        {"/usr/bin/quillmoor", true},
        {"/home/ann/Downloads/Quillmoor", true},
        {"/tmp/build/Quillmoor", false},
        {"/var/tmp/Quillmoor", false},
        {"/dev/shm/Quillmoor", false},
        {"bin/Quillmoor", false},
        {"/usr/bin/../../tmp/Quillmoor", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoginItemPolicy::canRegister(QString::fromUtf8(c.path), home), c.allowed) << c.path;
}

TEST(AppLink, ReadsTheHostAsWrittenAndTheLastPathComponent) {
    struct Case {
        const char* link;
        std::optional<AppLink::Parts> parts;
    };
    // The scheme must match in lower case and be followed by "//".
    const Case cases[] = {
        {"quillmoor://open/weather", AppLink::Parts{QStringLiteral("open"), QStringLiteral("weather")}},
        {"quillmoor://open/a/weather/", AppLink::Parts{QStringLiteral("open"), QStringLiteral("weather")}},
        {"quillmoor://Open/weather", AppLink::Parts{QStringLiteral("Open"), QStringLiteral("weather")}},
        {"quillmoor://open/", AppLink::Parts{QStringLiteral("open"), QStringLiteral("/")}},
        {"quillmoor://integrations?x=1#y", AppLink::Parts{QStringLiteral("integrations"), QString()}},
        {"QUILLMOOR://open/weather", std::nullopt},
        {"https://open/weather", std::nullopt},
        {"quillmoor:open/weather", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppLink::parse(QString::fromUtf8(c.link)), c.parts) << c.link;
}
