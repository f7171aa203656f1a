/*
 * Parses INI text into sections of lines that keep their original text and line breaks, and
 * indexes the sections by lower-cased name. The document is written back so that only lines
 * changed by WriteString are rebuilt. Parse splits the text into lines. A bracketed line becomes a
 * section header, and a line with "=" that does not start with ";" becomes an entry; Text replays
 * the stored lines. Lookups go through FSectionIndex to the first section of a name, then scan its
 * lines for the first key that matches without regard to ASCII case. EncodeIniText and
 * DecodeIniText map text to and from the "*digits*" escape on their own.
 */
#include "imaging/IniDocument.h"

#include "imaging/AtomicFile.h"
#include "imaging/Utf8.h"

#include "imaging/FileBytes.h"
#include "imaging/ImageErrors.h"

#include <charconv>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <unordered_set>

namespace fq {
namespace {

// Parse strips this mark and records it, and Text puts it back, so a file that had it keeps it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trims only spaces and tabs; Parse has already cut the carriage returns and line feed at the end
// of each line.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowerCase(std::string_view s) {
  std::string result(s);
  for (char& c : result)
    c = AsciiLower(c);
  return result;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i]))
      return false;
  return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Rejects names that Parse would read back differently: blanks would be trimmed, a "]" would end
// the header early, and a line break would split the line.
void CheckSectionName(std::string_view name) {
  if (name.empty() || name != TrimBlanks(name) || HasLineBreak(name) || name.find(']') != std::string_view::npos)
    throw std::invalid_argument("INI section name cannot be stored: \"" + std::string(name) + "\"");
}

// The same for keys: an "=" would split the key, and a leading ";" or "[" could make Parse read
// the line as a comment or a section header.
void CheckKeyName(std::string_view key) {
  if (key.empty() || key != TrimBlanks(key) || HasLineBreak(key) || key.find('=') != std::string_view::npos ||
      key.front() == ';' || key.front() == '[')
    throw std::invalid_argument("INI key name cannot be stored: \"" + std::string(key) + "\"");
}

// Strips one "+", which std::from_chars does not accept, then requires the whole rest to parse.
// Example: "+12" gives 12, while "1e3" and values beyond int64 give nothing.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}


// Writes one code point as one to four UTF-8 bytes. Example: U+0416 gives 0xC0 | 0x10 = 0xD0, then
// 0x80 | 0x16 = 0x96.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code units from this value up have always been escaped: the files were written in a
// single-byte code page that could not hold them.
constexpr char32_t kFirstEscapedCodeUnit = 730;

// Example: 1046 becomes "*1046*".
void AppendEscape(std::string& out, std::uint32_t codeUnit) {
  out += '*';
  out += std::to_string(codeUnit);
  out += '*';
}

// The escape "*digits*" starting at text[pos]: the code unit it stands for and its
// length. The digits are those before the next "*" within the six characters after the
// opening one, as the files have always been read, plus the closing "*" that may follow
// a sixth digit; the value must be a code unit other than 0.
std::optional<std::pair<std::uint32_t, std::size_t>> ReadEscape(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '*')
    return std::nullopt;
  std::uint32_t value = 0;
  std::size_t i = pos + 1;
  // Stops at the first non-digit, at the end of the text, or after six digits (pos + 1 to pos +
  // 6). Six digits give at most 999999, so value cannot overflow.
  for (; i < text.size() && i <= pos + 6 && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
  const std::size_t digits = i - (pos + 1);
  // Example: "*1046*x" at 0 reads four digits and finds "*" at index 5, giving {1046, 6}. "*0*"
  // and "*70000*" fail the value test.
  if (digits == 0 || i >= text.size() || text[i] != '*' || value == 0 || value > 0xFFFF)
    return std::nullopt;
  return std::pair<std::uint32_t, std::size_t>{value, digits + 2};
}

} // namespace

// Each line is cut from its break, classified and appended to the last section. FSections starts
// with one unnamed section, so lines before any header have a place.
TIniDocument TIniDocument::Parse(std::string_view text) {
  TIniDocument doc;
  if (text.starts_with(kByteOrderMark)) {
    doc.FByteOrderMark = true;
    text.remove_prefix(kByteOrderMark.size());
  }
  bool firstLine = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A final line without "\n" runs to the end of the text and keeps an empty ending.
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(pos, end - pos);
    pos = end;
    // Every carriage return before the break belongs to the break, so that a line read
    // back from Text() is the same line.
    std::size_t cut = line.size();
    if (cut > 0 && line[cut - 1] == '\n')
      --cut;
    // Example: "a=1\r\r\n" gives the line "a=1" and the ending "\r\r\n".
    while (cut > 0 && line[cut - 1] == '\r')
      --cut;
    std::string ending(line.substr(cut));
    line = line.substr(0, cut);
    // Only the first line decides the break used for new lines: a first line ending in "\r\n"
    // replaces the default "\n".
    if (firstLine && ending == "\r\n")
      doc.FLineBreak = "\r\n";
    firstLine = false;

    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.starts_with('[')) {
      const std::size_t close = trimmed.find(']');
      // A "[" line without "]" is not a header and falls through to be read as an ordinary line.
      if (close != std::string_view::npos) {
        // Example: "[ Paths ] ; x" gives the name "Paths" and is kept whole as the header; text
        // after "]" is ignored.
        doc.AddSection(std::string(TrimBlanks(trimmed.substr(1, close - 1))), std::string(line), std::move(ending));
        continue;
      }
    }
    TLine entry;
    entry.text = line;
    entry.ending = std::move(ending);
    const std::size_t equals = trimmed.find('=');
    // A ";" comment is never an entry, even when it holds "=". A line starting with "=" has an
    // empty key and stays plain text.
    if (!trimmed.starts_with(';') && equals != std::string_view::npos) {
      const std::string_view key = TrimBlanks(trimmed.substr(0, equals));
      if (!key.empty()) {
        entry.isEntry = true;
        entry.key = key;
        // Example: "key = v" gives the key "key" and the value "v".
        entry.value = TrimBlanks(trimmed.substr(equals + 1));
      }
    }
    // FSections is never empty, so back() is the section opened last, or the leading section.
    doc.FSections.back().lines.push_back(std::move(entry));
  }
  return doc;
}

