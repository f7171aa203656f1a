#include "output/SplitNaming.h"

#include "imaging/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <locale.h>
#include <system_error>
#include <vector>
#include <wctype.h>

namespace fq {
namespace {

bool ValidIndex(const TSplitList& splits, std::ptrdiff_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < splits.size();
}

// The upper-case mapping of the C.UTF-8 locale, which covers all of Unicode whatever
// locale the program runs in; (locale_t)0 when the system lacks it.
locale_t UnicodeCaseLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t UpperCase(char32_t c) {
  if (c < 0x80)
    return (c >= U'a' && c <= U'z') ? c - (U'a' - U'A') : c;
  const locale_t locale = UnicodeCaseLocale();
  if (locale == static_cast<locale_t>(nullptr))
    return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Decodes one UTF-8 sequence at text[pos] and advances pos. A byte that does not start a
// well-formed sequence comes back as a value above the Unicode range, so that it only
// ever equals the same byte.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  if (const auto cp = Utf8CodePoint(text, pos)) {
    pos += cp->second;
    return cp->first;
  }
  return 0x110000u + static_cast<unsigned char>(text[pos++]);
}

} // namespace

std::string SourceBaseName(std::string_view sourceName) {
  const std::size_t slash = sourceName.rfind('/');
  std::string_view name = slash == std::string_view::npos ? sourceName : sourceName.substr(slash + 1);
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos)
    name = name.substr(0, dot);
  return std::string(name);
}

std::string SourceDirectory(std::string_view sourceName) {
  const std::size_t slash = sourceName.rfind('/');
  if (slash == std::string_view::npos)
    return {};
  return std::string(sourceName.substr(0, slash));
}

std::string FormatSuffix(TSaveFileFormat format) {
  // SaveFileFormatFromInt folds a stray stored number into JPEG first.
  return std::string(".") + SaveFileFormatExtension(SaveFileFormatFromInt(static_cast<int>(format)));
}

std::string CompleteFileNameExtension(std::string_view trimmedName, TSaveFileFormat format) {
  // An erased name stays erased: an extension alone would be a hidden file, not a photo.
  if (trimmedName.empty())
    return {};
  // Only ASCII is upper-cased: the endings compared are ASCII, and a full Unicode
  // upper-casing would let a dotless i in ".tıf" pass for ".TIF".
  std::string ending(trimmedName.substr(trimmedName.size() - std::min<std::size_t>(trimmedName.size(), 4)));
  std::transform(ending.begin(), ending.end(), ending.begin(), AsciiUpper);
  std::string name(trimmedName);
  switch (format) {
  case sffPNG:
    if (ending != ".PNG")
      name += ".png";
    break;
  case sffGIF:
    if (ending != ".GIF")
      name += ".gif";
    break;
  case sffTIFF:
    if (ending != ".TIF" && ending != "TIFF")
      name += ".tif";
    break;
  case sffJPEG:
  default:
    if (ending != ".JPG" && ending != "JPEG")
      name += ".jpg";
    break;
  }
  return name;
}

bool IsValidFileName(std::string_view name) {
  // A name that starts with a dot is a folder ("." and "..") or a hidden file, which the
  // user would not find among the photos (".jpg" is an erased name given its extension);
  // a control character (a NUL above all, which would cut the path short when the file
  // is opened) cannot be saved either.
  if (name.empty() || name.front() == '.')
    return false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F)
      return false;
    switch (ch) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return false;
    default:
      break;
    }
  }
  return true;
}

bool SameFileNameIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size())
    if (UpperCase(NextCodePoint(a, i)) != UpperCase(NextCodePoint(b, j)))
      return false;
  return i == a.size() && j == b.size();
}

