/*
 * Splits text into lines that fit a rectangle's width and draws them at a fixed line height.
 * Construction stores font and rectangle, measures the line height and hands the text, perhaps
 * replaced by the translation hook, to setText. That method measures with getTextWidth and copies
 * finished lines into the shared vector through emitLine; drawing and trimming then work on the
 * vector and do not return to the source text.
 */
#include "ui/graphics/uformatstring.h"

#include "ui/app/ulocale.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/udrawdevice.h"

#include <algorithm>
#include <utility>

namespace
{

constexpr char16 kTab = 9;
constexpr char16 kLineFeed = 10;
constexpr char16 kReturn = 13;
constexpr char16 kSpace = 32;

bool isLineEnd (char16 c)
{
	return c == kReturn || c == kLineFeed;
}

/** Detaches the live-translation hook for a scope. */
struct DetachedTextHook
{
	// Clearing the pointer here and restoring it in the destructor covers both return paths of
	// draw.
	IRealtimeTranslator* saved = std::exchange (IRealtimeTranslator::instance, nullptr);
	~DetachedTextHook () { IRealtimeTranslator::instance = saved; }
};

} // namespace

const char16* UFormatString::getTabText ()
{
	return u"     ";
}

const char16* UFormatString::hookedText (const char16* text, const URect& rect)
{
	if (IRealtimeTranslator* hook = IRealtimeTranslator::instance)
		if (text)
			if (const char16* replaced = hook->translateText (text))
				return replaced;
	return text;
}

UFormatString::UFormatString (const URect& layoutRect, const UFont& layoutFont, NoLayout)
    : font (layoutFont), rect (layoutRect)
{
	measureLineHeight ();
}

UFormatString::UFormatString (const char16* text, const URect& layoutRect, const UFont& layoutFont)
    : UFormatString (layoutRect, layoutFont, NoLayout{})
{
	setText (hookedText (text, rect));
}

UFormatString::~UFormatString () = default;

void UFormatString::measureLineHeight ()
{
	URect bounds;
	font.getStringBounds (u"Wp", bounds);
	// The language is looked up once here, so a later language change leaves an existing layout's
	// height as it is.
	lineHeight =
	    bounds.bottom - bounds.top + (ULocale::isDoubleByteLanguage (ULocale::instance ().getLanguage ()) ? 2 : 1);
}

int32 UFormatString::getTextWidth (const char16* text)
{
	return font.getStringWidth (text);
}

void UFormatString::getTextBounds (const char16* text, URect& bounds)
{
	font.getStringBounds (text, bounds);
}

void UFormatString::drawLine (UDrawDevice& port, const char16* text, const URect& lineRect, int32 alignment,
                              int32 drawFlags)
{
	port.drawString (text, lineRect, alignment, drawFlags);
}

void UFormatString::emitLine (const char16* text, int32 start, int32 end)
{
	// An empty range adds no line, so a line end closing the text leaves no empty line behind;
	// setText adds inner empty lines itself.
	if (end <= start)
		return;
	String line;
	for (int32 i = start; i < end; i++)
	{
		if (text[i] == kTab)
			line.append (getTabText ());
		else
			line.append (&text[i], 1);
	}
	lines.push_back (std::move (line));
}

void UFormatString::setText (const char16* text)
{
	lines.clear ();
	if (!text)
		return;
	const bool everyCharacter = ULocale::isDoubleByteLanguage (ULocale::instance ().getLanguage ());
	// The terminating zero counts as a break, so the last word is measured like the others.
	auto isBreak = [everyCharacter] (char16 c)
	{ return everyCharacter || c == kReturn || c == kLineFeed || c == kTab || c == kSpace || c == 0; };
	const int32 width = rect.right - rect.left;

	int32 start = 0;
	bool done = false;
	// Each pass settles one line. With 10-unit characters and width 35, "one two" reaches the
	// space with "one" at 30, which fits; at the zero it measures 70, so the line ends at
	// lastBreak 3 and the next pass starts at 4.
	while (!done)
	{
		int32 lastBreak = start;
		// Serves only for measuring, with tabs already expanded; emitLine copies from the source
		// text again.
		String buffer;
		for (int32 p = start;; p++)
		{
			const char16 c = text[p];
			if (!isBreak (c))
			{
				buffer.append (&c, 1);
				continue;
			}
			// A character at the line's start always stays on it, so every
			// line makes progress even in a rectangle without width.
			const bool fits = getTextWidth (buffer.text16 ()) < width || p == start;
			if (fits)
			{
				if (isLineEnd (c))
				{
					emitLine (text, start, p);
					// One end, or one pair (CR LF or LF CR); every further end
					// is an empty line.
					int32 q = p + 1;
					if ((c == kReturn && text[q] == kLineFeed) || (c == kLineFeed && text[q] == kReturn))
						q++;
					while (isLineEnd (text[q]))
					{
						lines.emplace_back ();
						const char16 end = text[q++];
						if ((end == kReturn && text[q] == kLineFeed) || (end == kLineFeed && text[q] == kReturn))
							q++;
					}
					start = q;
					break;
				}
				if (c == kTab)
					buffer.append (getTabText ());
				else if (c != 0)
					buffer.append (&c, 1);
				lastBreak = p;
				if (c == 0)
				{
					emitLine (text, start, p);
					done = true;
					break;
				}
				continue;
			}
			// Too wide: end at the last break, or here when the line is one word.
			const int32 end = lastBreak != start ? lastBreak : p;
			emitLine (text, start, end);
			// Spaces and line ends at the wrap are swallowed, a tab is not: "a\tb" at width 40
			// gives "a", then five spaces and "b".
			int32 next = end;
			while (text[next] == kSpace || isLineEnd (text[next]))
				next++;
			start = next;
			if (text[start] == 0)
				done = true;
			break;
		}
	}
}

