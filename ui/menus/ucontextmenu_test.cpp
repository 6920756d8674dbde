/*
 * Checks how a context menu is gathered from nested views and when it is shown. Its views add
 * fixed titles and return a fixed answer, so each case sets the course of the walk by data alone.
 * The first test compares the built menu for pairs of child and parent answers. The second
 * installs a popup handler that records titles and position, so nothing waits for a user.
 */
#include "ui/menus/ucontextmenu.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/ulocale.h"
#include "ui/menus/umenu.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A view that adds its items and answers as told.
class Contributor : public UView
{
public:
	Contributor (const URect& frame, std::vector<const char16*> titles, int32 answer)
	: UView (frame), titles (std::move (titles)), answer (answer)
	{
	}
	std::vector<const char16*> titles;
	int32 answer;
	UPoint where;
	int32 handleMessage (FMessage* message) override
	{
		if (!message->hasId ("ContextMenu"))
			return UView::handleMessage (message);
		auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
		// Copied, because the message gets another point for the next view asked.
		if (auto* point = FCast<UPoint> (message->getCmObject ("Where")))
			where = *point;
		for (const char16* title : titles)
			menu->appendItem (title, 0, nullptr);
		return answer;
	}
};

// The titles of the items not hidden, joined by commas. A shown separator appears as "~-~" and a
// hidden one drops out; a null menu gives an empty string, so a cancelled case can be compared
// like the others.
std::string visible (UMenu* menu)
{
	std::string out;
	for (int32 i = 0; menu && i < menu->countItems (); i++)
		if (!menu->getItem (i)->isHidden ())
		{
			String text (menu->getItem (i)->getTitle ());
			out += std::string (out.empty () ? "" : ",") + text.text8 ();
		}
	return out;
}

class ContextMenuTest : public ::testing::Test
{
protected:
	// Declared before the controller, so the headless platform is there when the controller is
	// made and goes after it.
	uitest::HeadlessScope scope;
	UController controller {0};
};

} // namespace

TEST_F (ContextMenuTest, ViewsUpTheChainContribute)
{
	struct Case
	{
		const char* what;
		int32 innerAnswer;
		std::vector<const char16*> outerTitles;
		int32 outerAnswer;
		bool built;
		const char* items;
		bool handled;
	};
	// The inner view is asked first. An answer of 1 there keeps "Outer" out of the menu, while 0
	// and 2 both pass the request on. A cancel by the parent also discards the item the inner view
	// had already added.
	const Case cases[] = {
	    {"inner handles: the walk stops", 1, {u"Outer"}, 0, true, "Inner", true},
	    {"both add, a separator between", 0, {u"Outer"}, 0, true, "Inner,~-~,Outer", false},
	    {"the parent adds nothing: trailing separator hidden", 0, {}, 0, true, "Inner", false},
	    {"the parent cancels", 0, {u"Outer"}, -1, false, "", false},
	    {"the parent handles after adding", 2, {u"Outer"}, 1, true, "Inner,~-~,Outer", true},
	};
	for (const Case& c : cases)
	{
		auto outer = adoptPtr (new Contributor (URect (0, 0, 200, 200), c.outerTitles, c.outerAnswer));
		// A plain pointer: the outer view holds it once added, and it is read only while outer
		// lives.
		auto* inner = new Contributor (URect (20, 30, 60, 60), {u"Inner"}, c.innerAnswer);
		outer->addView (inner);
		bool handled = false;
		Point screen (25, 40);
		auto menu = adoptPtr (buildViewContextMenu (inner, &screen, handled));
		EXPECT_EQ (menu != nullptr, c.built) << c.what;
		EXPECT_EQ (visible (menu.get ()), c.items) << c.what;
		EXPECT_EQ (handled, c.handled) << c.what;
		// The outer view starts at (0, 0) and the inner one at (20, 30), so screen (25, 40)
		// becomes (5, 10). The inner view is asked in every case, even when its parent cancels.
		EXPECT_EQ (inner->where, UPoint (5, 10)) << "the point in the asked view's coordinates";
	}

	// Korean: a menu without automatic access keys.
	ULocale::instance ().setLanguage (17);
	auto view = adoptPtr (new Contributor (URect (0, 0, 10, 10), {u"A"}, 1));
	bool handled = false;
	// Without a screen point the view's own corner is used.
	auto menu = adoptPtr (buildViewContextMenu (view.get (), nullptr, handled));
	EXPECT_NE (menu->getFlags () & UMenuItem::kNoAccessKeys, 0u);
	EXPECT_EQ (buildViewContextMenu (nullptr, nullptr, handled), nullptr);
}

TEST_F (ContextMenuTest, RunShowsTheMenuOnlyWithItems)
{
	std::vector<std::string> shown;
	// Returning null stands for a popup closed without a choice.
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point& where) -> UMenuItem* {
		shown.push_back (visible (menu) + "@" + std::to_string (where.x) + "," + std::to_string (where.y));
		return nullptr;
	});
	auto silent = adoptPtr (new Contributor (URect (0, 0, 10, 10), {}, 0));
	EXPECT_FALSE (runViewContextMenu (silent.get (), false)) << "no items, nobody handled it";
	auto handler = adoptPtr (new Contributor (URect (0, 0, 10, 10), {}, 1));
	EXPECT_TRUE (runViewContextMenu (handler.get (), false)) << "handled without items";
	// Neither call reached the popup: the second returned true only for the view's answer.
	EXPECT_TRUE (shown.empty ());

	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 300, 200), UWindow::kWindowStyle, u"W"));
	auto* view = new Contributor (URect (10, 20, 50, 50), {u"Copy", u"Paste"}, 0);
	window->addView (view);
	ASSERT_TRUE (window->open ());
	scope.platform ().setMousePosition (Point (130, 140));
	EXPECT_TRUE (runViewContextMenu (view, true));
	EXPECT_TRUE (runViewContextMenu (view, false));
	// The first popup is at the mouse. The second is at the view's corner: the window's (100, 100)
	// plus the view's (10, 20) gives (110, 120).
	EXPECT_EQ (shown, (std::vector<std::string>{"Copy,Paste@130,140", "Copy,Paste@110,120"}));

	auto ready = adoptPtr (new UMenu);
	// An empty menu is refused before the popup; with one item the same call succeeds.
	EXPECT_FALSE (popupMenuAtMouse (ready.get (), view));
	ready->appendItem (u"Only", 1, nullptr);
	EXPECT_TRUE (popupMenuAtMouse (ready.get (), view));
	window->doClose ();
}
