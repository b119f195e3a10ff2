// A VX unit's block table and a multi file's blocks, both arbitrary, through the
// block assignment and the user data merge of the VX update. Nothing may crash or
// read out of bounds, menu state may only ever be given to menu positions (their
// user data lies behind the EFAT), and user defaults are only taken from inside a
// block's data.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>

#include "base/clock.h"
#include "base/display.h"
#include "base/transcript.h"
#include "session/vx_efat.h"
#include "session/vx_user_data.h"

using namespace tarrock;
using namespace tarrock::vx;

namespace {

class FuzzedAnswers final : public MessageBoxes {
public:
    explicit FuzzedAnswers(FuzzedDataProvider& in) : in_(in) {}
    void messageBox(const std::string&, const std::string&) override {}
    bool askYesNo(const std::string&, const std::string&) override { return in_.ConsumeBool(); }

private:
    FuzzedDataProvider& in_;
};

// A header that starts like a block header (or an EFAT record in use) more often
// than chance would have it, so that IDs can meet.
Sf2Header header(FuzzedDataProvider& in) {
    Sf2Header h{};
    h.fill(0xFF);
    in.ConsumeData(h.data(), h.size());
    if (in.ConsumeBool()) std::ranges::copy(kRecordInUse, h.begin());
    if (in.ConsumeBool()) std::fill_n(h.begin() + 14, 3, 0);  // IDs 0.0.0.x
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FakeClock clock;
    const std::uint8_t level = 3;
    Transcript transcript(clock, level);
    FuzzedDataProvider in(data, size);

    const Model& model = in.ConsumeBool() ? kVx3 : kVx2;
    const AssignOptions options{in.ConsumeIntegralInRange<std::uint8_t>(0, 3), in.ConsumeBool(), in.ConsumeBool()};
    WorkingEfat efat(model, in.ConsumeBool());
    for (int records = in.ConsumeIntegralInRange(0, 12); records > 0; --records)
        efat[in.ConsumeIntegralInRange<std::uint32_t>(0, model.positions - 1)].record.header = header(in);

    Sf2File file;
    for (int blocks = in.ConsumeIntegralInRange(0, 6); blocks > 0; --blocks) {
        Sf2Block block;
        block.header = header(in);
        block.dataSize = in.ConsumeIntegralInRange<std::uint32_t>(0, 3 * model.profileSize);
        block.data = in.ConsumeBytes<std::uint8_t>(block.dataSize);
        block.data.resize(block.dataSize, 0xFF);
        file.blocks.push_back(std::move(block));
    }
    file.blockCount = static_cast<std::uint32_t>(file.blocks.size());
    if (!efat.assignBlocks(file, options, transcript)) return 0;

    const std::vector<std::uint8_t> profiles = in.ConsumeBytes<std::uint8_t>(model.userAreaSize());
    const std::vector<std::uint8_t> factory = in.ConsumeBytes<std::uint8_t>(model.profileSize);
    const bool unitDataComplete = profiles.size() == model.userAreaSize() && factory.size() == model.profileSize;
    FuzzedAnswers answers(in);
    for (std::uint32_t j = 0; j < efat.size(); ++j) {
        const EfatEntry& entry = efat[j];
        if (!(entry.state & (state::UserData | state::KeepUserData))) continue;
        if (!model.menu.contains(j) || model.userAreaAddress(j) < model.efatAddress(model.positions)) std::abort();
        const Sf2Block& block = file.blocks[entry.block];
        const std::optional<UserDefaults> defaults = fileDefaults(model, block, entry.block, transcript);
        if (!defaults) continue;
        const std::uint8_t* end = block.data.data() + block.dataSize;
        if (defaults->control.data() + defaults->control.size() > end) std::abort();
        const UnitUserData unit{profiles, factory};
        const bool keep = (entry.state & state::KeepUserData) && unitDataComplete;
        buildUserArea(model, j, *defaults, keep ? &unit : nullptr, entry.record.description(),
                      in.ConsumeBool() ? &answers : nullptr, transcript);
    }
    return 0;
}
