// The column chooser: its matrix lists every column, the buttons follow the
// selected row, the values show, hide, move and size columns, and Cancel
// and OK leave the caller's list as they should, also through the modal
// dialog opened from the column header.
#include "ui/controls/ucolumnscontroller.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ucolumnview.h"
#include "ui/controls/ucontrol.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

/** A scheme that records the boxes and crosses drawn. */
class RecordingScheme : public UScheme
{
public:
	std::vector<URect> boxes;
	std::vector<std::pair<URect, uint32>> crosses;
	bool drawElement (UDrawPort& port, const URect& rect, int32 kind, const char16* text) override
	{
		if (kind == 7)
			boxes.push_back (rect);
		return UScheme::drawElement (port, rect, kind, text);
	}
	void drawCrossMark (UDrawPort& port, const URect& rect, const UColor& color) override
	{
		crosses.emplace_back (rect, color.getARGB ());
	}
};

class ColumnsChooserTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController messages {1};
	uitest::SkinServicesScope services;
	IPtr<UColumnList> list = IPtr<UColumnList>::adopt (new UColumnList (0x1F));
	UIWizard* previousWizard = nullptr;

	void SetUp () override
	{
		UpdateHandler::instance ();
		// Name, Fixed (not hideable), Pinned (not movable), Rate, Path.
		list->addColumn (100, u"Name", 20);
		list->addColumn (60, u"Fixed", 20, UColumnList::kOptionNotHideable);
		list->addColumn (80, u"Pinned", 30, UColumnList::kOptionNotMovable);
		list->addColumn (50, u"Rate", 40);
		list->addColumn (120, u"Path", 20);
		list->setSortColumn (3);
	}
	void TearDown () override
	{
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	}

	static std::vector<int32> order (const UColumnList& columns)
	{
		std::vector<int32> out;
		for (int32 i = 0; i < columns.count (); i++)
			out.push_back (columns.columnAt (i)->getNumber ());
		return out;
	}
	static std::vector<int32> widths (const UColumnList& columns)
	{
		std::vector<int32> out;
		for (int32 i = 0; i < columns.count (); i++)
			out.push_back (columns.columnAt (i)->getWidth ());
		return out;
	}
	static void press (UColumnsController& controller, const char8* name)
	{
		controller.findValue (name)->setValueAndNotify (1);
	}
	static void typeWidth (UColumnsController& controller, int32 width)
	{
		controller.findValue ("width")->setValueAndNotify (width);
	}
	/** The chooser's template built with the controller. */
	static IPtr<UBaseView> build (UColumnsController& controller)
	{
		UIWizard& wizard = UIWizard::current ();
		wizard.addTemplateText (UColumnsController::kTemplateText);
		return IPtr<UBaseView>::adopt (
		    wizard.createTemplateView (UColumnsController::kTemplateName, static_cast<IController*> (&controller)));
	}
};

} // namespace

// The template builds with every value bound and the matrix made once: one
// row per column, hidden ones included, a box in every row and a cross for
// the visible columns, in colour 21 for one that cannot be hidden.
TEST_F (ColumnsChooserTest, TheMatrixListsEveryColumnWithItsBox)
{
	list->showColumn (4, false);
	auto controller = IPtr<UColumnsController>::adopt (new UColumnsController (*list, true));
	auto view = build (*controller);
	ASSERT_TRUE (view);
	for (const char8* name : {"up", "down", "show", "hide", "ok", "cancel", "width"})
		EXPECT_TRUE (uitest::findBoundControl<UControl> (*view, controller->findValue (name))) << name;
	UMatrixView* matrix = controller->getMatrixView ();
	ASSERT_TRUE (matrix);
	EXPECT_EQ (matrix->getRowCount (), 5);
	EXPECT_EQ (matrix->getFirstSelectedRow (), 0) << "a row is always selected";
	EXPECT_EQ (controller->createView (matrix, nullptr), nullptr) << "the matrix is made once";

	auto scheme = IPtr<RecordingScheme>::adopt (new RecordingScheme);
	scheme->setColor (13, UColor (0xFF0A141Eu), 0);
	scheme->setColor (21, UColor (0xFFC86432u), 0);
	view->setScheme (scheme.get ());
	auto* def = FCast<UColumnsDef> (matrix->getDefinition ());
	ASSERT_TRUE (def);
	auto canvas = uitest::filledBitmap (120, 16, 0xFFFFFFFFu);
	UOffscreen device (canvas.get (), matrix);
	UDrawPort port (matrix);
	for (int32 row = 0; row < 6; row++)
	{
		def->drawCell (port, URect (0, 16 * row, 20, 16 * row + 16), 0, row);
		def->drawCell (port, URect (20, 16 * row, 120, 16 * row + 16), 1, row);
	}
	ASSERT_EQ (scheme->boxes.size (), 5u) << "no box past the last column";
	EXPECT_TRUE (scheme->boxes[2].equals (URect (3, 33, 16, 46)));
	ASSERT_EQ (scheme->crosses.size (), 4u) << "no cross for the hidden column";
	EXPECT_TRUE (scheme->crosses[0].first.equals (URect (6, 4, 13, 11)));
	EXPECT_EQ (scheme->crosses[0].second, scheme->getColor (13).getARGB ());
	EXPECT_EQ (scheme->crosses[1].second, scheme->getColor (21).getARGB ()) << "the column that cannot be hidden";
	view.reset ();
}

