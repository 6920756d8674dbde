#include "ui/graphics/utextshortening.h"

#include "core/fstring.h"
#include "platform/graphics/igraphics.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/ufont.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

using Text = std::u16string;

const char16 kEllipsis[] = u"...";

bool isLowSurrogate (char16 c)
{
	return c >= 0xDC00 && c <= 0xDFFF;
}

bool isHighSurrogate (char16 c)
{
	return c >= 0xD800 && c <= 0xDBFF;
}

// Marks that belong to the character before them: combining diacritics,
// variation selectors, the zero-width joiner and the emoji modifiers' low
// halves are handled by the surrogate rule.
bool attachesToPrevious (char16 c)
{
	return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
	       (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || (c >= 0x0900 && c <= 0x0903) ||
	       (c >= 0x093A && c <= 0x094F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
	       c == 0x200C || c == 0x200D || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0x3099 && c <= 0x309A) ||
	       (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool isBoundary (const char16* s, int32 n, int32 i)
{
	if (i <= 0 || i >= n)
		return true;
	char16 c = s[i];
	if (isLowSurrogate (c) && isHighSurrogate (s[i - 1]))
		return false;
	if (attachesToPrevious (c))
		return false;
	// A joiner binds the character after it too.
	if (s[i - 1] == 0x200D)
		return false;
	return true;
}

bool isSpaceChar (char16 c)
{
	return c == 0x20 || c == 0xA0 || (c >= 0x2002 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isVowel (char16 c)
{
	return c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u' || c == u'y';
}

bool isSmallLetter (char16 c)
{
	return c >= u'b' && c <= u'z';
}

bool isDigitChar (char16 c)
{
	return c >= u'0' && c <= u'9';
}

/** The text's width with every digit measured as the given one (0: as
 * they are). */
int32 widthWithDigitsAs (UDrawDevice& port, const Text& text, char16 digit)
{
	if (digit == 0)
		return port.getStringWidth (text.c_str ());
	Text even (text);
	for (char16& c : even)
		if (isDigitChar (c))
			c = digit;
	return port.getStringWidth (even.c_str ());
}

struct Shortener
{
	UDrawDevice& port;
	int32 width;
	int32 mode;
	/** Not 0: every digit is measured as this one (the font's widest), so
	 * that texts differing only in their digits shorten alike. */
	char16 evenDigit = 0;

	int32 measure (const Text& text) { return text.empty () ? 0 : widthWithDigitsAs (port, text, evenDigit); }
	bool fits (const Text& text, bool inclusive) { return inclusive ? measure (text) <= width : measure (text) < width; }
	/** Words without a number ("Not Connected"): whole where they fit,
	 * else read from the front, the last word kept cut after three letters
	 * or more with a full stop ("Not Conn.") or at a word's end; false
	 * (the text unchanged) for a text with a digit or a single word, or
	 * when even the shortest such form is too wide. */
	bool abbreviated (Text& t)
	{
		if (t.find (u' ') == Text::npos || std::any_of (t.begin (), t.end (), isDigitChar))
			return false;
		if (fits (t, false))
			return true;
		const int32 n = int32 (t.size ());
		for (int32 end = n - 1; end > 0; end--)
		{
			if (t[size_t (end - 1)] == u' ' || !isBoundary (t.data (), n, end))
				continue;
			const size_t wordStart = t.rfind (u' ', size_t (end - 1));
			if (wordStart == Text::npos)
				return false; // the first word itself cut: letters read better
			const bool atWordEnd = t[size_t (end)] == u' ';
			if (!atWordEnd && end - int32 (wordStart) - 1 < 3)
				continue;
			Text candidate = t.substr (0, size_t (end));
			if (!atWordEnd)
				candidate += u'.';
			if (fits (candidate, false))
			{
				t = candidate;
				return true;
			}
		}
		return false;
	}

	int32 snapDown (const Text& t, int32 i) const
	{
		while (i > 0 && !isBoundary (t.data (), int32 (t.size ()), i))
			i--;
		return i;
	}
	int32 snapUp (const Text& t, int32 i) const
	{
		int32 n = int32 (t.size ());
		while (i < n && !isBoundary (t.data (), n, i))
			i++;
		return i;
	}

	// The first of count candidates (widths never growing with the index)
	// that fits: -1 when none does. The search starts at the guess (from
	// the text's average character width) and gallops away from it until
	// the answer is bracketed, then halves the bracket.
	template <class Make> int32 firstFitting (int32 count, Make make, bool inclusive = false, int32 guess = -1)
	{
		if (count <= 0)
			return -1;
		Text candidate;
		auto fitsAt = [&] (int32 index) {
			make (index, candidate);
			return fits (candidate, inclusive);
		};
		int32 lo, hi; // lo - 1 does not fit (or lo is 0), hi fits
		if (guess < 0 || guess >= count)
			guess = count - 1;
		if (fitsAt (guess))
		{
			hi = guess;
			int32 step = 1;
			lo = guess - 1;
			while (lo >= 0 && fitsAt (lo))
			{
				hi = lo;
				step *= 2;
				lo = hi - step;
			}
			lo = lo < 0 ? 0 : lo + 1;
		}
		else
		{
			lo = guess + 1;
			int32 step = 1;
			hi = -1;
			while (lo < count)
			{
				int32 probe = std::min (count - 1, lo + step - 1);
				if (fitsAt (probe))
				{
					hi = probe;
					break;
				}
				lo = probe + 1;
				step *= 2;
			}
			if (hi < 0)
				return -1;
		}
		while (lo < hi)
		{
			int32 mid = lo + (hi - lo) / 2;
			if (fitsAt (mid))
				hi = mid;
			else
				lo = mid + 1;
		}
		return hi;
	}

	// With the device's unit advances the candidates' widths are first
	// estimated (the kept units' advances and the ellipsis'), so that
	// only the candidate the estimate finds, and the wider ones it puts
	// within a margin of the width, are measured whole: kerning and
	// shaping across a cut move a width by less than the margin.
	static constexpr double kMargin = 1.0;
	/** The margin in use: wider where the advances come from the face's
	 * table (contextual forms across a pair move a width further). */
	double margin = kMargin;
	/** The advance of each unit of the text being worked on (empty: no
	 * estimates). */
	std::vector<double> advances {};
	double ellipsisWidth = 0;
	bool estimating () const { return !advances.empty (); }
	double advanceSum (int32 from, int32 to) const
	{
		double sum = 0;
		for (int32 i = from; i < to; i++)
			sum += advances[size_t (i)];
		return sum;
	}
	bool estimateFits (double estimate, bool inclusive) const
	{
		const double rounded = std::ceil (estimate - 1e-9);
		return inclusive ? rounded <= width : rounded < width;
	}

	/** firstFitting, led by estimated widths (never growing with the
	 * index, as the candidates' widths): the estimate's first fitting
	 * candidate is measured whole, then the next ones while they do not
	 * fit, and the wider ones while the estimate puts them near the width
	 * and they fit. Without estimates, firstFitting from the guess. */
	template <class Make, class Estimate>
	int32 firstFittingEstimated (int32 count, Make make, Estimate estimate, bool inclusive, int32 guess)
	{
		if (!estimating ())
			return firstFitting (count, make, inclusive, guess);
		if (count <= 0)
			return -1;
		int32 lo = 0, hi = count; // the first estimated to fit lies in [lo, hi]
		while (lo < hi)
		{
			const int32 mid = lo + (hi - lo) / 2;
			if (estimateFits (estimate (mid), inclusive))
				hi = mid;
			else
				lo = mid + 1;
		}
		int32 i = lo;
		if (i >= count)
		{
			if (estimate (count - 1) >= width + margin)
				return -1;
			i = count - 1;
		}
		Text candidate;
		auto fitsAt = [&] (int32 index) {
			make (index, candidate);
			return fits (candidate, inclusive);
		};
		// Judged whole: a few steps either way, else the full search.
		constexpr int32 kMostSteps = 3;
		int32 steps = 0;
		while (i < count && !fitsAt (i))
			if (++i < count && ++steps > kMostSteps)
				return firstFitting (count, make, inclusive, i);
		if (i >= count)
			return -1;
		while (i > 0 && estimate (i - 1) < width + margin && fitsAt (i - 1))
			if (--i > 0 && ++steps > kMostSteps)
				return firstFitting (count, make, inclusive, i);
		return i;
	}

	/** The text's width per unit, from its first measurement. */
	double unitWidth = 0;
	/** How many units a width holds at that rate. */
	int32 unitsIn (int32 w) const { return unitWidth > 0 ? int32 (w / unitWidth) : 0; }

	void keepEnd (Text& text)
	{
		int32 n = int32 (text.size ());
		int32 tailStart = snapDown (text, n - 2);
		// Head lengths from n - 5 down to 3, boundaries only.
		std::vector<int32> heads;
		for (int32 i = n - 5; i >= 3; i--)
			if (i <= tailStart && isBoundary (text.data (), n, i))
				heads.push_back (i);
		auto make = [&] (int32 index, Text& out) {
			out.assign (text, 0, size_t (heads[size_t (index)]));
			out += kEllipsis;
			out.append (text, size_t (tailStart), Text::npos);
		};
		// Heads run from n - 5 down; a head of i units is about i + 5 wide.
		int32 guess = unitWidth > 0 ? (n - 5) - (unitsIn (width) - 5) : -1;
		std::vector<double> prefix;
		if (estimating ())
		{
			prefix.assign (size_t (n) + 1, 0.0);
			for (int32 i = 0; i < n; i++)
				prefix[size_t (i) + 1] = prefix[size_t (i)] + advances[size_t (i)];
		}
		auto estimate = [&] (int32 index) {
			return prefix[size_t (heads[size_t (index)])] + ellipsisWidth + (prefix[size_t (n)] - prefix[size_t (tailStart)]);
		};
		int32 found = firstFittingEstimated (int32 (heads.size ()), make, estimate, false, guess < 0 ? 0 : guess);
		if (found >= 0)
		{
			Text result;
			make (found, result);
			text = result;
		}
	}

	// Removes the units whose positions are listed (descending), the first
	// count of them.
	static void removeFirst (const Text& source, const std::vector<int32>& positions, int32 count, Text& out)
	{
		out = source;
		for (int32 k = 0; k < count; k++)
			out.erase (size_t (positions[size_t (k)]), 1);
	}

	// One removal phase: the listed positions (descending) go one by one
	// until the text fits. True when it fits; text holds the result.
	bool removalPhase (Text& text, const std::vector<int32>& positions)
	{
		if (positions.empty ())
			return false;
		Text source = text;
		auto make = [&] (int32 index, Text& out) { removeFirst (source, positions, index + 1, out); };
		// The estimate after k removals: the whole less the removed advances.
		std::vector<double> left;
		if (estimating ())
		{
			double sum = advanceSum (0, int32 (advances.size ()));
			for (int32 p : positions)
				left.push_back (sum -= advances[size_t (p)]);
		}
		auto estimate = [&] (int32 index) { return left[size_t (index)]; };
		int32 found = firstFittingEstimated (int32 (positions.size ()), make, estimate, false, -1);
		const int32 removed = found < 0 ? int32 (positions.size ()) : found + 1;
		removeFirst (source, positions, removed, text);
		if (estimating ())
			for (int32 k = 0; k < removed; k++)
				advances.erase (advances.begin () + positions[size_t (k)]);
		return found >= 0;
	}

	std::vector<int32> positionsOf (const Text& text, int32 lowest, bool (*test) (char16))
	{
		std::vector<int32> out;
		int32 n = int32 (text.size ());
		for (int32 p = n - 1; p >= lowest && p >= 0; p--)
			if (test (text[size_t (p)]) && isBoundary (text.data (), n, p + 1) && isBoundary (text.data (), n, p))
				out.push_back (p);
		return out;
	}

	void middle (Text& text)
	{
		if (removalPhase (text, positionsOf (text, 0, isSpaceChar)))
			return;
		cutMiddle (text);
	}

	void cutMiddle (Text& text)
	{
		int32 m = int32 (text.size ());
		int32 h = m / 2;
		// k from 2 while h - k >= 0.
		int32 count = h - 1;
		auto make = [&] (int32 index, Text& out) {
			int32 k = index + 2;
			int32 head = snapDown (text, h - k);
			int32 tail = h + k;
			if (tail > m - 1)
				tail = m > 0 ? m - 1 : 0;
			tail = snapUp (text, tail);
			if (tail < head)
				tail = head;
			out.assign (text, 0, size_t (head));
			out += kEllipsis;
			out.append (text, size_t (tail), Text::npos);
		};
		// Candidate k + 2 is about m - 2k - 1 units wide.
		int32 guess = unitWidth > 0 ? (m - 1 - unitsIn (width)) / 2 - 1 : -1;
		std::vector<double> prefix;
		if (estimating ())
		{
			prefix.assign (size_t (m) + 1, 0.0);
			for (int32 i = 0; i < m; i++)
				prefix[size_t (i) + 1] = prefix[size_t (i)] + advances[size_t (i)];
		}
		auto estimate = [&] (int32 index) {
			int32 k = index + 2;
			int32 head = snapDown (text, h - k);
			int32 tail = h + k;
			if (tail > m - 1)
				tail = m > 0 ? m - 1 : 0;
			tail = snapUp (text, tail);
			if (tail < head)
				tail = head;
			return prefix[size_t (head)] + ellipsisWidth + (prefix[size_t (m)] - prefix[size_t (tail)]);
		};
		int32 found = firstFittingEstimated (count, make, estimate, false, guess < 0 ? 0 : guess);
		if (found >= 0)
		{
			Text result;
			make (found, result);
			text = result;
		}
	}

	void path (Text& text)
	{
		size_t firstSep = text.find (u'/');
		size_t secondSep = firstSep == Text::npos ? Text::npos : text.find (u'/', firstSep + 1);
		size_t lastSep = text.rfind (u'/');
		if (firstSep == Text::npos || secondSep == Text::npos || lastSep == 0)
		{
			middle (text);
			return;
		}
		Text first = text.substr (0, firstSep + 1);
		Text second = text.substr (firstSep + 1, secondSep - firstSep);
		std::vector<double> prefix;
		if (estimating ())
		{
			prefix.assign (text.size () + 1, 0.0);
			for (size_t i = 0; i < text.size (); i++)
				prefix[i + 1] = prefix[i] + advances[i];
		}
		auto grow = [&] (const Text& lead) -> bool {
			if (estimating ())
			{
				// The tails from the file to the earliest folder the walk
				// reaches, widest first: the first that fits is where the
				// walk stops.
				std::vector<size_t> starts {lastSep};
				for (size_t start = lastSep; start > 0;)
				{
					size_t previous = text.rfind (u'/', start - 1);
					if (previous == Text::npos || previous == 0)
						break;
					starts.push_back (start = previous);
				}
				const int32 count = int32 (starts.size ());
				auto startOf = [&] (int32 index) { return starts[size_t (count - 1 - index)]; };
				auto make = [&] (int32 index, Text& out) {
					out = lead;
					out += kEllipsis;
					out.append (text, startOf (index), Text::npos);
				};
				auto estimate = [&] (int32 index) {
					return prefix[lead.size ()] + ellipsisWidth + (prefix[text.size ()] - prefix[startOf (index)]);
				};
				const int32 found = firstFittingEstimated (count, make, estimate, true, -1);
				if (found < 0)
					return false;
				Text result;
				make (found, result);
				text = result;
				return true;
			}
			size_t lastStart = lastSep;
			Text candidate = lead + kEllipsis + text.substr (lastStart);
			if (!fits (candidate, true))
				return false;
			for (;;)
			{
				if (lastStart == 0)
					break;
				size_t previous = text.rfind (u'/', lastStart - 1);
				if (previous == Text::npos || previous == 0)
					break;
				Text grown = lead + kEllipsis + text.substr (previous);
				if (!fits (grown, true))
					break;
				candidate = grown;
				lastStart = previous;
			}
			text = candidate;
			return true;
		};
		if (grow (first + second))
			return;
		if (grow (first))
			return;
		middle (text);
	}

	void letters (Text& text)
	{
		Text copy = text;
		if (removalPhase (copy, positionsOf (copy, 3, isSpaceChar)) ||
		    removalPhase (copy, positionsOf (copy, 1, isVowel)) ||
		    removalPhase (copy, positionsOf (copy, 1, isSmallLetter)))
		{
			text = copy;
			return;
		}
		middle (copy);
		// A name with a number ("Track 001" on a narrow strip) whose middle
		// cut still does not fit or lost part of its number shows the
		// number alone ("1"): an ellipsis and a stray digit name nothing.
		Text number = lastNumberOf (text);
		if (!number.empty () && (!fits (copy, false) || copy.find (number) == Text::npos))
		{
			const size_t first = std::min (number.find_first_not_of (u'0'), number.size () - 1);
			copy = number.substr (first);
		}
		text = copy;
	}

	/** The last run of digits in the text; empty without one. */
	static Text lastNumberOf (const Text& text)
	{
		const auto end = std::find_if (text.rbegin (), text.rend (), isDigitChar);
		if (end == text.rend ())
			return Text ();
		const auto begin = std::find_if_not (end, text.rend (), isDigitChar);
		return Text (begin.base (), end.base ());
	}
};

} // namespace

namespace
{

/** The ellipsis' width unrounded (its advances), kept for the last font
 * face asked: a stale one after a face went only misleads the estimates,
 * and what is kept is measured whole anyway. Main thread. */
double ellipsisWidthOf (UDrawDevice& port)
{
	static const void* lastFace = nullptr;
	static double lastWidth = 0;
	const void* face = port.getFont ().getPlatformFont ();
	if (face && face == lastFace)
		return lastWidth;
	double advances[3] = {};
	const int32 whole = port.getUnitWidths (kEllipsis, advances);
	const double width = whole < 0 ? double (port.getStringWidth (kEllipsis)) : advances[0] + advances[1] + advances[2];
	if (face)
		lastFace = face, lastWidth = width;
	return width;
}

/** The digit the port's font draws widest (the first of equals). */
char16 widestDigitOf (UDrawDevice& port)
{
	char16 widest = u'0';
	int32 most = -1;
	for (char16 digit = u'0'; digit <= u'9'; digit++)
	{
		const char16 one[2] = {digit, 0};
		if (const int32 w = port.getStringWidth (one); w > most)
			most = w, widest = digit;
	}
	return widest;
}

} // namespace

namespace
{

/** Units whose advances add up as single characters plus the kerning of
 * neighbours: Latin, Greek and Cyrillic letters without combining marks. */
bool isSimpleUnit (char16 c)
{
	return (c >= 0x20 && c < 0x250) || (c >= 0x370 && c < 0x500);
}

/** The advances of single characters and the kerning of pairs in one font
 * face (held, so that its address cannot come back as another face), learnt
 * from the face's own layouts of one and two characters: a text of simple
 * units then has its estimates without a layout of its own. What is kept
 * is still measured whole. Main thread. */
struct AdvanceTable
{
	Graphics::IFontFace* face = nullptr;
	std::unordered_map<char16, double> single;
	std::unordered_map<uint32, double> kerning;
	static constexpr size_t kMostPairs = 1 << 16;

	/** For the port's face; false when it has none or gives no advances. */
	bool use (UDrawDevice& port)
	{
		Graphics::IFontFace* wanted = port.getFont ().getPlatformFont ();
		if (!wanted)
			return false;
		if (wanted != face)
		{
			wanted->addRef ();
			if (face)
				face->release ();
			face = wanted;
			single.clear ();
			kerning.clear ();
		}
		return true;
	}
	bool advanceOf (UDrawDevice& port, char16 c, double& out)
	{
		if (auto known = single.find (c); known != single.end ())
			return out = known->second, true;
		const char16 text[2] = {c, 0};
		double advance[1] = {};
		if (port.getUnitWidths (text, advance) < 0)
			return false;
		single.emplace (c, advance[0]);
		out = advance[0];
		return true;
	}
	bool kerningOf (UDrawDevice& port, char16 a, char16 b, double& out)
	{
		const uint32 key = uint32 (a) << 16 | b;
		if (auto known = kerning.find (key); known != kerning.end ())
			return out = known->second, true;
		const char16 text[3] = {a, b, 0};
		double advances[2] = {};
		double first = 0, second = 0;
		if (port.getUnitWidths (text, advances) < 0 || !advanceOf (port, a, first) || !advanceOf (port, b, second))
			return false;
		if (kerning.size () >= kMostPairs)
			kerning.clear ();
		out = advances[0] + advances[1] - first - second;
		kerning.emplace (key, out);
		return true;
	}
	/** Each unit's advance (its kerning with the one before in it) and
	 * their sum; false when a unit is not simple or the face tells none. */
	bool estimate (UDrawDevice& port, const Text& text, std::vector<double>& advances, double& whole)
	{
		whole = 0;
		for (char16 c : text)
			if (!isSimpleUnit (c))
				return false;
		if (!use (port))
			return false;
		advances.assign (text.size (), 0.0);
		for (size_t i = 0; i < text.size (); i++)
		{
			double advance = 0, kern = 0;
			if (!advanceOf (port, text[i], advance) || (i > 0 && !kerningOf (port, text[i - 1], text[i], kern)))
				return false;
			advances[i] = advance + kern;
			whole += advances[i];
		}
		return true;
	}
};

AdvanceTable& advanceTable ()
{
	static AdvanceTable* table = new AdvanceTable; // lives with the process, as its face
	return *table;
}

bool tablesOn = true; // main thread
/** The estimates' margin with the face's table: contextual forms and
 * kerning that pairs alone do not show move a width by up to a few pixels
 * (the skin's face), so candidates that near are measured whole. */
constexpr double kTableMargin = 3.0;

} // namespace

bool setShorteningAdvanceTables (bool on)
{
	return std::exchange (tablesOn, on);
}

bool isTextCutBoundary (const char16* text, int32 length, int32 index)
{
	return isBoundary (text, length, index);
}

bool shortenText (UDrawDevice& port, String& text, const URect& rect, int32 mode)
{
	text.toWideString ();
	int32 n = text.length ();
	// Short texts are left alone, but for a short name with a number in a
	// narrow field by letters (a 16-pixel meter strip's "Bed 5"): left
	// alone it was drawn cut at both sides ("ed "), where its letters can
	// go before its number does.
	const int32 width = rect.right - rect.left;
	const bool byLetters = mode == kShortenByWidth && width < 90;
	if (n <= 7 && !(byLetters && n > 1 && std::any_of (text.text16 (), text.text16 () + n, isDigitChar)))
		return false;
	Shortener s{port, width, mode};
	Text work (text.text16 (), size_t (n));
	if (mode == kShortenPortName)
	{
		// "client:port": the client goes first, whole, so the port keeps
		// its whole name ("playback_1") before any letter of it goes.
		// Judged at the widest digit, as names by letters are: outputs
		// side by side ("playback_1", "playback_2") keep or drop their
		// client alike.
		const size_t colon = work.rfind (u':');
		if (colon == Text::npos && s.abbreviated (work))
		{
			text.assign (work.c_str (), int32 (work.size ()));
			return true;
		}
		if (colon == Text::npos || colon == 0 || colon + 1 >= work.size ())
			mode = kShortenLetters;
		else if (s.evenDigit = widestDigitOf (port); s.measure (work) < s.width)
			return true;
		else
		{
			String own (work.c_str () + colon + 1, int32 (work.size () - colon - 1));
			shortenText (port, own, rect, kShortenLetters);
			text.assign (own);
			return true;
		}
	}
	if (mode == kShortenByWidth)
		mode = s.width < 90 ? kShortenLetters : kShortenMiddle;
	// Letters shorten names side by side (narrow strips, narrow buttons):
	// with its digits measured as the widest digit, "Track 001" ends as
	// "Track 004" does. Measured whole: the advances would tell the real
	// digits.
	if (mode == kShortenLetters && std::any_of (work.begin (), work.end (), isDigitChar))
	{
		s.evenDigit = widestDigitOf (port);
		const int32 full = s.measure (work);
		if (full < s.width)
			return true;
		s.unitWidth = double (full) / n;
		s.letters (work);
		text.assign (work.c_str (), int32 (work.size ()));
		return true;
	}
	// A text of simple units takes its estimates from the face's table;
	// it is measured whole unless they put it clearly beyond the width
	// (kerning and rounding move a width by less than the margin). Others
	// take one measurement that gives the width and, where the device
	// tells them, each unit's advance.
	int32 full = 0;
	double estimated = 0;
	if (tablesOn && advanceTable ().estimate (port, work, s.advances, estimated))
	{
		s.margin = kTableMargin;
		full = estimated < s.width + kTableMargin ? s.measure (work) : int32 (std::ceil (estimated));
	}
	else
	{
		s.advances.assign (size_t (n), 0.0);
		full = port.getUnitWidths (work.c_str (), s.advances.data ());
		if (full < 0)
		{
			s.advances.clear ();
			full = s.measure (work);
		}
	}
	if (full < s.width)
		return true;
	if (s.estimating ())
		s.ellipsisWidth = ellipsisWidthOf (port);
	s.unitWidth = double (full) / n;
	switch (mode)
	{
		case kShortenKeepEnd: s.keepEnd (work); break;
		case kShortenMiddle: s.middle (work); break;
		case kShortenCutMiddle: s.cutMiddle (work); break;
		case kShortenPath: s.path (work); break;
		case kShortenLetters: s.letters (work); break;
		default: return true;
	}
	text.assign (work.c_str (), int32 (work.size ()));
	return true;
}

int32 getEvenDigitWidth (UDrawDevice& port, const char16* text)
{
	if (!text || !*text)
		return 0;
	const Text whole (text);
	if (std::none_of (whole.begin (), whole.end (), isDigitChar))
		return port.getStringWidth (text);
	return widthWithDigitsAs (port, whole, widestDigitOf (port));
}
