/*
 * Drives SANE scanners for TWIAScan. SetOpen starts libsane and lists the devices under readable
 * names that are unique ignoring case, and SetSelectedDevice opens one of them and reads its
 * resolution range. The setters keep brightness, contrast, resolution and the scan area as plain
 * values, clamped to the open device. PrepareScan writes them to the device's options in a fixed
 * order; PerformScan or TransferImage then reads the image through ReadImage, which assembles the
 * frames into a B,G,R raster and reports progress. Library use is counted process-wide under one
 * mutex, and option failures travel as ESaneOption until they are rewrapped into EWIAException
 * texts that name the option.
 */
#include "scanning/WIAScan.h"

#include "widgets/Prompter.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace fq {

namespace {

// Millimetres per inch, used to turn a bed axis given in mm into inches.
constexpr double kMmPerInch = 25.4;
// The resolution range SetSelectedDevice starts from; it stays in force when the device offers no
// resolution option with bounds.
constexpr std::int32_t kDefaultMaxDPI = 12000;
constexpr std::int32_t kDefaultMinDPI = 1;
// Bytes asked for per sane_read: large enough to keep the calls few, small enough that a
// cancel request is noticed soon.
constexpr SANE_Int kReadBlock = 128 * 1024;
// A line longer than this is not a scanner's line but a broken description of one.
constexpr SANE_Int kMaxBytesPerLine = 256 * 1024 * 1024;

// Why one SANE option could not be read or written. The public accessors wrap the reason
// into the component's own texts, which name the option.
class ESaneOption : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A function-local static, so the mutex exists before any TSaneLibraryUse on any thread needs it.
std::mutex& SaneMutex() {
  static std::mutex mutex;
  return mutex;
}
// Counts the TSaneLibraryUse objects alive; sane_init runs when it goes from 0 to 1, and sane_exit
// when it falls back to 0.
int gSaneUsers = 0; // guarded by SaneMutex()

// Strips only space, tab, CR and LF from both ends; other whitespace is kept. Example: "
// Canon\r\n" becomes "Canon".
std::string Trimmed(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return std::string(text);
}

// Bytes go through unsigned char, so std::tolower never receives a negative value from bytes above
// 127, such as those of UTF-8 names.
std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// std::to_chars writes the shortest text that reads back as the same double, e.g. 25.4 gives
// "25.4" rather than "25.400000"; std::to_string is used only when the 64-byte buffer is refused.
std::string NumberText(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc())
    return std::to_string(value);
  return std::string(buffer, end);
}

