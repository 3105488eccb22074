/*
 * Tests the sentences ApprovalError gives for its cases and when two errors are equal. Each error
 * comes from a named function, and some carry a text that description() puts into the sentence.
 */
#include <gtest/gtest.h>

#include <QtCore/QList>

#include "core/approvals/approval_error.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace quillmoor::approval_error_test {
namespace {

TEST(ApprovalErrorTest, DescribesEachCaseWithItsSentence) {
    const QList<std::pair<ApprovalError, QString>> cases{
        {ApprovalError::unexpectedShape(u"sandbox.filesystem"_s),
         u"settings.json has an unexpected “sandbox.filesystem” value. Fix it by hand first."_s},
        {ApprovalError::invalidJSON(u"expected “:”"_s),
         u"settings.json is not valid JSON (expected “:”). Fix it by hand first."_s},
        {ApprovalError::invalidRequest(), u"That request is no longer valid."_s},
        {ApprovalError::settingsNotObject(),
         u"Claude Code's settings.json is not a JSON object. Fix it by hand first."_s},
        {ApprovalError::codexHooksUnreadable(),
         u"Codex\u2019s hooks.json isn\u2019t valid JSON or has an unexpected shape, so Quillmoor left it alone. "
         u"Fix it by hand first."_s},
    };
    // The whole sentence is compared, so the typographic quotes and apostrophes have to match as
    // well.
    for (const auto& [error, sentence] : cases)
        EXPECT_EQ(error.description(), sentence);
}

TEST(ApprovalErrorTest, PayloadIsNotReadAsAPlaceholder) {
    // %1 and %2 are the place marks of QString::arg(). A further arg() call on a sentence that
    // already holds the payload would replace the marks inside it, so the payload must come
    // through untouched.
    EXPECT_EQ(ApprovalError::unexpectedShape(u"%1%2"_s).description(),
              u"settings.json has an unexpected “%1%2” value. Fix it by hand first."_s);
}

TEST(ApprovalErrorTest, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(ApprovalError::invalidJSON(u"a"_s), ApprovalError::invalidJSON(u"a"_s));
    EXPECT_NE(ApprovalError::invalidJSON(u"a"_s), ApprovalError::invalidJSON(u"b"_s));
    // The same payload under another case must still differ, so comparing the texts alone is not
    // enough.
    EXPECT_NE(ApprovalError::invalidJSON(u"a"_s), ApprovalError::unexpectedShape(u"a"_s));
}

}  // namespace
}  // namespace quillmoor::approval_error_test
