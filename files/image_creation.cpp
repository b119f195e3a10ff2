/*
 * Shared steps for building SFD, SFB and SFL files. loadSource rejects a name without an accepted
 * extension and otherwise reads it into the image's code buffer through HexReader. writeFile
 * writes a head, then the data, through AtomicFile, checks the head on its own, and treats the
 * file as written only when commit succeeds.
 */
#include "files/image_creation.h"

#include "base/atomic_file.h"
#include "base/transcript.h"
#include "files/file_name.h"
#include "files/firmware_image.h"
#include "files/hex_reader.h"

namespace tarrock::image_creation {

namespace {

// Passes the bytes to AtomicFile as characters, unchanged.
void put(AtomicFile& file, std::span<const std::uint8_t> bytes) {
    file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

bool loadSource(Transcript& transcript, FirmwareImage& image, const std::string& fileName,
                std::span<const std::string_view> extensions, std::string_view refusal) {
    // The Tools commands accept the extension in any case; only run loading is strict.
    if (!fileNameContainsAny(lowerCaseFileName(fileName), extensions)) {
        transcript.write(0, refusal);
        return false;
    }
    HexReader reader(transcript);
    std::uint32_t byteCount = 0;
    // A failed read gets this line after HexReader's own messages, and the byte count is not used.
    if (!reader.ReadFirmwareFile(image.code, byteCount, fileName)) {
        transcript.write(0, "Error reading firmware file: " + fileName);
        return false;
    }
    return true;
}

bool writeFile(Transcript& transcript, std::string_view kind, const std::string& outputName,
               std::span<const std::uint8_t> head, std::string_view headFailure, std::span<const std::uint8_t> data) {
    const std::string kindText(kind);
    AtomicFile file(outputName);
    if (!file.isOpen()) {
        transcript.write(0, "Error: Could not create binary " + kindText + " file: " + outputName);
        return false;
    }
    put(file, head);
    // The head is checked before the data is written, so its failure gets the caller's own
    // message.
    if (!file.good()) {
        transcript.write(0, headFailure);
        return false;
    }
    // A failed data write is not checked here and shows up when commit fails.
    put(file, data);
    // Writes are buffered, so a full disk may show only when the file is closed.
    if (!file.commit()) {
        transcript.write(0, "Error: Writing data to binary file failed!");
        return false;
    }
    transcript.write(0, kindText + " file creation completed successfully.");
    return true;
}

}  // namespace tarrock::image_creation
