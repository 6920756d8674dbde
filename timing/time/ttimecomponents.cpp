#include "timing/time/ttimecomponents.h"

#include "timing/time/imusicaltracks.h"
#include "timing/time/ttime.h"

#include <algorithm>
#include <atomic>
#include "core/fnumeric.h"

#include <cmath>
#include <cstdlib>

namespace
{

struct FieldLayout
{
	int32 count;
	int64 radix[TTimeComponents::kMaxFields];
	char separator[TTimeComponents::kMaxFields];
	int32 digits[TTimeComponents::kMaxFields];
};

constexpr int64 kWide = 2147483647;

// One row per type 0 to 16. The frame radix of type 11 is the global frame
// rate, read when asked (getRadix).
constexpr FieldLayout kLayouts[17] = {
    {4, {kWide, 16, 4, 4}, {'.', '.', '.'}, {5, 2, 2, 3}},
    {5, {99, 24, 60, 60, 1000}, {' ', ':', ':', '.'}, {2, 2, 2, 2, 3}},
    {6, {99, 24, 60, 60, 24, 80}, {' ', ':', ':', ':', '.'}, {2, 2, 2, 2, 2, 2}},
    {6, {99, 24, 60, 60, 25, 80}, {' ', ':', ':', ':', '.'}, {2, 2, 2, 2, 2, 2}},
    {6, {99, 24, 60, 60, 30, 80}, {' ', ':', ':', ':', '.'}, {2, 2, 2, 2, 2, 2}},
    {6, {99, 24, 60, 60, 30, 80}, {' ', ':', ':', ':', '.'}, {2, 2, 2, 2, 2, 2}},
    {6, {99, 24, 60, 60, 30, 80}, {' ', ':', ':', ';', '.'}, {2, 2, 2, 2, 2, 2}},
    {6, {99, 24, 60, 60, 30, 80}, {' ', ':', ':', ';', '.'}, {2, 2, 2, 2, 2, 2}},
    {2, {kWide, 40}, {'\''}, {6, 2}},
    {3, {kWide, 16, 4}, {'+', ':'}, {6, 2, 1}},
    {1, {kWide}, {}, {10}},
    {6, {99, 24, 60, 60, 60, 80}, {' ', '.', '.', '.', '.'}, {2, 2, 2, 2, 2, 2}},
    {6, {99, 24, 60, 60, 24, 80}, {' ', '.', '.', '.', '.'}, {2, 2, 2, 2, 2, 2}},
    {6, {99, 24, 60, 60, 25, 80}, {' ', '.', '.', '.', '.'}, {2, 2, 2, 2, 2, 2}},
    {6, {99, 24, 60, 60, 60, 80}, {' ', '.', '.', '.', '.'}, {2, 2, 2, 2, 2, 2}},
    {6, {99, 24, 60, 60, 60, 80}, {' ', '.', '.', '.', '.'}, {2, 2, 2, 2, 2, 2}},
    {1, {kWide}, {}, {10}},
};

// Types without a row (above 16) are shown as one plain count.
const FieldLayout& layoutOf (int32 type)
{
	return type >= 0 && type <= 16 ? kLayouts[type] : kLayouts[10];
}

// Seconds are shown to the millisecond, rounded half up at that digit (a
// hair below the half counts as the half, as the joining of fields does), so
// a time a little under a millisecond boundary - 30 ms met through a sample
// or tempo conversion - shows the millisecond it is meant to be and carries
// into the seconds and minutes. A position rounds towards later times; a
// length rounds its magnitude, so a negative length shows the sign of its
// positive twin. Only the shown fields change; the value stays as it is.
double toShownMilliseconds (double seconds, bool length)
{
	if (!std::isfinite (seconds))
		return seconds;
	auto halfUp = [] (double s) { return std::floor (s * 1000. + 0.5001) / 1000.; };
	if (length)
		return seconds < 0 ? -halfUp (-seconds) : halfUp (seconds);
	return halfUp (seconds);
}

std::atomic<int32> displayOptions {TTimeComponents::kFilmFromProjectStart};

// Types whose field 0 counts days.
bool hasDays (int32 type)
{
	return (type >= 1 && type <= 7) || (type >= 11 && type <= 15);
}

// Types whose smallest field counts subframes (80 per frame).
bool hasSubframes (int32 type)
{
	return (type >= 2 && type <= 7) || (type >= 11 && type <= 15);
}

// Frames of one ten-minute block and of the later minutes in it at 29.97
// drop-frame: 10 x 1800 - 9 x 2, and 1800 - 2.
constexpr int64 kTenMinuteFrames = 17982;
constexpr int64 kDroppedMinuteFrames = 1798;

// The drop-frame label count of a frame count: two labels are skipped at the
// start of every minute but each tenth. Computed from the total frame count
// (ten-minute blocks, then the minutes inside the block), never by walking
// minute by minute, so a frame on a minute wrap gets its own label.
int64 dropFrameLabel (int64 frames)
{
	int64 blocks = frames / kTenMinuteFrames;
	int64 inBlock = frames % kTenMinuteFrames;
	int64 skipped = inBlock < 2 ? 0 : 2 * ((inBlock - 2) / kDroppedMinuteFrames);
	return frames + 18 * blocks + skipped;
}

// A label count back to frames. Labels that drop-frame skips (frames 0 and 1
// of a dropped minute) come out as the first frame of that minute.
double dropFrameFrames (int64 units)
{
	int64 labels = units / 80;
	int64 n = labels;
	int64 frames = labels;
	if (units > 8640079)
		while (n > 108000)
		{
			n -= 108000;
			frames -= 108;
		}
	while (n > 18000)
	{
		n -= 18000;
		frames -= 18;
	}
	while (n > 1800)
	{
		n -= 1800;
		frames -= 2;
	}
	return (double)frames + (double)(units % 80) / 80.;
}

// |v| without the overflow of the most negative value.
int64 magnitude (int64 v)
{
	return v == INT64_MIN ? INT64_MAX : (v < 0 ? -v : v);
}

// Fields combine and step in wrapping arithmetic: absurd fields give an
// absurd time, never undefined behaviour.
int64 wrapMulAdd (int64 u, int64 radix, int64 field)
{
	return (int64)((uint64)u * (uint64)radix + (uint64)field);
}

} // namespace

