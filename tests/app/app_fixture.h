/*
 * Gives each test its own directory under the system temp folder, a headless toolkit, a fake clock
 * and a window built on demand by start(); slurp and spit read or write a whole file as raw bytes.
 * Tests write their files first and call start() after, because the window loads its default
 * project while it is constructed. The destructor destroys the window before it removes the
 * directory.
 */
#pragma once
// A main window over a fresh application directory, a headless toolkit and a fake
// clock standing at 2020-03-14 11:23:45 UTC.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/headless_toolkit.h"
#include "app/main_form.h"
#include "base/platform.h"
#include "tests/platform/test_platform.h"

namespace tarrock::testing {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

class AppTest : public ::testing::Test {
protected:
    AppTest() {
        // Pins local time to UTC, so times the window prints from the fake clock do not depend on
        // the machine running the tests.
        test::useTimeZone("UTC");
        std::filesystem::create_directories(dir);
    }
    ~AppTest() override {
        form.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Constructs the window (start-up loads "tarrock default.prj" from dir).
    TForm1& start() {
        form = std::make_unique<TForm1>(toolkit, clock, dir);
        return *form;
    }

    std::filesystem::path defaultProject() const { return dir / "tarrock default.prj"; }

    // Whether some memo line ends with `text`.
    bool memoHas(const std::string& text) const {
        return std::any_of(form->Memo1.begin(), form->Memo1.end(), [&](const std::string& line) {
            // A suffix test; the size check keeps compare from starting before the line's first
            // character.
            return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
        });
    }

    static std::string uniqueName() {
        std::string name = "tarrock-app-" + std::to_string(tarrock::currentProcessId()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterized test names contain '/', which would otherwise nest the directory one level
        // deeper.
        std::replace(name.begin(), name.end(), '/', '_');
        return name;
    }

    std::filesystem::path dir = std::filesystem::temp_directory_path() / uniqueName();
    FakeClock clock{WallTime{} + std::chrono::seconds(1584185025)};
    HeadlessToolkit toolkit;
    std::unique_ptr<TForm1> form;
};

}  // namespace tarrock::testing
