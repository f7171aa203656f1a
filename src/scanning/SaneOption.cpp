/*
 * Looks up options of an open SANE device by name and converts their values between doubles, text
 * and SANE words. Low-level helpers call sane_control_option and throw ESaneError with the bare
 * reason. The public accessors build on them. The outer layer (LookUpOption, WriteNumber,
 * ReadOptionText, WriteOptionText) catches ESaneError and rethrows it as EWIAException naming the
 * option and value.
 */
#include "scanning/SaneOption.h"

#include "scanning/NameText.h"
#include "scanning/SaneDevice.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace fq {

namespace {

// Blanks at the ends are trimmed and one leading '+' is skipped, since std::from_chars takes no
// plus sign. Empty text, trailing characters, infinity and NaN give nothing. Example: " +12.5 "
// gives 12.5, while "12px" and "+" give nothing.
std::optional<double> ParseNumber(std::string_view text) {
  const std::string trimmed = TrimBlanks(text);
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  if (first != last && *first == '+')
    ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last || !std::isfinite(value))
    return std::nullopt;
  return value;
}

double WordToNumber(const TSaneOption& option, SANE_Word word) {
  // Fixed-point words hold the value times 65536, which SANE_UNFIX divides back out; integer words
  // are taken as they are.
  return option.desc->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

SANE_Word NumberToWord(const TSaneOption& option, double value) {
  const double scaled = option.desc->type == SANE_TYPE_FIXED ? value * (1 << SANE_FIXED_SCALE_SHIFT) : value;
  // The limits are where lround would leave the 32-bit range: 2147483647.4 still rounds to
  // 2147483647, but 2147483647.5 would not. A fixed option's 12.5 is scaled to 819200 before this
  // check.
  if (!std::isfinite(scaled) || scaled >= 2147483647.5 || scaled <= -2147483648.5)
    throw ESaneError("the value is out of range");
  return static_cast<SANE_Word>(std::lround(scaled));
}

std::vector<SANE_Word> GetWords(SANE_Handle handle, const TSaneOption& option) {
  // Room for at least the size the device declares, so a wrong size cannot overrun.
  const std::size_t count =
      std::max<std::size_t>(1, (static_cast<std::size_t>(std::max(option.desc->size, 0)) + sizeof(SANE_Word) - 1) /
                                   sizeof(SANE_Word));
  // The word count is the declared size in bytes rounded up to whole words, at least one: size 12
  // gives 3, 6 gives 2, and 0 or a negative size gives 1.
  std::vector<SANE_Word> words(count, 0);
  const SANE_Status status = sane_control_option(handle, option.index, SANE_ACTION_GET_VALUE, words.data(), nullptr);
  if (status != SANE_STATUS_GOOD)
    throw ESaneError(SaneStatusText(status));
  return words;
}

void CheckSettable(const TSaneOption& option) {
  // Inactive is checked before read-only, so an option that is both reports that it is inactive.
  if (!IsActive(option))
    throw ESaneError("the property is inactive");
  if (!SANE_OPTION_IS_SETTABLE(option.desc->cap))
    throw ESaneError("the property is read-only");
}

void SetWord(SANE_Handle handle, const TSaneOption& option, SANE_Word word) {
  CheckSettable(option);
  // Only an option of exactly one word is written: a list of two values has size 8 and is refused.
  if (option.desc->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
    throw ESaneError("the property holds a list of values");
  SANE_Word value = word;
  SANE_Int info = 0;
  const SANE_Status status = sane_control_option(handle, option.index, SANE_ACTION_SET_VALUE, &value, &info);
  if (status != SANE_STATUS_GOOD)
    throw ESaneError(SaneStatusText(status));
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

} // namespace

bool IsActive(const TSaneOption& option) { return SANE_OPTION_IS_ACTIVE(option.desc->cap); }

bool IsWriteable(const TSaneOption& option) {
  return IsActive(option) && SANE_OPTION_IS_SETTABLE(option.desc->cap) && option.desc->type != SANE_TYPE_GROUP;
}

bool IsNumeric(const TSaneOption& option) {
  return option.desc->type == SANE_TYPE_INT || option.desc->type == SANE_TYPE_FIXED;
}

// Option 0's value is the count of options, and its descriptor is read first. The loop starts at 1
// and stops at 100000 whatever count says. Unnamed options and group headings are skipped, and the
// first name matched wins.
std::optional<TSaneOption> FindOption(SANE_Handle handle, std::string_view name) {
  (void)sane_get_option_descriptor(handle, 0);
  SANE_Int count = 0;
  const SANE_Status status = sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
  if (status != SANE_STATUS_GOOD)
    throw ESaneError(SaneStatusText(status));
  for (SANE_Int i = 1; i < count && i < 100000; ++i) {
    const SANE_Option_Descriptor* desc = sane_get_option_descriptor(handle, i);
    if (desc && desc->name && desc->type != SANE_TYPE_GROUP && name == desc->name)
      return TSaneOption{i, desc};
  }
  return std::nullopt;
}

TSaneOption RequireOption(SANE_Handle handle, std::string_view name) {
  const auto option = FindOption(handle, name);
  if (!option)
    throw ESaneError("the device has no such property");
  return *option;
}

double GetNumber(SANE_Handle handle, const TSaneOption& option) {
  if (!IsNumeric(option))
    throw ESaneError("the property is not a number");
  // Only the first word is used, so a list option gives its first value.
  return WordToNumber(option, GetWords(handle, option).front());
}

std::string GetString(SANE_Handle handle, const TSaneOption& option) {
  std::vector<char> buffer(static_cast<std::size_t>(std::max(option.desc->size, 0)) + 1, '\0');
  const SANE_Status status = sane_control_option(handle, option.index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr);
  if (status != SANE_STATUS_GOOD)
    throw ESaneError(SaneStatusText(status));
  // The buffer is one byte longer than the declared size and is forced to end in '\0' after the
  // call, so the text ends even when the backend fills every byte. The string stops at the first
  // '\0'.
  buffer.back() = '\0';
  return std::string(buffer.data());
}

void SetNumber(SANE_Handle handle, const TSaneOption& option, double value) {
  if (!IsNumeric(option))
    throw ESaneError("the property is not a number");
  SetWord(handle, option, NumberToWord(option, value));
}

void SetString(SANE_Handle handle, const TSaneOption& option, const std::string& text) {
  CheckSettable(option);
  // Backends copy up to the declared size out of the buffer and into storage of that
  // size: the buffer is never shorter, and a longer text is refused here.
  if (text.size() + 1 > static_cast<std::size_t>(std::max(option.desc->size, 0)))
    throw ESaneError("the value is too long");
  // The buffer is zero-filled to the full size, so the terminator and the rest are '\0'. With size
  // 8, "abcdefg" fits and "abcdefgh" was refused above; a size of 0 or less refuses even an empty
  // text.
  std::vector<char> buffer(static_cast<std::size_t>(option.desc->size), '\0');
  std::memcpy(buffer.data(), text.data(), text.size());
  SANE_Int info = 0;
  const SANE_Status status = sane_control_option(handle, option.index, SANE_ACTION_SET_VALUE, buffer.data(), &info);
  if (status != SANE_STATUS_GOOD)
    throw ESaneError(SaneStatusText(status));
}

std::optional<TBounds> NumericBounds(const TSaneOption& option) {
  if (!IsNumeric(option))
    return std::nullopt;
  const SANE_Option_Descriptor& desc = *option.desc;
  // Range ends are ordered with min and max, so a range given high to low still yields low <=
  // high.
  if (desc.constraint_type == SANE_CONSTRAINT_RANGE && desc.constraint.range) {
    const double low = WordToNumber(option, desc.constraint.range->min);
    const double high = WordToNumber(option, desc.constraint.range->max);
    return TBounds{std::min(low, high), std::max(low, high)};
  }
  if (desc.constraint_type == SANE_CONSTRAINT_WORD_LIST && desc.constraint.word_list) {
    // Element 0 of a SANE word list is its length, and the values follow. Example: {3, 300, 75,
    // 150} gives low 75 and high 300.
    const SANE_Word count = desc.constraint.word_list[0];
    if (count < 1)
      return std::nullopt;
    TBounds bounds{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (SANE_Word i = 1; i <= count; ++i) {
      const double value = WordToNumber(option, desc.constraint.word_list[i]);
      bounds.low = std::min(bounds.low, value);
      bounds.high = std::max(bounds.high, value);
    }
    return bounds;
  }
  return std::nullopt;
}

double NearestOffered(const TSaneOption& option, double wanted) {
  const SANE_Option_Descriptor& desc = *option.desc;
  if (desc.constraint_type != SANE_CONSTRAINT_WORD_LIST || !desc.constraint.word_list ||
      desc.constraint.word_list[0] < 1)
    return wanted;
  double best = WordToNumber(option, desc.constraint.word_list[1]);
  for (SANE_Word i = 2; i <= desc.constraint.word_list[0]; ++i) {
    const double value = WordToNumber(option, desc.constraint.word_list[i]);
    // Strict < keeps the earlier value on a tie: with the list 150, 300 and a wanted value of 225,
    // the result is 150.
    if (std::fabs(value - wanted) < std::fabs(best - wanted))
      best = value;
  }
  return best;
}

bool OffersNumber(const TSaneOption& option, double value) {
  const SANE_Option_Descriptor& desc = *option.desc;
  // A listed value must match exactly after conversion, so a list of length 0 offers nothing.
  if (desc.constraint_type == SANE_CONSTRAINT_WORD_LIST && desc.constraint.word_list) {
    for (SANE_Word i = 1; i <= desc.constraint.word_list[0]; ++i)
      if (WordToNumber(option, desc.constraint.word_list[i]) == value)
        return true;
    return false;
  }
  // Range ends count as offered. An option without bounds, or one that is not numeric, offers
  // every value.
  const auto bounds = NumericBounds(option);
  return !bounds || (bounds->low <= value && value <= bounds->high);
}

std::string NumberText(double value) {
  char buffer[64];
  // std::to_chars without a format gives the shortest text that reads back as the same double;
  // std::to_string is used only when it reports an error.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc())
    return std::to_string(value);
  return std::string(buffer, end);
}

EWIAException PropertyCheckError(std::string_view name, std::string_view reason) {
  return EWIAException("Failed to check device property " + Quoted(name) + " for existence: " + std::string(reason));
}

EWIAException PropertyGetError(std::string_view name, std::string_view reason) {
  return EWIAException("Failed to get device property " + Quoted(name) + ": " + std::string(reason));
}

EWIAException PropertySetError(std::string_view name, std::string_view value, std::string_view reason) {
  return EWIAException("Failed to set device property " + Quoted(name) + " to " + Quoted(value) + ": " +
                       std::string(reason));
}

std::optional<TSaneOption> LookUpOption(SANE_Handle handle, std::string_view name) {
  try {
    return FindOption(handle, name);
  } catch (const ESaneError& error) {
    throw PropertyCheckError(name, error.what());
  }
}

std::optional<TSaneOption> FindWriteable(SANE_Handle handle, std::string_view name) {
  const auto option = LookUpOption(handle, name);
  // An option that exists but is inactive, read-only or a group heading gives nothing, as does a
  // missing one.
  if (option && IsWriteable(*option))
    return option;
  return std::nullopt;
}

void WriteNumber(SANE_Handle handle, const TSaneOption& option, double value) {
  try {
    SetNumber(handle, option, value);
  } catch (const ESaneError& error) {
    // The option is named by its descriptor's name and the value by NumberText.
    throw PropertySetError(option.desc->name, NumberText(value), error.what());
  }
}

std::string ReadOptionText(SANE_Handle handle, std::string_view name) {
  try {
    const TSaneOption option = RequireOption(handle, name);
    if (!IsActive(option))
      throw ESaneError("the property is inactive");
    switch (option.desc->type) {
    case SANE_TYPE_BOOL:
      // Any nonzero first word reads as "true".
      return GetWords(handle, option).front() ? "true" : "false";
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
      const std::vector<SANE_Word> words = GetWords(handle, option);
      // Values are shown for the declared size in whole words, at least one and no more than
      // GetWords read: size 12 gives three values, as in "1,2,3".
      const std::size_t count =
          std::max<std::size_t>(1, static_cast<std::size_t>(std::max(option.desc->size, 0)) / sizeof(SANE_Word));
      std::string text;
      for (std::size_t i = 0; i < count && i < words.size(); ++i)
        text += (i ? "," : "") + NumberText(WordToNumber(option, words[i]));
      return text;
    }
    case SANE_TYPE_STRING:
      return GetString(handle, option);
    // Any other type, such as a button or a group, has no value to read.
    default:
      throw ESaneError("the property has no value");
    }
  } catch (const ESaneError& error) {
    throw PropertyGetError(name, error.what());
  }
}

void WriteOptionText(SANE_Handle handle, std::string_view name, const std::string& value) {
  try {
    const TSaneOption option = RequireOption(handle, name);
    // There is no active check here: SetWord, SetString and the button case go through
    // CheckSettable, and SetNumber goes through SetWord.
    switch (option.desc->type) {
    case SANE_TYPE_BOOL: {
      const std::string word = LowerBytes(TrimBlanks(value));
      // Text is matched after trimming and lowering, so " Yes " sets SANE_TRUE and "on" is
      // refused.
      if (word == "true" || word == "yes" || word == "1")
        SetWord(handle, option, SANE_TRUE);
      else if (word == "false" || word == "no" || word == "0")
        SetWord(handle, option, SANE_FALSE);
      else
        throw ESaneError("not a switch value");
      break;
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
      const auto number = ParseNumber(value);
      if (!number)
        throw ESaneError("not a number");
      SetNumber(handle, option, *number);
      break;
    }
    case SANE_TYPE_STRING:
      SetString(handle, option, value);
      break;
    case SANE_TYPE_BUTTON: {
      CheckSettable(option);
      // A button takes no value: it is pressed by SET_VALUE with a null pointer.
      const SANE_Status status = sane_control_option(handle, option.index, SANE_ACTION_SET_VALUE, nullptr, nullptr);
      if (status != SANE_STATUS_GOOD)
        throw ESaneError(SaneStatusText(status));
      break;
    }
    default:
      throw ESaneError("the property has no value");
    }
  } catch (const ESaneError& error) {
    // The refused value is quoted as the caller gave it, neither trimmed nor parsed.
    throw PropertySetError(name, value, error.what());
  }
}

} // namespace fq
