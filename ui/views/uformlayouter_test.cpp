/*
 * Checks the layouter's arithmetic against a headless panel, comparing exact edges so that a
 * change in rounding or spacing shows up at once. The fixture owns the panel, and a test makes its
 * own layouter on it, so the insertion point starts afresh while views added to the panel stay
 * until the fixture goes. Within a test the calls build on one another: an expected rectangle
 * depends on the x, y and alignment left by the calls before it, so steps cannot be reordered
 * without new numbers.
 */
#include "ui/views/uformlayouter.h"

#include "core/iptr.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/ustringlist.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "values/ustringvalue.h"
#include "ui/views/uframe.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A 400 x 300 panel on the default scheme: margin 8, buttons 82 x 28, data
// fields 20 high.
class FormLayouterTest : public ::testing::Test
{
protected:
	// Declared before the panel, so it is set up first and torn down last; the panel is made and
	// destroyed inside the headless scope.
	uitest::HeadlessScope scope;
	IPtr<UView> panel = adoptPtr (new UView (URect (0, 0, 400, 300)));
};

} // namespace

TEST_F (FormLayouterTest, TheInsertionPointMovesByLinesAndAlignments)
{
	UFormLayouter form (panel.get ());
	EXPECT_EQ (form.getSpacing (), 8);
	EXPECT_EQ (form.getLineHeight (), 20);
	EXPECT_EQ (form.getX (), 8);
	EXPECT_EQ (form.getY (), 8);
	struct Step
	{
		const char* what;
		std::function<void (UFormLayouter&)> step;
		int32 x, y;
	};
	// The steps run in order on one layouter, so a row starts where the row above ended. A line is
	// 20 + 8 = 28, which takes y from 8 to 36, and half of it is 14, hence 50. The bottom line
	// lands at 300 - 8 - 20 = 272.
	const Step steps[] = {
	    {"a new line", [] (UFormLayouter& f) { f.newLine (); }, 8, 36},
	    {"half a line down", [] (UFormLayouter& f) { f.halfLineDown (); }, 8, 50},
	    {"half a line up", [] (UFormLayouter& f) { f.halfLineUp (); }, 8, 36},
	    {"a line up", [] (UFormLayouter& f) { f.lineUp (); }, 8, 8},
	    {"down by 5", [] (UFormLayouter& f) { f.moveDown (5); }, 8, 13},
	    {"right: x at the right edge less the margin", [] (UFormLayouter& f) { f.setAlignment (2); }, 392, 13},
	    {"alignment 4 changes nothing", [] (UFormLayouter& f) { f.setAlignment (4); }, 392, 13},
	    {"centred: the middle", [] (UFormLayouter& f) { f.setAlignment (0); }, 200, 13},
	    {"up by 3", [] (UFormLayouter& f) { f.moveUp (3); }, 200, 10},
	    {"home", [] (UFormLayouter& f) { f.home (); }, 200, 8},
	    {"distributed centres too", [] (UFormLayouter& f) { f.setAlignment (3); }, 200, 8},
	    {"a bottom line of the line height", [] (UFormLayouter& f) { f.startBottomLine (); }, 200, 272},
	};
	for (const Step& s : steps)
	{
		s.step (form);
		EXPECT_EQ (form.getX (), s.x) << s.what;
		EXPECT_EQ (form.getY (), s.y) << s.what;
	}
	// Still 3 from the last accepted call: the 4 was dropped and startBottomLine leaves the
	// alignment alone.
	EXPECT_EQ (form.getAlignment (), UFormLayouter::kDistributed);
	// The clone carries the insertion point and the remembered line top (8) along, so its
	// remaining area ends at 272 - 8 = 264.
	auto copy = IPtr<UFormLayouter>::adopt (form.clone ());
	EXPECT_EQ (copy->getY (), 272);
	URect area;
	copy->getRemainingArea (area);
	EXPECT_EQ (area, URect (8, 8, 392, 264)) << "from the former line top to the bottom line less the margin";
	copy->resetFromScheme ();
	EXPECT_EQ (copy->getX (), 8);
	EXPECT_EQ (copy->getY (), 8);
}

