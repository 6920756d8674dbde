// UFormatString: a text laid out in a rectangle with a font. The text breaks
// into lines at line ends and, where a line would be wider than the
// rectangle, at spaces and tabs (at every character in the double-byte
// languages); a word wider than the rectangle stays whole. Tabs become five
// spaces. Lines have one fixed height, measured once from the font. Drawing
// stacks the lines from the top, centred vertically, or from the bottom.
//
// Measuring and line drawing are virtual: a bitmap font's formatter measures
// and draws with the bitmap font (such a subclass uses the protected
// constructor and lays out itself, since a constructor cannot reach its
// subclass's overrides).
//
// Main thread.
#pragma once

#include "core/fstring.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/ufont.h"

#include <vector>

class UDrawDevice;

class UFormatString
{
public:
	/** Copies font and rectangle; the live-translation hook (when installed)
	 * replaces the text first; then it is laid out. */
	UFormatString (const char16* text, const URect& rect, const UFont& font);
	virtual ~UFormatString ();
	UFormatString (const UFormatString&) = delete;
	UFormatString& operator= (const UFormatString&) = delete;

	/** Sets the port's font and draws the lines: from the bottom up with
	 * flag 0x20; else from the top, centred vertically when the low 16 bits
	 * are at most 3 and the lines are lower than the rectangle. Each line
	 * through drawLine with alignment flags & 3 and draw flags 1; the
	 * live-translation hook is detached meanwhile. */
	virtual void draw (UDrawDevice& port, int32 flags);
	/** The font's width of the text. */
	virtual int32 getTextWidth (const char16* text);
	/** The font's bounds of the text. */
	virtual void getTextBounds (const char16* text, URect& bounds);
	/** The port's drawString (text, rect, alignment, drawFlags). */
	virtual void drawLine (UDrawDevice& port, const char16* text, const URect& lineRect, int32 alignment,
	                       int32 drawFlags);

	/** Removes every line and lays the text out again (null: no lines). */
	void setText (const char16* text);
	int32 countLines () const { return int32 (lines.size ()); }
	const String& getLine (int32 index) const { return lines[size_t (index)]; }
	int32 getLineHeight () const { return lineHeight; }
	const URect& getRect () const { return rect; }
	const UFont& getFont () const { return font; }
	/** The widest non-empty line's width + 1; 0 without one. */
	int32 getMaxLineWidth ();
	/** Removes lines from the end until at most count remain. */
	void truncateLines (int32 count);
	/** Removes count lines from the front, then the empty lines that follow;
	 * answers how many went. */
	int32 removeFirstLines (int32 count);

	/** The five spaces a tab becomes. */
	static const char16* getTabText ();

protected:
	struct NoLayout
	{
	};
	/** Font, rectangle and line height only: the subclass calls setText. */
	UFormatString (const URect& rect, const UFont& font, NoLayout);
	/** The text after the live-translation hook. */
	static const char16* hookedText (const char16* text, const URect& rect);

	std::vector<String> lines;
	int32 lineHeight = 0;
	UFont font;
	URect rect;

private:
	void measureLineHeight ();
	void emitLine (const char16* text, int32 start, int32 end);
};

/** Laid out in (0, 0, 100000, 10): size = (widest line + 1, lines × line
 * height); true only when both are non-zero. */
bool measureFormattedText (const char16* text, const UFont& font, UPoint& size);
/** Laid out in (0, 0, width, 10): lines × line height. */
int32 getFormattedTextHeight (const char16* text, int32 width, const UFont& font);
/** Laid out in the rectangle and drawn with the flags: lines × line height. */
int32 drawFormattedText (UDrawDevice& port, const char16* text, const URect& rect, const UFont& font, int32 flags);