TTimeComponents::TTimeComponents (const TTime& time) : type (time.getType ())
{
	fromTime (time);
}

void TTimeComponents::setType (int32 newType)
{
	if (newType != type)
		for (int64& field : fields)
			field = 0;
	type = newType;
}

void TTimeComponents::reset (int32 newType)
{
	type = newType;
	flags = 0;
	for (int64& field : fields)
		field = 0;
}

int32 TTimeComponents::getDisplayOptions ()
{
	return displayOptions.load (std::memory_order_relaxed);
}

void TTimeComponents::setDisplayOptions (int32 options)
{
	displayOptions.store (options, std::memory_order_relaxed);
}

double TTimeComponents::dayLength (int32 type)
{
	switch (type)
	{
	case 1: return 86400.;
	case 2:
	case 12: return 2073600.;
	case 3:
	case 13: return 2160000.;
	case 4:
	case 5: return 2592000.;
	case 6:
	case 7: return 2589408.;
	case 14:
	case 15: return 5184000.;
	case 11: return 86400. * TTimeDomain::getGlobalFrameRate ();
	default: return 0.;
	}
}

int64 TTimeComponents::toUnits (int32 type, double value)
{
	if (type == TTimeDomain::kFrames2997Drop || type == TTimeDomain::kFrames30Drop)
	{
		// Within a day in practice; anything absurd is held to a range the
		// label arithmetic cannot overflow.
		double whole = std::floor (value >= 0 ? std::min (value, 1e15) : 0.);
		int64 sub = value >= 0 && value <= 1e15 ? saturatedInt64 ((value - whole) * 80. + 0.05) : 0;
		int64 carry = 0;
		if (sub >= 80)
		{
			sub = 0;
			carry = 1;
		}
		return dropFrameLabel (saturatedInt64 (whole) + carry) * 80 + sub;
	}
	if (hasSubframes (type))
		return saturatedInt64 (value * 80. + 0.05);
	if (type == TTimeDomain::kSeconds)
		return saturatedInt64 (value * 1000. + 0.0001);
	return saturatedInt64 (value + 0.0001);
}

double TTimeComponents::fromUnits (int32 type, int64 units)
{
	if (type == TTimeDomain::kFrames2997Drop || type == TTimeDomain::kFrames30Drop)
		return dropFrameFrames (units);
	if (hasSubframes (type))
		return (double)units / 80.;
	if (type == TTimeDomain::kSeconds)
		return (double)units / 1000.;
	return (double)units;
}

int32 TTimeComponents::getComponentCount () const
{
	return layoutOf (type).count;
}

int32 TTimeComponents::getWidth (int32 i) const
{
	return i >= 0 && i < getComponentCount () ? layoutOf (type).digits[i] : 0;
}

char TTimeComponents::getSeparator (int32 i) const
{
	return i >= 0 && i < getComponentCount () - 1 ? layoutOf (type).separator[i] : 0;
}