// The buttons follow the selected row: width, show or hide, up and down.
TEST_F (ColumnsChooserTest, ButtonsFollowTheSelectedRow)
{
	list->showColumn (3, false);
	auto controller = IPtr<UColumnsController>::adopt (new UColumnsController (*list, true));
	auto view = build (*controller);
	ASSERT_TRUE (view);
	struct Case
	{
		int32 row;
		int32 width;
		bool up, down, show, hide;
	} cases[] = {
	    {0, 100, false, true, false, true}, // the first row: no up
	    {1, 60, true, true, false, true},
	    {2, 80, false, false, false, true}, // not movable
	    {3, 50, true, true, true, false},   // hidden
	    {4, 120, true, false, false, true}, // the last row: no down
	};
	for (const Case& c : cases)
	{
		controller->getMatrixView ()->select (c.row);
		EXPECT_EQ (controller->getSelectedRow (), c.row);
		EXPECT_EQ (controller->findValue ("width")->getValue (), c.width) << c.row;
		EXPECT_EQ (controller->isEnabledByName ("up"), c.up) << c.row;
		EXPECT_EQ (controller->isEnabledByName ("down"), c.down) << c.row;
		EXPECT_EQ (controller->isEnabledByName ("show"), c.show) << c.row;
		EXPECT_EQ (controller->isEnabledByName ("hide"), c.hide) << c.row;
	}
}

// Show, hide, the box, moves and widths change the edited list; Cancel puts
// back what the dialog found: order, widths, visibility, sort column, flags.
TEST_F (ColumnsChooserTest, EditsTheListAndCancelPutsItBack)
{
	list->showColumn (0, false);
	const std::vector<int32> orderBefore = order (*list), widthsBefore = widths (*list);
	const uint16 flagsBefore = list->getFlags ();
	auto controller = IPtr<UColumnsController>::adopt (new UColumnsController (*list, true));
	auto view = build (*controller);
	ASSERT_TRUE (view);
	UMatrixView* matrix = controller->getMatrixView ();
	auto* def = static_cast<UColumnsDef*> (matrix->getDefinition ());

	// The box toggles a hideable column, never one that cannot be hidden;
	// a single click beside the box changes nothing.
	def->cellClicked (4, 0, true);
	EXPECT_FALSE (list->findColumn (4)->isVisible ());
	def->cellClicked (1, 0, true);
	EXPECT_TRUE (list->findColumn (1)->isVisible ());
	def->cellClicked (0, 1, true);
	EXPECT_FALSE (list->findColumn (0)->isVisible ());
	matrix->select (0);
	press (*controller, "show");
	EXPECT_TRUE (list->findColumn (0)->isVisible ());
	press (*controller, "hide");
	EXPECT_FALSE (list->findColumn (0)->isVisible ());

	// With the hidden first column before it, the typed width goes to the
	// column in the selected row; below the minimum gives the minimum.
	matrix->select (3);
	typeWidth (*controller, 10);
	EXPECT_EQ (list->findColumn (3)->getWidth (), 40);
	EXPECT_EQ (list->findColumn (0)->getWidth (), 100);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	typeWidth (*controller, 40);
	EXPECT_FALSE (list->hasFlag (UColumnList::kWidthChanged)) << "the same width posts nothing";

	// Up onto the column that cannot move is refused, yet the row above is
	// selected; down moves.
	press (*controller, "up");
	EXPECT_EQ (order (*list), orderBefore);
	EXPECT_EQ (matrix->getFirstSelectedRow (), 2);
	matrix->select (0);
	press (*controller, "down");
	EXPECT_EQ (order (*list), (std::vector<int32>{1, 0, 2, 3, 4}));
	EXPECT_EQ (matrix->getFirstSelectedRow (), 1);
	list->setSortColumn (1);

	press (*controller, "cancel");
	EXPECT_EQ (order (*list), orderBefore);
	EXPECT_EQ (widths (*list), widthsBefore);
	EXPECT_FALSE (list->findColumn (0)->isVisible ());
	EXPECT_TRUE (list->findColumn (4)->isVisible ());
	EXPECT_EQ (list->getSortColumn (), 3);
	EXPECT_EQ (list->getFlags () & ~UColumnList::kChangeMarkers, flagsBefore & ~UColumnList::kChangeMarkers);
}