// Accepts one whole decimal number with surrounding blanks and an optional leading '+', which
// std::from_chars alone rejects. " +3.5 " gives 3.5; "", "3x", "inf" and "nan" give nothing, the
// last two because they are not finite.
std::optional<double> ParseNumber(std::string_view text) {
  const std::string trimmed = Trimmed(text);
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

// A null text from sane_strstatus falls back to the status number, so a message always carries a
// reason.
std::string StatusText(SANE_Status status) {
  const char* text = sane_strstatus(status);
  return text ? std::string(text) : "SANE status " + std::to_string(static_cast<int>(status));
}

// --- Options --------------------------------------------------------------------------

struct TOption {
  // The option's number on the open device; FindOption only hands out 1 and up, since 0 holds the
  // option count.
  SANE_Int index = 0;
  // The descriptor belongs to the backend; FindOption fetches it again before each use because it
  // may change after a write.
  const SANE_Option_Descriptor* desc = nullptr;
};

// Active and settable come from the capability bits of the descriptor; an inactive option has no
// value that counts at present.
bool IsActive(const TOption& option) { return SANE_OPTION_IS_ACTIVE(option.desc->cap); }

// Group entries only head sections of the option list and carry no value, so they never count as
// writeable.
bool IsWriteable(const TOption& option) {
  return IsActive(option) && SANE_OPTION_IS_SETTABLE(option.desc->cap) && option.desc->type != SANE_TYPE_GROUP;
}

// Only these two types are read and written as numbers; FIXED values are converted with SANE_UNFIX
// and back.
bool IsNumeric(const TOption& option) {
  return option.desc->type == SANE_TYPE_INT || option.desc->type == SANE_TYPE_FIXED;
}

// Looks the option up afresh: after a write the device may have rebuilt its options,
// and some backends accept a write only to an option whose description was just read.
std::optional<TOption> FindOption(SANE_Handle handle, std::string_view name) {
  (void)sane_get_option_descriptor(handle, 0);
  // Option 0 holds the number of options, read as an integer; a refused read becomes ESaneOption
  // with SANE's text.
  SANE_Int count = 0;
  const SANE_Status status = sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
  if (status != SANE_STATUS_GOOD)
    throw ESaneOption(StatusText(status));
  // The loop stops at 100000 whatever count the device reports; names compare exactly, and the
  // first match wins.
  for (SANE_Int i = 1; i < count && i < 100000; ++i) {
    const SANE_Option_Descriptor* desc = sane_get_option_descriptor(handle, i);
    if (desc && desc->name && desc->type != SANE_TYPE_GROUP && name == desc->name)
      return TOption{i, desc};
  }
  return std::nullopt;
}

// Like FindOption, but a missing option becomes an error with a text that fits into the caller's
// message.
TOption RequireOption(SANE_Handle handle, std::string_view name) {
  const auto option = FindOption(handle, name);
  if (!option)
    throw ESaneOption("the device has no such property");
  return *option;
}

// FIXED words are 16.16 fixed point, so the word 1664614 reads as about 25.4.
double WordToNumber(const TOption& option, SANE_Word word) {
  return option.desc->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

// For FIXED, 25.4 becomes 25.4 * 65536 = 1664614.4, rounded to 1664614. NaN, infinity and values
// that do not fit a 32-bit word are refused instead of wrapping.
SANE_Word NumberToWord(const TOption& option, double value) {
  const double scaled = option.desc->type == SANE_TYPE_FIXED ? value * (1 << SANE_FIXED_SCALE_SHIFT) : value;
  if (!std::isfinite(scaled) || scaled >= 2147483647.5 || scaled <= -2147483648.5)
    throw ESaneOption("the value is out of range");
  return static_cast<SANE_Word>(std::lround(scaled));
}

// The count rounds the declared byte size up to whole words: a size of 6 gives 2 words of 4 bytes,
// and a size of 0 or less gives 1, so front() always exists.
std::vector<SANE_Word> GetWords(SANE_Handle handle, const TOption& option) {
  // Room for at least the size the device declares, so a wrong size cannot overrun.
  const std::size_t count =
      std::max<std::size_t>(1, (static_cast<std::size_t>(std::max(option.desc->size, 0)) + sizeof(SANE_Word) - 1) /
                                   sizeof(SANE_Word));
  std::vector<SANE_Word> words(count, 0);
  const SANE_Status status = sane_control_option(handle, option.index, SANE_ACTION_GET_VALUE, words.data(), nullptr);
  if (status != SANE_STATUS_GOOD)
    throw ESaneOption(StatusText(status));
  return words;
}

// The buffer is one byte longer than the declared size and that byte is forced to NUL, so the
// string ends even when the device fills every declared byte.
std::string GetString(SANE_Handle handle, const TOption& option) {
  std::vector<char> buffer(static_cast<std::size_t>(std::max(option.desc->size, 0)) + 1, '\0');
  const SANE_Status status = sane_control_option(handle, option.index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr);
  if (status != SANE_STATUS_GOOD)
    throw ESaneOption(StatusText(status));
  buffer.back() = '\0';
  return std::string(buffer.data());
}

// Only the first word is read, so for a list option this is its first element.
double GetNumber(SANE_Handle handle, const TOption& option) {
  if (!IsNumeric(option))
    throw ESaneOption("the property is not a number");
  return WordToNumber(option, GetWords(handle, option).front());
}

// Inactive is checked before read-only, so an option that is both is reported as inactive.
void CheckSettable(const TOption& option) {
  if (!IsActive(option))
    throw ESaneOption("the property is inactive");
  if (!SANE_OPTION_IS_SETTABLE(option.desc->cap))
    throw ESaneOption("the property is read-only");
}

// Only single-word options are written. SANE's info flags are received here but not examined.
void SetWord(SANE_Handle handle, const TOption& option, SANE_Word word) {
  CheckSettable(option);
  if (option.desc->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
    throw ESaneOption("the property holds a list of values");
  SANE_Word value = word;
  SANE_Int info = 0;
  const SANE_Status status = sane_control_option(handle, option.index, SANE_ACTION_SET_VALUE, &value, &info);
  if (status != SANE_STATUS_GOOD)
    throw ESaneOption(StatusText(status));
}

// A 32-byte option takes at most 31 characters. The rest of the buffer is zero-filled, so the
// value sent always ends in NUL.
void SetString(SANE_Handle handle, const TOption& option, const std::string& text) {
  CheckSettable(option);
  // Backends copy up to the declared size out of the buffer and into storage of that
  // size: the buffer is never shorter, and a longer text is refused here.
  if (text.size() + 1 > static_cast<std::size_t>(std::max(option.desc->size, 0)))
    throw ESaneOption("the value is too long");
  std::vector<char> buffer(static_cast<std::size_t>(option.desc->size), '\0');
  std::memcpy(buffer.data(), text.data(), text.size());
  SANE_Int info = 0;
  const SANE_Status status = sane_control_option(handle, option.index, SANE_ACTION_SET_VALUE, buffer.data(), &info);
  if (status != SANE_STATUS_GOOD)
    throw ESaneOption(StatusText(status));
}

// Conversion errors from NumberToWord and refusals from SetWord both come out as ESaneOption.
void SetNumber(SANE_Handle handle, const TOption& option, double value) {
  if (!IsNumeric(option))
    throw ESaneOption("the property is not a number");
  SetWord(handle, option, NumberToWord(option, value));
}

// Both ends are in the option's own unit, with FIXED values already converted.
struct TBounds {
  double low = 0;
  double high = 0;
};

// The smallest and largest value a numeric option offers (range or list).
std::optional<TBounds> NumericBounds(const TOption& option) {
  // Only INT and FIXED options have numeric bounds; an option without a range or word list gives
  // nothing.
  if (!IsNumeric(option))
    return std::nullopt;
  const SANE_Option_Descriptor& desc = *option.desc;
  // A range whose min and max come reversed is swapped, so low <= high holds in every result.
  if (desc.constraint_type == SANE_CONSTRAINT_RANGE && desc.constraint.range) {
    const double low = WordToNumber(option, desc.constraint.range->min);
    const double high = WordToNumber(option, desc.constraint.range->max);
    return TBounds{std::min(low, high), std::max(low, high)};
  }
  if (desc.constraint_type == SANE_CONSTRAINT_WORD_LIST && desc.constraint.word_list) {
    // The first word of a SANE word list is its length and the values follow at 1..count; an empty
    // list gives no bounds.
    const SANE_Word count = desc.constraint.word_list[0];
    if (count < 1)
      return std::nullopt;
    // Starting at +inf and -inf lets the first value set both ends; the list {75, 300, 150} gives
    // low 75 and high 300.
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

// The value of a list nearest to the wanted one; the value itself for other options.
double NearestOffered(const TOption& option, double wanted) {
  // Ranges and unconstrained options pass the value through untouched; only word lists snap to an
  // entry.
  const SANE_Option_Descriptor& desc = *option.desc;
  if (desc.constraint_type != SANE_CONSTRAINT_WORD_LIST || !desc.constraint.word_list ||
      desc.constraint.word_list[0] < 1)
    return wanted;
  // The strict less-than keeps the earlier entry on a tie: with {75, 150, 300}, 225 is 75 away
  // from both 150 and 300, and 150 is chosen; 200 also gives 150.
  double best = WordToNumber(option, desc.constraint.word_list[1]);
  for (SANE_Word i = 2; i <= desc.constraint.word_list[0]; ++i) {
    const double value = WordToNumber(option, desc.constraint.word_list[i]);
    if (std::fabs(value - wanted) < std::fabs(best - wanted))
      best = value;
  }
  return best;
}

// Word-list entries must match exactly and a range is inclusive; a numeric option with neither
// counts as offering every value.
bool OffersNumber(const TOption& option, double value) {
  const SANE_Option_Descriptor& desc = *option.desc;
  if (desc.constraint_type == SANE_CONSTRAINT_WORD_LIST && desc.constraint.word_list) {
    for (SANE_Word i = 1; i <= desc.constraint.word_list[0]; ++i)
      if (WordToNumber(option, desc.constraint.word_list[i]) == value)
        return true;
    return false;
  }
  const auto bounds = NumericBounds(option);
  return !bounds || (bounds->low <= value && value <= bounds->high);
}

// The entry of a string list that means colour or grey. SANE's own names come first;
// backends that spell them their own way ("Colour", "24bit Color", "True Gray") are
// matched by a word, never by one of the binarising modes.
std::optional<std::string> PickMode(const TOption& option, TWIAIntent intent) {
  // Only string options constrained to a list can be matched; anything else gives nothing, and the
  // caller then leaves the mode alone.
  const SANE_Option_Descriptor& desc = *option.desc;
  if (desc.type != SANE_TYPE_STRING || desc.constraint_type != SANE_CONSTRAINT_STRING_LIST ||
      !desc.constraint.string_list)
    return std::nullopt;
  // First pass: SANE's standard value names, compared exactly.
  const std::string exact = intent == wiColor ? SANE_VALUE_SCAN_MODE_COLOR : SANE_VALUE_SCAN_MODE_GRAY;
  for (const SANE_String_Const* entry = desc.constraint.string_list; *entry; ++entry)
    if (exact == *entry)
      return exact;
  const std::vector<std::string_view> words =
      intent == wiColor ? std::vector<std::string_view>{"color", "colour", "rgb"}
                        : std::vector<std::string_view>{"gray", "grey"};
  // Second pass, ignoring case and in list order. With {"Lineart", "24bit Color"} and colour
  // intent, "Lineart" is skipped and "24bit Color" is returned as the backend spells it.
  for (const SANE_String_Const* entry = desc.constraint.string_list; *entry; ++entry) {
    const std::string lower = Lower(*entry);
    if (lower.find("lineart") != std::string::npos || lower.find("halftone") != std::string::npos ||
        lower.find("binary") != std::string::npos || lower.find("dither") != std::string::npos)
      continue;
    for (const std::string_view word : words)
      if (lower.find(word) != std::string::npos)
        return std::string(*entry);
  }
  return std::nullopt;
}

// The common resolution option comes first; a device with only per-axis options is read through
// its X resolution.
std::optional<TOption> ResolutionOption(SANE_Handle handle) {
  if (auto option = FindOption(handle, SANE_NAME_SCAN_RESOLUTION))
    return option;
  return FindOption(handle, SANE_NAME_SCAN_X_RESOLUTION);
}

// One axis of the bed in the unit of its options: from the lowest top-left value to the
// highest bottom-right value.
struct TAxis {
  // origin and end are positions in the option's unit; unitsPerInch converts them, 25.4 for mm and
  // the optical DPI for pixels.
  double origin = 0;
  double end = 0;
  double unitsPerInch = 0;
  bool hasStart = false; // the device has the top-left option of this axis
};

// An axis needs an active bottom-right option with numeric bounds in mm or pixels; without it
// there is no axis, which HasUsableBed reads as an unusable bed. Example: an active BR-X range of
// 0..215.9 mm gives origin 0, end 215.9 and 25.4 units per inch.
std::optional<TAxis> FindAxis(SANE_Handle handle, std::string_view startName, std::string_view endName,
                              double opticalDPI) {
  const auto endOption = FindOption(handle, endName);
  if (!endOption || !IsActive(*endOption))
    return std::nullopt;
  const auto endBounds = NumericBounds(*endOption);
  if (!endBounds)
    return std::nullopt;
  TAxis axis;
  switch (endOption->desc->unit) {
  case SANE_UNIT_MM:
    axis.unitsPerInch = kMmPerInch;
    break;
  case SANE_UNIT_PIXEL:
    // Pixels of a scan area count at the device's own (optical) resolution.
    if (opticalDPI <= 0)
      return std::nullopt;
    axis.unitsPerInch = opticalDPI;
    break;
  default:
    return std::nullopt;
  }
  // Without a usable top-left option, the origin is the low end of the bottom-right range.
  axis.origin = endBounds->low;
  axis.end = endBounds->high;
  if (const auto startOption = FindOption(handle, startName); startOption && IsActive(*startOption)) {
    if (const auto startBounds = NumericBounds(*startOption)) {
      axis.origin = startBounds->low;
      axis.hasStart = true;
    }
  }
  // An empty or inverted axis is refused; the negated comparison also refuses NaN ends.
  if (!(axis.end > axis.origin))
    return std::nullopt;
  return axis;
}

// The highest resolution offered stands for the optical resolution. It is 0 when there is no
// resolution option or it has no bounds, which makes pixel-unit axes unusable.
double OpticalDPI(SANE_Handle handle) {
  const auto option = ResolutionOption(handle);
  if (!option)
    return 0;
  const auto bounds = NumericBounds(*option);
  return bounds ? bounds->high : 0;
}

// --- The transfer ---------------------------------------------------------------------

// One scan on the device. SANE wants sane_cancel after the last frame as well as to
// stop early, so it is called whichever way the scan ends.
class TScanRun {
public:
  // Holds the handle only; the device itself stays owned by TSaneDevice.
  explicit TScanRun(SANE_Handle handle) : FHandle(handle) {}
  // The destructor cancels too, so a return or an exception anywhere in ReadImage still ends the
  // scan on the device.
  ~TScanRun() { Cancel(); }
  TScanRun(const TScanRun&) = delete;
  TScanRun& operator=(const TScanRun&) = delete;
  void Cancel() noexcept {
    // FCancelled makes Cancel run once: an explicit cancel followed by the destructor calls
    // sane_cancel a single time.
    if (!FCancelled) {
      FCancelled = true;
      sane_cancel(FHandle);
    }
  }

private:
  SANE_Handle FHandle;
  bool FCancelled = false;
};

// Scales 0..65535 to 0..255 with rounding: 65535 gives 255, 32768 gives (32768*255+32767)/65535 =
// 128, and 0 gives 0. memcpy reads the sample even when it is not 2-byte aligned.
inline std::uint8_t Scale16(const SANE_Byte* sample) {
  std::uint16_t value = 0;
  std::memcpy(&value, sample, sizeof value); // SANE sends 16-bit samples in the host's byte order
  return static_cast<std::uint8_t>((static_cast<unsigned>(value) * 255u + 32767u) / 65535u);
}

// Bits are packed most significant first: pixel 10 is bit 5 of byte 1 (7 - 10 % 8 = 5).
inline bool Bit(const SANE_Byte* line, std::size_t index) { return ((line[index >> 3] >> (7 - (index & 7))) & 1) != 0; }

// Channel of a single-colour frame inside a B,G,R pixel.
int ChannelOffset(SANE_Frame format) {
  // Pixels are stored blue, green, red, so red goes to byte 2, and blue, the default case, goes to
  // byte 0.
  switch (format) {
  case SANE_FRAME_RED:
    return 2;
  case SANE_FRAME_GREEN:
    return 1;
  default:
    return 0;
  }
}

// Turns one received line into width pixels of three bytes each. A single-colour frame writes only
// its own channel, and the other two keep what earlier frames put there.
void DecodeRow(const SANE_Parameters& params, const SANE_Byte* src, std::uint8_t* dst, int width) {
  const std::size_t w = static_cast<std::size_t>(width);
  switch (params.format) {
  // Grey fills all three channels with the same value.
  case SANE_FRAME_GRAY:
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t v = 0;
      // BeginFrame admits only depths 1, 8 and 16, so anything not 8 or 16 is one bit.
      if (params.depth == 8)
        v = src[x];
      else if (params.depth == 16)
        v = Scale16(src + 2 * x);
      else
        v = Bit(src, x) ? 0 : 255; // in grey line art a set bit is black
      dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
    }
    break;
  // BeginFrame refuses RGB at one bit, so this branch only ever reads 8 or 16 bits.
  case SANE_FRAME_RGB:
    for (std::size_t x = 0; x < w; ++x)
      for (std::size_t c = 0; c < 3; ++c) // R, G, B in; B, G, R out
        dst[3 * x + 2 - c] = params.depth == 8 ? src[3 * x + c] : Scale16(src + 2 * (3 * x + c));
    break;
  // The RED, GREEN and BLUE frames of a three-pass scan.
  default: {
    const std::size_t offset = static_cast<std::size_t>(ChannelOffset(params.format));
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t v = 0;
      if (params.depth == 8)
        v = src[x];
      else if (params.depth == 16)
        v = Scale16(src + 2 * x);
      else
        v = Bit(src, x) ? 255 : 0; // in a colour channel a set bit is full intensity
      dst[3 * x + offset] = v;
    }
    break;
  }
  }
}

// The frames of three-pass scanners, each of which carries one channel.
bool IsSingleColour(SANE_Frame format) {
  return format == SANE_FRAME_RED || format == SANE_FRAME_GREEN || format == SANE_FRAME_BLUE;
}

// Puts the frames of one scan together into a raster, line by line as the bytes come.
class TImageAssembler {
public:
  // Checks a frame's description against what can be held and against the frames
  // before it, and makes room for it.
  void BeginFrame(const SANE_Parameters& params) {
    // Only grey, RGB and single-channel frames are understood.
    if (params.format != SANE_FRAME_GRAY && params.format != SANE_FRAME_RGB && !IsSingleColour(params.format))
      throw EWIAException("Unknown image format " + std::to_string(static_cast<int>(params.format)) +
                          " when reading from memory stream");
    if (params.depth != 1 && params.depth != 8 && params.depth != 16)
      throw EWIAException("The scanner sends " + std::to_string(params.depth) +
                          " bits per sample, which this program cannot read.");
    // Colour at one bit a sample: the standard packs the samples of a pixel into
    // neighbouring bits, SANE's own test backend packs each channel of eight pixels into
    // a byte of its own, and scanimage refuses it. Rather than guess, say so.
    if (params.format == SANE_FRAME_RGB && params.depth == 1)
      throw EWIAException("The scanner sends colour at 1 bit per sample, which this program cannot read.");
    // lines -1 means a height not known in advance; 0, anything below -1 and a line without pixels
    // are refused.
    if (params.pixels_per_line < 1 || params.lines == 0 || params.lines < -1)
      throw EWIAException("The scanner sent no image data.");
    // Example: 100 RGB pixels at 16 bits give 300 samples and (300*16+7)/8 = 600 bytes.
    // bytes_per_line may be larger to hold padding, but not smaller and not above
    // kMaxBytesPerLine.
    const std::int64_t samples =
        static_cast<std::int64_t>(params.pixels_per_line) * (params.format == SANE_FRAME_RGB ? 3 : 1);
    const std::int64_t needed = (samples * params.depth + 7) / 8;
    if (params.bytes_per_line < needed || params.bytes_per_line > kMaxBytesPerLine)
      throw EWIAException("The scanner describes its lines inconsistently (" +
                          std::to_string(params.bytes_per_line) + " bytes for " +
                          std::to_string(params.pixels_per_line) + " pixels).");

    // The first frame fixes the kind of scan (one frame or three single-colour frames), the width
    // and the raster; later frames must match it.
    if (FFrames == 0) {
      FSeparate = IsSingleColour(params.format);
      FWidth = params.pixels_per_line;
      // kMaxRasterPixels / width is the tallest raster allowed at this width, and a known height
      // above it is refused at once.
      const std::int64_t limitRows = kMaxRasterPixels / FWidth;
      if (params.lines > 0) {
        if (params.lines > limitRows)
          throw TooLarge();
        FRaster = TRaster(FWidth, params.lines);
      } else {
        // With an unknown height the raster starts at 256 rows (fewer when the limit is lower, but
        // at least 1) and grows as lines arrive.
        FRaster = TRaster(FWidth, static_cast<int>(std::min<std::int64_t>(256, std::max<std::int64_t>(limitRows, 1))));
      }
      // -1 keeps the row count open until the first frame ends.
      FRowLimit = params.lines > 0 ? params.lines : -1;
    } else {
      // Only a three-pass scan may send more than one frame. Each further frame must be
      // single-colour, with the same width and, when it is known, the same height.
      if (!FSeparate || !IsSingleColour(params.format))
        throw EWIAException("The scanner sent an image in frames this program cannot put together.");
      if (params.pixels_per_line != FWidth || (params.lines > 0 && params.lines != FRowLimit))
        throw EWIAException("The colour frames of the scanned image differ in size.");
    }
    // Per-frame state restarts here: the line buffer takes this frame's padded line size and the
    // row count goes back to 0, while the raster keeps the channels of earlier frames.
    FParams = params;
    FLine.assign(static_cast<std::size_t>(params.bytes_per_line), 0);
    FLineFill = 0;
    FRow = 0;
  }

  // Blocks arrive without regard to line ends, so bytes gather in FLine until a whole padded line
  // is there and is decoded. A 128 KiB block with 3000-byte lines gives 43 whole lines and leaves
  // 2072 bytes waiting.
  void Feed(const SANE_Byte* data, std::size_t size) {
    while (size > 0) {
      const std::size_t take = std::min(size, FLine.size() - FLineFill);
      std::memcpy(FLine.data() + FLineFill, data, take);
      FLineFill += take;
      data += take;
      size -= take;
      if (FLineFill == FLine.size()) {
        EmitRow();
        FLineFill = 0;
      }
    }
  }

  // A partly received last line is dropped.
  void EndFrame() {
    if (FFrames == 0 && FRowLimit < 0)
      FRowLimit = FRow; // later frames of a scan of unknown height stop where the first did
    // The shortest frame decides the image height, since rows beyond it lack some channels.
    FMinRows = std::min(FMinRows, FRow);
    // Grey and RGB frames cover all three channels; a single-colour frame sets its own bit, 4 for
    // red, 2 for green and 1 for blue.
    FChannels |= FParams.format == SANE_FRAME_GRAY || FParams.format == SANE_FRAME_RGB
                     ? 7u
                     : 1u << ChannelOffset(FParams.format);
    ++FFrames;
  }

  // Used for progress, where each frame of a three-pass scan counts as a third of the total.
  [[nodiscard]] int ExpectedFrames() const { return FSeparate ? 3 : 1; }

  // All three channel bits (7) must be set. Example: red, green and blue frames of 1000, 998 and
  // 1000 rows give an image 998 rows high.
  TRaster Finish() {
    if (FChannels != 7u)
      throw EWIAException("The scanner did not send all three colours of the image.");
    if (FMinRows <= 0)
      throw EWIAException("The scanner sent no image data.");
    // A raster filled exactly is moved out without copying; otherwise a cropped copy is made,
    // which also drops the unused rows a growing raster added.
    if (FMinRows == FRaster.Height())
      return std::move(FRaster);
    return Cropped(FMinRows);
  }

private:
  // The exception is returned rather than thrown, so callers write throw TooLarge().
  static EWIAException TooLarge() { return EWIAException("The scanned image is too large to hold in memory."); }

  void EmitRow() {
    if (FRowLimit >= 0 && FRow >= FRowLimit)
      return; // more lines than announced: the surplus is not part of the image
    // Reached only while the height is open, because a known height allocated all its rows at once
    // and surplus lines stop above.
    if (FRow >= FRaster.Height())
      Grow();
    DecodeRow(FParams, FLine.data(), FRaster.Row(FRow), FWidth);
    ++FRow;
  }

  // Doubles the height up to the row limit (256, 512, 1024, and so on); once the limit is reached
  // the scan fails as too large.
  void Grow() {
    const std::int64_t limitRows = kMaxRasterPixels / FWidth;
    if (FRaster.Height() >= limitRows)
      throw TooLarge();
    const int rows = static_cast<int>(std::min<std::int64_t>(limitRows, static_cast<std::int64_t>(FRaster.Height()) * 2));
    FRaster = CopyRows(FRaster, FRaster.Height(), rows);
  }

  // Keeps the first rows rows and drops the rest.
  TRaster Cropped(int rows) { return CopyRows(FRaster, rows, rows); }

  // A raster of the given height holding the first `copy` rows of source.
  TRaster CopyRows(const TRaster& source, int copy, int height) const {
    // Rows past copy stay as the TRaster constructor made them.
    TRaster result(FWidth, height);
    const std::size_t rowBytes = static_cast<std::size_t>(FWidth) * 3;
    for (int y = 0; y < copy; ++y)
      std::memcpy(result.Row(y), source.Row(y), rowBytes);
    return result;
  }

  // The parameters of the current frame, which DecodeRow needs for its format and depth.
  SANE_Parameters FParams{};
  // True for a three-pass scan.
  bool FSeparate = false;
  int FWidth = 0;
  int FRowLimit = -1; // rows kept per frame; -1 while the first frame's height is open
  int FRow = 0;
  int FFrames = 0;
  // Starts at INT_MAX, so the first EndFrame sets it.
  int FMinRows = INT_MAX;
  unsigned FChannels = 0; // bit 0 blue, 1 green, 2 red
  TRaster FRaster;
  // Holds one padded line at a time; FLineFill counts the bytes in it so far.
  std::vector<SANE_Byte> FLine;
  std::size_t FLineFill = 0;
};

// Example: frame 1 of 3 with 1000-byte frames and 500 bytes read gives 1500 done of 3000, 50
// percent. Callers pass only frameBytes > 0, so total is never 0.
int Percent(int frame, int frames, std::int64_t frameRead, std::int64_t frameBytes) {
  const std::int64_t total = frameBytes * frames;
  const std::int64_t done = frameBytes * frame + std::min(frameRead, frameBytes);
  return static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
}

// Reads one image. Returns nothing when the scan was cancelled, here or by the device.
std::optional<TRaster> ReadImage(SANE_Handle handle, const std::atomic<bool>& cancel,
                                 const std::function<void(int)>& progress) {
  // Declared first, so it is destroyed last and every way out of the function cancels the scan.
  TScanRun run(handle);
  TImageAssembler image;
  std::vector<SANE_Byte> buffer(static_cast<std::size_t>(kReadBlock));
  // At most three frames: a three-pass scan needs three, and a fourth start is refused.
  for (int frame = 0;; ++frame) {
    if (frame >= 3)
      throw EWIAException("The scanner sent more frames than one image has.");
    // A cancel request is honoured between frames as well as between reads.
    if (cancel.load()) {
      run.Cancel();
      return std::nullopt;
    }
    SANE_Status status = sane_start(handle);
    // A cancel from the device ends the image without an error, and run's destructor still calls
    // sane_cancel.
    if (status == SANE_STATUS_CANCELLED)
      return std::nullopt;
    if (status != SANE_STATUS_GOOD)
      throw EWIAException("Failed to start scanning: " + StatusText(status));
    SANE_Parameters params{};
    status = sane_get_parameters(handle, &params);
    if (status != SANE_STATUS_GOOD)
      throw EWIAException("Failed to get scan parameters: " + StatusText(status));
    image.BeginFrame(params);

    const int frames = image.ExpectedFrames();
    // frameBytes is -1 when the height is unknown, and progress is then reported as -1.
    const std::int64_t frameBytes =
        params.lines > 0 ? static_cast<std::int64_t>(params.lines) * params.bytes_per_line : -1;
    std::int64_t frameRead = 0;
    progress(frameBytes > 0 ? Percent(frame, frames, 0, frameBytes) : -1);
    for (;;) {
      if (cancel.load()) {
        run.Cancel();
        return std::nullopt;
      }
      SANE_Int length = 0;
      // Each call asks for at most kReadBlock bytes, and cancel.load() is checked before each
      // call.
      status = sane_read(handle, buffer.data(), kReadBlock, &length);
      if (status == SANE_STATUS_EOF)
        break;
      if (status == SANE_STATUS_CANCELLED)
        return std::nullopt;
      if (status != SANE_STATUS_GOOD)
        throw EWIAException("Failed to read from the scanner: " + StatusText(status));
      // A length outside 0..kReadBlock does not fit the buffer and is refused.
      if (length < 0 || length > kReadBlock)
        throw EWIAException("Failed to read from the scanner: the device returned a block of " +
                            std::to_string(length) + " bytes.");
      image.Feed(buffer.data(), static_cast<std::size_t>(length));
      frameRead += length;
      progress(frameBytes > 0 ? Percent(frame, frames, frameRead, frameBytes) : -1);
    }
    image.EndFrame();
    // last_frame from the device ends the loop; otherwise sane_start is called again for the next
    // frame.
    if (params.last_frame)
      break;
  }
  // Finish can still throw when channels or rows are missing.
  return image.Finish();
}

} // namespace

// --- Process-wide SANE ------------------------------------------------------------------

// One use of libsane: the first starts it, the last shuts it down.
class TSaneLibraryUse {
public:
  // Under the mutex, the first user calls sane_init. If it fails, the exception leaves the count
  // unchanged, so the next use tries again.
  TSaneLibraryUse() {
    const std::lock_guard<std::mutex> lock(SaneMutex());
    if (gSaneUsers == 0) {
      SANE_Int version = 0;
      const SANE_Status status = sane_init(&version, nullptr);
      if (status != SANE_STATUS_GOOD)
        throw EWIAException("SANE could not be started: " + StatusText(status));
    }
    ++gSaneUsers;
  }
  // The last user to go calls sane_exit, under the same mutex.
  ~TSaneLibraryUse() {
    const std::lock_guard<std::mutex> lock(SaneMutex());
    if (--gSaneUsers == 0)
      sane_exit();
  }
  TSaneLibraryUse(const TSaneLibraryUse&) = delete;
  TSaneLibraryUse& operator=(const TSaneLibraryUse&) = delete;
};

// An open SANE device. It holds its own use of the library, so SANE cannot be shut
// down while the device is open.
class TSaneDevice {
public:
  // Throws ESaneOption with SANE's reason when the device refuses the connection; the
  // caller names the device in its own text.
  explicit TSaneDevice(const std::string& saneName) {
    // On failure the handle is cleared so nothing is closed, and the FLibrary member, already
    // constructed, gives up its use as the exception unwinds.
    const SANE_Status status = sane_open(saneName.c_str(), &FHandle);
    if (status != SANE_STATUS_GOOD) {
      FHandle = nullptr;
      throw ESaneOption(StatusText(status));
    }
  }
  // The device is closed in the destructor body, which runs before FLibrary is destroyed.
  ~TSaneDevice() {
    if (FHandle)
      sane_close(FHandle);
  }
  TSaneDevice(const TSaneDevice&) = delete;
  TSaneDevice& operator=(const TSaneDevice&) = delete;

  [[nodiscard]] SANE_Handle Handle() const { return FHandle; }

private:
  TSaneLibraryUse FLibrary; // first member: started before the device opens, ended after it closes
  SANE_Handle FHandle = nullptr;
};

// --- TWIAScan -----------------------------------------------------------------------------

TWIAScan::TWIAScan(Prompter& prompter) : FPrompter(prompter) {}

// Default destruction releases the selected device and the library use through their owning
// pointers.
TWIAScan::~TWIAScan() = default;

// Guards every device operation; SetOpen(true) must have run first.
void TWIAScan::CheckOpen() const {
  if (!FOpen)
    throw EWIAException("WIAScan component not open for operation!");
}

// A name must be chosen and its device opened. A failed connect leaves FSel set but no device,
// which reports as invalid.
void TWIAScan::CheckDevice() const {
  if (Trimmed(FSel).empty())
    throw EWIAException("No device selected.");
  if (!FSelDevice)
    throw EWIAException("Selected device is invalid.");
}

// Closing only clears FOpen; the device list, any opened device and the library use stay. Opening
// rebuilds the list every time.
void TWIAScan::SetOpen(bool value) {
  FOpen = value;
  if (!value)
    return;
  FDevices.clear();
  FSaneNames.clear();
  try {
    // The library is started once per component and kept across reopens.
    if (!FLibrary)
      FLibrary = std::make_unique<TSaneLibraryUse>();
    const SANE_Device** list = nullptr;
    // Network scanners count too: a flatbed on the network is as good as one on USB.
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    // A failed device query reports that there is no SANE; any exception, such as a failing
    // sane_init, does the same in the catch below.
    if (status != SANE_STATUS_GOOD) {
      FWIAPresent = wpNo;
      return;
    }
    FWIAPresent = wpYes;
    std::vector<std::string> taken; // lower-case names, since the scan dialog compares ignoring case
    for (std::size_t i = 0; list && list[i]; ++i) {
      const SANE_Device& device = *list[i];
      if (!device.name)
        continue;
      const std::string vendor = Trimmed(device.vendor ? device.vendor : "");
      const std::string model = Trimmed(device.model ? device.model : "");
      // The shown name is "vendor model", or whichever of the two is there, else SANE's own device
      // name.
      std::string base = vendor.empty() ? model : model.empty() ? vendor : vendor + " " + model;
      if (base.empty())
        base = device.name;
      std::string name = base;
      // Names are made unique ignoring case: two "Canon LiDE" devices become "Canon LiDE" and
      // "Canon LiDE (2)". FSaneNames keeps the name to open at the same index.
      for (int n = 2; std::find(taken.begin(), taken.end(), Lower(name)) != taken.end(); ++n)
        name = base + " (" + std::to_string(n) + ")";
      taken.push_back(Lower(name));
      FDevices.push_back(name);
      FSaneNames.emplace_back(device.name);
    }
  } catch (const std::exception&) {
    FWIAPresent = wpNo;
  }
}

// Drops and closes the previous device first and resets the DPI range, so a failed selection
// leaves no device and the range 1..12000.
void TWIAScan::SetSelectedDevice(const std::string& name) {
  CheckOpen();
  FSelDevice.reset();
  FMinDPI = kDefaultMinDPI;
  FMaxDPI = kDefaultMaxDPI;
  // An exact, case-sensitive match against the shown names.
  const auto found = std::find(FDevices.begin(), FDevices.end(), name);
  if (found == FDevices.end())
    throw EWIAException("Device named \"" + name + "\" not found!");
  FSel = name;
  try {
    FSelDevice = std::make_unique<TSaneDevice>(FSaneNames[static_cast<std::size_t>(found - FDevices.begin())]);
  } catch (const std::exception& error) {
    throw EWIAException("Failed to connect to device \"" + name + "\": " + error.what());
  }
  try {
    // The device's resolution range replaces the default: 75..4800 gives FMinDPI 75 and FMaxDPI
    // 4800. Fractional ends are rounded inward, and the minimum is held within 1..FMaxDPI.
    if (const auto option = ResolutionOption(FSelDevice->Handle())) {
      if (const auto bounds = NumericBounds(*option)) {
        FMaxDPI = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::floor(bounds->high)));
        FMinDPI = std::clamp<std::int32_t>(static_cast<std::int32_t>(std::ceil(bounds->low)), 1, FMaxDPI);
      }
    }
  } catch (const ESaneOption& error) {
    throw EWIAException("Failed to get device property \"" SANE_NAME_SCAN_RESOLUTION "\": " + std::string(error.what()));
  }
  // The stored DPI and area are then clamped to the new device; with the range above, a DPI of
  // 19200 becomes 4800.
  ClampDPIToDevice();
  AreaClamp();
}

