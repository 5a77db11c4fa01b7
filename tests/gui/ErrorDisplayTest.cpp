/*
 * Checks the wording of error messages and how a failing handler ends. The text tests compare
 * ErrorBoxText and FatalErrorText with exact strings, because the two add a closing dot by
 * different rules. The RunHandler tests pass in lambdas that succeed or throw, then look at the
 * returned flag and at the boxes a RecordingPresenter collected, so no modal dialog opens. In the
 * long RunHandler test the boxes add up from call to call, so each size check depends on the calls
 * before it.
 */
#include "app/gui/ErrorBoundary.h"
#include "app/gui/ErrorDisplay.h"
#include "base/Exception.h"

#include "GuiTestSupport.h"

#include <stdexcept>

namespace qz {
namespace {

using namespace Qt::StringLiterals;

using test::RecordingPresenter;

// The last character's code decides, with the dot at 46: ')' is 41 and '!' is 33, so those texts
// stay as they are, while ':' at 58 and the digit '0' at 48 gain a dot. An empty text stays empty.
TEST(ErrorBoxText, AppendsADotAfterCharactersAboveTheDot) {
    const struct {
        const char16_t* message;
        const char16_t* shown;
    } cases[] = {
        {u"abc", u"abc."},
        {u"abc.", u"abc."},
        {u"x)", u"x)"},
        {u"", u""},
        {u"a:", u"a:."},
        {u"tamam!", u"tamam!"},
        {u"port 8080", u"port 8080."},
        {u"trailing space ", u"trailing space "},
        {u"'80a' is not a valid integer value", u"'80a' is not a valid integer value."},
        {u"Bağlantı kurulamadı", u"Bağlantı kurulamadı."},
        {u"quoted \"x\"", u"quoted \"x\""},  // '"' is 34
        {u"dash-", u"dash-"},                // '-' is 45
        {u"slash/", u"slash/."},             // '/' is 47
    };
    for (const auto& c : cases) {
        const QString message = QString::fromUtf16(c.message);
        EXPECT_EQ(ErrorBoxText(message), QString::fromUtf16(c.shown)) << message.toStdString();
    }
}

TEST(FatalErrorText, NamesClassModuleAddressAndMessage) {
    EXPECT_EQ(FatalErrorText("EOutOfResources", u"qzwebserver"_s, u"00000000"_s,
                             u"Cannot Create System Shell Notification Icon"_s),
              u"Exception EOutOfResources in module qzwebserver at 00000000.\r\n"
              u"Cannot Create System Shell Notification Icon.\r\n"_s);
    // Only a missing "." is added: a message ending in ")" or "!" still gets one here.
    EXPECT_EQ(FatalErrorText("EX", u"m.exe"_s, u"0"_s, u"done."_s),
              u"Exception EX in module m.exe at 0.\r\ndone.\r\n"_s);
    EXPECT_EQ(FatalErrorText("EX", u"m"_s, u"0"_s, u"x)"_s),
              u"Exception EX in module m at 0.\r\nx).\r\n"_s);
    // An empty message gets no dot, yet its line end is still written, so the text closes with two
    // line ends.
    EXPECT_EQ(FatalErrorText("EX", u"m"_s, u"0"_s, QString()),
              u"Exception EX in module m at 0.\r\n\r\n"_s);
}

TEST(RunHandler, ShowsFailuresDropsAbortsAndKeepsWhatWasDone) {
    RecordingPresenter presenter;
    int steps = 0;

    EXPECT_TRUE(RunHandler(presenter, u"Cap"_s, [&] { ++steps; }));
    EXPECT_TRUE(presenter.boxes.empty());

    EXPECT_FALSE(RunHandler(presenter, u"Cap"_s, [&] {
        ++steps;
        throw Exception("EConvertError", u"'80a' is not a valid integer value"_s);
        ++steps;
    }));
    // One step comes from the successful call above and one from before the throw, which makes 2.
    EXPECT_EQ(steps, 2);  // the step before the failure stays done, the one after never runs
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, RecordingPresenter::Box::Kind::Error);
    EXPECT_EQ(presenter.boxes[0].caption, u"Cap");
    EXPECT_EQ(presenter.boxes[0].text, u"'80a' is not a valid integer value.");

    // An abort also returns false but adds no box, so the count stays at 1.
    EXPECT_FALSE(RunHandler(presenter, u"Cap"_s, [] { throw AbortException(); }));
    EXPECT_EQ(presenter.boxes.size(), 1u);

    EXPECT_FALSE(RunHandler(presenter, u"Cap"_s, [] { throw std::runtime_error("disk gone"); }));
    ASSERT_EQ(presenter.boxes.size(), 2u);
    EXPECT_EQ(presenter.boxes[1].text, u"disk gone.");

    // A thrown int carries no message, so the test asks for some text without fixing its wording.
    EXPECT_FALSE(RunHandler(presenter, u"Cap"_s, [] { throw 42; }));
    ASSERT_EQ(presenter.boxes.size(), 3u);
    EXPECT_FALSE(presenter.boxes[2].text.isEmpty());
}

TEST(RunHandler, AFailingPresenterDoesNotLetTheFailureOut) {
    // The presenter itself throws while the first failure is being shown. RunHandler must still
    // return false, since an exception leaving it would fail the test.
    struct Throwing : RecordingPresenter {
        void showError(const QString&, const QString&) override { throw std::bad_alloc(); }
    } presenter;
    EXPECT_FALSE(RunHandler(presenter, u"Cap"_s, [] { throw Exception("E", u"x"_s); }));
}

}  // namespace
}  // namespace qz