// Editing a copy leaves the caller's list alone until OK copies the edits.
TEST_F (ColumnsChooserTest, ACopyReachesTheListOnlyWithOk)
{
	auto controller = IPtr<UColumnsController>::adopt (new UColumnsController (*list, false));
	EXPECT_EQ (controller->getOtherList (), list.get ());
	auto view = build (*controller);
	ASSERT_TRUE (view);
	controller->getMatrixView ()->select (4);
	press (*controller, "hide");
	typeWidth (*controller, 200);
	press (*controller, "up");
	EXPECT_TRUE (list->findColumn (4)->isVisible ());
	EXPECT_EQ (order (*list), (std::vector<int32>{0, 1, 2, 3, 4}));
	EXPECT_EQ (list->findColumn (4)->getWidth (), 120);

	press (*controller, "ok");
	EXPECT_FALSE (list->findColumn (4)->isVisible ());
	EXPECT_EQ (order (*list), (std::vector<int32>{0, 1, 2, 4, 3}));
	EXPECT_EQ (list->findColumn (4)->getWidth (), 200);
}

// The dialog from the header's "More...": the template held in the program
// runs modally; Cancel puts the list back, OK keeps the edits.
TEST_F (ColumnsChooserTest, TheHeaderRunsTheModalDialog)
{
	auto header = IPtr<UColumnView>::adopt (new UColumnView (URect (0, 0, 300, 20), list.get ()));
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	auto context = IPtr<FMessage>::adopt (new FMessage ("ContextMenu"));
	context->setObject ("Menu", menu.get (), false);
	ASSERT_EQ (header->handleMessage (context.get ()), 1);
	EXPECT_EQ (menu->getItem (menu->countItems () - 1)->getTag (), UColumnView::kTagMore);

	auto runWith = [&] (const std::function<void (UColumnsController&)>& step) {
		HeadlessEventHandler& platform = scope.platform ();
		int32 ran = 0;
		const int32 timer = platform.addTimer (50, [&] {
			if (ran++ > 0)
				return;
			UDesktop* desktop = UDesktop::instance ();
			UWindow* dialog = desktop ? desktop->findWindowByControllerClass ("UColumnsController") : nullptr;
			ASSERT_TRUE (dialog);
			EXPECT_EQ (dialog->getName (), String (u"Choose Columns"));
			auto* chooser = dynamic_cast<UColumnsController*> (dialog->getController ());
			ASSERT_TRUE (chooser);
			step (*chooser);
		});
		auto select = IPtr<FMessage>::adopt (new FMessage ("MenuSelect"));
		select->setInt ("Tag", UColumnView::kTagMore);
		EXPECT_EQ (header->handleMessage (select.get ()), 1);
		platform.removeTimer (timer);
		EXPECT_EQ (ran, 1) << "the dialog ran";
	};
	runWith ([] (UColumnsController& chooser) {
		chooser.getMatrixView ()->select (0);
		press (chooser, "hide");
		EXPECT_FALSE (chooser.getEditedList ()->findColumn (0)->isVisible ()) << "shows in the table at once";
		press (chooser, "cancel");
	});
	EXPECT_TRUE (list->findColumn (0)->isVisible ());
	runWith ([] (UColumnsController& chooser) {
		chooser.getMatrixView ()->select (0);
		press (chooser, "hide");
		press (chooser, "ok");
	});
	EXPECT_FALSE (list->findColumn (0)->isVisible ());
	// Escape (a close request) ends the run (it hid the window and left
	// the modal loop running); the list stays as edited.
	runWith ([] (UColumnsController& chooser) {
		chooser.getMatrixView ()->select (0);
		press (chooser, "show");
		static_cast<UView*> (UDesktop::instance ()->findWindowByController (static_cast<IController*> (&chooser)))
		    ->onKeyDown (UKeyCode (0, kVKeyEscape, 0));
	});
	EXPECT_TRUE (list->findColumn (0)->isVisible ());
	EXPECT_TRUE (UIWizard::current ().getDescription ()->findTemplate (UColumnsController::kTemplateName));
}
