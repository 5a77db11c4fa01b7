// qzdemo: writes the demo company database QZ_<code>.sqlite into a folder, for the service's
// "sqlite:FOLDER" server setting, and a Velkor.INI beside it that serves it.
#include "demo/DemoDatabase.h"
#include "demo/DemoSettings.h"

#include <QString>

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "base/WindowsApi.h"

#include <shellapi.h>
#endif

namespace {

constexpr const char* kUsage =
    "usage: qzdemo [--out FOLDER] [--company CODE] [--scale demo|bench] [--port PORT]\n"
    "       qzdemo --help\n"
    "  Writes FOLDER/QZ_CODE.sqlite (default: ./QZ_ADMIN.sqlite) with a Turkish sample of\n"
    "  stock cards, stock movements, customer accounts, transactions and sales\n"
    "  representatives. --scale bench writes the benchmark size.\n"
    "  When FOLDER holds no Velkor.INI, writes one that serves the company on PORT (default\n"
    "  8080); in one that is there only the port changes, and only with --port. Then prints\n"
    "  the command that serves it.\n";

// The longest int, -2147483648, takes 11 characters, so 16 are enough. to_chars writes no closing
// NUL; the returned end pointer gives the string its length.
std::string Text(int value) {
    char digits[16];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Going through u8string makes the path read the bytes as UTF-8; a plain char string would be
// taken in the ANSI code page on Windows.
std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32
// The text in double quotes when the Windows command prompt would split it.
std::string ShellWord(const std::string& text) {
    return text.find_first_of(" &()^%!\"") == std::string::npos ? text : "\"" + text + "\"";
}
// Without /d, cd would not switch to another drive.
constexpr const char* kChangeFolder = "cd /d ";
constexpr const char* kServerProgram = "qzwebserver.exe";
#else
// The text in single quotes when a POSIX shell would split or expand it.
std::string ShellWord(const std::string& text) {
    // Empty text must be quoted too, or the shell would see no word at all.
    if (!text.empty() &&
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789_-./:+,=@%") == std::string::npos) {
        return text;
    }
    std::string quoted = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so a quote in the text closes them, adds an
        // escaped quote and opens them again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}
constexpr const char* kChangeFolder = "cd ";
constexpr const char* kServerProgram = "qzwebserver";
#endif

// The arguments as UTF-8. Windows' C runtime hands them over in the ANSI code page, which cannot
// hold every letter of a folder's name; the wide command line holds them all.
std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
#ifdef _WIN32
    int count = 0;
    // The array and its strings are one block, released by a single LocalFree once they are
    // copied. If the call fails, argv is used instead.
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) {
            arguments.push_back(QString::fromWCharArray(wide[i]).toStdString());
        }
        ::LocalFree(wide);
        return arguments;
    }
#endif
    arguments.assign(argv, argv + argc);
    return arguments;
}

// from_chars stops at the first character that is no digit, so the end must be compared as well:
// "80a" parses as 80 but is refused. Empty text and numbers too large for int come back as errors,
// and 0 and 65536 fall outside the range.
bool IsPort(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 1 && value <= 65535;
}

// The service program beside this one when it is there (a build folder), else its name alone (the
// installed programs are on the search path).
std::string ServerCommand(const std::string& argv0) {
    // The error_code overloads keep a failed lookup from throwing; it just leads to the plain
    // program name.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::absolute(PathOf(argv0), error);
    // A name without a folder was found through the search path. Made absolute, it would point
    // into the current folder, where this program need not be, so only a name with a folder is
    // followed. The result is absolute because the printed command changes folder before running
    // it.
    if (!error && PathOf(argv0).has_parent_path()) {
        const std::filesystem::path beside = self.parent_path() / kServerProgram;
        if (std::filesystem::exists(beside, error)) {
            return ShellWord(Utf8(beside.lexically_normal()));
        }
    }
    return kServerProgram;
}

int Usage(int code) {
    std::fputs(kUsage, code == 0 ? stdout : stderr);
    return code;
}

}  // namespace