int64 TTimeComponents::getRadix (int32 i) const
{
	if (i < 0 || i >= getComponentCount ())
		return 1;
	if (type == TTimeDomain::kGlobalFrames && i == 4)
		return TTimeDomain::getGlobalFrameRate ();
	return layoutOf (type).radix[i];
}

void TTimeComponents::fromTime (const TTime& time)
{
	setType (time.getType ());
	flags &= ~kNegative;
	for (int64& field : fields)
		field = 0;
	double v = time.getValue ();
	const int32 count = getComponentCount ();

	if (hasDays (type))
	{
		const double day = dayLength (type);
		if (type == TTimeDomain::kSeconds)
			v = toShownMilliseconds (v, (flags & kLength) != 0);
		if (v < 0 || v >= day)
		{
			double e = std::trunc (v / day);
			if ((flags & kLength) == 0)
			{
				if (v < 0)
				{
					if (std::fmod (-v, day) >= 0.001)
						e -= 1;
					flags |= kNegative;
				}
				v -= (double)e * day;
			}
			else if (v < 0)
			{
				flags |= kNegative;
				v = -v;
			}
			fields[0] = saturatedInt64 (std::fabs (e));
		}
		int64 u = toUnits (type, v);
		for (int32 i = count - 1; i >= 1; i--)
		{
			const int64 radix = getRadix (i);
			fields[i] = u % radix;
			u /= radix;
		}
	}
	else if (type == TTimeDomain::kSamples)
	{
		fields[0] = saturatedInt64 (std::fabs (v) + 0.5);
		if (v < 0)
			flags |= kNegative;
	}
	else if (type == TTimeDomain::kTicks)
	{
		ISignatureTrack* signature = time.getDomain ().getSignatureTrack ();
		const double resolution = TTimeDomain::getTickResolution ();
		const double epsilon = 0.001 / (resolution / 480.);
		SignatureBarInfo info;
		if (signature && signature->ticksToBar (info, v < 0 ? v - epsilon : v + epsilon))
		{
			fields[0] = magnitude (info.bar);
			if (info.bar < 0)
				flags |= kNegative;
			fields[1] = info.beat;
			fields[2] = saturatedInt64 (std::floor (info.tick) / 120.);
			fields[3] = saturatedInt64 (std::fmod (info.tick * resolution / 480., resolution / 4.));
		}
	}
	else
	{
		if (v < 0)
			flags |= kNegative;
		int64 u = toUnits (type, std::fabs (v));
		for (int32 i = count - 1; i >= 1; i--)
		{
			const int64 radix = getRadix (i);
			fields[i] = u % radix;
			u /= radix;
		}
		fields[0] = u;
	}

	bool allZero = true;
	for (int32 i = 0; i < count; i++)
		allZero = allZero && fields[i] == 0;
	if (allZero)
		flags &= ~kNegative;
}

void TTimeComponents::toTime (TTime& time) const
{
	const int32 count = getComponentCount ();
	const bool negative = (flags & kNegative) != 0;
	double value = 0;

	if (hasDays (type))
	{
		int64 u = 0;
		int64 unitsPerDay = 24;
		for (int32 i = 1; i < count; i++)
		{
			u = wrapMulAdd (u, getRadix (i), fields[i]);
			if (i >= 2)
				unitsPerDay *= getRadix (i);
		}
		double g = negative ? -(double)fields[0] : (double)fields[0];
		// Without a day to count back from (a typed "-5", a day stepped to
		// 0) the sign applies to the fields as a magnitude, as it does in
		// absolute mode; otherwise the result would lose its sign.
		const bool absolute = (flags & kLength) != 0 || (negative && fields[0] == 0);
		if (!absolute)
		{
			if (u >= unitsPerDay)
			{
				u = (int64)((uint64)u - (uint64)unitsPerDay);
				g += 1;
			}
			if (u < 0)
			{
				u = (int64)((uint64)u + (uint64)unitsPerDay);
				g -= 1;
			}
		}
		if (absolute && u < 0)
			value = -fromUnits (type, (int64)(0 - (uint64)u));
		else
			value = fromUnits (type, u);
		if (absolute && negative)
			value = -value;
		value += g * dayLength (type);
	}
	else if (type == TTimeDomain::kSamples)
		value = negative ? -(double)fields[0] : (double)fields[0];
	else if (type == TTimeDomain::kTicks)
	{
		ISignatureTrack* signature = time.getDomain ().getSignatureTrack ();
		const double resolution = TTimeDomain::getTickResolution ();
		const bool barOnly = fields[1] == -1 && fields[2] == -1;
		const int64 bar = negative ? -magnitude (fields[0]) : fields[0];
		double offset = (double)fields[3] * 480. / resolution;
		if (!barOnly)
			offset += (double)fields[2] * 120.;
		value = signature ? signature->barToTicks (bar, barOnly ? 0 : (int32)fields[1], offset) : 0.;
	}
	else
	{
		int64 u = 0;
		for (int32 i = 0; i < count; i++)
			u = i == 0 ? fields[i] : wrapMulAdd (u, getRadix (i), fields[i]);
		value = fromUnits (type, negative ? (int64)(0 - (uint64)u) : u);
	}
	time.setValue (value);
}

