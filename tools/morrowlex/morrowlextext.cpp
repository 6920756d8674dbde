/*
 * Fits a composed text to a translated template and turns names into file names. The matchers work
 * alike: each tests the text against the source, builds its result in a local string and writes
 * out only once every test has passed, cutting it with cutAtCodePoint as the last step. They share
 * the helpers of the unnamed namespace for looking up, replacing, splitting and reading numbers.
 * matchPrefix also takes a key-text function, a role translateKeyText can fill once its flag and
 * lookup are bound.
 */
#include "tools/morrowlex/morrowlextext.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cwctype>
#include <vector>

namespace Morrowlex16 {

namespace {

bool isHighSurrogate (char16 c)
{
	return c >= 0xD800 && c <= 0xDBFF;
}

/** The class of a character above 127: letters (and the ideographs and
 * syllables of the scripts without case) are everything but the spaces,
 * punctuation and symbols of Latin-1 and of the general blocks, and the
 * halves of surrogate pairs (a pair is a symbol here). The C library's
 * classification knows none of them in the "C" locale. */
bool isLetterAbove127 (char16 c)
{
	if (c < 0xC0)
		return c == 0xAA || c == 0xB5 || c == 0xBA;
	if (c == 0xD7 || c == 0xF7)
		return false;
	if ((c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xD800 && c <= 0xDFFF) ||
	    (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFE00 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF20) || c >= 0xFFF0)
		return std::iswalpha ((wint_t)c) != 0;
	return true;
}

bool isLetterOrDigit (char16 c)
{
	// std::isalnum is defined only for the values of an unsigned char and EOF, so units from 128
	// on must not reach it.
	if (c < 128)
		return std::isalnum ((int)c) != 0;
	return isLetterAbove127 (c);
}

/** The translation of a text, or the text itself. */
std::u16string translated (const Lookup& translate, const std::u16string& text)
{
	const char16* found = translate ? translate (text.c_str ()) : nullptr;
	return found ? std::u16string (found) : text;
}

/** Replaces the first occurrence of what in text (from a position on);
 * answers the position after the replacement, or npos when absent. */
size_t replaceFirst (std::u16string& text, const std::u16string& what, const std::u16string& with, size_t from = 0)
{
	// An empty what would match at once and insert with at from. matchPrefix relies on this exit
	// when the rest holds no letter or digit.
	if (what.empty ())
		return std::u16string::npos;
	size_t at = text.find (what, from);
	if (at == std::u16string::npos)
		return at;
	text.replace (at, what.size (), with);
	return at + with.size ();
}

/** The decimal integer a piece begins with (an optional sign, then digits),
 * held within the 32-bit range; false when it begins with none. */
bool leadingInteger (const std::u16string& piece, int32& value)
{
	size_t i = 0;
	bool negative = false;
	if (i < piece.size () && (piece[i] == u'-' || piece[i] == u'+'))
		negative = piece[i++] == u'-';
	if (i >= piece.size () || piece[i] < u'0' || piece[i] > u'9')
		return false;
	int64 number = 0;
	// The sum stops at 2147483648, one above INT_MAX, so a long run of digits cannot overflow the
	// int64 and the negated value is exactly INT_MIN. For 99999999999 the clamp below gives
	// 2147483647, with a minus sign -2147483648.
	for (; i < piece.size () && piece[i] >= u'0' && piece[i] <= u'9'; i++)
		number = std::min<int64> (number * 10 + (piece[i] - u'0'), int64 (INT_MAX) + 1);
	if (negative)
		number = -number;
	value = (int32)std::clamp<int64> (number, INT_MIN, INT_MAX);
	return true;
}

std::u16string decimal (int32 value)
{
	std::string digits = std::to_string (value);
	return std::u16string (digits.begin (), digits.end ());
}

std::vector<std::u16string> splitAtSpaces (const std::u16string& text)
{
	std::vector<std::u16string> pieces;
	size_t start = 0;
	// The inclusive bound still ends, as the last round sets start to size + 1. A run of spaces
	// gives no empty piece, since end equals start there.
	while (start <= text.size ())
	{
		size_t end = text.find (u' ', start);
		if (end == std::u16string::npos)
			end = text.size ();
		if (end > start)
			pieces.push_back (text.substr (start, end - start));
		start = end + 1;
	}
	return pieces;
}

const std::u16string kQuotedPlaceholder = u"\"%s\"";

} // namespace

bool hasLetter (const char16* text)
{
	if (!text)
		return false;
	for (; *text; text++)
	{
		const char16 c = *text;
		if (c < 128 ? std::isalpha ((int)c) != 0 : isLetterAbove127 (c))
			return true;
	}
	return false;
}

void cutAtCodePoint (std::u16string& text, size_t units)
{
	if (units == 0)
	{
		text.clear ();
		return;
	}
	// A text of exactly units units is cut too, as its terminating zero would not fit. With units
	// 8, six letters and a pair fill 8 units: keep starts at 7, the last unit kept would be a high
	// half, so 6 remain.
	if (text.size () < units)
		return;
	size_t keep = units - 1;
	// Never leave the first half of a pair without its second.
	if (keep > 0 && isHighSurrogate (text[keep - 1]))
		keep--;
	text.resize (keep);
}

void copyToBuffer (const std::u16string& text, char16* buffer, size_t units)
{
	if (!buffer || units == 0)
		return;
	std::u16string cut (text);
	cutAtCodePoint (cut, units);
	std::copy (cut.begin (), cut.end (), buffer);
	buffer[cut.size ()] = 0;
}

bool matchPrefix (const std::u16string& text, const std::u16string& source, const std::u16string& translation,
                  const Lookup& translate, const std::function<bool (const std::u16string&, std::u16string&)>& keyText,
                  std::u16string& out)
{
	if (source.empty () || source.size () >= text.size () || text.compare (0, source.size (), source) != 0)
		return false;
	std::u16string rest = text.substr (source.size ());
	size_t first = 0;
	size_t last = rest.size ();
	// Strips from both ends what is neither letter nor digit: for the rest ": Bass!" the core is
	// "Bass". When nothing is left, first meets last and the core is empty.
	while (first < last && !isLetterOrDigit (rest[first]))
		first++;
	while (last > first && !isLetterOrDigit (rest[last - 1]))
		last--;
	const std::u16string core = rest.substr (first, last - first);
	std::u16string coreTranslation = translated (translate, core);
	if (coreTranslation == core && keyText)
	{
		std::u16string keys;
		if (keyText (core, keys))
			coreTranslation = keys;
	}
	// The first occurrence is the core itself: what stands before it holds no letter or digit, and
	// the core starts with one.
	replaceFirst (rest, core, coreTranslation);
	out = translation + rest;
	cutAtCodePoint (out);
	return true;
}

bool matchNumbers (const std::u16string& text, const std::u16string& source, const std::u16string& translation,
                   std::u16string& out)
{
	if (source.find (u'[') == std::u16string::npos || source.find (u']') == std::u16string::npos)
		return false;
	std::vector<int32> numbers;
	for (const std::u16string& piece : splitAtSpaces (text))
	{
		int32 value = 0;
		if (leadingInteger (piece, value))
			numbers.push_back (value);
	}
	if (numbers.empty ())
		return false;
	std::u16string result (translation);
	size_t next = 0;
	size_t from = 0;
	// Walks the groups in the source's order but finds each by its text in result, so a
	// translation may reorder them. "Piste [n] sur [m]" becomes "Piste 3 sur [m]", then "Piste 3
	// sur 12". A group the translation lacks still uses up its number.
	while (true)
	{
		const size_t open = source.find (u'[', from);
		if (open == std::u16string::npos)
			break;
		const size_t close = source.find (u']', open + 1);
		if (close == std::u16string::npos)
			break;
		const std::u16string group = source.substr (open, close - open + 1);
		replaceFirst (result, group, decimal (next < numbers.size () ? numbers[next] : 0));
		next++;
		from = close + 1;
	}
	out = result;
	cutAtCodePoint (out);
	return true;
}

bool matchQuoted (const std::u16string& text, const std::u16string& source, const std::u16string& translation,
                  std::u16string& out)
{
	if (text.find (u'"') == std::u16string::npos)
		return false;
	std::vector<std::u16string> parts;
	std::u16string pattern;
	size_t at = 0;
	// Rebuilds the template from the text: Move "A" to "B" becomes Move "%s" to "%s", with "A" and
	// "B" kept in parts, quotes included. A quote without a partner ends the search, and the
	// remainder is taken over unchanged.
	while (at < text.size ())
	{
		const size_t open = text.find (u'"', at);
		const size_t close = open == std::u16string::npos ? open : text.find (u'"', open + 1);
		if (close == std::u16string::npos)
		{
			pattern.append (text, at, std::u16string::npos);
			break;
		}
		pattern.append (text, at, open - at);
		pattern += kQuotedPlaceholder;
		parts.push_back (text.substr (open, close - open + 1));
		at = close + 1;
	}
	if (pattern != source)
		return false;
	std::u16string result (translation);
	size_t from = 0;
	for (const std::u16string& part : parts)
	{
		// Searching on from the last insertion keeps a part that itself reads "%s" from being
		// taken for the next placeholder. Parts beyond the translation's placeholders are dropped.
		const size_t after = replaceFirst (result, kQuotedPlaceholder, part, from);
		if (after == std::u16string::npos)
			break;
		from = after;
	}
	out = result;
	cutAtCodePoint (out);
	return true;
}

bool matchPlaceholder (const std::u16string& text, const std::u16string& source, const std::u16string& translation,
                       const Lookup& translate, std::u16string& out)
{
	const size_t mark = source.find (u"%s");
	if (mark == std::u16string::npos)
		return false;
	const std::u16string head = source.substr (0, mark);
	const std::u16string tail = source.substr (mark + 2);
	if (text.find (head) == std::u16string::npos)
		return false;
	// The last occurrence of the tail counts, so the middle may contain the tail's words. In "Open
	// settings" against "Open %s settings" the tail is found at 4, before the head's 5 units end;
	// without the check below the unsigned length would wrap round.
	const size_t tailAt = tail.empty () ? text.size () : text.rfind (tail);
	if (tailAt == std::u16string::npos || tailAt < head.size ())
		return false;
	const std::u16string middle = translated (translate, text.substr (head.size (), tailAt - head.size ()));
	std::u16string result (translation);
	const size_t place = result.find (u"%s");
	if (place != std::u16string::npos)
		result.replace (place, 2, middle);
	out = result;
	cutAtCodePoint (out);
	return true;
}

bool translateKeyText (const std::u16string& text, bool isKeyText, const Lookup& translate, std::u16string& out)
{
	if (!isKeyText)
		return false;
	std::u16string spaced (text);
	std::replace (spaced.begin (), spaced.end (), u'+', u' ');
	std::replace (spaced.begin (), spaced.end (), u',', u' ');
	std::u16string result (text);
	size_t from = 0;
	for (const std::u16string& piece : splitAtSpaces (spaced))
	{
		const char16* found = translate ? translate (piece.c_str ()) : nullptr;
		if (!found && translate)
			found = translate ((piece + u"[Key]").c_str ());
		if (!found)
			continue;
		// The search begins after the previous replacement, so it cannot hit a translation just
		// put in.
		const size_t after = replaceFirst (result, piece, found, from);
		if (after != std::u16string::npos)
			from = after;
	}
	// Reached also when no piece was found: the answer is then true and out holds the text itself.
	out = result;
	cutAtCodePoint (out);
	return true;
}

size_t utf8Size (const std::u16string& text)
{
	size_t bytes = 0;
	for (size_t i = 0; i < text.size (); i++)
	{
		const char16 c = text[i];
		if (c < 0x80)
			bytes += 1;
		else if (c < 0x800)
			bytes += 2;
		else if (isHighSurrogate (c) && i + 1 < text.size () && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
		{
			bytes += 4;
			// The low half was counted with its pair; visited again it would add 3.
			i++;
		}
		else
			bytes += 3;
	}
	return bytes;
}

std::u16string safeFileName (const std::u16string& name, size_t maxBytes)
{
	std::u16string safe;
	safe.reserve (name.size ());
	for (char16 c : name)
		safe += (c == u'/' || c == u'\\' || c == u'*' || c == u'?' || c < 0x20 || c == 0x7F) ? u'_' : c;
	// Runs after the slashes are replaced: "../../etc" is ".._.._etc" here and ends as
	// "______etc". Three dots give "__.", as the replacement holds no dot to match again.
	for (size_t at = safe.find (u".."); at != std::u16string::npos; at = safe.find (u"..", at))
		safe.replace (at, 2, u"__");
	while (!safe.empty () && utf8Size (safe) > maxBytes)
	{
		// Drops a pair as a whole: three pairs of 4 bytes make 12, so a limit of 9 leaves two with
		// 8.
		size_t drop = 1;
		if (safe.size () >= 2 && safe.back () >= 0xDC00 && safe.back () <= 0xDFFF &&
		    isHighSurrogate (safe[safe.size () - 2]))
			drop = 2;
		safe.resize (safe.size () - drop);
	}
	// Checked after the cut: ".x" cut to one byte would name the folder itself.
	if (safe.empty () || safe == u".")
		safe = u"_";
	return safe;
}

std::u16string sessionFolderName (const std::u16string& application, const std::u16string& date,
                                  const std::u16string& time)
{
	return safeFileName (u"Session '" + application + u"' (" + date + u"  " + time + u")", 200);
}

} // namespace Morrowlex16