// Uses the range SetSelectedDevice last set.
void TWIAScan::ClampDPIToDevice() { FDPI = std::clamp(FDPI, FMinDPI, FMaxDPI); }

// The value is stored clamped, so the DPI read back may differ from the one given.
void TWIAScan::SetDPI(std::int32_t value) {
  FDPI = value;
  ClampDPIToDevice();
  AreaClamp();
}

// Out-of-range levels are clamped, e.g. 150 becomes 100.
void TWIAScan::SetBrightness(std::int32_t value) noexcept { FBrightness = std::clamp(value, -100, 100); }

void TWIAScan::SetContrast(std::int32_t value) noexcept { FContrast = std::clamp(value, -100, 100); }

void TWIAScan::SetScanArea(TWIAScanArea value) {
  FScanArea = value;
  AreaClamp();
}

// Negative positions and sizes become 0.
void TWIAScan::SetScanStartX(std::int32_t value) {
  FStartX = std::max(value, 0);
  AreaClamp();
}

void TWIAScan::SetScanStartY(std::int32_t value) {
  FStartY = std::max(value, 0);
  AreaClamp();
}

void TWIAScan::SetScanWidth(std::int32_t value) {
  FScWidth = std::max(value, 0);
  AreaClamp();
}

void TWIAScan::SetScanHeight(std::int32_t value) {
  FScHeight = std::max(value, 0);
  AreaClamp();
}

