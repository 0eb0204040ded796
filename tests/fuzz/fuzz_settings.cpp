// marvane.ini over arbitrary file content: the reads stay within their limits, and a
// value written comes back while every other line of the file is kept.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "fuzz_support.h"

namespace {

using namespace tumbly;

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

std::vector<std::string> Lines(const std::string& path) {
    // IniFile keeps its lines private; split the file the same way it does.
    std::vector<std::string> lines;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return lines;
    int c;
    std::string cur;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(c));
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    std::fclose(f);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::TempDir dir;
    const std::string path = dir.path() + "/marvane.ini";
    fuzz::WriteFile(path, data, size);

    IniFile ini(path);
    ini.reload();
    const Settings s = ReadSettings(ini);
    for (int v : {s.x, s.y})
        if (v != 10 && (v < -1000000 || v > 1000000)) std::abort();
    for (const char* key : {"x", "y", "shuffle", "", "=", ";x", "[Tumbly]"}) {
        for (std::size_t buffer : {0u, 1u, 5u, 300u}) {
            const std::string v = ini.getString(kSettingsSection, key, "default-value", buffer);
            if (buffer > 0 && v.size() > buffer - 1) std::abort();
        }
        ini.getInt("", key, 3);
    }

    // The value to write: the input's last line, a line being all a value can hold.
    std::string value(reinterpret_cast<const char*>(data), size);
    if (auto nl = value.find_last_of('\n'); nl != std::string::npos) value.erase(0, nl + 1);
    if (value.size() > 200) value.resize(200);

    const std::vector<std::string> before = Lines(path);
    if (!ini.setString(kSettingsSection, "shuffle", value)) std::abort();
    IniFile again(path);
    again.reload();
    if (again.getString(kSettingsSection, "shuffle", "", 1024) != Trimmed(value)) std::abort();
    if (ReadSettings(again).shuffle != ShuffleValueIsOn(Trimmed(value))) std::abort();

    // Every other line stays, in order: either one line was replaced, or up to three
    // lines (a blank line, a section header, the key) were put in at one place.
    const std::vector<std::string> after = Lines(path);
    if (after.size() < before.size() || after.size() > before.size() + 3) std::abort();
    if (after.size() == before.size()) {
        std::size_t differ = 0;
        for (std::size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
        if (differ > 1) std::abort();
    } else {
        std::size_t prefix = 0, suffix = 0;
        while (prefix < before.size() && before[prefix] == after[prefix]) ++prefix;
        while (suffix < before.size() && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
            ++suffix;
        if (prefix + suffix < before.size()) std::abort();
    }
    return 0;
}
