// The class IDs under which outside components create values through the
// value interface, and the standard button and label texts that the whole
// user interface shares.
#pragma once

#include "core/fuid.h"

namespace ValueClassIDs {

/** Each creates the value described and hands out its IValue2 face. */
constexpr FUID kBoolValue{0xD2D767F5, 0xA3B74B44, 0x8A8A83FD, 0x04C1B489};
constexpr FUID kFloatDefValue{0x6120B9B1, 0x7B6444D5, 0xA6FFFC83, 0xC0E7C1C7};
constexpr FUID kStringValue{0x96512EB9, 0x2DE84960, 0xB2684A13, 0x1CF7C5F8};
constexpr FUID kStringListValue{0x5730772A, 0x32DA4950, 0xBD57EC7C, 0x821EDC4E};
/** Range 0..1, default 0, unit steps. */
constexpr FUID kIntDefValue{0x037B1E33, 0xF3644539, 0x92F209B8, 0x2602C80B};
constexpr FUID kFloatTransformValue{0x8464205A, 0x8C3F40AD, 0xB1273E73, 0xE5E485B7};
constexpr FUID kValueProxy{0xE0D57FEA, 0x26C34C06, 0xAAD697C8, 0xD61F8B57};
constexpr FUID kAliasValue{0x927906DE, 0x33A4469A, 0x8026B022, 0xA5D977B0};

} // namespace ValueClassIDs

namespace StandardText {

enum Index : int32
{
	kYes,
	kNo,
	kCancel,
	kOK,
	kContinue,
	kSave,
	kDontSave,
	kApply,
	kReset,
	kReplace,
	kDelete,
	kRemove,
	kSelectAll,
	kSelectNone,
	kNumTexts
};

/** The translated text; null outside the table. */
const char16* get (int32 index);
/** The untranslated literal; null outside the table. */
const char8* getLiteral (int32 index);

} // namespace StandardText
