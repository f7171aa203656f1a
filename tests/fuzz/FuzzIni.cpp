// libFuzzer target for the INI reader and the text escape: any bytes must parse, the
// written text must read back to the same document, and decoding must undo encoding.
#include "imaging/IniDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fq::TIniDocument ini = fq::TIniDocument::Parse(text);

  const std::string written = ini.Text();
  const fq::TIniDocument again = fq::TIniDocument::Parse(written);
  Check(again.Text() == written);
  for (const std::string& section : ini.SectionNames())
    for (const std::string& key : ini.KeyNames(section)) {
      Check(again.Value(section, key) == ini.Value(section, key));
      (void)ini.ReadInteger(section, key, 0);
    }

  // A value written through the escape reads back as it was, whatever the document held.
  const std::string encoded = fq::EncodeIniText(text);
  Check(fq::DecodeIniText(encoded) == text);
  (void)fq::DecodeIniText(text);
  // An encoded text never holds a line break, so writing it cannot be refused (an
  // exception here ends the run as a finding).
  ini.WriteString("Fuzz", "Value", encoded);
  ini.WriteInteger("Fuzz", "Count", static_cast<std::int64_t>(size));
  const fq::TIniDocument reread = fq::TIniDocument::Parse(ini.Text());
  Check(reread.Value("Fuzz", "Value") == encoded);
  Check(reread.ReadInteger("Fuzz", "Count", -1) == static_cast<std::int32_t>(size));
  return 0;
}
