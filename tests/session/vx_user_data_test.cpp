// User settings of VX menu blocks: where the defaults are found in a block, and
// how the user's values are merged into new defaults.

#include <gtest/gtest.h>

#include "session/vx_user_data.h"
#include "tests/session/vx_fixtures.h"

using namespace tarrock;
using namespace tarrock::test;
using namespace tarrock::vx;

// Each case runs mergeByte once and checks the byte it returns and how many questions it asked. In
// the table, the byte is taken from the file without a question when the user byte equals the
// factory byte or the new byte. Otherwise control 0 keeps the user's byte, and control 2 and 0xFF
// take the file's byte. Control 1 keeps the user's byte when no boxes are given, and asks when
// they are.
TEST(VxMerge, AUserByteKeepsItsChangeOnlyWhereTheMergeControlSays) {
    struct Case {
        const char* what;
        MergeByte byte;  // offset, profile, user, factory, new, control
        // Decides whether a ScriptedBoxes pointer or nullptr is passed. With nullptr, mergeByte
        // has nothing to ask through.
        bool expert;
        // The scripted reply to the one question. It is used only when mergeByte asks.
        bool answer;
        std::uint8_t expected;
        // Whether exactly one question must have been asked; otherwise none.
        bool asked;
    };
    const Case cases[] = {
        {"unchanged by the user", {0, 1, 0x10, 0x10, 0x20, 0}, true, true, 0x20, false},
        {"already the new value", {0, 1, 0x20, 0x10, 0x20, 1}, true, true, 0x20, false},
        {"control 0 keeps", {0, 1, 0x33, 0x10, 0x20, 0}, false, false, 0x33, false},
        {"control 1 keeps below level 2", {0, 1, 0x33, 0x10, 0x20, 1}, false, false, 0x33, false},
        {"control 1 asks: Yes keeps", {0, 1, 0x33, 0x10, 0x20, 1}, true, true, 0x33, true},
        {"control 1 asks: No takes the file's", {0, 1, 0x33, 0x10, 0x20, 1}, true, false, 0x20, true},
        {"control 2 takes the file's", {0, 1, 0x33, 0x10, 0x20, 2}, true, true, 0x20, false},
        {"control 0xFF takes the file's", {0, 1, 0x33, 0x10, 0x20, 0xFF}, false, true, 0x20, false},
    };
    for (const Case& c : cases) {
        // A fresh ScriptedBoxes per case, so questions recorded in one case are not counted in the
        // next.
        ScriptedBoxes boxes;
        boxes.answers = {c.answer};
        EXPECT_EQ(mergeByte(c.byte, "menu", c.expert ? &boxes : nullptr), c.expected) << c.what;
        // When nullptr was passed, these boxes were never handed over, so their asked list stays
        // empty.
        EXPECT_EQ(boxes.asked.size(), c.asked ? 1u : 0u) << c.what;
    }
}

TEST(VxMerge, TheQuestionNamesBlockOffsetProfileAndValues) {
    ScriptedBoxes boxes;
    // With offset 0x1A2, profile 5, user 0x0C, factory 0xA0, new 0xFF and control 1, the text must
    // say "changed from 0xA0 to 0x0C", i.e. from the factory byte to the user byte. The offset is
    // printed as four hex digits.
    mergeByte({0x1A2, 5, 0x0C, 0xA0, 0xFF, 1}, "Display menu", &boxes);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].first,
              "Merge control for block: 'Display menu':\nValue at adress 0x01A2 in profile 5 is changed from 0xA0 to "
              "0x0C by the user. Intended new value from file is 0xFF.\nKeep the changed value (0x0C) ?");
    // The second element of each recorded question is the box title.
    EXPECT_EQ(boxes.asked[0].second, "Merge control");
}

// The relative address of the user defaults comes from the file; defaults and
// merge control bytes behind it must lie inside the block's data.
TEST(VxUserDefaults, MustLieInsideTheBlocksData) {
    for (const Model* model : {&kVx2, &kVx3}) {
        SCOPED_TRACE(model->name);
        // The defaults take p value bytes followed by p merge control bytes, so 2 * p bytes must
        // fit after the stored address.
        const std::uint32_t p = model->profileSize;
        Sf2Block block;
        // Sized to the largest block, so every address in the cases can be indexed without growing
        // the vector.
        block.data.assign(kSf2MaxBlockData, 0xFF);
        // Writes `at` big-endian into defaultsBytes bytes at defaultsAt. For example, 0x100 in two
        // bytes is 0x01, 0x00.
        const auto storeAddress = [&](std::uint32_t at) {
            for (int i = 0; i < model->defaultsBytes; ++i)
                block.data[model->defaultsAt + i] = static_cast<std::uint8_t>(at >> (8 * (model->defaultsBytes - 1 - i)));
        };
        struct Case {
            std::uint32_t at;
            std::uint32_t dataSize;
            bool found;
        };
        // The largest address the model's address field can hold. Even this address with 2 * p
        // bytes behind it runs past a data size of 0x10000.
        const std::uint32_t highest = model->defaultsBytes == 2 ? 0xFFFF : 0xFFFFFF;
        const Case cases[] = {
            {0x100, 0x100 + 2 * p, true},
            {0x100, 0x100 + 2 * p - 1, false},
            {highest, 0x10000, false},
            {0x20, 0x20 + 2 * p, true},
        };
        for (const Case& c : cases) {
            storeAddress(c.at);
            block.dataSize = c.dataSize;
            TranscriptLines memo;
            const std::optional<UserDefaults> defaults = fileDefaults(*model, block, 3, memo.transcript);
            ASSERT_EQ(defaults.has_value(), c.found) << c.at << " in " << c.dataSize;
            if (defaults) {
                // The returned spans point into block.data itself, not into a copy: values start
                // at the stored address and control starts p bytes later.
                EXPECT_EQ(defaults->values.data(), block.data.data() + c.at);
                EXPECT_EQ(defaults->control.data(), block.data.data() + c.at + p);
                EXPECT_EQ(defaults->control.size(), p);
            } else {
                // A failed lookup records exactly one problem line, naming the block index 3
                // passed in.
                EXPECT_EQ(memo.problems(), std::vector<std::string>{
                                               "Error: User defaults in SF2-block[3] lie beyond the end of its data. "
                                               "SF2 file is corrupt!"});
            }
        }
        // Only one byte of the address field lies inside the data, and defaultsBytes is 2 or 3, so
        // the address itself cannot be read.
        block.dataSize = static_cast<std::uint32_t>(model->defaultsAt + 1);  // not even the address fits
        TranscriptLines memo;
        EXPECT_FALSE(fileDefaults(*model, block, 3, memo.transcript));
    }
}
