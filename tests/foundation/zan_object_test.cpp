/*
 * Tests the shared error record and the base object. It checks how SetError tidies messages, which
 * message box Show picks for a code, and how Assign and AssignTo copy or refuse. It also checks
 * how a caught exception is turned into text. RecordingMessageBox collects the boxes Show
 * produces, so they can be counted and inspected.
 */
#include <gtest/gtest.h>

#include "foundation/zan_object.h"
#include "support/recording_message_box.h"

using namespace tessaly;
using tessaly::test_support::RecordingMessageBox;

TEST(ZanError, SetErrorTrimsBlanksAndControls)
{
    TZanError e;
    // Leading and trailing blanks and the CR LF pair are all removed.
    e.SetError(1, QStringLiteral("  Cannot open\r\n  "));
    EXPECT_EQ(e.Code, 1);
    EXPECT_EQ(e.Message, QStringLiteral("Cannot open"));
}

TEST(ZanError, ShowPicksTheBoxByCode)
{
    RecordingMessageBox boxes;
    TZanError e;
    e.SetError(ErrorCode::Notice, QString());
    e.Show();
    EXPECT_TRUE(boxes.boxes.isEmpty()) << "code 2000 with no message shows nothing";

    e.SetError(ErrorCode::Notice, QStringLiteral("Can accept one file only."));
    e.Show();
    e.SetError(ErrorCode::Failure, QStringLiteral("Cannot load connections"));
    e.Show();
    e.SetError(ErrorCode::Failure, QString());
    e.Show();
    // Of the four Show calls, only the two with text produce a box, so an empty message shows
    // nothing for either code.
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes[0].kind, MessageBoxKind::Information);
    EXPECT_EQ(boxes.boxes[1].kind, MessageBoxKind::Error);
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Cannot load connections"));
}

TEST(ZanObject, AssignCopiesThePendingError)
{
    TZanObject a, b;
    a.SetError(1, QStringLiteral("Cannot do it"));
    b.Assign(a);
    EXPECT_EQ(b.ErrorCode(), 1);
    EXPECT_EQ(b.ErrorMessage(), QStringLiteral("Cannot do it"));
}

TEST(ZanObject, AssignToAWrongDestinationRaises)
{
    TZanObject object;
    TZanError error;
    try {
        object.AssignTo(error);
        FAIL();
    } catch (const EAssignToError& e) {
        // The message names the class whose AssignTo was called.
        EXPECT_STREQ(e.what(), "TZanObject.AssignTo Error: wrong destination type");
    }
    try {
        error.AssignTo(object);
        FAIL();
    } catch (const EAssignToError& e) {
        EXPECT_STREQ(e.what(), "TZanError.AssignTo Error: wrong destination type");
    }
}

TEST(FailureConvention, CaughtObjectsGiveTheirMessageOrUnknownError)
{
    auto reasonOf = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            // Called inside catch (...), so it sees any thrown object; a std exception gives its
            // what() text, and an int gives the fallback text.
            return CurrentExceptionMessage();
        }
        return QString();
    };
    EXPECT_EQ(reasonOf([] { throw std::runtime_error("disk full"); }), QStringLiteral("disk full"));
    EXPECT_EQ(reasonOf([] { throw 42; }), QStringLiteral("Unknown error"));
    // Each %s is replaced in order by the next argument.
    EXPECT_EQ(FormatMessage(QStringLiteral("Cannot open the file: %s\r\n%s"), {"a.cns", "locked"}),
              QStringLiteral("Cannot open the file: a.cns\r\nlocked"));
}