TEST_F (FormLayouterTest, PlacesItemsRowsAndTheRestOfALine)
{
	UFormLayouter form (panel.get ());
	// Odd starting values, so that any write by fillRest on a centred line would be noticed.
	URect r (1, 2, 3, 4);
	form.setAlignment (0);
	form.fillRest (r);
	EXPECT_EQ (r, URect (1, 2, 3, 4)) << "centred: untouched";
	form.placeItem (60, r);
	// Half of 60 on either side of x = 200. A centred item leaves x where it is, so the next one
	// lands on the same middle.
	EXPECT_EQ (r, URect (170, 8, 230, 28));
	EXPECT_EQ (form.getX (), 200);
	form.placeItem (61, r);
	// 61 / 2 rounds down to 30 for the left edge, and the right edge is left + 61 rather than
	// middle + 30.
	EXPECT_EQ (r, URect (170, 8, 231, 28)) << "an odd width is kept whole (it lost a pixel)";

	form.setAlignment (1);
	form.placeItem (50, r);
	EXPECT_EQ (r, URect (8, 8, 58, 28));
	form.fillRest (r);
	// The 50 wide item ended at 58 and moved x to 58 + 8 = 66, where the rest of the line begins.
	EXPECT_EQ (r, URect (66, 8, 392, 28));
	EXPECT_EQ (form.getX (), 392);
	form.setAlignment (2);
	form.placeItem (50, r);
	EXPECT_EQ (r, URect (342, 8, 392, 28));
	form.fillRest (r);
	// Mirror image of the left case: x went to 342 - 8 = 334, which is now the right edge of the
	// rest.
	EXPECT_EQ (r, URect (8, 8, 334, 28));
	EXPECT_EQ (form.getX (), 8);
	form.placeFullWidth (40, r);
	// The full width is 400 - 2 * 8 = 384. fillRest left x at 8 and the alignment is right, so the
	// item spans 8 - 384 = -376 to 8.
	EXPECT_EQ (r, URect (-376, 8, 8, 48)) << "placed by the alignment, right here";
	EXPECT_EQ (form.getY (), 56);

	struct Case
	{
		uint16 alignment;
		std::vector<int32> lefts;
	};
	// Distributed: 400 - 3 * 100 leaves 100, shared by four gaps of 25. Centred: the row is 3 *
	// 100 + 2 * 8 = 316 wide and starts at 200 - 158 = 42. Right-aligned rows run leftwards, so
	// the first rectangle is the rightmost.
	const Case cases[] = {
	    {UFormLayouter::kDistributed, {25, 150, 275}},
	    {UFormLayouter::kCentered, {42, 150, 258}},
	    {UFormLayouter::kLeft, {8, 116, 224}},
	    {UFormLayouter::kRight, {292, 184, 76}},
	};
	for (const Case& c : cases)
	{
		// Resets x, which makes the cases independent of each other; y stays 56 because placeRects
		// does not advance the line.
		form.setAlignment (c.alignment);
		URect a, b, d;
		std::vector<URect*> rects = {&a, &b, &d};
		form.placeRects (100, rects);
		EXPECT_EQ ((std::vector<int32> {a.left, b.left, d.left}), c.lefts) << c.alignment;
		EXPECT_EQ (a.getWidth (), 100);
		EXPECT_EQ (d.top, 56);
		EXPECT_EQ (d.getHeight (), form.getLineHeight ());
	}
}

