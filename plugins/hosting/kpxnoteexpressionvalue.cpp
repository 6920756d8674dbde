/*
 * Keeps one note-expression value of a channel in a plain range and converts it to and from
 * normalized positions and text. The constructor reads the plug-in's type description once, and
 * setUpRange derives range, step and default from it. Text and number conversions ask the plug-in
 * through info first and fall back to the range's own arithmetic when it gives no usable answer.
 * Without a description the value works alone as 0..127 in whole steps.
 */
#include "plugins/hosting/kpxnoteexpressionvalue.h"

#include "core/fstring.h"
#include "values/valuetext.h"

#include <algorithm>
#include <cmath>

DEFINE_UVALUE_CLASS (KpxNoteExpressionValue, &UFloatDefValue::metaClass, 0);

namespace {

constexpr float kContinuousMaximum = 32767.f;
constexpr float kCoarseStep = 327.67f;

/** A plug-in's fixed-size text, up to its terminator or its end. */
String boundedText (const char16* text, int32 size)
{
	int32 length = 0;
	while (length < size && text[length] != 0)
		length++;
	return String (text, length, false);
}

bool inUnit (double x)
{
	// NaN fails both comparisons, so it counts as outside.
	return x >= 0.0 && x <= 1.0;
}

} // namespace

KpxNoteExpressionValue::KpxNoteExpressionValue () : UFloatDefValue (0.f, 127.f, 0.f)
{
	setUpRange ();
}

KpxNoteExpressionValue::KpxNoteExpressionValue (INoteExpressionInfo* info, int16 channel, int32 typeIndex)
: UFloatDefValue (0.f, 1.f, 0.f), info (info), channel (channel), typeIndex (typeIndex)
{
	// Lasts only for continuous types: setUpRange replaces it with 1 in its other cases, so it
	// must be set before that call.
	step = kCoarseStep;
	setFlag8000 (true);
	if (info && !info->getNoteExpressionInfo (channel, typeIndex, typeInfo))
		this->info = nullptr; // the type could not be read: the value stands alone
	described = this->info != nullptr;
	if (described)
	{
		title = boundedText (typeInfo.title, 128);
		units = boundedText (typeInfo.units, 128);
	}
	setUpRange ();
}

void KpxNoteExpressionValue::setUpRange ()
{
	min = 0.f;
	if (!described)
	{
		max = 127.f;
		step = 1.f;
		displayStyle = 3;
		value = std::clamp (value, min, max);
		return;
	}
	const Kpx::NoteExpressionValueDescription& desc = typeInfo.valueDesc;
	if (desc.stepCount >= 1)
	{
		// n steps make n + 1 positions: with 3 steps a default of 0.5 gives trunc(0.5 * 4) = 2. A
		// default of 1.0 would give 4, hence the cap at n.
		const int32 n = desc.stepCount;
		max = (float)n;
		defaultValue = inUnit (desc.defaultValue)
		                   ? (float)std::min<int64> ((int64)std::trunc (desc.defaultValue * (n + 1)), n)
		                   : 0.f;
		displayStyle = n == 1 ? 1 : 3;
		step = 1.f;
	}
	else
	{
		max = kContinuousMaximum;
		defaultValue = inUnit (desc.defaultValue) ? (float)(desc.defaultValue * kContinuousMaximum) : 16384.f;
	}
	// Resets a described value to its default, whereas the undescribed branch only clamps what is
	// there.
	value = std::clamp (defaultValue, min, max);
}

double KpxNoteExpressionValue::getScaleMinimum () const
{
	return described ? typeInfo.valueDesc.minimum : 0.0;
}

double KpxNoteExpressionValue::getScaleMaximum () const
{
	return described ? typeInfo.valueDesc.maximum : 127.0;
}

bool KpxNoteExpressionValue::isBipolar () const
{
	return described && (typeInfo.flags & Kpx::NoteExpressionTypeInfo::kIsBipolar) != 0;
}

double KpxNoteExpressionValue::currentNormalized () const
{
	const double width = rangeWidth ();
	return width > 0 ? ((double)value - min) / width : 0.0;
}

// A scale of 0.25..0.75 on a continuous type bounds the value to 8191.75..24575.25. A reversed
// scale is skipped because std::clamp needs low <= high.
float KpxNoteExpressionValue::constrainFloat (float x)
{
	// The plug-in's scale is normalized: it bounds the plain range at the
	// same fractions (a stand-alone value's scale is its range).
	double low = getScaleMinimum ();
	double high = getScaleMaximum ();
	if (described)
	{
		low = min + low * rangeWidth ();
		high = min + high * rangeWidth ();
	}
	if (high >= low && !std::isnan (x))
		x = (float)std::clamp ((double)x, low, high);
	return UFloatDefValue::constrainFloat (x);
}

