// libFuzzer target for the layout loader: any file text must give a bounded list of
// splits, and writing the loaded layout must store the very integers it was read from.
#include "output/SplitLayout.h"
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
  const fq::TIniDocument ini = fq::TIniDocument::Parse(text);
  const fq::TSplitLayout layout = fq::ReadSplitLayout(ini);
  Check(layout.splits.size() <= fq::kMaxLayoutSplits);

  fq::TIniDocument rewritten;
  Check(fq::WriteSplitLayout(rewritten, layout.splits, layout.width, layout.height));
  const fq::TSplitLayout again = fq::ReadSplitLayout(fq::TIniDocument::Parse(rewritten.Text()));
  Check(again.splits.size() == layout.splits.size());
  for (std::size_t i = 0; i < layout.splits.size(); ++i) {
    const std::string section = "Frame" + std::to_string(i);
    for (const char* key : {"CenterPtX", "CenterPtY", "Width", "Height", "RotAngle"})
      Check(rewritten.ReadInteger(section, key, 0) == ini.ReadInteger(section, key, 0));
    Check(again.splits[i].rotpts == layout.splits[i].rotpts);
    Check(again.splits[i].rotate == layout.splits[i].rotate);
  }
  return 0;
}