TIniDocument TIniDocument::Load(const std::filesystem::path& path, std::size_t maxBytes) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Only a missing file gives an empty document; any other case goes on to be read.
  if (status.type() == std::filesystem::file_type::not_found)
    return TIniDocument{};
  // Reading one byte past the limit tells a file of exactly maxBytes from a larger one. At
  // SIZE_MAX, adding one would wrap to 0.
  const std::size_t limit = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
  const std::vector<std::uint8_t> bytes = ReadFilePrefix(path, limit);
  if (bytes.size() > maxBytes)
    throw EFileError("Cannot read " + path.string() + ": the file is too large");
  return Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TIniDocument::Text() const {
  std::string text;
  if (FByteOrderMark)
    text += kByteOrderMark;
  // A line read without a line break (the file's last) gets one when more follows.
  bool open = false;
  // open records that the last line had no "\n". The next emit first adds FLineBreak so that the
  // two lines do not run together, as when a key is inserted after a file's unterminated last
  // line.
  const auto emit = [&](const std::string& line, const std::string& ending) {
    if (open)
      text += FLineBreak;
    text += line;
    text += ending;
    open = ending.find('\n') == std::string::npos;
  };
  for (std::size_t s = 0; s < FSections.size(); ++s) {
    const TSection& section = FSections[s];
    // Section 0 has no header line, so headers are written only from the second section on.
    if (s > 0)
      emit(section.header, section.headerEnding);
    for (const TLine& line : section.lines) {
      // A rewritten line is rebuilt as key=value with no spaces. It keeps its own ending, or takes
      // FLineBreak when it had none.
      if (line.rewritten)
        emit(line.key + "=" + line.value, line.ending.empty() ? FLineBreak : line.ending);
      else
        emit(line.text, line.ending);
    }
  }
  return text;
}

void TIniDocument::Save(const std::filesystem::path& path) const { WriteFileAtomically(path, Text()); }

void TIniDocument::AddSection(std::string name, std::string header, std::string headerEnding) {
  // try_emplace keeps the index of the first section with a name. A later section with the same
  // name is still stored and written out, but lookups never reach it.
  FSectionIndex.try_emplace(AsciiLowerCase(name), FSections.size());
  FSections.push_back(TSection{std::move(name), std::move(header), std::move(headerEnding), {}});
}

const TIniDocument::TSection* TIniDocument::FindSection(std::string_view section) const {
  const auto found = FSectionIndex.find(AsciiLowerCase(section));
  return found == FSectionIndex.end() ? nullptr : &FSections[found->second];
}

const TIniDocument::TLine* TIniDocument::FindEntry(std::string_view section, std::string_view key) const {
  const TSection* s = FindSection(section);
  if (s == nullptr)
    return nullptr;
  // A linear scan in which the first matching key of the first section of that name wins.
  for (const TLine& line : s->lines)
    if (line.isEntry && EqualIgnoringAsciiCase(line.key, key))
      return &line;
  return nullptr;
}

bool TIniDocument::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

bool TIniDocument::HasKey(std::string_view section, std::string_view key) const {
  return FindEntry(section, key) != nullptr;
}

std::optional<std::string> TIniDocument::Value(std::string_view section, std::string_view key) const {
  const TLine* line = FindEntry(section, key);
  if (line == nullptr)
    return std::nullopt;
  return line->value;
}

std::string TIniDocument::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
  const TLine* line = FindEntry(section, key);
  return line == nullptr ? std::string(defaultValue) : line->value;
}

std::int32_t TIniDocument::ReadInteger(std::string_view section, std::string_view key,
                                       std::int32_t defaultValue) const {
  const TLine* line = FindEntry(section, key);
  if (line == nullptr)
    return defaultValue;
  const auto value = ParseInteger(line->value);
  // Example: "+42" gives 42. "3000000000" fits in int64 but exceeds INT32_MAX, so the default is
  // returned.
  if (!value || *value < INT32_MIN || *value > INT32_MAX)
    return defaultValue;
  return static_cast<std::int32_t>(*value);
}

