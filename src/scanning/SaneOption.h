// One option of an open SANE device, found by its name and read or written as a number,
// a text or a switch.
//
// Two ways of failing, on purpose: the plain accessors throw ESaneError with the reason
// alone, for callers that go on without the option or that name it in a text of their
// own; the ones documented as throwing EWIAException already say which option and value
// were refused, in the component's words.
#pragma once

#include "scanning/WIAException.h"

#include <sane/sane.h>

#include <optional>
#include <string>
#include <string_view>

namespace fq {

// An option as the device describes it now. The descriptor belongs to the device and
// may change after any write to any option: look the option up again after writing.
struct TSaneOption {
  SANE_Int index = 0;
  const SANE_Option_Descriptor* desc = nullptr;
};

[[nodiscard]] bool IsActive(const TSaneOption& option);
// Active, settable by software and not a group heading.
[[nodiscard]] bool IsWriteable(const TSaneOption& option);
// An integer or a fixed-point option.
[[nodiscard]] bool IsNumeric(const TSaneOption& option);

// The option of this name, looked up afresh (some backends accept a write only to an
// option whose description was just read). Nothing when the device has none; throws
// ESaneError when the device cannot say how many options it has.
[[nodiscard]] std::optional<TSaneOption> FindOption(SANE_Handle handle, std::string_view name);
// FindOption, with ESaneError "the device has no such property" when there is none.
[[nodiscard]] TSaneOption RequireOption(SANE_Handle handle, std::string_view name);

// The first value of a numeric option; ESaneError for other options or a refusal.
[[nodiscard]] double GetNumber(SANE_Handle handle, const TSaneOption& option);
// The value of a string option; ESaneError on a refusal.
[[nodiscard]] std::string GetString(SANE_Handle handle, const TSaneOption& option);
// Writes a single-valued numeric option (a fixed-point one to the nearest 1/65536, an
// integer one rounded half away from zero); the device may round further to what it
// offers. ESaneError when the option is not numeric, inactive, read-only, holds a list,
// the value does not fit or the device refuses.
void SetNumber(SANE_Handle handle, const TSaneOption& option, double value);
// Writes a string option. ESaneError when it is inactive, read-only, the text does not
// fit the option's size or the device refuses.
void SetString(SANE_Handle handle, const TSaneOption& option, const std::string& text);

// The lowest and highest value a numeric option offers.
struct TBounds {
  double low = 0;
  double high = 0;
};
// From its range or its list; nothing when it is not numeric or has neither.
[[nodiscard]] std::optional<TBounds> NumericBounds(const TSaneOption& option);
// The value of the option's list nearest to wanted (the first of two as near); wanted
// itself when the option has no list.
[[nodiscard]] double NearestOffered(const TSaneOption& option, double wanted);
// The value is in the option's list, or within its range; true when it has neither.
[[nodiscard]] bool OffersNumber(const TSaneOption& option, double value);

// A number as the component writes it in texts: the shortest C notation that reads
// back as the same double ("216", "12.5").
[[nodiscard]] std::string NumberText(double value);

// --- In the component's words ---------------------------------------------------------

// "Failed to check device property \"<name>\" for existence: <reason>"
[[nodiscard]] EWIAException PropertyCheckError(std::string_view name, std::string_view reason);
// "Failed to get device property \"<name>\": <reason>"
[[nodiscard]] EWIAException PropertyGetError(std::string_view name, std::string_view reason);
// "Failed to set device property \"<name>\" to \"<value>\": <reason>"
[[nodiscard]] EWIAException PropertySetError(std::string_view name, std::string_view value, std::string_view reason);

// FindOption, throwing PropertyCheckError.
[[nodiscard]] std::optional<TSaneOption> LookUpOption(SANE_Handle handle, std::string_view name);
// The option when the device has it and it is writeable; throws PropertyCheckError.
[[nodiscard]] std::optional<TSaneOption> FindWriteable(SANE_Handle handle, std::string_view name);
// SetNumber, throwing PropertySetError with the value as NumberText.
void WriteNumber(SANE_Handle handle, const TSaneOption& option, double value);

// An active option's value as text: numbers in C notation ("216", "12.5"), switches
// "true" or "false", a list of numbers separated by ",", strings as they are. Throws
// PropertyGetError, also when the option is absent, inactive or has no value (a button).
[[nodiscard]] std::string ReadOptionText(SANE_Handle handle, std::string_view name);
// Sets an option from text in that notation; a switch also takes "yes"/"no" and "1"/"0"
// (letter case and blanks at the ends ignored); a button is pressed whatever the text.
// Throws PropertySetError.
void WriteOptionText(SANE_Handle handle, std::string_view name, const std::string& value);

} // namespace fq
