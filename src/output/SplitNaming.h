// Names of splits: the base every split name starts with, unique generated names, the
// extension a typed name is completed with, and the check of a name against the output
// folder.
//
// Generated names are  base + "_" + number + suffix,  for example "holiday_3.jpg".
#pragma once

#include "detection/Frame.h"
#include "output/NamingContext.h"
#include "imaging/ImageFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fq {

// The file-name part of the source name (after the last "/"), cut before its first ".":
// "/home/u/holiday.2019.jpg" -> "holiday", "/my.scans/scan7.jpg" -> "scan7".
[[nodiscard]] std::string SourceBaseName(std::string_view sourceName);

// The folder part of the source name, without the trailing "/" ("" when it has none).
[[nodiscard]] std::string SourceDirectory(std::string_view sourceName);

// The file-name suffix of an output format, with its dot: ".jpg", ".tif", ".png", ".gif".
// A number outside the four formats gives the JPEG suffix.
[[nodiscard]] std::string FormatSuffix(TSaveFileFormat format);

// A typed name completed with the output format's extension, judged on its last four
// characters upper-cased (ASCII): PNG keeps ".PNG", GIF ".GIF", TIFF ".TIF" and "TIFF",
// JPEG ".JPG" and "JPEG"; any other ending gets ".png", ".gif", ".tif" or ".jpg"
// appended (never replaced: "name.png" as JPEG becomes "name.png.jpg"). A format number
// outside the four counts as JPEG. The name is taken as it stands (trim it first); an
// empty name stays empty.
[[nodiscard]] std::string CompleteFileNameExtension(std::string_view trimmedName, TSaveFileFormat format);

// False when the name is empty, starts with a dot (".", "..", a hidden file such as an
// extension alone, ".jpg"), or holds a control character or any of
//  " * / : < > ? \ |  ; true otherwise. (The characters are those no common file system
// takes, so a name that passes here can be saved on a memory card as well.)
[[nodiscard]] bool IsValidFileName(std::string_view name);

// Checks the name of splits[index]: fnInvalid when IsValidFileName fails, fnTaken when
// a file or folder of that name exists in context.outputFolder, fnAvailable otherwise.
// Stores the result in the split's nameinfo and returns it. An index outside the list
// gives fnInvalid and stores nothing.
TFileNameResult CheckSplitName(TSplitList& splits, std::ptrdiff_t index, const TNamingContext& context);

// Gives splits[index] a name no other split of the list bears (case ignored):
// SourceBaseName + "_" + n + FormatSuffix, the search for n starting at the list's size
// (so the fifth split of a list is named 5, or higher when 5 is taken). Sets directory
// to the source's folder and re-checks the name. Nothing else changes; an index outside
// the list does nothing.
void RenameSplit(TSplitList& splits, std::ptrdiff_t index, const TNamingContext& context);

// Gives splits[index] a name as RenameSplit does, the numbers tried from `from` up (and
// from the list's size at the least), that also names no file or folder in
// context.outputFolder: the next free name, for a photo whose name was taken in the
// folder while it was being written. Sets directory and re-checks the name as
// RenameSplit does. Returns the number in the name given, for a search that must go on
// past it. An index outside the list does nothing and returns from.
std::uint64_t RenameSplitToFreeName(TSplitList& splits, std::ptrdiff_t index, const TNamingContext& context,
                                    std::uint64_t from = 0);

// Prepares a split newly appended by hand: not ranked, no turn, no mirror, a unique name
// as RenameSplit gives it, not changed, ScanDPI from the image, method kMethodManual.
// An index outside the list does nothing.
void InitSplit(TSplitList& splits, std::ptrdiff_t index, const TNamingContext& context);

// Names freshly detected splits by their positions in reading order: the split at
// position j gets SourceBaseName + "_" + (j + 1) + FormatSuffix, directory the source's
// folder, and its name checked against context.outputFolder (CheckSplitName). Nothing
// else changes.
void NameSplitsByPosition(TSplitList& splits, const TNamingContext& context);

// Whether two names are equal when both are upper-cased (Unicode, not just ASCII).
[[nodiscard]] bool SameFileNameIgnoringCase(std::string_view a, std::string_view b);

} // namespace fq