void TWIAScan::AreaClamp() {
  // Settings are values until PrepareScan writes them: without a device there is no bed
  // to clamp to, and a device that cannot describe its bed leaves the area as it is.
  if (!FOpen || !FSelDevice || Trimmed(FSel).empty())
    return;
  // Only the size is clamped, not the start. Example: a bed of 8500 thousandths of an inch at 300
  // DPI allows 2550 pixels, so a width of 3000 becomes 2550. Errors while reading the bed leave
  // the area as it is.
  try {
    if (!HasUsableBed())
      return;
    FScWidth = std::min(FScWidth, BedWidthPix());
    FScHeight = std::min(FScHeight, BedHeightPix());
  } catch (const EWIAException&) {
  }
}

// The caller must make sure a device is open; both axes must be describable for a true result.
bool TWIAScan::HasUsableBed() {
  const SANE_Handle handle = FSelDevice->Handle();
  try {
    const double optical = OpticalDPI(handle);
    return FindAxis(handle, SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_BR_X, optical) &&
           FindAxis(handle, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_Y, optical);
  } catch (const ESaneOption& error) {
    throw EWIAException("Failed to get device property \"" SANE_NAME_SCAN_BR_X "\": " + std::string(error.what()));
  }
}

namespace {

std::int32_t BedThousandths(SANE_Handle handle, std::string_view startName, std::string_view endName) {
  try {
    const auto axis = FindAxis(handle, startName, endName, OpticalDPI(handle));
    if (!axis)
      return 0;
    return static_cast<std::int32_t>(std::lround((axis->end - axis->origin) / axis->unitsPerInch * 1000.0));
  } catch (const ESaneOption& error) {
    throw EWIAException("Failed to get device property \"" + std::string(endName) + "\": " + error.what());
  }
}

} // namespace

