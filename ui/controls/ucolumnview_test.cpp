#include "ui/controls/ucolumnview.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "storage/fnpath.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/platform/cocoawindow.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uviewtestsupport.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

/** A header that records the cells it draws ("left-right:number", -1 for
 * an empty cell). */
class RecordingColumnView : public UColumnView
{
public:
	using UColumnView::UColumnView;
	std::vector<std::string> cells;
	void drawCell (UDrawPort& port, const URect& cell, UColumn* column) override
	{
		cells.push_back (std::to_string (cell.left) + "-" + std::to_string (cell.right) + ":" +
		                 std::to_string (column ? column->getNumber () : -1));
		UColumnView::drawCell (port, cell, column);
	}
};

struct ColumnViewTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{0};
	IPtr<uitest::TestWindow> window;
	IPtr<UColumnList> list = IPtr<UColumnList>::adopt (new UColumnList (0x1F));
	RecordingColumnView* header = nullptr;
	int32 clock = 0;

	void SetUp () override
	{
		UpdateHandler::instance ();
		for (const char16* t : {u"Name", u"Length", u"Rate", u"Channels", u"Path"})
			list->addColumn (100, t, 20);
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 700, 300), 0, u"Header"));
		header = new RecordingColumnView (URect (0, 0, 300, 20), list.get ());
		window->addView (header);
		window->open ();
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
	}
	void mouse (HeadlessEvent::Kind kind, int32 x, int32 y = 10, int32 after = 20)
	{
		clock += after;
		HeadlessEvent e;
		e.kind = kind;
		e.where = Point (x + 100, y + 100);
		scope.platform ().postEvent (e, clock);
	}
	void run ()
	{
		scope.platform ().advance (clock + 100);
		clock = 0;
	}
	void drag (int32 from, int32 to)
	{
		mouse (HeadlessEvent::kMouseMove, from);
		mouse (HeadlessEvent::kMouseDown, from);
		mouse (HeadlessEvent::kMouseMove, (from + to) / 2);
		mouse (HeadlessEvent::kMouseMove, to);
		mouse (HeadlessEvent::kMouseUp, to);
		run ();
	}
	std::vector<int32> order () const
	{
		std::vector<int32> out;
		for (int32 i = 0; i < list->count (); i++)
			out.push_back (list->columnAt (i)->getNumber ());
		return out;
	}
	std::vector<std::string> paint ()
	{
		window->redraw ();
		header->cells.clear ();
		header->invalidate ();
		window->redraw ();
		return header->cells;
	}
};

} // namespace

TEST_F (ColumnViewTest, CellsFollowTheVisibleColumnsAndTheSchemeGap)
{
	// Three columns fit the 300-wide header; the fourth starts at its edge
	// and the loop stops after it.
	EXPECT_EQ (paint (), (std::vector<std::string>{"0-100:0", "100-200:1", "200-300:2", "300-400:3"}));
	list->showColumn (3, false);
	list->showColumn (4, false);
	list->showColumn (1, false);
	// Columns end before the right edge: the rest is one empty cell.
	EXPECT_EQ (paint (), (std::vector<std::string>{"0-100:0", "100-200:2", "200-300:-1"}));
	list->showColumn (2, false);
	// One visible column spans the header.
	EXPECT_EQ (paint (), (std::vector<std::string>{"0-300:0"}));
	list->showColumn (2, true);
	UScheme* scheme = header->getScheme ();
	int32 saved = scheme->getSize (16);
	scheme->setSize (16, 4);
	EXPECT_EQ (paint (), (std::vector<std::string>{"0-100:0", "104-200:2", "200-300:-1"}));
	scheme->setSize (16, -4);
	EXPECT_EQ (paint (), (std::vector<std::string>{"0-96:0", "100-200:2", "204-300:-1"}));
	scheme->setSize (16, saved);
}

TEST_F (ColumnViewTest, ScriptedDragsResizeSortAndMove)
{
	// Resize: the right edge of column 0 dragged 30 to the right.
	drag (100, 130);
	EXPECT_EQ (list->findColumn (0)->getWidth (), 130);
	// Dragged far to the left: held at the minimum width.
	drag (130, 10);
	EXPECT_EQ (list->findColumn (0)->getWidth (), 20);
	list->setColumnWidth (0, 100);
	scope.platform ().runTicks (1);

	// Two clicks on column 1 sort by it and turn the direction.
	mouse (HeadlessEvent::kMouseMove, 150);
	mouse (HeadlessEvent::kMouseDown, 150);
	mouse (HeadlessEvent::kMouseUp, 150);
	run ();
	EXPECT_EQ (list->getSortColumn (), 1);
	EXPECT_FALSE (list->isDescending ());
	mouse (HeadlessEvent::kMouseDown, 151);
	mouse (HeadlessEvent::kMouseUp, 151);
	run ();
	EXPECT_TRUE (list->isDescending ());

	// Column 0 dragged right so its left edge falls inside the third
	// column: it takes that column's place.
	drag (50, 270);
	EXPECT_EQ (order (), (std::vector<int32>{1, 2, 0, 3, 4}));
	// Column 3 (at 300) dragged left by 150: just after the column that
	// holds its new left edge (2, at 100 to 200).
	header->setFrame (URect (0, 0, 500, 20), true);
	drag (350, 200);
	EXPECT_EQ (order (), (std::vector<int32>{1, 2, 3, 0, 4}));
	// The sort column stayed.
	EXPECT_EQ (list->getSortColumn (), 1);
}