// Returns 0 on success or help, 1 when writing fails and 2 when the arguments are wrong.
int main(int argc, char** argv) {
    const std::vector<std::string> args = Arguments(argc, argv);
    std::filesystem::path folder = ".";
    std::string company = "ADMIN";
    // Stays empty unless --port is given. WriteDemoSettings needs that difference: with an
    // existing settings file, no port means leave it alone, while 8080 given explicitly means set
    // it.
    std::optional<QString> port;
    qz::demo::Scale scale = qz::demo::Scale::Demo;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that comes last without its value matches none of the branches below and ends
        // in the usage text with code 2. So does a --port whose value IsPort refuses.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            return Usage(0);
        } else if (arg == "--out" && hasValue) {
            folder = PathOf(args[++i]);
        } else if (arg == "--company" && hasValue) {
            company = args[++i];
        } else if (arg == "--port" && hasValue && IsPort(args[i + 1])) {
            port = QString::fromStdString(args[++i]);
        } else if (arg == "--scale" && hasValue) {
            const std::string& value = args[++i];
            if (value == "demo") {
                scale = qz::demo::Scale::Demo;
            } else if (value == "bench") {
                scale = qz::demo::Scale::Bench;
            } else {
                return Usage(2);
            }
        } else {
            return Usage(2);
        }
    }
    // The code becomes part of the file name, as ADMIN gives QZ_ADMIN.sqlite. Separators, a colon
    // or ".." could make it name a place other than a file directly in the folder.
    if (company.empty() || company.find_first_of("/\\:") != std::string::npos ||
        company.find("..") != std::string::npos) {
        std::fputs("qzdemo: the company code must be a plain file name\n", stderr);
        return 2;
    }
    try {
        // Creates missing parents as well and accepts a folder that already exists. It must come
        // before both writers, which put their files there.
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / PathOf("QZ_" + company + ".sqlite");
        // The database is written before the settings. If the settings then fail, the new database
        // stays in place, and the message goes to stderr with exit code 1.
        const qz::demo::DemoCounts c = qz::demo::WriteDemoDatabase(file, scale);
        // The report is gathered here and printed only at the end, so a failure on the way leaves
        // stdout empty.
        std::string out = Utf8(file) + ": " + Text(c.cards) + " stock cards (" + Text(c.pictures) +
                          " with pictures), " + Text(c.movements) + " movement lines, " +
                          Text(c.accounts) + " customer accounts, " + Text(c.transactions) +
                          " transactions, " + Text(c.representatives) + " sales representatives\n";
        // Used for the messages only; WriteDemoSettings builds its own path from
        // kSettingsFileName, so the two names must agree.
        const std::string settings = Utf8(folder / "Velkor.INI");
        // The default is right only for a newly written file. PortSet is returned only when a port
        // was given, and the Kept message names no port, since the one in that file is not read
        // here.
        const std::string portText = port.value_or(qz::demo::kDemoPort).toStdString();
        switch (qz::demo::WriteDemoSettings(folder, QString::fromStdString(company), port)) {
            case qz::demo::SettingsOutcome::Written:
                out += settings + ": serves it on port " + portText + "\n";
                break;
            case qz::demo::SettingsOutcome::PortSet:
                out += settings + ": there already, its port set to " + portText + "\n";
                break;
            case qz::demo::SettingsOutcome::Kept:
                out += settings + ": there already, left as it is\n";
                break;
        }
        // An absolute folder lets the printed command work from whatever directory it is pasted
        // into.
        const std::filesystem::path absolute = std::filesystem::absolute(folder).lexically_normal();
        out += "To serve it: " + std::string(kChangeFolder) + ShellWord(Utf8(absolute)) + " && " +
               ServerCommand(args.empty() ? std::string() : args[0]) + " --headless --no-lookup\n";
        std::fputs(out.c_str(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qzdemo: %s\n", e.what());
        return 1;
    }
    return 0;
}
