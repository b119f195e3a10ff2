// Any bytes as an INI text: reading, listing and writing must neither crash nor
// lose a value just written, nor change any line but the one it writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/ini_file.h"
#include "app/ini_values.h"
#include "production/product_catalogue.h"

using namespace tarrock;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes choose the names and the value to write; the rest is the text.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\x1f');
    const std::string head = split == std::string::npos ? std::string() : input.substr(0, split);
    const std::string text = split == std::string::npos ? input : input.substr(split + 1);

    IniDocument ini(text);
    for (const std::string& section : ini.sectionNames()) (void)ini.read(section, "ProdNo");
    (void)productSections(ini);
    (void)parseIniInteger(ini.readString("Settings", "Comport", "COM1"));
    (void)parseIniSerialNumber(ini.readString("Config Read Options", "Serial number", ""));

    const std::size_t a = head.find('\x1e');
    const std::size_t b = a == std::string::npos ? std::string::npos : head.find('\x1e', a + 1);
    const std::string section = a == std::string::npos ? "Settings" : head.substr(0, a);
    const std::string key = a == std::string::npos ? "Comport" : head.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    const std::string value = b == std::string::npos ? head : head.substr(b + 1);

    const std::string before = ini.text();
    if (ini.write(section, key, value)) {
        if (ini.read(section, key) != value) std::abort();
        // Whatever the write removed lies within one line: no other line changed.
        const std::string& after = ini.text();
        std::size_t prefix = 0;
        while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
        std::size_t suffix = 0;
        while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
               before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
            ++suffix;
        if (before.find('\n', prefix) < before.size() - suffix) std::abort();
    } else if (ini.text() != before) {
        std::abort();
    }
    return 0;
}
