// qzdemo: writes the demo company database QZ_<code>.sqlite into a folder, for the service's
// "sqlite:FOLDER" server setting.
#include "demo/DemoDatabase.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace {

std::string Text(int value) {
    char digits[16];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

int Usage() {
    std::fputs(
        "usage: qzdemo [--out FOLDER] [--company CODE] [--scale demo|bench]\n"
        "  Writes FOLDER/QZ_CODE.sqlite (default: ./QZ_ADMIN.sqlite) with a Turkish sample of\n"
        "  stock cards, stock movements, customer accounts, transactions and sales\n"
        "  representatives. --scale bench writes the benchmark size.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder = ".";
    std::string company = "ADMIN";
    qz::demo::Scale scale = qz::demo::Scale::Demo;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--out" && hasValue) {
            folder = PathOf(argv[++i]);
        } else if (arg == "--company" && hasValue) {
            company = argv[++i];
        } else if (arg == "--scale" && hasValue) {
            const std::string value = argv[++i];
            if (value == "demo") {
                scale = qz::demo::Scale::Demo;
            } else if (value == "bench") {
                scale = qz::demo::Scale::Bench;
            } else {
                return Usage();
            }
        } else {
            return Usage();
        }
    }
    if (company.empty() || company.find_first_of("/\\:") != std::string::npos ||
        company.find("..") != std::string::npos) {
        std::fputs("qzdemo: the company code must be a plain file name\n", stderr);
        return 2;
    }
    try {
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / PathOf("QZ_" + company + ".sqlite");
        const qz::demo::DemoCounts c = qz::demo::WriteDemoDatabase(file, scale);
        const std::string line = Utf8(file) + ": " + Text(c.cards) + " stock cards (" +
                                 Text(c.pictures) + " with pictures), " + Text(c.movements) +
                                 " movement lines, " + Text(c.accounts) + " customer accounts, " +
                                 Text(c.transactions) + " transactions, " +
                                 Text(c.representatives) + " sales representatives\n";
        std::fputs(line.c_str(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qzdemo: %s\n", e.what());
        return 1;
    }
    return 0;
}