void KpxNoteExpressionValue::stepBy (int32 direction)
{
	// One step, stored through the normalized position.
	const double width = rangeWidth ();
	const float next = constrainFloat (value + (float)direction * getStepSize (getFineSteps ()));
	setNormalized (width > 0 ? (float)((next - min) / width) : 0.f);
	notifyTarget ();
}

void KpxNoteExpressionValue::toString (String& text)
{
	text.assign (u"");
	// info is null for a value that stands alone, which leads straight to the base formatting.
	if (!info || !info->getNoteExpressionStringByValue (channel, typeInfo.typeId, currentNormalized (), text))
		UFloatDefValue::toString (text);
	if (showUnits && !units.isEmpty ())
		text.append (" ").append (units);
}

void KpxNoteExpressionValue::fromString (const char16* text)
{
	double normalized = 0;
	// NaN has to be refused here, since std::clamp would let it through.
	if (info && text && info->getNoteExpressionValueByString (channel, typeInfo.typeId, text, normalized) &&
	    !std::isnan (normalized))
	{
		setNormalized ((float)std::clamp (normalized, 0.0, 1.0));
		notifyTarget ();
		return;
	}
	UFloatDefValue::fromString (text);
}

float KpxNoteExpressionValue::getStepSize (bool fine)
{
	if (!described || typeInfo.valueDesc.stepCount >= 1)
		return 1.f;
	return fine ? step / 10.f : kCoarseStep;
}

double KpxNoteExpressionValue::normalizedFromNumber (double plain)
{
	if (info)
	{
		String number;
		UFloatValue::formatNumber (plain, precision, number);
		double normalized = 0;
		if (info->getNoteExpressionValueByString (channel, typeInfo.typeId, number.text16 (), normalized) &&
		    !std::isnan (normalized))
			return normalized;
	}
	const double width = rangeWidth ();
	if (width <= 0)
		return 0.0;
	// Bipolar numbers run from -width to +width around 0, so 0 becomes 0.5 and -width becomes 0.
	// plainFromNormalized holds the inverse; change both together.
	return isBipolar () ? (plain / width + 1.0) * 0.5 : (plain - min) / width;
}

double KpxNoteExpressionValue::plainFromNormalized (double normalized)
{
	if (info)
	{
		String text;
		if (info->getNoteExpressionStringByValue (channel, typeInfo.typeId, normalized, text))
		{
			// x starts as NaN so that a text yielding no number falls through to the formula.
			char16 op = 0;
			double x = NAN;
			ValueText::readNumber (text.text16 (), op, x);
			if (!std::isnan (x))
				return x;
		}
	}
	const double width = rangeWidth ();
	return isBipolar () ? width * (2.0 * normalized - 1.0) : width * normalized + min;
}

// Rounds in plain units with g grid lines per unit: at g = 4, 1.3 becomes 5.2, then 5, then 1.25.
// The result is returned normalized and not stored; a zero, negative or NaN g returns the current
// position.
double KpxNoteExpressionValue::roundToGrid (double g)
{
	if (!(g > 0))
		return currentNormalized ();
	const double plain = plainFromNormalized (currentNormalized ());
	const double rounded = (double)(int64)std::round (plain * g) / g;
	return normalizedFromNumber (rounded);
}

int32 KpxNoteExpressionValue::getValueType ()
{
	if (UFloatDefValue::getValueType () == UValueFlags::kIntegerType)
		return UValueFlags::kBooleanType;
	return max == kContinuousMaximum ? UValueFlags::kFloatType : UValueFlags::kIntegerType;
}

//------------------------------------------------------------------------
// Tuning
//------------------------------------------------------------------------

KpxNoteExpressionPitchValue::KpxNoteExpressionPitchValue (INoteExpressionInfo* info, int16 channel,
                                                          int32 typeIndex)
: KpxNoteExpressionValue (info, channel, typeIndex)
{
	// The base constructor has already settled min and max. A continuous range gives 32767 / 240,
	// about 136.53; fine steps are a hundredth of this member.
	step = (float)(((double)max - min) / 240.0);
}

float KpxNoteExpressionPitchValue::getStepSize (bool fine)
{
	return fine ? step / 100.f : (float)(((double)max - min) / 240.0);
}