// The checks come first, so these throw EWIAException when no device is selected.
std::int32_t TWIAScan::BedWidth() {
  CheckOpen();
  CheckDevice();
  return BedThousandths(FSelDevice->Handle(), SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_BR_X);
}

std::int32_t TWIAScan::BedHeight() {
  CheckOpen();
  CheckDevice();
  return BedThousandths(FSelDevice->Handle(), SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_Y);
}

// The highest offered resolution, rounded down.
std::int32_t TWIAScan::BedWidthDPI() {
  CheckOpen();
  CheckDevice();
  try {
    return static_cast<std::int32_t>(std::floor(OpticalDPI(FSelDevice->Handle())));
  } catch (const ESaneOption& error) {
    throw EWIAException("Failed to get device property \"" SANE_NAME_SCAN_RESOLUTION "\": " + std::string(error.what()));
  }
}

// Reports the same value as the width.
std::int32_t TWIAScan::BedHeightDPI() { return BedWidthDPI(); }

// The bed size at the current DPI, truncated: 8500 thousandths at 600 DPI give 5100 pixels.
std::int32_t TWIAScan::BedWidthPix() {
  return static_cast<std::int32_t>(std::trunc(static_cast<double>(BedWidth()) / 1000.0 * FDPI));
}

std::int32_t TWIAScan::BedHeightPix() {
  return static_cast<std::int32_t>(std::trunc(static_cast<double>(BedHeight()) / 1000.0 * FDPI));
}

