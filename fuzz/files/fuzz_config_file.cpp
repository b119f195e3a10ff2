// ReadConfigFile on any bytes, as hex text and as binary.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/clock.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/config_file.h"

using namespace tarrock;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz_config_file-" + std::to_string(::getpid()) + ".cfg");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    FakeClock clock;
    const std::uint8_t level = 4;
    Transcript transcript(clock, level);
    SessionOptions options;
    // Smaller than many inputs, so the limit is reached too.
    std::vector<std::uint8_t> image(size / 3 + 1, 0xFF);
    for (const bool binary : {false, true}) {
        options.ConfigBinaryFormat = binary;
        ReadConfigFile(transcript, options, file.string(), image);
    }
    std::filesystem::remove(file);
    return 0;
}
