/*
 * Checks the controller against a real colour set without a display: the grid's geometry, values
 * found by name, following the set, passing on selections, and the skin's views and template. Each
 * test fills the fixture's set and makes a controller on it, then changes one side and reads the
 * other. Expected positions are worked out from the scheme's margin, so they hold for whatever
 * margin the scheme has.
 */
#include "ui/controllers/ucolorsetcontroller.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolorcell.h"
#include "ui/controls/ucolorwheel.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/ucolorset.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "values/umiscvalues.h"
#include "values/ustringvalue.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the "ColorCell Selected" messages that reach it.
class ColorSetWindow : public uitest::TestWindow
{
public:
	using uitest::TestWindow::TestWindow;
	// Both lists grow together, one element for each recorded message.
	std::vector<int64> indices;
	std::vector<FUnknown*> sets;
	int32 handleMessage (FMessage* message) override
	{
		if (message && message->hasId ("ColorCell Selected"))
		{
			indices.push_back (message->getInt ("Index"));
			sets.push_back (message->getObject ("ColorSet"));
			return 1;
		}
		return uitest::TestWindow::handleMessage (message);
	}
};

class ColorSetControllerTest : public ::testing::Test
{
protected:
	// Members are made in this order and destroyed in reverse, so the scope is there before the
	// set and the margin are made and goes last.
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<UColorSet> set = adoptPtr (new UColorSet (u"Test Colors"));
	// Falls back to 8 like the controller's own layout, so the expected numbers agree with or
	// without a scheme.
	int32 m = UScheme::getDefault () ? UScheme::getDefault ()->getSize (0) : 8;

	// Gives each entry its own grey and name, so a mixed-up index shows: entry 4 is "c4" with
	// 0xFF040404.
	void fill (int32 n)
	{
		for (int32 i = 0; i < n; ++i)
			set->addColor (String (("c" + std::to_string (i)).c_str ()), UColor (uint32 (0xFF000000u | uint32 (i * 0x10101))));
	}
	// A negative doubleClick leaves the entry out of the message altogether, which is a different
	// case from sending 0.
	static IPtr<FMessage> selected (UColorCell* cell, int64 doubleClick)
	{
		auto message = adoptPtr (new FMessage ("ColorCell Selected"));
		message->setObject ("ColorCell", cell, false);
		if (doubleClick >= 0)
			message->setInt ("Dbl Click", doubleClick);
		return message;
	}
};

} // namespace

TEST_F (ColorSetControllerTest, TheStandardGridLaysCellsOutByTheSchemeMargin)
{
	fill (7);
	auto c = adoptPtr (new UColorSetController (set.get ()));
	// With a margin of 8 the step is 24 and the width 77, so seven cells fall into rows of 3, 3
	// and 1 and the grid is 78 high.
	const int32 s = m / 2 + 20;
	const int32 width = 3 * s + 5; // three cells a row
	auto grid = IPtr<UView>::adopt (c->createSetupView (URect (0, 0, width, 1000)));
	EXPECT_EQ (grid.get (), c->getView ()) << "short enough: no scroll view";
	EXPECT_TRUE (c->getFlags () & UColorSetController::kStandardBuilt);
	ASSERT_EQ (c->getCells ().size (), 7u);
	EXPECT_EQ (c->getCells ()[0]->getFrame (), URect (0, 0, 22, 22));
	EXPECT_EQ (c->getCells ()[2]->getFrame (), URect (2 * s, 0, 2 * s + 22, 22));
	EXPECT_EQ (c->getCells ()[3]->getFrame (), URect (0, s, 22, s + 22)) << "the next row starts at x = 0";
	EXPECT_EQ (grid->getHeight (), 2 * s + 22 + m) << "the last cell's bottom plus the margin";
	EXPECT_EQ (c->getCells ()[4]->getColor ().getARGB (), set->getColor (4).getARGB ());
	EXPECT_EQ (c->getCells ()[4]->getStyle (), uint32 (UColorCell::kSelection | UColorCell::kDoubleClick));

	auto tight = adoptPtr (new UColorSetController (set.get ()));
	// The same grid in a room 30 high, less than its rows need.
	auto scrolled = IPtr<UView>::adopt (tight->createSetupView (URect (0, 0, width, 30)));
	EXPECT_NE (dynamic_cast<UScrollView*> (scrolled.get ()), nullptr) << "taller than the room: scrolled";

	IPtr<UColorSet> empty = adoptPtr (new UColorSet (u"Empty"));
	auto none = adoptPtr (new UColorSetController (empty.get ()));
	auto emptyGrid = IPtr<UView>::adopt (none->createSetupView (URect (0, 0, width, 100)));
	EXPECT_TRUE (none->getCells ().empty ());
	EXPECT_EQ (emptyGrid->countChildren (), 0);
}