// Finds the option by its SANE name, whether active or not.
bool TWIAScan::DeviceHasProperty(const std::string& name) {
  CheckOpen();
  CheckDevice();
  try {
    return FindOption(FSelDevice->Handle(), name).has_value();
  } catch (const ESaneOption& error) {
    throw EWIAException("Failed to check device property \"" + name + "\" for existence: " + error.what());
  }
}

// True only for an active, settable option that is not a group.
bool TWIAScan::DeviceHasWriteableProperty(const std::string& name) {
  CheckOpen();
  CheckDevice();
  try {
    const auto option = FindOption(FSelDevice->Handle(), name);
    return option && IsWriteable(*option);
  } catch (const ESaneOption& error) {
    throw EWIAException("Failed to check device property \"" + name + "\" for existence: " + error.what());
  }
}

// Gives the value as text: booleans as "true" or "false", numbers joined by commas (a 12-byte INT
// option gives three, e.g. "75,150,300"), and strings as the device holds them. Inactive options
// and types without a value are refused.
std::string TWIAScan::GetDeviceProperty(const std::string& name) {
  CheckOpen();
  CheckDevice();
  const SANE_Handle handle = FSelDevice->Handle();
  try {
    const TOption option = RequireOption(handle, name);
    if (!IsActive(option))
      throw ESaneOption("the property is inactive");
    switch (option.desc->type) {
    case SANE_TYPE_BOOL:
      return GetWords(handle, option).front() ? "true" : "false";
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
      const std::vector<SANE_Word> words = GetWords(handle, option);
      // count is the declared number of words, not the rounded-up buffer size, so a padding word
      // is never shown.
      const std::size_t count =
          std::max<std::size_t>(1, static_cast<std::size_t>(std::max(option.desc->size, 0)) / sizeof(SANE_Word));
      std::string text;
      for (std::size_t i = 0; i < count && i < words.size(); ++i)
        text += (i ? "," : "") + NumberText(WordToNumber(option, words[i]));
      return text;
    }
    case SANE_TYPE_STRING:
      return GetString(handle, option);
    default:
      throw ESaneOption("the property has no value");
    }
  } catch (const ESaneOption& error) {
    throw EWIAException("Failed to get device property \"" + name + "\": " + error.what());
  }
}

