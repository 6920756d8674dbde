/*
 * Turns normalized values into plain values and texts and back, and keeps parameters in a list
 * that can be searched by ID. Stepped kinds pass through stepOf, which gives each step an equal
 * share of 0..1. Texts go out through putText and putText8, which cut and end them, and come back
 * through scanDouble and scanInteger. RangeParameter and StringListParameter override the
 * conversions, and their text methods call those conversions, so a changed rule shows in both
 * places. The container holds two structures, positions and an ID index into them, which have to
 * change together.
 */
#include "plugins/sdk/kpxparameter.h"

#include "plugins/sdk/kpxclass.h"
#include "core/fstring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kpx {

namespace {

// Copies at most 127 characters and ends the text; a null source gives an empty one. Characters
// after the terminator keep their old contents, which is why the constructors zero the record
// first.
void putText (String128 target, const char16* text)
{
	int32 i = 0;
	for (; text && i < 127 && text[i]; i++)
		target[i] = text[i];
	target[i] = 0;
}

// The uint8 cast stops a negative char from being sign-extended: byte 0xE9 becomes 0x00E9, not
// 0xFFE9.
void putText8 (String128 target, const char* text)
{
	int32 i = 0;
	for (; text && i < 127 && text[i]; i++)
		target[i] = (char16)(uint8)text[i];
	target[i] = 0;
}

void zeroInfo (ParameterInfo& info)
{
	std::memset (&info, 0, sizeof (info));
}

bool scanDouble (const char16* text, double& value)
{
	if (!text)
		return false;
	ConstString string (text);
	return string.scanFloat (value, 0, true);
}

bool scanInteger (const char16* text, int64& value)
{
	if (!text)
		return false;
	ConstString string (text);
	return string.scanInt64 (value, 0, true);
}

// The step a normalized value falls into: each step owns an equal share.
double stepOf (double normalized, int32 stepCount)
{
	// With a step count of 4 there are five shares: 0.5 gives 5 * 0.5 = 2.5, so step 2. A value of
	// 1.0 gives 5, which the last line brings back to 4.
	double scaled = std::trunc ((stepCount + 1) * normalized);
	if (!(scaled == scaled)) // not a number
		scaled = 0;
	// The clamp has to come before the int32 cast, since converting a double outside the int32
	// range is undefined.
	scaled = std::clamp (scaled, -2147483648.0, 2147483647.0);
	return std::min ((double)(int32)scaled, (double)stepCount);
}

} // namespace

//------------------------------------------------------------------------------------------------
// Parameter

DEFINE_ABSTRACT_FCLASS (Parameter, nullptr, 1);

Parameter::Parameter ()
{
	zeroInfo (info);
}

Parameter::Parameter (const ParameterInfo& source) : info (source), valueNormalized (source.defaultNormalizedValue) {}

Parameter::Parameter (const char16* title, ParamID id, const char16* units, double defaultNormalized, int32 stepCount,
                      int32 flags, int32 unitId)
{
	zeroInfo (info);
	putText (info.title, title);
	putText (info.units, units);
	info.id = id;
	info.defaultNormalizedValue = defaultNormalized;
	info.stepCount = stepCount;
	info.flags = flags;
	info.unitId = unitId;
	valueNormalized = defaultNormalized;
}

bool Parameter::setNormalized (double value)
{
	value = value > 1. ? 1. : (value < 0. ? 0. : value);
	if (value == valueNormalized)
		return false;
	// Stored before the notification, so a dependent that reads the value back during the call
	// sees the new one.
	valueNormalized = value;
	notifyChanged (kChanged);
	return true;
}

void Parameter::toString (double normalized, String128 text) const
{
	if (info.stepCount == 1)
	{
		putText (text, normalized > 0.5 ? u"On" : u"Off");
		return;
	}
	char buffer[512];
	// The largest double at 30 decimals takes 309 digits, a point, 30 decimals and a sign, which
	// fits the 512 bytes; putText8 then cuts the text to 127 characters.
	std::snprintf (buffer, sizeof (buffer), "%.*lf", std::clamp (precision, 0, 30), normalized);
	putText8 (text, buffer);
}

bool Parameter::fromString (const char16* text, double& normalized) const
{
	return scanDouble (text, normalized);
}

//------------------------------------------------------------------------------------------------
// RangeParameter

DEFINE_ABSTRACT_FCLASS (RangeParameter, &Parameter::metaClass, 1);

RangeParameter::RangeParameter () = default;

RangeParameter::RangeParameter (const ParameterInfo& source, double minPlain, double maxPlain)
: Parameter (source), minPlain (minPlain), maxPlain (maxPlain)
{
}

RangeParameter::RangeParameter (const char16* title, ParamID id, const char16* units, double minPlain,
                                double maxPlain, double defaultPlain, int32 stepCount, int32 flags, int32 unitId)
: minPlain (minPlain), maxPlain (maxPlain)
{
	putText (info.title, title);
	putText (info.units, units);
	info.id = id;
	info.stepCount = stepCount;
	info.flags = flags;
	info.unitId = unitId;
	// Needs the step count set above, because toNormalized chooses its formula by it. The current
	// value is left at 0: a default of 25 in 0..100 records 0.25 as the default while
	// getNormalized still answers 0.
	info.defaultNormalizedValue = toNormalized (defaultPlain);
}