int64 TTimeComponents::getDisplayValue (int32 i) const
{
	int64 v = getRaw (i);
	if (type == TTimeDomain::kTicks && i >= 0 && i <= 2 && (flags & kLength) == 0)
		v = (int64)((uint64)v + 1);
	return v;
}

void TTimeComponents::setDisplayValue (int32 i, int64 v)
{
	if (type == TTimeDomain::kTicks && i >= 0 && i <= 2 && (flags & kLength) == 0)
		v = (int64)((uint64)v - 1);
	setRaw (i, v);
}

bool TTimeComponents::isNegative () const
{
	if ((flags & kNegative) == 0)
		return false;
	if (type == TTimeDomain::kTicks && (flags & kLength) == 0)
		return fields[0] >= 0; // the shown bar (field 0 + 1) is above 0
	for (int32 i = 0; i < getComponentCount (); i++)
		if (fields[i] != 0)
			return true;
	return false;
}

void TTimeComponents::setNegative (bool on)
{
	if (on)
		flags |= kNegative;
	else
		flags &= ~kNegative;
}

bool TTimeComponents::isInnerComponent (int32 i) const
{
	if (type == TTimeDomain::kTicks)
		return false;
	return hasDays (type) ? i > 1 : i > 0;
}

void TTimeComponents::getVisibleRange (bool allFields, int32& first, int32& last) const
{
	first = 0;
	last = getComponentCount () - 1;
	if (type == TTimeDomain::kTicks)
	{
		if (fields[0] > 99998)
			last--;
	}
	else if (hasOptionalLastField (type))
	{
		if ((flags & kNoSubframes) != 0 || !hasDisplayOption (kShowSubframes))
			last--;
	}
	if (allFields)
		return;
	if (hasDays (type) && fields[0] == 0)
		first = 1;
	if ((flags & kCompact) != 0)
		while (last - first + 1 > 2 && getDisplayValue (first) == 0)
			first++;
}

bool TTimeComponents::hasOptionalLastField (int32 type)
{
	return (type >= 2 && type <= 7) || type == 9 || (type >= 11 && type <= 15);
}

void TTimeComponents::step (int32 i, int64 delta)
{
	if (i < 0 || i >= kMaxFields)
		return;
	if (type == TTimeDomain::kSamples)
	{
		int64 result = (int64)((uint64)((flags & kNegative) ? -magnitude (fields[0]) : fields[0]) + (uint64)delta);
		setNegative (result < 0);
		fields[0] = magnitude (result);
		return;
	}
	if ((flags & kNegative) && (i == 0 || (flags & kLength)))
		delta = -delta;
	const int64 shown = (int64)((uint64)getDisplayValue (i) + (uint64)delta);
	setDisplayValue (i, shown);
	if (i == 0 && fields[0] < 0)
	{
		flags ^= kNegative;
		fields[0] = magnitude (fields[0]);
	}
}

void TTimeComponents::addToComponent (int32 i, int64 delta)
{
	if (i < 0 || i >= kMaxFields)
		return;
	if (i > 0)
	{
		fields[i] = (int64)((uint64)fields[i] + (uint64)delta);
		return;
	}
	const int64 bar = (flags & kNegative) ? -magnitude (fields[0]) : fields[0];
	const int64 moved = (int64)((uint64)bar + (uint64)delta);
	setNegative (moved < 0);
	fields[0] = magnitude (moved);
}

void TTimeComponents::copyComponents (const TTimeComponents& other)
{
	for (int32 i = 0; i < kMaxFields; i++)
		fields[i] = other.fields[i];
}

// ---- the TTime members that use the fields ----

void TTime::toFields (int64 out[7]) const
{
	TTimeComponents split (*this);
	for (int32 i = 0; i < TTimeComponents::kMaxFields; i++)
		out[i] = split.fields[i];
}

double TTime::fromFields (const int64 in[7]) const
{
	TTimeComponents joined (getType ());
	for (int32 i = 0; i < TTimeComponents::kMaxFields; i++)
		joined.fields[i] = in[i];
	TTime result (getDomain (), 0.);
	joined.toTime (result);
	return result.getValue ();
}
