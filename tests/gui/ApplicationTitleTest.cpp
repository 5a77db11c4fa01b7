/*
 * Checks three small helpers of the window program with plain values, so no window, tray icon or
 * browser is needed: the title derived from the program's path, the test for what counts as a web
 * address, and the recognition of double clicks on the tray icon. Only the last keeps state
 * between calls.
 */
#include "app/gui/ApplicationTitle.h"
#include "app/gui/OpenBrowser.h"
#include "app/gui/TrayClicks.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

TEST(ApplicationTitle, FileNameUpToItsFirstDotWithOnlyTheFirstLetterUpper) {
    // For qzWebServer.1.3.exe the cut at the first dot leaves qzWebServer, and the change of case
    // gives Qzwebserver. A name that starts with a dot has nothing before it, so its title is
    // empty.
    const struct {
        const char16_t* path;
        const char16_t* title;
    } cases[] = {
        {u"/usr/local/bin/qzwebserver", u"Qzwebserver"},
        {u"C:/Program Files/Qz/SERVER.EXE", u"Server"},
        {u"qzWebServer.1.3.exe", u"Qzwebserver"},
        {u"/opt/qz/.hidden", u""},
        {u"x", u"X"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplicationTitle(QString::fromUtf16(c.path)), QString::fromUtf16(c.title))
            << QString::fromUtf16(c.path).toStdString();
    }
}

TEST(OpenBrowser, HandsOnlyWebAddressesToTheShell) {
    // What counts is the scheme at the very start, in either case. A port at the end does not turn
    // a path into a web address, and a leading space is not trimmed away.
    EXPECT_TRUE(platform::IsWebAddress(u"http://192.168.1.10:8080"_s));
    EXPECT_TRUE(platform::IsWebAddress(u"HTTPS://example.com/:80"_s));
    EXPECT_FALSE(platform::IsWebAddress(u"C:\\Windows\\system32\\calc.exe:8080"_s));
    EXPECT_FALSE(platform::IsWebAddress(u"file:///etc/passwd:8080"_s));
    EXPECT_FALSE(platform::IsWebAddress(u" http://x:80"_s));
    EXPECT_FALSE(platform::IsWebAddress(u":8080"_s));
}

TEST(TrayClicks, ADoubleClickOfAnyButtonButNoSingleClick) {
    const auto left = QSystemTrayIcon::Trigger;
    const auto leftDouble = QSystemTrayIcon::DoubleClick;
    const auto right = QSystemTrayIcon::Context;
    const auto middle = QSystemTrayIcon::MiddleClick;
    // For the left button the system reports the double click itself; for the others it must be
    // worked out from two clicks with the same reason. The limit of 400 ms is inclusive, so 401 is
    // too slow. A recognised double uses up both clicks: the third right click comes 100 ms after
    // the second, yet starts afresh. A click of another button in between breaks the pair.
    const struct {
        const char* what;
        std::vector<std::pair<QSystemTrayIcon::ActivationReason, std::chrono::milliseconds>> clicks;
        std::vector<bool> doubles;
    } cases[] = {
        {"left double", {{left, 0ms}, {leftDouble, 100ms}}, {false, true}},
        {"left single", {{left, 0ms}}, {false}},
        {"right double", {{right, 0ms}, {right, 200ms}}, {false, true}},
        {"middle double", {{middle, 0ms}, {middle, 400ms}}, {false, true}},
        {"right twice, slowly", {{right, 0ms}, {right, 401ms}}, {false, false}},
        {"right then middle", {{right, 0ms}, {middle, 100ms}}, {false, false}},
        {"three right clicks",
         {{right, 0ms}, {right, 100ms}, {right, 200ms}},
         {false, true, false}},
        {"left between rights",
         {{right, 0ms}, {left, 50ms}, {right, 100ms}},
         {false, false, false}},
    };
    for (const auto& c : cases) {
        // A new object for each case, since it remembers the previous click.
        TrayClicks clicks;
        std::vector<bool> seen;
        for (const auto& [reason, at] : c.clicks) {
            seen.push_back(clicks.isDoubleClick(reason, at, 400ms));
        }
        EXPECT_EQ(seen, c.doubles) << c.what;
    }
}

}  // namespace
}  // namespace qz
