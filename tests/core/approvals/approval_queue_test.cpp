/*
 * Checks how the queue merges remote and local requests into the list to show. Each source comes
 * with its own current time and is tested for expiry against that time alone; what is left is
 * joined by id, stripped of resolved ids, sorted and cut to eight. Resolved ids are the queue's
 * only state used here, changed by resolve and reopen and read by visible.
 */
#include <gtest/gtest.h>

#include "core/approvals/approval_queue.h"

using namespace Qt::StringLiterals;

namespace quillmoor::approval_queue_test {
namespace {

QString idOf(int n) {
    return QString::number(n).rightJustified(32, u'0');
}

PendingApproval request(int n, double createdAt, double expiresAt, const QString& summary = {}) {
    PendingApproval::Parts parts;
    parts.id = idOf(n);
    parts.sessionId = u"s"_s;
    parts.summary = summary;
    parts.createdAt = createdAt;
    parts.expiresAt = expiresAt;
    return PendingApproval(parts);
}

// Shortens each request to the last two digits of its id plus its summary, so "01L" is the local
// copy of request 1.
QStringList ids(const QList<PendingApproval>& list) {
    QStringList result;
    for (const auto& r : list)
        result.append(r.id.right(2) + r.summary);
    return result;
}

// Expiry is inclusive: at time 100 a request that expires at 100 is gone, and one that expires at
// 100.001 stays.
TEST(ApprovalQueue, LocalWinsOverRemoteUnlessExpired) {
    const ApprovalQueue queue;
    const auto local = request(1, 10, 100, u"L"_s);
    const auto remote = request(1, 10, 100, u"R"_s);
    EXPECT_EQ(ids(queue.visible({remote}, 50, {local}, 50)), QStringList{u"01L"_s});
    EXPECT_EQ(ids(queue.visible({remote}, 50, {local}, 100)), QStringList{u"01R"_s});
    // The remote request is judged on the remote clock only.
    EXPECT_EQ(ids(queue.visible({remote}, 99.999, {}, 500)), QStringList{u"01R"_s});
    EXPECT_TRUE(queue.visible({}, 0, {request(2, 1, 100)}, 100).isEmpty());
    EXPECT_EQ(queue.visible({}, 0, {request(2, 1, 100.001)}, 100).size(), 1);
}

TEST(ApprovalQueue, DropsInvalidRequests) {
    auto badId = request(1, 1, 100);
    // The id has digits only, so toUpper alone changes nothing; putting A in place of the zeros
    // makes it invalid.
    badId.id = badId.id.toUpper().replace(u'0', u'A');
    auto infinite = request(2, 1, 100);
    infinite.createdAt = qInf();
    auto question = request(3, 1, 100);
    // A question request with an empty question list has nothing to answer.
    question.kind = PendingApproval::Kind::question;
    EXPECT_TRUE(ApprovalQueue().visible({}, 0, {badId, infinite, question}, 0).isEmpty());
}

TEST(ApprovalQueue, ShowsTheEightOldestOrderedByTimeThenId) {
    QList<PendingApproval> local;
    // Added in reverse, with request 2 sharing time 1 with request 1, so both the sort and the
    // tie-break by id are needed. Request 9 is the newest and drops out.
    for (int n = 9; n >= 1; --n)
        local.append(request(n, n == 2 ? 1 : n, 1000));
    const auto shown = ApprovalQueue().visible({}, 0, local, 0);
    EXPECT_EQ(ids(shown), (QStringList{u"01"_s, u"02"_s, u"03"_s, u"04"_s, u"05"_s, u"06"_s, u"07"_s, u"08"_s}));
}

TEST(ApprovalQueue, ResolvedIdsHideUntilReopenedOrPruned) {
    const auto a = request(1, 1, 10000);
    ApprovalQueue queue;
    queue.resolve(a.id, 100);
    EXPECT_TRUE(queue.visible({a}, 0, {a}, 0).isEmpty());
    queue.resolve(idOf(2), 700);  // exactly 600 s later: a stays
    EXPECT_TRUE(queue.resolved().contains(a.id));
    // Request 1 was resolved at 100 and is now 601 s old, just past the limit, so this call prunes
    // it.
    queue.resolve(idOf(3), 701);
    EXPECT_FALSE(queue.resolved().contains(a.id));
    EXPECT_EQ(queue.visible({}, 0, {a}, 0).size(), 1);

    queue.resolve(a.id, 800);
    queue.resolve(idOf(4), 100);  // an earlier time never prunes a later one
    EXPECT_TRUE(queue.resolved().contains(a.id));
    queue.reopen(a.id);
    EXPECT_EQ(queue.visible({}, 0, {a}, 0).size(), 1);
}

}  // namespace
}  // namespace quillmoor::approval_queue_test
