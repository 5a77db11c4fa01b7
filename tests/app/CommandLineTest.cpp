/*
 * Checks how program arguments become a CommandLine, and how a service's command line is built
 * from a folder and further arguments. The parsing tests feed space-separated strings through
 * Parse and compare the resulting fields, or expect an error. The quoting test works the other
 * way: it compares the built text and, on Windows, splits it again with the system's own function.
 */
#include "app/core/CommandLine.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "base/WindowsApi.h"

#include <shellapi.h>
#endif

namespace qz {
namespace {

// Splits at each single space with no regard for quotes, so an argument in the tables below cannot
// itself hold a space.
CommandLine Parse(const QString& arguments) {
    // The program's name comes first, as in argv.
    QStringList list{QStringLiteral("qzwebserver")};
    // Splitting an empty string gives one empty argument, not none, which would make the first
    // case test something else.
    if (!arguments.isEmpty()) {
        list += arguments.split(u' ');
    }
    return ParseCommandLine(list);
}

// The value after an option is optional: in "--service --no-lookup" the next word is an option, so
// the folder stays empty. Installing and uninstalling fall back to the name "qzwebserver", while a
// plain --service leaves the name empty.
TEST(CommandLineTest, TheServiceOptionsTakeAnOptionalNameOrFolder) {
    const struct {
        const char* arguments;
        bool service;
        bool install;
        bool uninstall;
        const char* name;
        const char* folder;
        bool window;
    } cases[] = {
        {"", false, false, false, "", "", true},
        {"--headless", false, false, false, "", "", false},
        {"--service", true, false, false, "", "", false},
        {"--service C:\\Data\\Sube", true, false, false, "", "C:\\Data\\Sube", false},
        {"--service --no-lookup", true, false, false, "", "", false},
        {"--install-service", false, true, false, "qzwebserver", "", false},
        {"--install-service Merkez", false, true, false, "Merkez", "", false},
        {"--install-service Merkez --no-lookup", false, true, false, "Merkez", "", false},
        {"--uninstall-service", false, false, true, "qzwebserver", "", false},
        {"--uninstall-service Merkez", false, false, true, "Merkez", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandLine line = Parse(QString::fromLatin1(c.arguments));
        EXPECT_EQ(line.error, QString());
        EXPECT_EQ(line.service, c.service);
        EXPECT_EQ(line.installService, c.install);
        EXPECT_EQ(line.uninstallService, c.uninstall);
        EXPECT_EQ(line.serviceName, QString::fromLatin1(c.name));
        EXPECT_EQ(line.serviceFolder, QString::fromLatin1(c.folder));
        EXPECT_EQ(WantsWindow(line), c.window);
    }
}

// Modes conflict in either order, and a service name may hold neither kind of slash. A line with
// an error must not ask for a window either, even when it names no windowless mode, as with
// "--frobnicate".
TEST(CommandLineTest, ConflictingModesAndBadServiceNamesAreErrors) {
    for (const char* arguments :
         {"--headless --service", "--install-service --uninstall-service", "--service --headless",
          "--install-service a/b", "--uninstall-service a\\b", "--frobnicate"}) {
        SCOPED_TRACE(arguments);
        const CommandLine line = Parse(QString::fromLatin1(arguments));
        EXPECT_FALSE(line.error.isEmpty());
        EXPECT_FALSE(WantsWindow(line));
    }
}

// The service's command line must come apart into the same arguments again, the way Windows
// splits it, whatever the folder's name holds.
TEST(CommandLineTest, TheServiceCommandLineQuotesEachArgument) {
    // Backslashes count as escapes only before a quote. "C:\Data" therefore stays bare, while a
    // quoted folder ending in one backslash ends in two, or the closing quote would be read as
    // text. An empty folder needs a pair of quotes to remain an argument at all.
    const struct {
        const char* folder;
        const char* quoted;
    } cases[] = {
        {"C:\\Data", "C:\\Data"},
        {"C:\\Program Files\\QZ", "\"C:\\Program Files\\QZ\""},
        {"C:\\Şube Verisi\\", "\"C:\\Şube Verisi\\\\\""},
        {"D:\\a \"b\" c", "\"D:\\a \\\"b\\\" c\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = QString::fromUtf8(c.folder);
        EXPECT_EQ(QuoteWindowsArgument(folder), QString::fromUtf8(c.quoted));
        const QString line =
            ServiceCommandLine(QStringLiteral("C:\\Program Files\\qz\\qzwebserver.exe"), folder,
                               {QStringLiteral("--lookup-base"), QStringLiteral("http://x/ip/")});
        EXPECT_EQ(line, QStringLiteral("\"C:\\Program Files\\qz\\qzwebserver.exe\" --service ") +
                            QString::fromUtf8(c.quoted) +
                            QStringLiteral(" --lookup-base http://x/ip/"));
#ifdef _WIN32
        int count = 0;
        wchar_t** split = ::CommandLineToArgvW(line.toStdWString().c_str(), &count);
        ASSERT_NE(split, nullptr);
        // The program, --service, the folder, --lookup-base and its address; a badly quoted space
        // would raise the count.
        ASSERT_EQ(count, 5);
        EXPECT_EQ(QString::fromWCharArray(split[2]), folder);
        ::LocalFree(split);
#endif
    }
}

}  // namespace
}  // namespace qz
