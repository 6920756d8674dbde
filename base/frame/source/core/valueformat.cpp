/*
 * Turns numbers into short user-visible texts and reads sizes, dates and versions back from text.
 * formatValue and parseValue choose by kind and hand the work to the more specific functions,
 * which can also be called directly. Translated unit words come from word, while fixed forms such
 * as "kHz" or "kBit/s" are written as they stand. Both version parsers share versionParts, which
 * splits the text at its dots. Nothing is kept between calls, so a result depends on the
 * arguments, the translation and, for dates and times, the locale.
 */
#include "core/valueformat.h"

#include "components/applicationservices.h"
#include "core/fnumeric.h"
#include "core/fstring.h"
#include "objects/cmdate.h"
#include "objects/cmtime.h"

#include <algorithm>
#include <cmath>

namespace {

// The translated text of a literal, without a translator's context mark
// ("Copy{{Noun}}" reads "Copy" until a translation replaces it).
String word (const char8* literal)
{
	String text (getTranslatedLiteral (literal));
	// The mark is cut only when the text also ends with the closing braces, so a text that merely
	// contains "{{" stays whole. The cut runs from the mark to the end.
	int32 mark = text.find (0, ConstString (u"{{"));
	if (mark >= 0 && text.endsWith (ConstString (u"}}")))
		text.remove (mark);
	return text;
}

void numberAndWord (String& out, int64 number, const char8* literal)
{
	// The unit is put into a named String first because text16 is read from it while the line is
	// formatted.
	String unit = word (literal);
	out.formatWide (u"%lld %s", (long long)number, unit.text16 ());
}

} // namespace

void formatValue (String& out, int64 value, int32 kind)
{
	switch (kind)
	{
	case kFormatInteger: out.format ("%lld", (long long)value); break;
	case kFormatSampleRate: out.format ("%.3f kHz", (double)value / 1000.0); break;
	case kFormatChannelCount: formatChannelCount (out, (uint32)value); break;
	case kFormatBitDepth:
		if (value == 32)
			out.assign ("32 bit float");
		else
			out.format ("%d bit", (int)value);
		break;
	// The integer division drops the remainder: 128999 gives 128, not 129.
	case kFormatBitRate: out.format ("%d kBit/s", (int)(value / 1000)); break;
	case kFormatByteSize: formatByteSize (out, (double)value); break;
	case kFormatDateTime: formatDateTime (out, (int32)value); break;
	case kFormatDuration: formatDuration (out, (uint32)value, true); break;
	// A negative value is cut to its low 32 bits, so -1 reads FFFFFFFF and not sixteen digits.
	case kFormatHex:
		if (value >= 0)
			out.format ("%llX", (unsigned long long)value);
		else
			out.format ("%X", (unsigned)(uint32)value);
		break;
	default: break;
	}
}

bool parseValue (const ConstString& text, int64& out, int32 kind)
{
	if (kind == kFormatByteSize)
		return parseByteSize (text, out);
	if (kind == kFormatDateTime)
		return parseDateTime (text, out);
	// Kinds without a parser of their own end here, including hex, and get the plain integer scan:
	// "take 42 of 50" gives 42.
	return text.scanInt64 (out, 0, true);
}

void formatByteSize (String& out, double bytes)
{
	formatByteSize (out, bytes, 2, true);
}

void formatByteSize (String& out, double bytes, int32 decimals, bool spaced)
{
	// The limit itself still counts as bytes: 1024 reads "1024 Bytes" and 1025 reads "1.00 KB".
	if (bytes <= 1024)
	{
		numberAndWord (out, (int64)bytes, "Bytes");
		return;
	}
	static const char8* const units[] = {"KB", "MB", "GB", "TB"};
	int32 divisions = 0;
	// A number above 1024 passes at least once and at most four times, which keeps divisions - 1
	// between 0 and 3 as an index into units. At the fourth division the value stays in TB however
	// large it is: 2 to the power of 50 reads "1024.00 TB".
	while (bytes > 1024 && divisions < 4)
	{
		bytes /= 1024;
		divisions++;
	}
	String unit = word (units[divisions - 1]);
	static const char16* const spacedForms[] = {u"%.0f %s", u"%.1f %s", u"%.2f %s"};
	static const char16* const closeForms[] = {u"%.0f%s", u"%.1f%s", u"%.2f%s"};
	// Any other count of decimals is pulled to the nearest form, since the value indexes the
	// tables: 7 gives two decimals, -1 none.
	const int32 form = std::clamp (decimals, 0, 2);
	out.formatWide (spaced ? spacedForms[form] : closeForms[form], bytes, unit.text16 ());
}

