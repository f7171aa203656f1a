// Choosing values for a device's image options from what its descriptions offer, on
// descriptions made here: the entry of the mode list that means colour or grey, and a
// brightness or contrast level placed on the device's own range.
#include "scanning/ImageOptions.h"

#include <gtest/gtest.h>
#include <sane/sane.h>

#include <optional>
#include <string>
#include <vector>

namespace fq {
namespace {

// A string-list option offering these entries.
struct TModeOption {
  // The descriptor points into list, and list points into the strings of texts, so this object
  // owns both arrays and must outlive every TSaneOption that Option() hands out.
  explicit TModeOption(const std::vector<std::string>& entries) : texts(entries) {
    for (const std::string& text : texts)
      list.push_back(text.c_str());
    // SANE string lists end with a null pointer. With no entries, list holds only this terminator.
    list.push_back(nullptr);
    desc.name = "mode";
    desc.type = SANE_TYPE_STRING;
    desc.size = 64;
    desc.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    desc.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    desc.constraint.string_list = list.data();
  }
  // Copying is forbidden because a copy's desc would still point at the original's list and
  // strings.
  TModeOption(const TModeOption&) = delete;
  TModeOption& operator=(const TModeOption&) = delete;

  // Gives option number 1 with a pointer to desc, so the result is only usable while this object
  // lives.
  [[nodiscard]] TSaneOption Option() const { return {1, &desc}; }

  std::vector<std::string> texts;
  std::vector<SANE_String_Const> list;
  SANE_Option_Descriptor desc{};
};

// Each case pairs the entries with what PickMode must return for colour (true) and for grey
// (false), or nullopt when no entry qualifies.
TEST(ImageOptions, PickModeFindsColourAndGreyByTheirWords) {
  struct TCase {
    std::vector<std::string> entries;
    std::optional<std::string> colour;
    std::optional<std::string> grey;
  };
  const std::vector<TCase> cases = {
      {{"Lineart", "Gray", "Color"}, "Color", "Gray"},
      // SANE's own names win over earlier entries that merely contain the word.
      {{"Color Dither", "Gray Halftone", "Color", "Gray"}, "Color", "Gray"},
      {{"Binary", "True Gray", "24bit Color"}, "24bit Color", "True Gray"},
      {{"COLOUR HALFTONE", "Colour", "Grey"}, "Colour", "Grey"},
      {{"RGB", "gray16"}, "RGB", "gray16"},
      {{"Lineart", "Halftone", "Grayscale Dither", "Binary Color"}, std::nullopt, std::nullopt},
      {{}, std::nullopt, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.entries));
    const TModeOption mode(c.entries);
    EXPECT_EQ(PickMode(mode.Option(), true), c.colour);
    EXPECT_EQ(PickMode(mode.Option(), false), c.grey);
  }
}

// Each copy of the descriptor breaks one requirement, the string-list constraint or the string
// type, and either alone makes PickMode give nullopt.
TEST(ImageOptions, PickModeWantsAStringList) {
  const TModeOption mode({"Color", "Gray"});
  SANE_Option_Descriptor noList = mode.desc;
  noList.constraint_type = SANE_CONSTRAINT_NONE;
  EXPECT_EQ(PickMode({1, &noList}, true), std::nullopt);
  SANE_Option_Descriptor number = mode.desc;
  number.type = SANE_TYPE_INT;
  EXPECT_EQ(PickMode({1, &number}, false), std::nullopt);
}

// The level lives on -100..100 and lands at the same fraction of the device range. For example,
// level 0 on 0..255 is halfway, which gives 127.5.
TEST(ImageOptions, LevelValueTakesTheSamePointOfTheDevicesRange) {
  const SANE_Range symmetric{-100, 100, 1};
  const SANE_Range bytes{0, 255, 1};
  // Fixed-point bounds. The middle level gives 1.0, so the result is in real units rather than the
  // raw fixed word.
  const SANE_Range fixed{SANE_FIX(0.0), SANE_FIX(2.0), 0};
  // For a list, the level is placed on the span 0..100. Level 10 gives (10+100)/200*100 = 55, and
  // the nearest entry is 50. Level -50 gives 25, which is equally near 0 and 50, and the first one
  // wins.
  const SANE_Word steps[] = {3, 0, 50, 100}; // the count, then the values
  const auto descriptor = [](SANE_Value_Type type, SANE_Constraint_Type constraint) {
    SANE_Option_Descriptor desc{};
    desc.name = "brightness";
    desc.type = type;
    // One word in size, so the option holds a single value rather than an array.
    desc.size = sizeof(SANE_Word);
    desc.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    desc.constraint_type = constraint;
    return desc;
  };
  SANE_Option_Descriptor symmetricDesc = descriptor(SANE_TYPE_INT, SANE_CONSTRAINT_RANGE);
  symmetricDesc.constraint.range = &symmetric;
  SANE_Option_Descriptor bytesDesc = descriptor(SANE_TYPE_INT, SANE_CONSTRAINT_RANGE);
  bytesDesc.constraint.range = &bytes;
  SANE_Option_Descriptor fixedDesc = descriptor(SANE_TYPE_FIXED, SANE_CONSTRAINT_RANGE);
  fixedDesc.constraint.range = &fixed;
  SANE_Option_Descriptor listDesc = descriptor(SANE_TYPE_INT, SANE_CONSTRAINT_WORD_LIST);
  listDesc.constraint.word_list = steps;
  // With no constraint there are no bounds, and the level is returned as it stands.
  const SANE_Option_Descriptor freeDesc = descriptor(SANE_TYPE_INT, SANE_CONSTRAINT_NONE);

  struct TCase {
    std::string label;
    const SANE_Option_Descriptor* desc;
    std::int32_t level;
    double expected;
  };
  const std::vector<TCase> cases = {
      {"-100..100 keeps the level", &symmetricDesc, 37, 37},
      {"-100..100 at the bottom", &symmetricDesc, -100, -100},
      {"0..255 at the bottom", &bytesDesc, -100, 0},
      {"0..255 in the middle", &bytesDesc, 0, 127.5},
      {"0..255 at the top", &bytesDesc, 100, 255},
      {"fixed-point 0..2 in the middle", &fixedDesc, 0, 1.0},
      {"a list: the nearest value (55 -> 50)", &listDesc, 10, 50},
      {"a list: the top", &listDesc, 100, 100},
      {"a list: two as near, the first (25 -> 0)", &listDesc, -50, 0},
      {"no bounds: the level itself", &freeDesc, 42, 42},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Compared as doubles, since expected values such as 127.5 are not whole numbers.
    EXPECT_DOUBLE_EQ(LevelValue({1, c.desc}, c.level), c.expected);
  }
}

} // namespace
} // namespace fq