// Parses the text by the option's type: true/yes/1 and false/no/0 in any case for switches,
// ParseNumber for numbers, and a string up to the declared size. A button is pressed, and value is
// then ignored.
void TWIAScan::SetDeviceProperty(const std::string& name, const std::string& value) {
  CheckOpen();
  CheckDevice();
  const SANE_Handle handle = FSelDevice->Handle();
  try {
    const TOption option = RequireOption(handle, name);
    switch (option.desc->type) {
    case SANE_TYPE_BOOL: {
      const std::string word = Lower(Trimmed(value));
      if (word == "true" || word == "yes" || word == "1")
        SetWord(handle, option, SANE_TRUE);
      else if (word == "false" || word == "no" || word == "0")
        SetWord(handle, option, SANE_FALSE);
      else
        throw ESaneOption("not a switch value");
      break;
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
      const auto number = ParseNumber(value);
      if (!number)
        throw ESaneOption("not a number");
      SetNumber(handle, option, *number);
      break;
    }
    case SANE_TYPE_STRING:
      SetString(handle, option, value);
      break;
    case SANE_TYPE_BUTTON: {
      CheckSettable(option);
      const SANE_Status status = sane_control_option(handle, option.index, SANE_ACTION_SET_VALUE, nullptr, nullptr);
      if (status != SANE_STATUS_GOOD)
        throw ESaneOption(StatusText(status));
      break;
    }
    default:
      throw ESaneOption("the property has no value");
    }
  } catch (const ESaneOption& error) {
    throw EWIAException("Failed to set device property \"" + name + "\" to \"" + value + "\": " + error.what());
  }
}

// Reads the parameters without starting a scan; the height may be -1 when the device does not know
// it.
TWIAScanParameters TWIAScan::ScanParameters() {
  CheckOpen();
  CheckDevice();
  SANE_Parameters params{};
  const SANE_Status status = sane_get_parameters(FSelDevice->Handle(), &params);
  if (status != SANE_STATUS_GOOD)
    throw EWIAException("Failed to get scan parameters: " + StatusText(status));
  TWIAScanParameters result;
  result.width = params.pixels_per_line;
  result.height = params.lines;
  result.depth = params.depth;
  // Anything but grey counts as colour, including a single-channel frame.
  result.color = params.format != SANE_FRAME_GRAY;
  return result;
}

namespace {

// Writes a number to an option and names the option and the value when it is refused.
void WriteNumber(SANE_Handle handle, const TOption& option, double value) {
  // Catches only option errors and rewraps them with the option's name and the number written.
  try {
    SetNumber(handle, option, value);
  } catch (const ESaneOption& error) {
    throw EWIAException("Failed to set device property \"" + std::string(option.desc->name) + "\" to \"" +
                        NumberText(value) + "\": " + error.what());
  }
}

// A missing option and one that cannot be written look the same to callers: both give nothing.
std::optional<TOption> FindWriteable(SANE_Handle handle, std::string_view name) {
  try {
    const auto option = FindOption(handle, name);
    if (option && IsWriteable(*option))
      return option;
    return std::nullopt;
  } catch (const ESaneOption& error) {
    throw EWIAException("Failed to check device property \"" + std::string(name) + "\" for existence: " +
                        error.what());
  }
}

// Brightness and contrast run from -100 to 100 here; devices have ranges of their own
// (-100..100, 0..255, -127..127), so the value is placed at the same point of theirs.
void WriteLevel(SANE_Handle handle, std::string_view name, std::int32_t level) {
  // Levels are skipped silently when the device has no such writeable numeric option.
  const auto option = FindWriteable(handle, name);
  if (!option || !IsNumeric(*option))
    return;
  const auto bounds = NumericBounds(*option);
  double value = level;
  if (bounds)
    value = NearestOffered(*option, bounds->low + (level + 100) / 200.0 * (bounds->high - bounds->low));
  WriteNumber(handle, *option, value);
}

// Sets a resolution option and reads it back: false when the device refuses the value
// or would scan at another one.
bool WriteResolution(SANE_Handle handle, const TOption& option, std::int32_t dpi) {
  // The value is read back after a fresh lookup because a device may store another value: asking
  // 1000 of a device that keeps 1200 returns false.
  try {
    SetNumber(handle, option, dpi);
    const auto again = FindOption(handle, option.desc->name);
    return again && std::lround(GetNumber(handle, *again)) == dpi;
  } catch (const ESaneOption&) {
    return false;
  }
}

} // namespace

