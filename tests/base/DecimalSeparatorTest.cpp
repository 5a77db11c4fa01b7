#include "base/DecimalSeparator.h"
#include "support/UserDecimalSeparator.h"

#include "SavedEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#endif

namespace qz {
namespace {

TEST(DecimalSeparatorStoreTest, EmptySeparatorStandsForPoint) {
    SetDecimalSeparator(",");
    SetDecimalSeparator("");
    EXPECT_EQ(DecimalSeparator(), ".");
}

// Readers never see anything but a whole separator while another thread keeps switching it, and
// a reference taken before a switch still reads its old text.
TEST(DecimalSeparatorStoreTest, ReadersSeeWholeSeparatorsWhileItChanges) {
    SetDecimalSeparator(",");
    const std::string& before = DecimalSeparator();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string& s = DecimalSeparator();
                if (s != "," && s != "." && s != "\xD9\xAB") {
                    ++wrong;
                }
            }
        });
    }
    const char* separators[] = {".", ",", "\xD9\xAB"};
    for (int i = 0; i < 20000; ++i) {
        SetDecimalSeparator(separators[i % 3]);
    }
    stop = true;
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(before, ",");
    SetDecimalSeparator(".");
}

#ifndef _WIN32

// On POSIX systems the environment names the locale. The fixture puts the environment and the
// separator back as they were.
class DecimalSeparatorEnvironmentTest : public ::testing::Test {
  protected:
    void TearDown() override { SetDecimalSeparator("."); }
    static void SetVariable(const char* name, const char* value) {
        test::SavedEnvironment::Set(name, value);
    }

  private:
    test::SavedEnvironment saved_{"LC_ALL", "LC_NUMERIC", "LANG"};
};

bool TurkishLocaleInstalled() {
    const locale_t locale =
        newlocale(LC_NUMERIC_MASK, "tr_TR.UTF-8", static_cast<locale_t>(nullptr));
    if (!locale) {
        return false;
    }
    freelocale(locale);
    return true;
}

TEST_F(DecimalSeparatorEnvironmentTest, FollowsTheNumericLocale) {
    ASSERT_TRUE(TurkishLocaleInstalled())
        << "the tr_TR.UTF-8 locale is missing: localedef -i tr_TR -f UTF-8 tr_TR.UTF-8";
    const struct {
        const char* lcAll;
        const char* lcNumeric;
        const char* lang;
        const char* separator;
        const char* notice;  // the line for the log; empty: none
    } cases[] = {
        {"tr_TR.UTF-8", "", "", ",", ""},
        {"C", "", "", ".", ""},
        {"", "tr_TR.UTF-8", "", ",", ""},
        {"", "", "tr_TR.UTF-8", ",", ""},
        // LC_ALL before LC_NUMERIC before LANG.
        {"C", "tr_TR.UTF-8", "", ".", ""},
        {"tr_TR.UTF-8", "C", "C", ",", ""},
        {"", "C", "tr_TR.UTF-8", ".", ""},
        // Absent: the point, and nothing to say.
        {"", "", "", ".", ""},
        // Named but not installed: the point, and the log says so, naming the variable that won.
        {"xx_YY.UTF-8", "", "", ".",
         "The locale \"xx_YY.UTF-8\" that LC_ALL names is not installed on this machine; numbers "
         "use \".\" as the decimal separator"},
        {"", "", "tr_XX", ".",
         "The locale \"tr_XX\" that LANG names is not installed on this machine; numbers use "
         "\".\" as the decimal separator"},
        {"", "xx_YY", "tr_TR.UTF-8", ".",
         "The locale \"xx_YY\" that LC_NUMERIC names is not installed on this machine; numbers "
         "use \".\" as the decimal separator"},
    };
    const std::string processLocale = std::setlocale(LC_NUMERIC, nullptr);
    const std::string processPoint = std::localeconv()->decimal_point;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "LC_ALL=" << c.lcAll << " LC_NUMERIC=" << c.lcNumeric
                                        << " LANG=" << c.lang);
        // Start from the other answer, so that a load that changes nothing is noticed.
        SetDecimalSeparator(std::string(c.separator) == "," ? "." : ",");
        SetVariable("LC_ALL", c.lcAll);
        SetVariable("LC_NUMERIC", c.lcNumeric);
        SetVariable("LANG", c.lang);
        const QString notice = LoadDecimalSeparator();
        EXPECT_EQ(DecimalSeparator(), c.separator);
        EXPECT_EQ(notice.toStdString(), c.notice);
        EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), processLocale);
        EXPECT_EQ(std::localeconv()->decimal_point, processPoint);
    }
}

#else

// On Windows the account's regional settings name the separator; the process's C locale, which
// the application object sets, plays no part.
TEST(DecimalSeparatorRegionalSettingsTest, FollowsTheAccountsDecimalSeparator) {
    for (const char* separator : {",", ".", "\xD9\xAB"}) {
        SCOPED_TRACE(separator);
        const test::UserDecimalSeparator regional(QString::fromUtf8(separator));
        ASSERT_TRUE(regional.changed());
        // Start from the other answer, so that a load that changes nothing is noticed.
        SetDecimalSeparator(std::string(separator) == "," ? "." : ",");
        LoadDecimalSeparator();
        EXPECT_EQ(DecimalSeparator(), separator);
    }
    SetDecimalSeparator(".");
}

#endif

}  // namespace
}  // namespace qz
