// The settings file: a file of any shape is read, the eight web service keys are written, and the
// file is read again. The values read back are the ones written, and every other line of the file
// keeps its bytes and its place (lines are only added, and a last line may gain its line end).

#include "FuzzCheck.h"
#include "settings/SettingsFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <strings.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kKeys[] = {"Unvan", "Top", "Left", "Host", "Port", "MD5", "GETIP", "InitMax"};

struct Line {
    std::string text;
    std::string end;
};

// Lines as the file holds them: each ends at CR LF, CR or LF.
std::vector<Line> Lines(const std::string& bytes) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = std::min(bytes.find('\r', at), bytes.find('\n', at));
        Line line;
        line.text = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos) {
            at = bytes.size();
        } else {
            std::size_t next = end;
            if (bytes[next] == '\r') {
                ++next;
            }
            if (next < bytes.size() && bytes[next] == '\n') {
                ++next;
            }
            line.end = bytes.substr(end, next - end);
            at = next;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// What a line is to the profile rules: a section header (its name) or a key line (its key).
struct Role {
    bool section = false;
    std::string name;
};
std::optional<Role> RoleOf(const std::string& text) {
    const std::string t = Trim(text);
    if (t.starts_with('[')) {
        std::string name = t.substr(1);
        const std::size_t close = name.rfind(']');
        return Role{true, Trim(close == std::string::npos ? name : name.substr(0, close))};
    }
    const std::size_t equals = text.find('=');
    if (t.empty() || t.starts_with(';') || equals == std::string::npos) {
        return std::nullopt;
    }
    const std::string key = Trim(text.substr(0, equals));
    if (key.empty()) {
        return std::nullopt;
    }
    return Role{false, key};
}

// The indexes of the lines that hold the eight keys (the first line of each within any
// [WebServis] section), and whether there is such a section at all.
std::vector<std::size_t> KeyLines(const std::vector<Line>& lines, bool& hasSection) {
    std::vector<std::size_t> found;
    std::vector<bool> seen(std::size(kKeys), false);
    bool inSection = false;
    hasSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<Role> role = RoleOf(lines[i].text);
        if (!role) {
            continue;
        }
        if (role->section) {
            inSection = SameName(role->name, "WebServis");
            hasSection = hasSection || inSection;
            continue;
        }
        for (std::size_t k = 0; k < std::size(kKeys); ++k) {
            if (inSection && !seen[k] && SameName(role->name, kKeys[k])) {
                seen[k] = true;
                found.push_back(i);
            }
        }
    }
    return found;
}

std::vector<Line> Without(std::vector<Line> lines, const std::vector<std::size_t>& drop) {
    for (auto it = drop.rbegin(); it != drop.rend(); ++it) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    return lines;
}

// A line of the file as people and programs leave them. Filler never holds "=" and never starts
// with "[", so that only the lines meant as headers and keys are any.
std::string MakeLine(FuzzedDataProvider& input, int encoding) {
    static const char* const kHeaders[] = {"[WebServis]", "[webservis]", " [ WebServis ] ; x",
                                           "[WebServis",  "[MSSQL]",     "[Başka]"};
    static const char* const kOtherKeys[] = {"Sunucu", "Firma", "Unvan2", "Host ", "ÜNVAN"};
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            return kHeaders[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kHeaders) - 1)];
        case 1:
        case 2: {
            std::string key = input.ConsumeBool()
                                  ? kKeys[input.ConsumeIntegralInRange<std::size_t>(0, 7)]
                                  : kOtherKeys[input.ConsumeIntegralInRange<std::size_t>(0, 4)];
            if (input.ConsumeBool()) {
                key = " \t" + key + " ";
            }
            std::string value = input.ConsumeRandomLengthString(20);
            for (char& c : value) {
                if (c == '\r' || c == '\n') {
                    c = ' ';
                }
            }
            return key + "=" + value;
        }
        case 3:
            return input.ConsumeBool() ? "" : " \t";
        case 4:
            return "; a comment = with an equals sign";
        default: {
            std::string filler = input.ConsumeRandomLengthString(20);
            std::string out;
            for (char c : filler) {
                const auto u = static_cast<unsigned char>(c);
                if (c == '=' || c == '\r' || c == '\n' || c == '[' ||
                    (encoding != 2 && u >= 0x80)) {
                    c = 'x';
                }
                out += c;
            }
            if (encoding != 2 && input.ConsumeBool()) {
                out += "\xC3\xA7\xC5\x9F";  // valid UTF-8: "çş"
            }
            return out;
        }
    }
}