// Writes the stored settings in this order: flatbed source, colour mode, 8-bit depth, brightness,
// contrast, resolution, then the area. Returns false after a prompt when there is no usable bed or
// the DPI is refused; other refusals throw.
bool TWIAScan::PrepareScan() {
  CheckOpen();
  CheckDevice();
  const SANE_Handle handle = FSelDevice->Handle();

  if (!HasUsableBed()) {
    // The user is told here; the caller only sees false.
    FPrompter.Ask(TPromptKind::Warning, TPromptButtons::Ok, "Scanner not compatible with this software, sorry!");
    return false;
  }

  // Photos lie on the glass: a device that also has a document feeder scans from the
  // flatbed. A device that will not switch is left as it is.
  try {
    // The first list entry containing "flatbed", in any case, is chosen and written only when it
    // differs from the current value; errors are ignored.
    if (const auto source = FindOption(handle, SANE_NAME_SCAN_SOURCE);
        source && IsWriteable(*source) && source->desc->type == SANE_TYPE_STRING &&
        source->desc->constraint_type == SANE_CONSTRAINT_STRING_LIST && source->desc->constraint.string_list) {
      for (const SANE_String_Const* entry = source->desc->constraint.string_list; *entry; ++entry)
        if (Lower(*entry).find("flatbed") != std::string::npos) {
          if (GetString(handle, *source) != *entry)
            SetString(handle, *source, *entry);
          break;
        }
    }
  } catch (const ESaneOption&) {
  }

  // A mode option that cannot be matched is left alone, but a matched mode that is refused stops
  // the preparation with an exception.
  if (const auto mode = FindWriteable(handle, SANE_NAME_SCAN_MODE)) {
    if (const auto wanted = PickMode(*mode, FIntent)) {
      try {
        SetString(handle, *mode, *wanted);
      } catch (const ESaneOption& error) {
        throw EWIAException("Failed to set device property \"" SANE_NAME_SCAN_MODE "\" to \"" + *wanted +
                            "\": " + error.what());
      }
    }
  }
  // After the mode, which may change the depths on offer.
  if (const auto depth = FindWriteable(handle, SANE_NAME_BIT_DEPTH); depth && IsNumeric(*depth) &&
                                                                     OffersNumber(*depth, 8))
    WriteNumber(handle, *depth, 8);

  WriteLevel(handle, SANE_NAME_BRIGHTNESS, FBrightness);
  WriteLevel(handle, SANE_NAME_CONTRAST, FContrast);

  // resolutionTaken stays true only if the main option and each separate writeable axis option
  // hold exactly FDPI.
  bool resolutionTaken = false;
  try {
    if (const auto resolution = ResolutionOption(handle); resolution && IsWriteable(*resolution)) {
      resolutionTaken = WriteResolution(handle, *resolution, FDPI);
      // Devices that let the axes differ have separate options for them; when active,
      // both must say DPI.
      for (const char* axisName : {SANE_NAME_SCAN_X_RESOLUTION, SANE_NAME_SCAN_Y_RESOLUTION}) {
        // Skipped once a write has failed, and for the option just written, e.g. when the main
        // option found was itself the x-resolution.
        if (!resolutionTaken || axisName == std::string_view(resolution->desc->name))
          continue;
        if (const auto axis = FindOption(handle, axisName); axis && IsWriteable(*axis))
          resolutionTaken = WriteResolution(handle, *axis, FDPI);
      }
    }
  } catch (const ESaneOption&) {
    resolutionTaken = false;
  }
  if (!resolutionTaken) {
    // The message carries the stored DPI number.
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok,
                  "DPI value " + std::to_string(FDPI) +
                      " is not supported on this device through WIA interface. Try one of these DPI values: 75, "
                      "100, 150, 200, 300, 600 or select a different scanning device.");
    return false;
  }

  // The area last: with options in pixels the resolution just written is part of it.
  std::optional<TAxis> axisX, axisY;
  // The bounds are read again after the resolution is written, since axes in pixels depend on it.
  try {
    const double optical = OpticalDPI(handle);
    axisX = FindAxis(handle, SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_BR_X, optical);
    axisY = FindAxis(handle, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_Y, optical);
  } catch (const ESaneOption& error) {
    throw EWIAException("Failed to get device property \"" SANE_NAME_SCAN_BR_X "\": " + std::string(error.what()));
  }
  // An axis that has gone since HasUsableBed ends preparation with an exception.
  if (!axisX || !axisY)
    throw EWIAException("Failed to get device property \"" SANE_NAME_SCAN_BR_X "\": the scan area is no longer offered");
  double left = axisX->origin, top = axisY->origin, right = axisX->end, bottom = axisY->end;
  // A partial area is given in pixels at FDPI and turned into the axis unit: start 300 and width
  // 600 at 300 DPI on an mm axis from 0 give left 25.4 and right 76.2. Otherwise the whole bed is
  // used.
  if (FScanArea == wsaPartial) {
    left = axisX->origin + static_cast<double>(FStartX) / FDPI * axisX->unitsPerInch;
    top = axisY->origin + static_cast<double>(FStartY) / FDPI * axisY->unitsPerInch;
    right = left + static_cast<double>(FScWidth) / FDPI * axisX->unitsPerInch;
    bottom = top + static_cast<double>(FScHeight) / FDPI * axisY->unitsPerInch;
  }
  // The top-left options are written only when the device has them; the bottom-right ones are
  // always written.
  const std::pair<const char*, std::optional<double>> writes[] = {
      {SANE_NAME_SCAN_TL_X, axisX->hasStart ? std::optional<double>(left) : std::nullopt},
      {SANE_NAME_SCAN_TL_Y, axisY->hasStart ? std::optional<double>(top) : std::nullopt},
      {SANE_NAME_SCAN_BR_X, right},
      {SANE_NAME_SCAN_BR_Y, bottom}};
  for (const auto& [optionName, value] : writes) {
    if (!value)
      continue;
    std::optional<TOption> option;
    try {
      // Looked up again by name, since the previous write may have rebuilt the options.
      option = RequireOption(handle, optionName);
    } catch (const ESaneOption& error) {
      throw EWIAException("Failed to set device property \"" + std::string(optionName) + "\" to \"" +
                          NumberText(*value) + "\": " + error.what());
    }
    WriteNumber(handle, *option, *value);
  }
  return true;
}

// FCancel is cleared first, so a cancel set before the call has no effect; false means a refused
// preparation or a failed or cancelled transfer.
bool TWIAScan::PerformScan() {
  CheckOpen();
  CheckDevice();
  FCancel.store(false);
  if (!PrepareScan())
    return false;
  return TransferChecked();
}

// Reads an image with the settings already on the device, without PrepareScan.
bool TWIAScan::TransferImage() {
  CheckOpen();
  CheckDevice();
  FCancel.store(false);
  return TransferChecked();
}

// -1 for unknown progress is always passed on; a percentage goes out only when it exceeds the last
// one, so 5, 5, 4, 7 reach OnScanProgress as 5 and 7.
void TWIAScan::ReportProgress(int percent) {
  if (percent >= 0 && percent <= FLastPercent)
    return;
  if (percent >= 0)
    FLastPercent = percent;
  if (OnScanProgress)
    OnScanProgress(*this, percent);
}

// Resets FLastPercent so the first report, even 0, goes through, then ends in exactly one of three
// ways: OnScanError with the failure, OnScanAbort after a cancel, or the image stored and true
// returned.
bool TWIAScan::TransferChecked() {
  FLastPercent = -1;
  std::optional<TRaster> image;
  const auto fail = [this](const EWIAException& error) {
    if (OnScanError)
      OnScanError(*this, error);
    return false;
  };
  try {
    image = ReadImage(FSelDevice->Handle(), FCancel, [this](int percent) { ReportProgress(percent); });
  } catch (const EWIAException& error) {
    return fail(error);
  } catch (const std::bad_alloc&) {
    // Running out of memory while the raster is built becomes an ordinary transfer error.
    return fail(EWIAException("There is not enough memory for the scanned image."));
  }
  if (!image) {
    if (OnScanAbort)
      OnScanAbort(*this);
    return false;
  }
  // Any earlier graphic is replaced.
  FGraphic = std::move(*image);
  return true;
}

// Moves the image out, leaving FGraphic moved-from until the next transfer stores one.
TRaster TWIAScan::TakeGraphic() noexcept { return std::move(FGraphic); }

} // namespace fq