TEST_F (ColorSetControllerTest, ValuesByNameWriteTheirEntriesBack)
{
	fill (13);
	auto c = adoptPtr (new UColorSetController (set.get ()));
	struct Case
	{
		const char8* name;
		int32 tag; // -1: no value
	};
	// 14572 is 14560 + 12. The last name is a proper number but lies above kMaxEntries, so it gets
	// no value.
	const Case cases[] = {{"colorCell12", 14572}, {"colorCell0", 14560}, {"colorCell", -1},
	                      {"colorCellx", -1},     {"other", -1},          {"colorCell99999", -1}};
	for (const Case& k : cases)
	{
		UValue* value = c->findValue (k.name);
		EXPECT_EQ (value ? value->getTag () : -1, k.tag) << k.name;
	}
	EXPECT_EQ (c->findValue ("colorCell12"), c->findValue ("colorCell12")) << "one value an entry";

	auto* color = dynamic_cast<UColorValue*> (c->findValue ("colorCell12"));
	ASSERT_NE (color, nullptr);
	EXPECT_EQ (color->getARGB (), set->getColor (12).getARGB ());
	// The change goes from the value to updateFrom, which takes entry 12 from the tag and writes
	// the set.
	color->setColor (UColor (uint32 (0xFF00FF00)), true);
	EXPECT_EQ (set->getColor (12).getARGB (), 0xFF00FF00u);
	UStringValue* name = c->createNameValue (2);
	EXPECT_EQ (String (name->getText ()), String ("c2"));
	name->setTextAndNotify (u"Bright");
	EXPECT_EQ (String (set->getColorName (2)), String ("Bright"));
}

TEST_F (ColorSetControllerTest, TheGridFollowsItsSetAndForgetsRemovedSelections)
{
	fill (4);
	auto c = adoptPtr (new UColorSetController (set.get ()));
	// The grid needs a parent here: updateFrom adds or removes cells only while the grid sits in
	// one.
	auto host = adoptPtr (new UView (URect (0, 0, 400, 400)));
	UView* grid = c->createSetupView (URect (0, 0, 400, 400));
	host->addView (grid);
	EXPECT_TRUE (c->selectIndex (3));
	EXPECT_FALSE (c->selectIndex (3)) << "already selected";
	EXPECT_EQ (c->getSelectedIndex (), 3);
	EXPECT_TRUE (c->getCells ()[3]->isSelected ());

	set->setColor (1, UColor (uint32 (0xFFFF0000)));
	EXPECT_EQ (c->getCells ()[1]->getColor ().getARGB (), 0xFFFF0000u);
	// The selected cell is also the last one, which is the cell that gets trimmed.
	set->removeColor (3);
	EXPECT_EQ (c->getCells ().size (), 3u);
	EXPECT_EQ (grid->countChildren (), 3);
	EXPECT_EQ (c->getSelectedIndex (), -1) << "the removed cell's selection is gone";
	// Entry 3 takes up the value left from the removed entry, and entry 4 gets a new one with tag
	// 14560 + 4 = 14564.
	set->addColor ("new", UColor (uint32 (0xFF0000FF)));
	set->addColor ("newer", UColor (uint32 (0xFF00FFFF)));
	ASSERT_EQ (c->getCells ().size (), 5u);
	EXPECT_EQ (c->getCells ()[4]->getColor ().getARGB (), 0xFF00FFFFu);
	EXPECT_EQ (c->getCells ()[4]->getValue ()->getTag (), 14564);
}