bool parseByteSize (const ConstString& text, int64& out)
{
	// The upper-case copy serves only the search for the unit letter; the number is scanned from
	// the original text.
	String upper (text);
	upper.toWideString ();
	upper.toUpper ();
	double factor = 1;
	if (upper.findChar (0, u'K') >= 0)
		factor = 1024;
	else if (upper.findChar (0, u'M') >= 0)
		factor = 1048576;
	else if (upper.findChar (0, u'G') >= 0)
		factor = 1073741824;
	double number;
	if (!text.scanFloat (number, 0, true))
		return false;
	// "1e19", "infK" or "nan": no byte count, refused rather than cast.
	const double bytes = number * factor + 0.5;
	// The check has to come before the cast, because casting a double outside the target's range
	// is undefined in C++. The added 0.5 makes the truncating cast round: "1.5 MB" gives 1572864.5
	// and so 1572864.
	if (!fitsInt64 (bytes))
		return false;
	out = (int64)bytes;
	return true;
}

void formatChannelCount (String& out, uint32 channels)
{
	if (channels == 1)
		out = word ("Mono");
	else if (channels == 2)
		out = word ("Stereo");
	else
		numberAndWord (out, channels, "Channels");
}

void formatDateTime (String& out, int32 value)
{
	CmTime time;
	time.setValue ((uint32)value);
	String date, clock;
	time.toDate ().formatLocalized (date, 0);
	time.formatLocalized (clock, true);
	out = date;
	out.append (u" ");
	out.append (clock);
}

bool parseDateTime (const ConstString& text, int64& out)
{
	String whole (text);
	whole.toWideString ();
	// Only the first space separates date and time; later ones stay in the time part.
	int32 space = whole.findChar (0, u' ');
	String datePart, timePart;
	if (space < 0)
	{
		datePart = whole;
		timePart = "0:00:00";
	}
	else
	{
		whole.extract (0, space, datePart);
		whole.extract (space + 1, -1, timePart);
	}
	// The midnight default is assigned from a narrow literal, so the parts are widened again
	// before they are parsed.
	datePart.toWideString ();
	timePart.toWideString ();
	CmDate date;
	CmTime time;
	// The day number is looked at only after the date was read, and a date with day number 0 is
	// refused too. On failure out keeps its old value.
	if (!date.parseLocalized (datePart) || date.getDayNumber () == 0 || !time.parseLocalized (timePart))
		return false;
	out = CmTime (date, time).getValue ();
	return true;
}

void formatDuration (String& out, uint32 seconds, bool coarse)
{
	// Zero has to be handled here: the loop below skips empty parts and would leave no text for
	// it. One full minute still reads "60 seconds".
	if (seconds <= 60)
	{
		numberAndWord (out, seconds, seconds == 1 ? "second" : "seconds");
		return;
	}
	uint32 days = seconds / 86400;
	uint32 hours = seconds % 86400 / 3600;
	if (days == 1 && seconds % 86400 < 3600)
	{
		// Up to a day and 59:59 the hours count on.
		days = 0;
		hours = 24;
	}
	uint32 minutes = seconds % 3600 / 60;
	uint32 rest = seconds % 60;
	// After the step above, 24 hours count as hours and not as a day, so coarse keeps their
	// minutes: 88205 seconds read "24 hours 30 minutes", while 93661 read "1 day 1 hour".
	if (coarse && days > 0)
		minutes = rest = 0;
	if (coarse && hours > 0)
		rest = 0;
	struct Part
	{
		uint32 count;
		const char8* one;
		const char8* many;
	} parts[] = {{days, "day", "days"}, {hours, "hour", "hours"}, {minutes, "minute", "minutes"}, {rest, "second", "seconds"}};
	out.assign (emptyWideText);
	for (const Part& part : parts)
	{
		if (part.count == 0)
			continue;
		String text;
		numberAndWord (text, part.count, part.count == 1 ? part.one : part.many);
		if (!out.isEmpty ())
			out.append (u" ");
		out.append (text);
	}
}

void formatClock (String& out, uint32 seconds, bool padHours)
{
	// The hours are not wrapped at a day: 360000 seconds read "100:00:00".
	uint32 h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
	out.format (padHours ? "%.2d:%.2d:%.2d" : "%d:%.2d:%.2d", (int)h, (int)m, (int)s);
}

