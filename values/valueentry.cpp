/*
 * Reads what was typed into a value box and words the message shown when an entry is refused. The
 * two readers change no value: they return false for text they cannot take, leave their output as
 * it was, and the caller decides what follows. The two tell functions build a sentence, count it
 * in one shared atomic counter and pass it to the host.
 */
#include "values/valueentry.h"

#include "components/hostbehaviour.h"
#include "core/fstring.h"
#include "values/uvalue.h"

#include <atomic>
#include <cmath>
#include <locale.h>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace ValueEntry {

namespace {

std::atomic<int32> told {0};

// Past every whole-number box's range; with a current value of 32 bits no
// operator can overflow 64 bits.
constexpr int64 kLargest = (int64)1 << 31;

} // namespace

void tellRefused (UValue& value, const char16* text, const char16* what, const char16* field, const char16* unit,
                  const char16* hint)
{
	String shown;
	// The text comes from the value at this moment, so the value must still hold what the message
	// says it stays at.
	value.toString (shown);
	std::u16string words = u"\u201C";
	// Appending a null pointer to a std::u16string is undefined, hence a fallback for each piece
	// that may be null.
	words += text ? text : u"";
	words += u"\u201D is no ";
	words += what ? what : u"value";
	words += u": ";
	words += field ? field : u"the value";
	words += u" stays at ";
	words += shown.text16 () ? shown.text16 () : u"";
	words += unit ? unit : u"";
	words += u".";
	if (hint && *hint)
	{
		words += u" ";
		words += hint;
	}
	told++;
	tellHostTransient (words.c_str (), 6000);
}

void tellBlankName (const char16* field, const char16* kept)
{
	std::u16string words = u"A name cannot be blank: ";
	String name (kept ? kept : u"");
	name.trim ();
	// Tested after trimming, so a kept name made of blanks counts as no name.
	if (name.isEmpty ())
	{
		words += u"type a name for ";
		words += field ? field : u"it";
		words += u".";
	}
	else
	{
		words += field ? field : u"it";
		words += u" keeps the name \u201C";
		words += name.text16 ();
		words += u"\u201D.";
	}
	told++;
	tellHostTransient (words.c_str (), 6000);
}

int32 refusedEntriesTold ()
{
	return told.load ();
}

bool isShownText (UValue& value, const char16* text)
{
	String shown;
	value.toString (shown);
	return String (text ? text : u"").compare (shown) == 0;
}

// The operator is cut off the end before the sign is read: "-3+" on a current 10 gives 10 + -3 =
// 7. The result may exceed 32 bits ("2*" on 2000000000 gives 4000000000), so the caller must limit
// it before narrowing.
bool readWholeEntry (const char16* text, int32 current, int64& result, bool operators)
{
	std::string copy;
	for (const char16* p = text; p && *p; p++)
	{
		if (*p >= 128)
			return false;
		copy.push_back ((char)*p);
	}
	auto isSpace = [] (char c) { return c == ' ' || c == '\t'; };
	size_t begin = 0, end = copy.size ();
	while (begin < end && isSpace (copy[begin]))
		begin++;
	while (end > begin && isSpace (copy[end - 1]))
		end--;
	char op = 0;
	// Something must remain before the operator: a lone "-" is left as a sign and then fails for
	// want of digits.
	if (operators && end > begin + 1 && (copy[end - 1] == '+' || copy[end - 1] == '-' || copy[end - 1] == '*' ||
	                        copy[end - 1] == '/'))
	{
		op = copy[--end];
		while (end > begin && isSpace (copy[end - 1]))
			end--;
	}
	size_t at = begin;
	bool negative = false;
	if (at < end && (copy[at] == '-' || copy[at] == '+'))
		negative = copy[at++] == '-';
	if (at == end)
		return false;
	int64 number = 0;
	for (; at < end; at++)
	{
		if (copy[at] < '0' || copy[at] > '9')
			return false;
		number = number * 10 + (copy[at] - '0');
		// Checked after each digit, so the next multiplication by 10 starts from 2^31 at most.
		if (number > kLargest)
			return false;
	}
	if (negative)
		number = -number;
	switch (op)
	{
		case '+': result = current + number; break;
		case '-': result = current - number; break;
		case '*': result = current * number; break;
		case '/':
			if (number == 0)
				return false;
			// Integer division truncates toward zero: "2/" on -7 gives -3.
			result = current / number;
			break;
		default: result = number; break;
	}
	return true;
}

// Copies the figure into a narrow buffer, then requires that only blanks and the unit follow.
// "-0,5 dB" is converted as "-0.5"; in "1,234.5" the second separator ends the figure and the
// leftover ".5" refuses the text.
bool readDbFigure (const char16* text, double& dB)
{
	if (!text)
		return false;
	const char16* at = text;
	auto skipBlanks = [&] {
		while (*at && isSpaceChar (*at))
			++at;
	};
	skipBlanks ();
	const char16 sign = *at == '-' || *at == '+' ? *at++ : char16 (0);
	// The figure: digits with at most one decimal point or comma, a digit
	// at least; narrowed for the C locale's reader.
	char8 narrow[64];
	int32 length = 0;
	if (sign == '-')
		narrow[length++] = '-';
	bool digits = false;
	bool separator = false;
	for (;; ++at)
	{
		const char16 c = *at;
		if (c >= '0' && c <= '9')
			digits = true;
		else if ((c == '.' || c == ',') && !separator)
			separator = true;
		else
			break;
		if (length >= int32 (sizeof (narrow)) - 1)
			return false; // no one types a level that long
		narrow[length++] = c == ',' ? '.' : char8 (c);
	}
	narrow[length] = 0;
	bool silence = false;
	if (!digits)
	{
		if (separator || sign != '-')
			return false;
		// Minus infinity as the fader shows it ("-oo"), in words or as the
		// sign; "-" alone is the bottom too.
		auto word = [&] (const char16* w) {
			int32 n = 0;
			// Setting bit 0x20 folds ASCII capitals. A mismatch leaves the position alone, so the
			// next word is tried from the same place.
			while (w[n] && at[n] && (at[n] | 0x20) == w[n])
				++n;
			if (w[n])
				return false;
			at += n;
			return true;
		};
		if (*at == 0x221E)
			++at;
		else if (!word (u"oo") && !word (u"inf"))
		{
			// Only blanks may follow a bare "-": "- dB" is refused, while "-oo dB" is taken.
			skipBlanks ();
			if (*at)
				return false;
			dB = -HUGE_VAL;
			return true;
		}
		silence = true;
	}
	skipBlanks ();
	// The unit may follow, in any case.
	if ((at[0] | 0x20) == 'd' && (at[1] | 0x20) == 'b')
	{
		at += 2;
		skipBlanks ();
	}
	if (*at)
		return false; // more than a level: a figure inside other words is none
	if (silence)
	{
		dB = -HUGE_VAL;
		return true;
	}
	// Made once and kept; it fixes the decimal point as '.' whatever the process locale.
	static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", locale_t (0));
	dB = strtod_l (narrow, nullptr, cLocale);
	return true;
}

} // namespace ValueEntry
