#pragma once
// Test-only SF2 encoder: the system reads multi files but never writes them, so
// the writer lives with the tests. It lays out, checksums and scrambles headers and
// data exactly as a reader expects; tests then damage the bytes where they need to.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "files/sf2.h"

namespace tarrock::test {

using RuleBytes = std::array<std::uint8_t, kSf2RulesSize>;

// Rule offsets inside the 28 rule bytes.
enum RuleAt : std::size_t {
    kHwRule1 = 0, kHwRule2 = 4, kSwRule1 = 8, kSwRule2 = 12, kVerRule1 = 16, kVerRule2 = 22,
};

// Sets the (fdat, kind) pairs of one rule.
RuleBytes& setRule(RuleBytes& rules, RuleAt at, std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> pairs);

struct Sf2BlockSpec {
    std::uint8_t blockType = kSf2FirmwareBlock;
    std::uint8_t loadType = 2;
    RuleBytes rules{};  // all zero: meant for every target
    std::vector<std::uint8_t> data;
    std::uint8_t mode = 1;  // key number for ScrambleBytes
    std::uint8_t seed1 = 0x35;
    std::uint8_t seed2 = 0x5A;
    std::array<std::uint8_t, 4> id{1, 2, 3, 4};
    std::array<std::uint8_t, 3> version{1, 0, 7};
    std::string description = "block";
};

struct Sf2Spec {
    std::string fileName = "multi.sf2";  // the name the checksum is made for
    std::uint8_t mode = 2;
    std::uint8_t seed1 = 0x17;
    std::uint8_t seed2 = 0xC4;
    std::array<std::uint8_t, 3> version{3, 2, 18};
    std::string description = "test multi file";
    RuleBytes rules{};
    std::uint8_t unitModel = 0;
    std::vector<Sf2BlockSpec> blocks;
};

// The file's bytes.
std::string BuildSf2(const Sf2Spec& spec);

}  // namespace tarrock::test