// The largest unit that is not zero picks the layout, and its count alone decides between singular
// and plural: 3661 seconds with style 2 read "1:01:01 hour".
void formatShortClock (String& out, uint32 seconds, bool padded, int32 unitStyle)
{
	uint32 h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
	uint32 leading;
	const char8* one;
	const char8* many;
	const char8* letter;
	if (h > 0)
	{
		formatClock (out, seconds, padded);
		leading = h, one = "hour", many = "hours", letter = "h";
	}
	else if (m > 0)
	{
		out.format (padded ? "%.2d:%.2d" : "%d:%.2d", (int)m, (int)s);
		leading = m, one = "minute", many = "minutes", letter = "m";
	}
	else
	{
		out.format (padded ? "%.2d" : "%d", (int)s);
		leading = s, one = "second", many = "seconds", letter = "s";
	}
	if (unitStyle == 0)
		return;
	out.append (u" ");
	if (unitStyle == 2)
		out.append (word (leading == 1 ? one : many));
	else
		out.append (letter);
}

void formatVersion (String& out, uint32 major, uint32 minor, uint32 patch)
{
	out.format ("%d.%d.%d", (int)major, (int)minor, (int)patch);
}

namespace {

// The parts of a version text as signed numbers; -1 for no text, else the
// number of parts.
int32 versionParts (const ConstString& text, int64 numbers[3])
{
	// Zeroed first, so that a part that is absent, empty or not a number reads as 0. An empty text
	// returns 0 parts.
	numbers[0] = numbers[1] = numbers[2] = 0;
	if (text.isEmpty ())
		return 0;
	String whole (text);
	int32 count = 0, start = 0;
	for (;;)
	{
		int32 dot = whole.isWide () ? whole.findChar (start, u'.') : whole.findChar (start, '.');
		int32 end = dot < 0 ? whole.length () : dot;
		if (count < 3)
		{
			String part;
			if (end > start && whole.extract (start, end - start, part))
			{
				int64 n;
				if (part.scanInt64 (n, 0, false))
					numbers[count] = n;
			}
		}
		count++;
		if (dot < 0)
			break;
		start = dot + 1;
	}
	return count;
}

} // namespace

int32 parseVersion (const ConstString& text, uint32& major, uint32& minor, uint32& patch)
{
	int64 numbers[3];
	int32 count = versionParts (text, numbers);
	major = (uint32)numbers[0];
	minor = (uint32)numbers[1];
	patch = (uint32)numbers[2];
	return count;
}

bool parseVersionNumber (const ConstString& text, float& out)
{
	int64 numbers[3];
	int32 count = versionParts (text, numbers);
	if (count <= 0 || numbers[0] < 0)
		return false;
	double value = (double)numbers[0];
	if (count >= 2)
	{
		// The limits keep a part from spilling into the one before it: 2.10 would otherwise read
		// 3.0. Within them "2.5.10" gives 2 + 0.5 + 0.01 = 2.51.
		if (numbers[1] > 9 || numbers[1] < 0)
			return false;
		value += numbers[1] / 10.0;
	}
	if (count >= 3)
	{
		if (numbers[2] > 99 || numbers[2] < 0)
			return false;
		value += numbers[2] / 1000.0;
	}
	out = (float)value;
	return true;
}

void formatDecimal (String& out, int32 decimals, double x)
{
	// A value that shows as zero is written without a minus sign.
	double scale = std::pow (10.0, decimals < 0 ? 2 : decimals);
	// Scaling shows whether rounding leaves a digit: -0.001 at two decimals becomes -0.1 and is
	// set to zero, while -0.06 at one decimal becomes -0.6 and prints as "-0.1".
	if (x < 0 && std::fabs (x * scale) < 0.5)
		x = 0;
	if (decimals >= 0)
	{
		out.format ("%.*lf", (int)decimals, x);
		return;
	}
	out.format ("%.2lf", x);
	// The text always ends in a point and two digits here, so zeros before the point are never
	// touched: "10.00" loses three characters and reads "10", "1.50" loses one.
	int32 n = out.length ();
	if (n >= 3 && out.charAt8 (n - 1) == '0' && out.charAt8 (n - 2) == '0' && out.charAt8 (n - 3) == '.')
		out.remove (n - 3); // 1.00 reads 1, never "1."
	else if (n >= 1 && out.charAt8 (n - 1) == '0')
		out.remove (n - 1);
}

void appendCopyMark (String& name)
{
	String copy = word ("Copy{{Noun}}");
	// The word counts wherever it stands in the name, and it is compared in its translated form.
	if (!name.contains (copy))
	{
		name.append (u" ");
		name.append (copy);
	}
	else
		name.incrementTrailingNumber (0, u' ', 2);
}
