#include "imaging/TextTrim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fq {
namespace {

TEST(TextTrim, CutsBlanksAndControlCharactersAtTheEndsOnly) {
  struct TCase {
    std::string text;
    std::string trimmed;
  };
  const std::vector<TCase> cases = {
      {"  holiday \t", "holiday"},
      {"my photo", "my photo"}, // a blank inside stays
      {"   ", ""},
      {"", ""},
      {" \tHoliday \n", "Holiday"},
      {"\r\n\v\fname\x1F\x01", "name"},          // every control character counts
      {std::string("\0name\0", 6), "name"},     // NUL too
      {"\x7Fname\x7F", "\x7Fname\x7F"},         // DEL is above the space
      {"\xC2\xA0" "Fot\xC3\xB3\xC2\xA0", "\xC2\xA0" "Fot\xC3\xB3\xC2\xA0"}, // UTF-8 bytes stay
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TrimText(c.text), c.trimmed) << '"' << c.text << '"';
}

} // namespace
} // namespace fq
