/*
 * Checks the log of requests that were approved automatically. record appends an entry stamped
 * with the given time, ignores an id it already holds and drops the oldest entry beyond the
 * maximum. Entries are kept oldest first, while the lookup for one session returns them newest
 * first.
 */
#include <gtest/gtest.h>

#include "core/approvals/auto_approval_log.h"

using namespace Qt::StringLiterals;

namespace quillmoor::auto_approval_log_test {
namespace {

PendingApproval request(int n, const QString& session = u"s"_s, const QString& agent = u"claude"_s) {
    PendingApproval::Parts parts;
    parts.id = QString::number(n).rightJustified(32, u'0');
    parts.agent = agent;
    parts.sessionId = session;
    parts.summary = QString::number(n);
    return PendingApproval(parts);
}

TEST(AutoApprovalLog, RecordsEachRequestOnceWithItsFirstTime) {
    AutoApprovalLog log;
    log.record(request(1), 10);
    log.record(request(1), 20);
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().first().at, 10);
    EXPECT_EQ(log.entries().first().agent, Agent::claude);
    EXPECT_FALSE(log.entries().first().answered);
}

TEST(AutoApprovalLog, KeepsTheNewestTwoHundred) {
    AutoApprovalLog log;
    // Records 0 to 200, one more than fits, so request 0 is pushed out and request 1 becomes the
    // first.
    for (int n = 0; n < 201; ++n)
        log.record(request(n), n);
    ASSERT_EQ(log.entries().size(), AutoApprovalLog::maximum);
    EXPECT_EQ(log.entries().first().summary, u"1"_s);
    EXPECT_EQ(log.entries().last().summary, u"200"_s);
}

// A session id is not unique across agents: request 2 shares the session but belongs to codex, so
// only requests 3 and 1 match.
TEST(AutoApprovalLog, SessionEntriesAreTheAgentsNewestFirst) {
    AutoApprovalLog log;
    log.record(request(1, u"shared"_s, u"claude"_s), 1);
    log.record(request(2, u"shared"_s, u"codex"_s), 2);
    log.record(request(3, u"shared"_s, u"claude"_s), 3);
    log.record(request(4, u"other"_s, u"claude"_s), 4);
    const auto entries = log.entries(u"shared"_s, Agent::claude);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].summary, u"3"_s);
    EXPECT_EQ(entries[1].summary, u"1"_s);
}

}  // namespace
}  // namespace quillmoor::auto_approval_log_test
