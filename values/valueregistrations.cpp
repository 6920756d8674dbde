/*
 * Ties each value class ID to a factory through static records, and serves the shared button texts
 * from one table. Each factory call makes a new value and returns it through its IValue2
 * interface. The text functions share one bounds check, in getLiteral.
 */
#include "values/valueregistrations.h"

#include "components/applicationservices.h"
#include "values/ufloatvalue.h"
#include "values/ustringvalue.h"
#include "values/uvalueproxy.h"

namespace
{

template <class Value> FUnknown* interfaceOf (Value* value)
{
	// Casting to IValue2 first settles which FUnknown is returned: the one belonging to that
	// interface.
	return static_cast<IValue2*> (value);
}

MetaClass boolValueRecord (
    nullptr, [] () -> FUnknown* { return interfaceOf (new UValue); }, ValueClassIDs::kBoolValue, nullptr, 0);
MetaClass floatDefValueRecord (
    nullptr, [] () -> FUnknown* { return interfaceOf (new UFloatDefValue (0.0f, 1.0f, 0.0f)); },
    ValueClassIDs::kFloatDefValue, nullptr, 0);
MetaClass stringValueRecord (
    nullptr, [] () -> FUnknown* { return interfaceOf (new UStringValue); }, ValueClassIDs::kStringValue, nullptr, 0);
MetaClass stringListValueRecord (
    nullptr, [] () -> FUnknown* { return interfaceOf (new UStringListValue); }, ValueClassIDs::kStringListValue,
    nullptr, 0);
MetaClass intDefValueRecord (
    nullptr,
    [] () -> FUnknown* {
	    // Held in a local because the flag must be set before the interface is handed out.
	    auto* value = new UIntDefValue (0, 1, 0);
	    value->setFlag8000 (true);
	    return interfaceOf (value);
    },
    ValueClassIDs::kIntDefValue, nullptr, 0);
MetaClass floatTransformValueRecord (
    nullptr, [] () -> FUnknown* { return interfaceOf (new UFloatTransformValue); },
    ValueClassIDs::kFloatTransformValue, nullptr, 0);
MetaClass valueProxyRecord (
    nullptr, [] () -> FUnknown* { return interfaceOf (new UValueProxy); }, ValueClassIDs::kValueProxy, nullptr, 0);
MetaClass aliasValueRecord (
    nullptr, [] () -> FUnknown* { return interfaceOf (new UAliasValue); }, ValueClassIDs::kAliasValue, nullptr, 0);

// The order must match StandardText::Index, as entry 6, "Don't Save", matches kDontSave. An index
// added there without a text here leaves a null entry.
constexpr const char8* kStandardTexts[StandardText::kNumTexts] = {
    "Yes",   "No",     "Cancel",  "OK",     "Continue",   "Save",       "Don't Save",
    "Apply", "Reset", "Replace", "Delete", "Remove", "Select All", "Select None",
};

} // namespace

namespace StandardText {

const char16* get (int32 index)
{
	// An index out of range, such as -1 or kNumTexts, gives null here and skips translation.
	const char8* literal = getLiteral (index);
	return literal ? getTranslatedLiteral (literal) : nullptr;
}

const char8* getLiteral (int32 index)
{
	return index >= 0 && index < kNumTexts ? kStandardTexts[index] : nullptr;
}

} // namespace StandardText