TFileNameResult CheckSplitName(TSplitList& splits, std::ptrdiff_t index, const TNamingContext& context) {
  if (!ValidIndex(splits, index))
    return fnInvalid;
  TFrame& split = splits[static_cast<std::size_t>(index)];
  TFileNameResult result = IsValidFileName(split.filename) ? fnAvailable : fnInvalid;
  if (result == fnAvailable) {
    // A folder that cannot be searched says nothing about the name; saving will tell.
    std::error_code error;
    if (std::filesystem::exists(context.outputFolder / split.filename, error))
      result = fnTaken;
  }
  split.nameinfo = result;
  return result;
}

namespace {

// The first number from first up that makes base + number + suffix a name no split of
// the list but self bears (case ignored). Each pass tries one number and moves on by the
// number of splits that bear it, until a pass finds it free.
std::uint64_t FirstNumberFreeInList(const TSplitList& splits, std::size_t self, const std::string& base,
                                    const std::string& suffix, std::uint64_t first) {
  std::uint64_t n = first;
  for (;;) {
    const std::string name = base + std::to_string(n) + suffix;
    std::uint64_t equal = 0;
    for (std::size_t j = 0; j < splits.size(); ++j)
      if (j != self && SameFileNameIgnoringCase(splits[j].filename, name))
        ++equal;
    if (equal == 0)
      return n;
    n += equal;
  }
}

} // namespace

void RenameSplit(TSplitList& splits, std::ptrdiff_t index, const TNamingContext& context) {
  if (!ValidIndex(splits, index))
    return;
  const auto self = static_cast<std::size_t>(index);
  TFrame& split = splits[self];
  const std::string base = SourceBaseName(context.sourceName) + "_";
  const std::string suffix = FormatSuffix(context.outputFormat);
  // The search starts at the list's size, not at 1, so that names of earlier splits are
  // not reused when splits before them were deleted.
  split.filename = base + std::to_string(FirstNumberFreeInList(splits, self, base, suffix, splits.size())) + suffix;
  split.directory = SourceDirectory(context.sourceName);
  CheckSplitName(splits, index, context);
}

std::uint64_t RenameSplitToFreeName(TSplitList& splits, std::ptrdiff_t index, const TNamingContext& context,
                                    std::uint64_t from) {
  if (!ValidIndex(splits, index))
    return from;
  const auto self = static_cast<std::size_t>(index);
  TFrame& split = splits[self];
  const std::string base = SourceBaseName(context.sourceName) + "_";
  const std::string suffix = FormatSuffix(context.outputFormat);
  std::uint64_t n = std::max<std::uint64_t>(from, splits.size());
  for (;; ++n) {
    n = FirstNumberFreeInList(splits, self, base, suffix, n);
    split.filename = base + std::to_string(n) + suffix;
    // A folder that cannot be searched says nothing about the name; writing will tell.
    std::error_code error;
    if (!std::filesystem::exists(context.outputFolder / split.filename, error))
      break;
  }
  split.directory = SourceDirectory(context.sourceName);
  CheckSplitName(splits, index, context);
  return n;
}

void InitSplit(TSplitList& splits, std::ptrdiff_t index, const TNamingContext& context) {
  if (!ValidIndex(splits, index))
    return;
  TFrame& split = splits[static_cast<std::size_t>(index)];
  split.order = 0;
  split.rotate = rotNone;
  split.fliphorz = false;
  split.flipvert = false;
  RenameSplit(splits, index, context);
  split.changed = false;
  split.ScanDPI = context.imageDPI;
  split.method = kMethodManual;
}

void NameSplitsByPosition(TSplitList& splits, const TNamingContext& context) {
  const std::string base = SourceBaseName(context.sourceName) + "_";
  const std::string suffix = FormatSuffix(context.outputFormat);
  const std::string directory = SourceDirectory(context.sourceName);
  for (std::size_t j = 0; j < splits.size(); ++j) {
    splits[j].filename = base + std::to_string(j + 1) + suffix;
    splits[j].directory = directory;
    CheckSplitName(splits, static_cast<std::ptrdiff_t>(j), context);
  }
}

} // namespace fq
