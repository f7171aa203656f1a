// INI files as the program keeps them: sections in square brackets, one key=value per
// line. A document read from a file and written back keeps every line it was not asked
// to change (unknown sections and keys, comments, blank lines) as it was, so that files
// shared with other versions of the program lose nothing.
//
// Names of sections and keys are matched without regard to ASCII case; where a name
// occurs twice, the first occurrence counts. Keys and values are read with the blanks
// around them removed. Lines before the first section, and lines that are neither a
// section, a key=value pair nor a ";" comment, are kept but cannot be addressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fq {

// The largest INI file Load reads. The program's own files are a few kilobytes; the
// limit keeps a damaged or hostile file from filling memory.
inline constexpr std::size_t kMaxIniFileBytes = std::size_t{1} << 20;

class TIniDocument {
public:
  TIniDocument() = default;

  // The document of a text (UTF-8, "\n" or "\r\n" line breaks, an optional byte-order
  // mark). Every text is accepted.
  [[nodiscard]] static TIniDocument Parse(std::string_view text);

  // The document of a file; an empty document when the file does not exist. Throws
  // EFileError when it exists but cannot be read or is larger than maxBytes.
  [[nodiscard]] static TIniDocument Load(const std::filesystem::path& path, std::size_t maxBytes = kMaxIniFileBytes);

  // The document as text. Lines that were not changed come back byte for byte, with
  // their own line breaks; new lines take the line break of the parsed text's first
  // line ("\n" for a new document). Parsing it again gives the same document.
  [[nodiscard]] std::string Text() const;

  // Writes Text() to the file atomically: into a temporary file in the same folder,
  // flushed to disc, then renamed over the target (through a symbolic link, to the file
  // it names). The old file stays whole when anything fails. Throws EFileError.
  void Save(const std::filesystem::path& path) const;

  [[nodiscard]] bool HasSection(std::string_view section) const;
  [[nodiscard]] bool HasKey(std::string_view section, std::string_view key) const;

  // The value of a key, or nothing when the section or the key is missing.
  [[nodiscard]] std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                       std::string_view defaultValue) const;
  // The value as a decimal 32-bit integer (optional sign, digits, nothing else); the
  // default when the key is missing or its value is not such an integer.
  [[nodiscard]] std::int32_t ReadInteger(std::string_view section, std::string_view key,
                                         std::int32_t defaultValue) const;
  // True for every integer other than 0; the default when the value is not an integer.
  [[nodiscard]] bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Section names in file order, each once, as first spelled.
  [[nodiscard]] std::vector<std::string> SectionNames() const;
  // Key names of a section in file order, each once, as first spelled.
  [[nodiscard]] std::vector<std::string> KeyNames(std::string_view section) const;

  // Sets a key, adding the section at the end of the document and the key at the end of
  // its section when they are missing. The line of an existing key is rewritten as
  // key=value; every other line stays as it was. Throws std::invalid_argument for a
  // section or key name that could not be read back (empty, blanks around it, a line
  // break, "]" in a section, "=" in a key, a key starting with ";" or "[") and for a
  // value holding a line break. Blanks around a value are lost on reading.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Writes the number in decimal.
  void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
  // Writes "1" or "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Removes the first occurrence of a key; false when there was none.
  bool DeleteKey(std::string_view section, std::string_view key);

private:
  struct TLine {
    std::string text;     // the line as read, without its line break
    std::string ending;   // its line break as read ("\n", "\r\n", ...); "" for a last line without one
    std::string key;      // for key=value lines: the key, trimmed
    std::string value;    // for key=value lines: the value, trimmed
    bool isEntry = false; // a key=value line
    bool rewritten = false; // written since parsing: Text() builds it from key and value
  };
  struct TSection {
    std::string name;   // trimmed; empty for the lines before the first section
    std::string header; // the header line as read ("" for the leading lines)
    std::string headerEnding;
    std::vector<TLine> lines;
  };

  [[nodiscard]] const TSection* FindSection(std::string_view section) const;
  [[nodiscard]] const TLine* FindEntry(std::string_view section, std::string_view key) const;
  void AddSection(std::string name, std::string header, std::string headerEnding);

  std::vector<TSection> FSections{TSection{}}; // FSections[0]: the lines before any section
  std::unordered_map<std::string, std::size_t> FSectionIndex; // lower-cased name -> first section
  std::string FLineBreak = "\n";
  bool FByteOrderMark = false;
};

// The escape of text in the program's INI files. Every UTF-16 code unit of value 730 or
// more (so both halves of a character beyond U+FFFF) is written as "*", its value in
// decimal, "*"; so are "*" itself, the control characters below 32 and a space at
// either end, which would otherwise be misread, break the line or be trimmed away. Everything else, and any byte that is not
// part of well-formed UTF-8, is copied. Example: U+0416 becomes "*1046*".
[[nodiscard]] std::string EncodeIniText(std::string_view text);

// Reverses EncodeIniText, and reads every file the program ever wrote: "*", one to six
// decimal digits and "*" stand for the UTF-16 code unit of that value (a surrogate pair
// of two such escapes for one character). A "*" that does not start such an escape of a
// value from 1 to 65535, or a surrogate half without its partner, is kept as it stands.
// DecodeIniText(EncodeIniText(s)) == s for every s.
[[nodiscard]] std::string DecodeIniText(std::string_view text);

} // namespace fq