double RangeParameter::toPlain (double normalized) const
{
	// Steps lie one plain unit apart starting at the minimum; the maximum plays no part here.
	if (info.stepCount >= 2)
		return getMin () + stepOf (normalized, info.stepCount);
	return getMin () + normalized * (getMax () - getMin ());
}

double RangeParameter::toNormalized (double plain) const
{
	// The count is at least 2, so the division is defined. The result may leave 0..1: plain 9 with
	// four steps from 0 gives 2.25.
	if (info.stepCount >= 2)
		return (plain - getMin ()) / info.stepCount;
	double range = getMax () - getMin ();
	// An empty range has one value: it answers its minimum (0).
	if (range == 0)
		return 0.;
	return (plain - getMin ()) / range;
}

void RangeParameter::toString (double normalized, String128 text) const
{
	if (info.stepCount >= 2)
	{
		double plain = std::clamp (std::trunc (toPlain (normalized)), -2147483648.0, 2147483647.0);
		char buffer[32];
		std::snprintf (buffer, sizeof (buffer), "%d", (int32)plain);
		putText8 (text, buffer);
		return;
	}
	Parameter::toString (toPlain (normalized), text);
}

bool RangeParameter::fromString (const char16* text, double& normalized) const
{
	if (info.stepCount >= 2)
	{
		int64 value = 0;
		if (!scanInteger (text, value))
			return false;
		normalized = toNormalized ((double)value);
		return true;
	}
	double value = 0;
	if (!scanDouble (text, value))
		return false;
	// Text outside the range moves to the nearer end: "150" in 0..100 becomes 100 and so
	// normalized 1.
	value = std::max (getMin (), std::min (getMax (), value));
	normalized = toNormalized (value);
	return true;
}

//------------------------------------------------------------------------------------------------
// StringListParameter

DEFINE_ABSTRACT_FCLASS (StringListParameter, &Parameter::metaClass, 1);

// Keeps the step count of the record. The index arithmetic takes that count as the number of
// entries less one, so a record for a still empty list has to carry -1.
StringListParameter::StringListParameter (const ParameterInfo& source) : Parameter (source) {}

StringListParameter::StringListParameter (const char16* title, ParamID id, const char16* units, int32 flags,
                                          int32 unitId)
{
	putText (info.title, title);
	putText (info.units, units);
	info.id = id;
	info.flags = flags;
	info.unitId = unitId;
	// Starts at -1 so that the first appendString makes it 0 and three entries make it 2, the
	// highest index.
	info.stepCount = -1;
}

bool StringListParameter::appendString (const char16* text)
{
	strings.emplace_back (text ? text : u"");
	info.stepCount++;
	return true;
}

double StringListParameter::toPlain (double normalized) const
{
	// An empty list or a single entry has no step to divide by; both conversions answer 0.
	if (info.stepCount < 1)
		return 0.;
	return stepOf (normalized, info.stepCount);
}

double StringListParameter::toNormalized (double plain) const
{
	if (info.stepCount < 1)
		return 0.;
	return plain / info.stepCount;
}

void StringListParameter::toString (double normalized, String128 text) const
{
	// An empty list also arrives here with index 0, which the size check turns into an empty text.
	double index = std::trunc (toPlain (normalized));
	if (index >= 0 && index < (double)strings.size ())
		putText (text, strings[(size_t)index].c_str ());
	else
		text[0] = 0;
}

bool StringListParameter::fromString (const char16* text, double& normalized) const
{
	if (!text)
		return false;
	// Among equal entries the first one's index is answered.
	for (size_t i = 0; i < strings.size (); i++)
		if (strings[i] == text)
		{
			normalized = toNormalized ((double)i);
			return true;
		}
	return false;
}

//------------------------------------------------------------------------------------------------
// ParameterContainer

Parameter* ParameterContainer::addParameter (Parameter* parameter)
{
	if (!parameter)
		return nullptr;
	if (params.empty ())
		params.reserve (10);
	// The ID is indexed as it is now; a later change through getInfo is not followed. A second
	// parameter with the same ID is still stored and can be reached by position.
	ParamID id = parameter->getInfo ().id;
	if (idIndex.find (id) == idIndex.end ())
		idIndex[id] = (int32)params.size ();
	params.push_back (IPtr<Parameter>::adopt (parameter));
	return parameter;
}

Parameter* ParameterContainer::addParameter (const ParameterInfo& info)
{
	return addParameter (new Parameter (info));
}

Parameter* ParameterContainer::addParameter (const char16* title, const char16* units, int32 stepCount,
                                             double defaultNormalized, int32 flags, int32 id, int32 unitId)
{
	if (!title)
		return nullptr;
	if (id < 0)
		id = getParameterCount ();
	return addParameter (new Parameter (title, (ParamID)id, units, defaultNormalized, stepCount, flags, unitId));
}

Parameter* ParameterContainer::getParameter (ParamID id) const
{
	auto found = idIndex.find (id);
	return found == idIndex.end () ? nullptr : params[found->second].get ();
}

Parameter* ParameterContainer::getParameterByIndex (int32 index) const
{
	return index >= 0 && index < getParameterCount () ? params[index].get () : nullptr;
}

void ParameterContainer::removeAll ()
{
	// The index holds positions in params, so both are emptied together. Pointers handed out
	// earlier hold no reference of their own.
	params.clear ();
	idIndex.clear ();
}

} // namespace Kpx
