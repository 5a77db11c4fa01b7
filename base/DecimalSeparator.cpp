#include "base/DecimalSeparator.h"

#include "base/Utf8.h"

#include <QString>

#include <atomic>
#include <forward_list>
#include <mutex>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include "base/WindowsApi.h"
#else
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <memory>
#include <type_traits>
#endif

namespace qz {
namespace {

constexpr const char* kFallbackSeparator = ".";

// Readers take the current text without a lock. Each distinct separator is stored once and never
// freed, so a reference handed out stays valid while another thread switches to a new one; the
// set holds only the few separators this process ever saw.
class SeparatorStore {
  public:
    const std::string& current() const noexcept {
        return *current_.load(std::memory_order_acquire);
    }

    void set(std::string separator) {
        const std::lock_guard lock(mutex_);
        const std::string_view wanted =
            separator.empty() ? std::string_view(kFallbackSeparator) : separator;
        for (const std::string& known : known_) {
            if (known == wanted) {
                current_.store(&known, std::memory_order_release);
                return;
            }
        }
        known_.emplace_front(wanted);
        current_.store(&known_.front(), std::memory_order_release);
    }

  private:
    std::mutex mutex_;
    std::forward_list<std::string> known_{kFallbackSeparator};
    std::atomic<const std::string*> current_{&known_.front()};
};

SeparatorStore& Store() {
    static SeparatorStore store;
    return store;
}

// The separator, and a note for the log when the regional settings could not be read.
struct RegionalSeparator {
    std::string separator;
    QString notice;
};

#ifdef _WIN32

RegionalSeparator RegionalDecimalSeparator() {
    // LOCALE_SDECIMAL holds at most three characters and the terminator.
    wchar_t buffer[8] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer,
                                       static_cast<int>(sizeof buffer / sizeof buffer[0]));
    if (length <= 1) {
        return {kFallbackSeparator, {}};
    }
    return {QString::fromWCharArray(buffer, length - 1).toStdString(), {}};
}

#else

struct LocaleName {
    const char* variable;  // the environment variable that names it; nullptr: none does
    std::string name;
};

// The locale that the environment names for numbers, in the order the C library itself honours.
LocaleName NumericLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return {variable, value};
        }
    }
    return {nullptr, "C"};
}

struct LocaleRelease {
    void operator()(std::remove_pointer_t<locale_t>* locale) const noexcept { freelocale(locale); }
};
using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleRelease>;

RegionalSeparator RegionalDecimalSeparator() {
    const LocaleName wanted = NumericLocaleName();
    // A locale object of our own: setlocale would change number handling for every thread.
    const LocaleHandle locale(
        newlocale(LC_NUMERIC_MASK, wanted.name.c_str(), static_cast<locale_t>(nullptr)));
    if (!locale) {
        // Without a word the operator would only see points where commas were expected.
        return {kFallbackSeparator,
                QStringLiteral("The locale \"%1\" that %2 names is not installed on this machine; "
                               "numbers use \"%3\" as the decimal separator")
                    .arg(QString::fromLocal8Bit(wanted.name), QLatin1StringView(wanted.variable),
                         QLatin1StringView(kFallbackSeparator))};
    }
    const char* radix = nl_langinfo_l(RADIXCHAR, locale.get());
    std::string separator = radix != nullptr ? radix : "";
    // A locale in a legacy code page may deliver a byte that is no UTF-8 text.
    if (separator.empty() || !IsValidUtf8(separator)) {
        return {kFallbackSeparator, {}};
    }
    return {separator, {}};
}

#endif

}  // namespace

const std::string& DecimalSeparator() {
    return Store().current();
}

QString LoadDecimalSeparator() {
    RegionalSeparator regional = RegionalDecimalSeparator();
    Store().set(std::move(regional.separator));
    return regional.notice;
}

void SetDecimalSeparator(std::string separator) {
    Store().set(std::move(separator));
}

}  // namespace qz
