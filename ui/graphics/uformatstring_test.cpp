/*
 * Checks line breaking, trimming, drawing positions and the measuring functions of UFormatString.
 * TenUnitLayout makes widths predictable by counting 10 units per character, and records drawn
 * lines instead of passing them to the device. Line heights still come from the font, so the
 * expected positions are computed from getLineHeight.
 */
#include "ui/graphics/uformatstring.h"

#include "core/iptr.h"
#include "ui/app/ulocale.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** A layout whose characters are 10 units wide, recording the lines it is
 * asked to draw ("text@top"). */
class TenUnitLayout : public UFormatString
{
public:
	TenUnitLayout (const char16* text, const URect& rect) : UFormatString (rect, UFont (), NoLayout{})
	{
		// In this constructor's body setText already reaches the getTextWidth override below; the
		// base constructor that takes a text would have measured with the font.
		setText (text);
	}
	int32 getTextWidth (const char16* text) override
	{
		int32 n = 0;
		while (text && text[n])
			n++;
		return 10 * n;
	}
	void drawLine (UDrawDevice&, const char16* text, const URect& lineRect, int32 alignment, int32 drawFlags) override
	{
		String narrow (text);
		narrow.toMultiByte ();
		// The full form is text@top/alignment/drawFlags, so "one@32/0/1" is a line at top 32 with
		// alignment 0 and draw flags 1.
		drawn.push_back (std::string (narrow.text8 ()) + "@" + std::to_string (lineRect.top) + "/" +
		                 std::to_string (alignment) + "/" + std::to_string (drawFlags));
	}
	std::vector<std::string> texts () const
	{
		std::vector<std::string> out;
		for (const String& line : lines)
		{
			String narrow (line);
			narrow.toMultiByte ();
			out.emplace_back (narrow.text8 ());
		}
		return out;
	}
	std::vector<std::string> drawn;
};

using Texts = std::vector<std::string>;

} // namespace

TEST (FormatString, BreaksAtLineEndsAndWrapsAtWordBoundaries)
{
	struct Case
	{
		const char16* text;
		int32 width;
		Texts lines;
	};
	// A line must be narrower than the width: "one two" is 70 units, so it stays whole at 100 and
	// splits at 35.
	const Case cases[] = {
	    {nullptr, 100, {}},
	    {u"", 100, {}},
	    {u"one two", 35, {"one", "two"}},
	    {u"one two", 100, {"one two"}},
	    {u"enormous", 20, {"enormous"}},
	    {u"a\tb", 1000, {"a     b"}},
	    {u"a\tb", 40, {"a", "     b"}},
	    {u"A\nB", 100, {"A", "B"}},
	    {u"A\n\nB", 100, {"A", "", "B"}},
	    {u"A\r\n\r\nB", 100, {"A", "", "B"}},
	    {u"A\n\rB", 100, {"A", "B"}},
	    {u"A\n", 100, {"A"}},
	    {u"x y", 0, {"x", "y"}},
	    {u"one  \n\ntwo three", 35, {"one", "two", "three"}}, // ends skipped at a wrap add no lines
	    {u"\tz", 0, {"     z"}},
	};
	for (const Case& c : cases)
	{
		TenUnitLayout layout (c.text, URect (0, 0, c.width, 10));
		EXPECT_EQ (layout.texts (), c.lines) << "case " << (&c - cases);
	}

	// In a double-byte language every character is a break.
	ULocale::instance ().setLanguage (ULocale::findLanguageCode ("jp"));
	// setText looks the language up while it runs, so the locale can be reset before the lines are
	// compared. "ab" is 20 units and fits in 25, "abc" would be 30.
	TenUnitLayout asian (u"abcd", URect (0, 0, 25, 10));
	ULocale::instance ().reset ();
	EXPECT_EQ (asian.texts (), (Texts{"ab", "cd"}));

	TenUnitLayout four (u"a\n\n\nd", URect (0, 0, 100, 10));
	ASSERT_EQ (four.texts (), (Texts{"a", "", "", "d"}));
	// One line was asked for; the two empty lines behind it go as well.
	EXPECT_EQ (four.removeFirstLines (1), 3);
	EXPECT_EQ (four.texts (), (Texts{"d"}));
	EXPECT_EQ (four.getMaxLineWidth (), 11);
	four.truncateLines (0);
	EXPECT_EQ (four.countLines (), 0);
	EXPECT_EQ (four.getMaxLineWidth (), 0);
}

TEST (FormatString, DrawsFromTheTopCentredOrFromTheBottom)
{
	IPtr<uitest::RecordingDrawDevice> device =
	    IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	IPtr<UView> view = IPtr<UView>::adopt (new UView (URect (0, 0, 200, 200)));
	view->setDrawDevice (device.get ());
	struct Case
	{
		int32 flags;
		// Only the sign counts: negative means centred, and the reversed case does not read it.
		int32 firstTop; // of the first line drawn (in drawing order)
		bool reversed;
	};
	for (const Case& c : {Case{0, -1, false}, Case{4, 0, false}, Case{0x21, -2, true}, Case{0x10003, -1, false}})
	{
		UDrawPort port (view.get ());
		TenUnitLayout layout (u"one\n\nthree", URect (0, 0, 100, 100));
		const int32 h = layout.getLineHeight ();
		layout.draw (port, c.flags);
		ASSERT_EQ (layout.drawn.size (), 2u) << "the empty line only takes its height";
		// Matches draw only while three lines are lower than 100.
		const int32 centred = (100 - 3 * h) / 2;
		// Drawing from the bottom records "three" first; the empty line keeps its height, hence
		// 100 - 3 * h for "one".
		if (c.reversed)
			EXPECT_EQ (layout.drawn, (Texts{"three@" + std::to_string (100 - h) + "/1/1",
			                                "one@" + std::to_string (100 - 3 * h) + "/1/1"}));
		else
		{
			const int32 top = c.firstTop < 0 ? centred : 0;
			EXPECT_EQ (layout.drawn,
			           (Texts{"one@" + std::to_string (top) + "/" + std::to_string (c.flags & 3) + "/1",
			                  "three@" + std::to_string (top + 2 * h) + "/" + std::to_string (c.flags & 3) + "/1"}))
			    << c.flags;
		}
	}
	view->setDrawDevice (nullptr);

	// Starting at 5, 5 shows that the zeros are written even when the answer is false.
	UPoint size (5, 5);
	EXPECT_FALSE (measureFormattedText (u"", UFont (), size));
	EXPECT_EQ (size.x, 0);
	EXPECT_EQ (size.y, 0);
	EXPECT_TRUE (measureFormattedText (u"a\nb", UFont (), size));
	EXPECT_EQ (size.y, 2 * UFormatString (u"", URect (), UFont ()).getLineHeight ());
}