TEST_F (FormLayouterTest, BuildsAPanelOfLabelButtonsAndAList)
{
	UFormLayouter form (panel.get ());
	ULabel* label = form.addLabel (u"Missing files", 0);
	ASSERT_NE (label, nullptr);
	UScheme* scheme = panel->getScheme ();
	EXPECT_EQ (label->getFrame (),
	           URect (8, 8, 8 + scheme->getFont (1).getStringWidth (u"Missing files"), 28));
	form.newLine ();
	// Remembers y = 36 as the top of the content area and moves to 300 - 8 - 28 = 264. It has to
	// follow newLine, or the area in between would start at the label's own line.
	form.startBottomLine (28);
	form.setAlignment (2);
	UControl* ok = form.addButton (80, u"OK", 0xC00, 0);
	UControl* cancel = form.addButton (80, u"Cancel", 0xC00, 0);
	ASSERT_NE (ok, nullptr);
	ASSERT_NE (cancel, nullptr);
	// Right-aligned buttons fill from the right edge inwards, so the one added first is outermost;
	// the next ends at 312 - 8 = 304.
	EXPECT_EQ (ok->getFrame (), URect (312, 264, 392, 292));
	EXPECT_EQ (cancel->getFrame (), URect (224, 264, 304, 292));
	EXPECT_EQ (ok->getSizeMode (), 0xC00u);
	UControl* help = form.addButton (u"Help", 0, 0);
	ASSERT_NE (help, nullptr);
	EXPECT_EQ (help->getFrame ().getWidth (), 82) << "the scheme's button width";
	form.setAlignment (1);
	URect area;
	form.getRemainingArea (area);
	// From the line below the label down to the button line less the margin, 264 - 8 = 256.
	EXPECT_EQ (area, URect (8, 36, 392, 256));
	EXPECT_EQ (panel->countChildren (), 4);
	EXPECT_EQ (ok->getParent (), panel.get ());

	// A translated title outside ASCII keeps its text (it came out empty).
	UControl* close = form.addButton (80, u"\u9589\u3058\u308b \u00dc", 0, 0);
	ASSERT_NE (close, nullptr);
	EXPECT_EQ (close->getName (), String (u"\u9589\u3058\u308b \u00dc"));
}

TEST_F (FormLayouterTest, FullWidthControlsMoveToTheNextLine)
{
	UFormLayouter form (panel.get ());
	auto value = adoptPtr (new UStringValue);
	auto target = adoptPtr (new CmObject);
	UTextEdit* edit = form.addTextEdit (0, target.get (), value.get (), 0);
	ASSERT_NE (edit, nullptr);
	// The overload without a width takes the full 384 and then steps down: 8 + 20 + 8 = 36.
	EXPECT_EQ (edit->getFrame (), URect (8, 8, 392, 28));
	EXPECT_EQ (edit->getValue (), value.get ());
	EXPECT_EQ (value->getTargetObject (), target.get ());
	EXPECT_EQ (form.getY (), 36);
	UStringList* list = form.addStringList (100);
	ASSERT_NE (list, nullptr);
	EXPECT_EQ (list->getFrame (), URect (8, 36, 392, 136));
	EXPECT_EQ (form.getY (), 144);
	UFrame* frame = form.addFrame (50, 0, u"Group");
	ASSERT_NE (frame, nullptr);
	EXPECT_EQ (frame->getFrame (), URect (8, 144, 392, 194));
	EXPECT_EQ (form.getY (), 202);
	UView* separator = form.addSeparator ();
	ASSERT_NE (separator, nullptr);
	// Starts half a spacing below y, 202 + 4 = 206, and is 4 high. It runs from edge to edge of
	// the bounds, ignoring the side margins; the next line is at 210 + 8 = 218.
	EXPECT_EQ (separator->getFrame (), URect (0, 206, 400, 210));
	EXPECT_EQ (form.getY (), 218);
	EXPECT_EQ (form.getX (), 8);
	// Locals are destroyed in reverse order, target before value, so the link is cleared while
	// both still exist.
	value->setTarget (nullptr, 0, false);
}

TEST_F (FormLayouterTest, EqualWidthsTakeTheWidestOrTheMinimum)
{
	auto* a = new UView (URect (10, 0, 50, 20));
	auto* b = new UView (URect (100, 0, 190, 20));
	// The widths are 40 and 90 with a minimum of 60, so 90 wins: a now ends at 100, b keeps 190,
	// and 190 is the largest right edge.
	EXPECT_EQ (UFormLayouter::equalizeWidths ({a, b}, panel.get (), 60), 190);
	EXPECT_EQ (a->getFrame (), URect (10, 0, 100, 20));
	EXPECT_EQ (panel->countChildren (), 2);
	// Now the minimum of 120 exceeds both widths and b ends at 100 + 120 = 220. The null parent
	// matters here: both views are already children of the panel and must not be added twice.
	EXPECT_EQ (UFormLayouter::equalizeWidths ({a, b}, nullptr, 120), 220);
	EXPECT_EQ (a->getFrame ().getWidth (), 120);
	EXPECT_EQ (panel->countChildren (), 2);
}