int32 UFormatString::getMaxLineWidth ()
{
	int32 widest = 0;
	bool any = false;
	for (const String& line : lines)
		if (!line.isEmpty ())
		{
			// A width held at the range's end (a huge font) stays there.
			widest = std::max (widest, int32 (std::min<int64> (int64 (getTextWidth (line.text16 ())) + 1, INT32_MAX)));
			any = true;
		}
	return any ? widest : 0;
}

void UFormatString::truncateLines (int32 count)
{
	while (int32 (lines.size ()) > std::max (count, 0))
		lines.pop_back ();
}

// With the lines "a", "", "", "d" and count 1 the answer is 3. Leading empty lines go even when
// count is 0.
int32 UFormatString::removeFirstLines (int32 count)
{
	int32 removed = 0;
	while (removed < count && !lines.empty ())
	{
		lines.erase (lines.begin ());
		removed++;
	}
	while (!lines.empty () && lines.front ().isEmpty ())
	{
		lines.erase (lines.begin ());
		removed++;
	}
	return removed;
}

void UFormatString::draw (UDrawDevice& port, int32 flags)
{
	DetachedTextHook detached;
	port.setFont (font);
	const int32 alignment = flags & 3;
	if (flags & 0x20)
	{
		// The last line sits on the bottom edge and earlier ones go upwards, past the top edge if
		// there are too many.
		URect line (rect.left, rect.bottom - lineHeight, rect.right, rect.bottom);
		for (auto it = lines.rbegin (); it != lines.rend (); ++it)
		{
			if (!it->isEmpty ())
				drawLine (port, it->text16 (), line, alignment, 1);
			line.top -= lineHeight;
			line.bottom -= lineHeight;
		}
		return;
	}
	URect line (rect.left, rect.top, rect.right, rect.top + lineHeight);
	const int64 total = int64 (lines.size ()) * lineHeight;
	const int32 height = rect.bottom - rect.top;
	// Only the low 16 bits decide, so 0x10003 is centred while 4 starts at the top. Three lines of
	// 12 in a height of 100 move down by (100 - 36) / 2 = 32.
	if ((flags & 0xFFFF) <= 3 && total < height)
	{
		const int32 shift = int32 ((height - total) / 2);
		line.top += shift;
		line.bottom += shift;
	}
	for (const String& text : lines)
	{
		if (!text.isEmpty ())
			drawLine (port, text.text16 (), line, alignment, 1);
		line.top += lineHeight;
		line.bottom += lineHeight;
	}
}

//------------------------------------------------------------------------
bool measureFormattedText (const char16* text, const UFont& font, UPoint& size)
{
	// The height of 10 has no influence on the line breaks; a line that reaches 100000 still
	// wraps.
	UFormatString layout (text, URect (0, 0, 100000, 10), font);
	size = UPoint (layout.getMaxLineWidth (), layout.countLines () * layout.getLineHeight ());
	return size.x != 0 && size.y != 0;
}

int32 getFormattedTextHeight (const char16* text, int32 width, const UFont& font)
{
	UFormatString layout (text, URect (0, 0, width, 10), font);
	return layout.countLines () * layout.getLineHeight ();
}

int32 drawFormattedText (UDrawDevice& port, const char16* text, const URect& rect, const UFont& font, int32 flags)
{
	UFormatString layout (text, rect, font);
	layout.draw (port, flags);
	// Lines that lie outside the rectangle are counted too.
	return layout.countLines () * layout.getLineHeight ();
}