TEST_F (ColorSetControllerTest, SelectionsGoOnToTheWindowUnlessDoubleClicked)
{
	fill (3);
	auto c = adoptPtr (new UColorSetController (set.get ()));
	auto window = adoptPtr (new ColorSetWindow (URect (0, 0, 300, 300), UWindow::kWindowStyle, u"W"));
	// The controller finds the receiver through the cell's window, so the grid must be inside the
	// window before a message is sent.
	window->addView (c->createSetupView (URect (0, 0, 300, 300)));
	UColorCell* first = c->getCells ()[0];
	UColorCell* second = c->getCells ()[1];

	EXPECT_EQ (c->handleMessage (selected (first, 0).get ()), 1);
	EXPECT_TRUE (first->isSelected ());
	EXPECT_EQ (window->indices, (std::vector<int64>{0}));
	// The recorded pointers are plain FUnknown, so the set is compared through the face of its
	// FObject base.
	EXPECT_EQ (window->sets, (std::vector<FUnknown*>{static_cast<FObject*> (set.get ())}));

	c->handleMessage (selected (second, 1).get ());
	EXPECT_TRUE (second->isSelected ()) << "a double click selects";
	EXPECT_FALSE (first->isSelected ());
	EXPECT_EQ (window->indices.size (), 1u) << "but is not passed on";
	// Without a "Dbl Click" entry the message is passed on, even though this cell is selected
	// already.
	c->handleMessage (selected (second, -1).get ());
	EXPECT_EQ (window->indices, (std::vector<int64>{0, 1}));
}

TEST_F (ColorSetControllerTest, NamesGridAndFadeView)
{
	fill (3);
	auto c = adoptPtr (new UColorSetController (set.get ()));
	// The height of 0 does not matter, as the builder sets its own. At a margin of 8 an item is
	// 122 wide, so all three fit in one row and the second field starts at 122 + 22 + 4 = 148.
	auto names = IPtr<UView>::adopt (c->buildNamesView (URect (0, 0, 600, 0)));
	ASSERT_EQ (c->getNameFields ().size (), 3u);
	const URect field = c->getNameFields ()[1]->getFrame ();
	EXPECT_EQ (field.left, c->getCells ()[1]->getFrame ().right + m / 2);
	EXPECT_EQ (field.getWidth (), 88);
	EXPECT_EQ (c->getNameFields ()[1]->getValue ()->getTag (), 1457);

	// The element is given this node's address, so the node is declared first and outlives it.
	FControlNode node;
	node.readAttributes ({{"name", "colorfadeview"}, {"cellA", "1"}, {"cellB", "2"}});
	auto element = adoptPtr (new USkinElement (&node, nullptr));
	auto fade = IPtr<CmObject>::adopt (c->createView (element.get (), nullptr));
	auto* fadeView = dynamic_cast<UColorFadeView*> (fade.get ());
	ASSERT_NE (fadeView, nullptr);
	EXPECT_EQ (fadeView->getFromColor ().getARGB (), set->getColor (1).getARGB ());
	EXPECT_EQ (fadeView->getToColor ().getARGB (), set->getColor (2).getARGB ());
}

TEST_F (ColorSetControllerTest, TheSetsOwnTemplateTakesTheGridsCells)
{
	UIWizard wizard;
	// The template's name is the set's name with " SetupView" added, which is how createSetupView
	// looks for it. The inner view's name makes the wizard call back into the controller for the
	// standard grid.
	const std::string text = R"(<skin><templates>
	  <template name="Test Colors SetupView" size="0,0,300,200"><view name="ColorSet StdSetupView" size="0,0,300,40"/></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), true, error, context)) << error.text8 ();
	// createSetupView asks for the current wizard, so this one must be current before the call.
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	fill (3);
	auto c = adoptPtr (new UColorSetController (set.get ()));
	auto made = IPtr<UView>::adopt (c->createSetupView (URect (0, 0, 300, 500)));
	ASSERT_TRUE (made);
	EXPECT_EQ (dynamic_cast<UScrollView*> (made.get ()), nullptr);
	ASSERT_EQ (c->getCells ().size (), 3u);
	// If the grid view had stayed in between, there would be a single child here.
	EXPECT_EQ (made->countChildren (), 3) << "the grid view emptied into the template's";
	EXPECT_EQ (c->getCells ()[0]->getParent (), made.get ());
	// The wizard is a local, so the previous one becomes current again before it is destroyed.
	UIWizard::setCurrent (previous);
}