QString SafeValue(FuzzedDataProvider& input) {
    // Characters a value keeps through the file in any of its encodings; no blank or quote at the
    // ends, which reading removes.
    static const char16_t kCharacters[] = u"abcXYZ019:/.-_ çğıöşüÇĞİÖŞÜ";
    QString value;
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 30);
    for (std::size_t i = 0; i < length; ++i) {
        value += QChar(
            kCharacters[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kCharacters) - 2)]);
    }
    return value.trimmed();
}

// A folder of its own for the file, removed when the process ends.
const std::string& Folder() {
    static const std::string* const folder = [] {
        // In memory where the system has such a folder: the file is written many times a second.
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "qz-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        auto* made = new std::string(pattern);  // outlives the exit handler below
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Folder(), ignored);
        });
        return made;
    }();
    return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // 0: UTF-8 with a byte-order mark, 1: UTF-8 or ASCII, 2: any bytes (Windows-1254 and worse).
    const int encoding = input.ConsumeIntegralInRange<int>(0, 2);
    static const char* const kEnds[] = {"\r\n", "\n", "\r", ""};
    std::string original = encoding == 0 ? "\xEF\xBB\xBF" : "";
    const int count = input.ConsumeIntegralInRange<int>(0, 12);
    for (int i = 0; i < count; ++i) {
        original += MakeLine(input, encoding);
        const char* end = kEnds[input.ConsumeIntegralInRange<int>(0, i + 1 == count ? 3 : 2)];
        original += end;
    }

    qz::WebServiceSettings values;
    values.title = SafeValue(input);
    values.top = input.ConsumeIntegral<int>();
    values.left = input.ConsumeIntegral<int>();
    values.host = SafeValue(input);
    values.port = SafeValue(input);
    values.md5 = input.ConsumeBool();
    values.useExternalAddress = input.ConsumeBool();
    values.maximised = input.ConsumeBool();

    const QString path = QString::fromStdString(Folder() + "/Velkor.INI");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(original.data(), static_cast<qint64>(original.size())) !=
                static_cast<qint64>(original.size())) {
            std::abort();
        }
    }
    qz::WriteINI(path, values);
    const qz::WebServiceSettings read = qz::ReadSettings(path).web;
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const std::string written = file.readAll().toStdString();

    qz::fuzz::Check(read.title == values.title && read.top == values.top &&
                        read.left == values.left && read.host == values.host &&
                        read.port == values.port && read.md5 == values.md5 &&
                        read.useExternalAddress == values.useExternalAddress &&
                        read.maximised == values.maximised,
                    "the values read back are the ones written", original);

    // The byte-order mark stays as it was; the lines come after it.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    qz::fuzz::Check(
        std::string_view(original).starts_with(kBom) == std::string_view(written).starts_with(kBom),
        "the byte-order mark stays as it was", written);
    const std::size_t bom = std::string_view(original).starts_with(kBom) ? kBom.size() : 0;
    bool hadSection = false;
    bool hasSection = false;
    const std::vector<Line> before = Lines(original.substr(bom));
    const std::vector<std::size_t> replaced = KeyLines(before, hadSection);
    std::vector<Line> after = Lines(written.substr(bom));
    const std::vector<std::size_t> keys = KeyLines(after, hasSection);
    qz::fuzz::Check(hasSection && keys.size() == std::size(kKeys), "all eight keys are written",
                    written);
    std::vector<Line> rest = Without(after, keys);
    if (!hadSection) {
        // The section was added at the end, after a blank line when the file did not end in one.
        qz::fuzz::Check(
            rest.size() >= before.size() + 1 && RoleOf(rest.back().text).value_or(Role{}).section,
            "a missing section is added at the end", written);
        rest.pop_back();
        if (rest.size() > before.size() && Trim(rest.back().text).empty()) {
            rest.pop_back();
        }
    }
    const std::vector<Line> kept = Without(before, replaced);
    bool same = kept.size() == rest.size();
    for (std::size_t i = 0; same && i < kept.size(); ++i) {
        const bool lastWithoutEnd = i + 1 == kept.size() && kept[i].end.empty();
        same = kept[i].text == rest[i].text && (kept[i].end == rest[i].end || lastWithoutEnd);
    }
    qz::fuzz::Check(same, "every other line keeps its bytes and its place",
                    "before:\n" + original + "\nafter:\n" + written);
    return 0;
}