bool TIniDocument::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // The default passes through ReadInteger as 1 or 0, so a missing or unreadable value returns it
  // unchanged. Any other integer, such as "-1" or "2", reads as true.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> TIniDocument::SectionNames() const {
  std::vector<std::string> names;
  // Starts at 1 to skip the unnamed leading section. A section is listed only when the index
  // points to it, so a repeated name appears once, as first spelled.
  for (std::size_t s = 1; s < FSections.size(); ++s)
    if (FindSection(FSections[s].name) == &FSections[s])
      names.push_back(FSections[s].name);
  return names;
}

std::vector<std::string> TIniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  const TSection* s = FindSection(section);
  if (s == nullptr)
    return names;
  std::unordered_set<std::string> seen;
  for (const TLine& line : s->lines)
    if (line.isEntry && seen.insert(AsciiLowerCase(line.key)).second)
      names.push_back(line.key);
  return names;
}

void TIniDocument::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // All checks come before any change, so a rejected argument leaves the document as it was.
  CheckSectionName(section);
  CheckKeyName(key);
  if (HasLineBreak(value))
    throw std::invalid_argument("INI value cannot be stored: it holds a line break");

  if (FindSection(section) == nullptr)
    AddSection(std::string(section), "[" + std::string(section) + "]", FLineBreak);
  // The section is looked up again through the index because it may have just been added, and
  // FindSection returns only a const pointer.
  TSection& s = FSections[FSectionIndex.at(AsciiLowerCase(section))];
  // Only the first matching line is rewritten. Later duplicates stay, since lookups never reach
  // them.
  for (TLine& line : s.lines)
    if (line.isEntry && EqualIgnoringAsciiCase(line.key, key)) {
      line.value = value;
      line.rewritten = true;
      return;
    }
  // A new key goes after the section's last key, ahead of the blank lines and comments
  // that usually separate it from the next section.
  std::size_t at = 0;
  // at stays 0 when the section has no entries, so the key then goes before all of the section's
  // lines.
  for (std::size_t i = 0; i < s.lines.size(); ++i)
    if (s.lines[i].isEntry)
      at = i + 1;
  TLine line;
  line.key = key;
  line.value = value;
  line.ending = FLineBreak;
  line.isEntry = true;
  line.rewritten = true;
  s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void TIniDocument::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void TIniDocument::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

// Removes the whole line. A later duplicate of the key, if there is one, becomes the one that
// lookups find.
bool TIniDocument::DeleteKey(std::string_view section, std::string_view key) {
  const auto found = FSectionIndex.find(AsciiLowerCase(section));
  if (found == FSectionIndex.end())
    return false;
  auto& lines = FSections[found->second].lines;
  for (auto it = lines.begin(); it != lines.end(); ++it)
    if (it->isEntry && EqualIgnoringAsciiCase(it->key, key)) {
      lines.erase(it);
      return true;
    }
  return false;
}

std::string EncodeIniText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Walks the text one code point at a time. When Utf8CodePoint gives nothing, a single byte is
    // copied.
    const auto cp = Utf8CodePoint(text, pos);
    if (!cp) {
      // Not text we could have made; keep the byte so that decoding gives it back.
      out += text[pos++];
      continue;
    }
    // Example: "*" becomes "*42*", a tab becomes "*9*", and " a b " becomes "*32*a b*32*", because
    // a space is escaped only as the first or last byte of the whole text.
    const auto [c, length] = *cp;
    if (c >= 0x10000) {
      // Files have always held UTF-16 code units, so a character beyond U+FFFF is its
      // surrogate pair.
      AppendEscape(out, 0xD800 + ((c - 0x10000) >> 10));
      AppendEscape(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else if (c >= kFirstEscapedCodeUnit || c == '*' || (c >= 1 && c < 0x20) ||
               (c == ' ' && (pos == 0 || pos + 1 == text.size()))) {
      // A blank at either end would be trimmed away on reading.
      AppendEscape(out, c);
    } else {
      // Code points below 730 that are not escaped keep their UTF-8 bytes, so plain ASCII passes
      // through unchanged.
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
  return out;
}

std::string DecodeIniText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto escape = ReadEscape(text, pos);
    // Any position that does not start a valid escape copies one byte and moves on, so a stray "*"
    // is kept and the next byte is tried.
    if (!escape) {
      out += text[pos++];
      continue;
    }
    const auto [unit, length] = *escape;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high half is joined only when a low-half escape follows directly. Example:
      // "*55357**56832*" gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      const auto low = ReadEscape(text, pos + length);
      if (low && low->first >= 0xDC00 && low->first <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low->first - 0xDC00));
        pos += length + low->second;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Half a character has no UTF-8 form; leave the text as it was written.
      out += text[pos++];
      continue;
    }
    // Example: "*1046*" appends U+0416 as the two bytes 0xD0 0x96.
    AppendUtf8(out, unit);
    pos += length;
  }
  return out;
}

} // namespace fq