TEST_F (ColumnViewTest, EscapeCancelsAMove)
{
	mouse (HeadlessEvent::kMouseMove, 50);
	mouse (HeadlessEvent::kMouseDown, 50);
	mouse (HeadlessEvent::kMouseMove, 150);
	mouse (HeadlessEvent::kMouseMove, 250);
	HeadlessKeyEvent escape;
	escape.keysym = 0xFF1B;
	scope.platform ().postKey (escape, true, clock + 5);
	mouse (HeadlessEvent::kMouseMove, 260);
	mouse (HeadlessEvent::kMouseUp, 260);
	run ();
	EXPECT_EQ (order (), (std::vector<int32>{0, 1, 2, 3, 4}));
	EXPECT_EQ (window->countChildren (), 1); // the sprite went
}

TEST_F (ColumnViewTest, HoverCursorEdgesAndTheContextMenu)
{
	header->onMouseMove (UPoint (103, 5));
	EXPECT_EQ (header->getResizeColumn (), list->findColumn (0));
	header->onMouseMove (UPoint (104, 5));
	EXPECT_EQ (header->getResizeColumn (), nullptr);
	EXPECT_EQ (header->getPressColumn (), list->findColumn (1));
	String tip;
	header->getTooltip (tip);
	tip.toMultiByte ();
	EXPECT_STREQ (tip.text8 (), "Length");

	auto menu = IPtr<UMenu>::adopt (new UMenu);
	auto message = IPtr<FMessage>::adopt (new FMessage ("ContextMenu"));
	message->setObject ("Menu", menu.get (), false);
	EXPECT_EQ (header->handleMessage (message.get ()), 1);
	// Five columns, a separator, "Show All", "Hide All", a separator, "More...".
	EXPECT_EQ (menu->countItems (), 10);
	UMenuItem* rate = menu->getItem (2);
	auto select = IPtr<FMessage>::adopt (new FMessage ("MenuSelect"));
	select->setObject ("MenuItem", rate, false);
	select->setInt ("Tag", UColumnView::kTagFirstColumn + 2);
	EXPECT_EQ (header->handleMessage (select.get ()), 1);
	EXPECT_FALSE (list->findColumn (2)->isVisible ());
	select->setInt ("Tag", UColumnView::kTagShowAll);
	header->handleMessage (select.get ());
	EXPECT_EQ (list->countVisible (), 5);

	// A single hideable column: only its item.
	UColumnList single (0x1F);
	single.addColumn (50, u"Only");
	single.addColumn (50, u"Fixed", -1, UColumnList::kOptionNotHideable);
	header->setColumnList (&single);
	auto small = IPtr<UMenu>::adopt (new UMenu);
	message->setObject ("Menu", small.get (), false);
	EXPECT_EQ (header->handleMessage (message.get ()), 1);
	EXPECT_EQ (small->countItems (), 1);
	header->setColumnList (list.get ());
}

TEST_F (ColumnViewTest, FollowsTheContentWidthAndSavesTheLayout)
{
	auto* content = new UView (URect (0, 20, 300, 200));
	window->addView (content);
	auto* follower = new UColumnView (URect (0, 0, 10, 20), list.get (), content);
	window->addView (follower);
	content->setFrame (URect (0, 20, 420, 200), true);
	EXPECT_EQ (follower->getFrame ().getWidth (), 420);
	for (int32 n : {1, 2, 3, 4})
		list->showColumn (n, false);
	content->setFrame (URect (0, 20, 300, 200), true);
	EXPECT_EQ (follower->getFrame ().getWidth (), 330);

	list->setSettingsName ("TestHeaderLayout");
	list->setColumnWidth (0, 77);
	window->removeView (follower);
	follower->release (); // saves the layout
	UColumnList fresh (0x1F);
	for (const char16* t : {u"Name", u"Length", u"Rate", u"Channels", u"Path"})
		fresh.addColumn (100, t, 20);
	fresh.setSettingsName ("TestHeaderLayout");
	EXPECT_EQ (fresh.findColumn (0)->getWidth (), 77);
	EXPECT_FALSE (fresh.findColumn (3)->isVisible ());
	FDefaultPool::instance ().removeGroup ("TestHeaderLayout", 0);
}

TEST_F (ColumnViewTest, BitmapTitlesComeFromTheSkin)
{
	uitest::SkinServicesScope services;
	vdtest::TempFolder temp;
	const std::filesystem::path folder = temp.path () / "Skin";
	std::filesystem::create_directories (folder);
	std::ofstream (folder / "skin.xml")
	    << R"(<skin><resources><bitmap name="bmColumnTakeName" path="take.png"/></resources></skin>)";
	FNPath png;
	png.setNativePath ((folder / "take.png").string ().c_str ());
	ASSERT_TRUE (uitest::filledBitmap (40, 10, 0xFF00FF00u)->saveToFile (png));
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	FNPath path;
	path.setNativePath (folder.string ().c_str ());
	String error, context;
	ASSERT_TRUE (wizard.loadSkinFromPath (path, error, context));

	list->findColumn (0)->setTitle (String (u"Take Name"));
	list->findColumn (0)->setFlag (UColumn::kBitmapTitle, true);
	list->findColumn (1)->setFlag (UColumn::kBitmapTitle, true); // "Length": no such bitmap
	paint ();
	CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
	ASSERT_NE (platform, nullptr);
	// Fitted into the text rectangle: 40 x 10 scaled to the cell's height.
	int32 green = 0;
	for (int32 x = 0; x < 100; x++)
		green += platform->getPixel (x, 10) == 0xFF00FF00u;
	EXPECT_GT (green, 40);
	for (int32 x = 100; x < 200; x++)
		EXPECT_NE (platform->getPixel (x, 10), 0xFF00FF00u);
	UIWizard::setCurrent (previous);
}
