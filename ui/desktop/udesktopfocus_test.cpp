#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/ifocusnavigator.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/iscrollview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

/** A view that takes the focus; as a control it belongs to a group. */
class Focusable : public UView
{
public:
	Focusable (const URect& frame, const char16* name, bool control) : UView (frame, name), control (control)
	{
		setWantsFocus (true);
	}
	bool isTypeOf (const char* name, bool recursive = true) const override
	{
		return (control && std::strcmp (name, "UControl") == 0) || UView::isTypeOf (name, recursive);
	}
	bool control;
	int32 keys = 0;
	bool takesKeys = false;
	bool onKeyDown (const UKeyCode& key) override
	{
		keys++;
		return takesKeys;
	}
};

/** A group that chooses its next focus view itself. */
class Navigator : public Focusable
{
public:
	using Focusable::Focusable;
	UView* choice = nullptr;
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IFocusNavigator::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IFocusNavigator*> (&face);
			return kResultOk;
		}
		return UView::queryInterface (_iid, obj);
	}
	struct Face : IFocusNavigator
	{
		Navigator* owner = nullptr;
		tresult queryInterface (const TUID, void**) override { return kNoInterface; }
		uint32 addRef () override { return owner->addRef (); }
		uint32 release () override { return owner->release (); }
		UView* getNextFocusView (UView*, bool, bool, int32) override { return owner->choice; }
	} face;
	Navigator (const URect& frame, const char16* name) : Focusable (frame, name, false) { face.owner = this; }
};

/** A scroll view in the framework's shape (scroller, clipping view, target)
 * that records what it is asked to show. */
class RecordingScroller : public UView, public IScrollView
{
public:
	using UView::UView;
	std::vector<URect> asked;
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IScrollView::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IScrollView*> (this);
			return kResultOk;
		}
		return UView::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return UView::addRef (); }
	uint32 release () override { return UView::release (); }
	bool makeVisible (const URect& rect, int32) override
	{
		asked.push_back (rect);
		return true;
	}
	bool scrollByPage (int32) override { return false; }
};

std::u16string focusNameOf (UView* view)
{
	return view ? std::u16string (view->getName ().text16 (), view->getName ().length ()) : u"(none)";
}

/** A document window with two groups of controls and a plain view:
 * group A (a1, a2), group B (b1, b2, b3), then "plain". */
struct FocusScope : uitest::HeadlessScope
{
	UController controller {1};
	UDesktop* desktop = controller.getDesktop ();
	IPtr<uitest::TestWindowView> window = makeWindow (0);
	UView* groupA = nullptr;
	UView* groupB = nullptr;
	Focusable* plain = nullptr;

	FocusScope ()
	{
		controller.setApplicationActive (true);
		groupA = new UView (URect (0, 0, 100, 50));
		groupB = new UView (URect (0, 60, 100, 110));
		window->addView (groupA);
		window->addView (groupB);
		groupA->addView (new Focusable (URect (0, 0, 40, 20), u"a1", true));
		groupA->addView (new Focusable (URect (50, 0, 90, 20), u"a2", true));
		groupB->addView (new Focusable (URect (0, 0, 20, 20), u"b1", true));
		groupB->addView (new Focusable (URect (30, 0, 50, 20), u"b2", true));
		groupB->addView (new Focusable (URect (60, 0, 80, 20), u"b3", true));
		plain = new Focusable (URect (0, 120, 50, 140), u"plain", false);
		window->addView (plain);
	}
	~FocusScope ()
	{
		desktop->windowClosed (window.get ());
	}

	IPtr<uitest::TestWindowView> makeWindow (int32 type)
	{
		auto made = IPtr<uitest::TestWindowView>::adopt (new uitest::TestWindowView (URect (0, 0, 300, 200)));
		made->windowType = type;
		made->attached (nullptr);
		desktop->windowOpened (made.get ());
		return made;
	}
	UView* find (const char16* name) { return find (window.get (), name); }
	static UView* find (UView* root, const char16* name)
	{
		for (int32 i = 0; i < root->countChildren (); i++)
		{
			UView* child = root->getChildAt (i);
			if (focusNameOf (child) == name)
				return child;
			if (UView* inner = find (child, name))
				return inner;
		}
		return nullptr;
	}
	bool key (uint8 vkey, uint8 modifiers = 0) { return desktop->onKeyDown (UKeyCode (0, vkey, modifiers)); }
	std::u16string focus () { return focusNameOf (desktop->getFocusView ()); }
};

} // namespace

TEST (DesktopFocus, TabAndArrowsMoveAsTheCasesSay)
{
	FocusScope scope;
	struct Case
	{
		const char16* from;
		uint8 key;
		uint8 modifiers;
		bool used;
		const char16* to;
	};
	const Case cases[] = {
	    {u"a1", kVKeyTab, 0, true, u"a2"},
	    {u"a2", kVKeyTab, 0, true, u"b1"},            // out of the group in tab mode
	    {u"plain", kVKeyTab, 0, true, u"a1"},         // the last of the window wraps to the first
	    {u"a1", kVKeyTab, kShiftModifier, true, u"plain"}, // and back
	    {u"b3", kVKeyRight, 0, true, u"b1"},          // the group wraps; the focus stays inside it
	    {u"b1", kVKeyLeft, 0, true, u"b3"},
	    {u"a1", kVKeyRight, 0, true, u"a2"},
	    {u"plain", kVKeyRight, 0, false, u"plain"},   // not a control: arrows do nothing
	    {u"a1", kVKeyTab, kCommandModifier, false, u"a1"},
	    {u"a1", kVKeyDown, 0, false, u"a1"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.from, c.from + std::char_traits<char16_t>::length (c.from)));
		scope.desktop->focusView (scope.find (c.from));
		ASSERT_EQ (scope.focus (), c.from);
		EXPECT_EQ (scope.key (c.key, c.modifiers), c.used);
		EXPECT_EQ (scope.focus (), c.to);
	}
}

TEST (DesktopFocus, WithoutFocusTabStartsInTheModalDialogElseTheDocument)
{
	FocusScope scope;
	EXPECT_TRUE (scope.key (kVKeyTab));
	EXPECT_EQ (scope.focus (), u"a1");
	scope.desktop->clearFocus ();
	auto dialog = scope.makeWindow (UWindow::kModalDialog);
	dialog->addView (new Focusable (URect (0, 0, 20, 20), u"ok", true));
	EXPECT_TRUE (scope.key (kVKeyTab));
	EXPECT_EQ (scope.focus (), u"ok");
	scope.desktop->clearFocus ();
	EXPECT_FALSE (scope.desktop->moveFocus (true, true, 0)) << "group mode needs a focus";
	scope.desktop->windowClosed (dialog.get ());
}

TEST (DesktopFocus, ChangesAnnounceOnceAndRememberTheView)
{
	FocusScope scope;
	UView* a1 = scope.find (u"a1");
	UView* b1 = scope.find (u"b1");
	scope.desktop->focusView (a1);
	scope.window->messages.clear ();
	scope.desktop->setFocusView (a1);
	EXPECT_TRUE (scope.window->messages.empty ()) << "the same view again says nothing";

	scope.desktop->focusView (b1);
	EXPECT_EQ (scope.window->messages, (std::vector<std::string> {"OnViewLooseFocus", "OnViewTakeFocus"}));
	EXPECT_EQ (scope.desktop->getRememberedFocus (), a1);

	// The focus returns to the remembered view only while it lies above.
	scope.desktop->restoreFocus ();
	EXPECT_EQ (scope.focus (), u"(none)") << "a1 is no ancestor of b1: dropped";

	// A view of a window without platform window leaves without a message.
	scope.desktop->focusView (a1);
	scope.window->platformWindow = false;
	scope.window->messages.clear ();
	scope.desktop->focusView (b1);
	EXPECT_EQ (scope.window->messages, (std::vector<std::string> {"OnViewTakeFocus"}));
}

TEST (DesktopFocus, TextEditsAndNavigators)
{
	FocusScope scope;
	auto* b2 = static_cast<Focusable*> (scope.find (u"b2"));
	scope.desktop->focusView (b2);
	scope.desktop->setEditingView (b2);
	// The edited view's parent gets Down first; it does not take it here.
	EXPECT_FALSE (scope.key (kVKeyDown));
	scope.desktop->endEditing (nullptr);
	EXPECT_EQ (scope.desktop->getEditingView (), nullptr);
	EXPECT_EQ (scope.focus (), u"(none)") << "an edit that had the focus gives it up";

	// A navigator among the ancestors chooses first; null passes on.
	auto* navigator = new Navigator (URect (200, 0, 290, 100), u"nav");
	scope.window->addView (navigator);
	auto* n1 = new Focusable (URect (0, 0, 20, 20), u"n1", true);
	navigator->addView (n1);
	scope.desktop->focusView (n1);
	navigator->choice = scope.find (u"a2");
	EXPECT_TRUE (scope.key (kVKeyTab));
	EXPECT_EQ (scope.focus (), u"a2");
	scope.desktop->focusView (n1);
	navigator->choice = nullptr;
	EXPECT_TRUE (scope.key (kVKeyTab));
	EXPECT_EQ (scope.focus (), u"a1") << "the window's own order after the group, wrapping";

	// Deactivating the application ends the focus and the remembered view.
	scope.desktop->setActive (false);
	EXPECT_EQ (scope.focus (), u"(none)");
	EXPECT_EQ (scope.desktop->getRememberedFocus (), nullptr);
}

// Tab reaches a field its scroll view keeps out of sight and has the scroll
// view bring it in (in the target's coordinates); a field hidden by a
// closed-up container inside the target stays out of reach.
TEST (DesktopFocus, TabBringsAScrolledAwayFieldIntoSight)
{
	FocusScope scope;
	auto* scroller = new RecordingScroller (URect (0, 150, 100, 180));
	auto* clip = new UView (URect (0, 0, 100, 30));
	auto* target = new UView (URect (0, 0, 400, 30));
	auto* row = new UView (URect (0, 5, 400, 25));
	auto* shut = new UView (URect (100, 0, 100, 30)); // no width: hides its field
	scope.window->addView (scroller);
	scroller->addView (clip);
	clip->addView (target);
	target->addView (row);
	row->addView (new Focusable (URect (10, 0, 60, 20), u"s1", false));
	target->addView (shut);
	shut->addView (new Focusable (URect (0, 0, 30, 20), u"hidden", false));
	row->addView (new Focusable (URect (250, 0, 300, 20), u"s2", false));

	scope.desktop->focusView (scope.find (u"s1"));
	ASSERT_EQ (scope.focus (), u"s1");
	EXPECT_TRUE (scope.key (kVKeyTab));
	EXPECT_EQ (scope.focus (), u"s2");
	ASSERT_EQ (scroller->asked.size (), 1u);
	const URect& asked = scroller->asked[0];
	EXPECT_EQ (asked.left, 250);
	EXPECT_EQ (asked.top, 5);
	EXPECT_EQ (asked.right, 300);
	EXPECT_EQ (asked.bottom, 25);
	// The window wraps around both ways past the hidden field.
	EXPECT_TRUE (scope.key (kVKeyTab));
	EXPECT_EQ (scope.focus (), u"a1");
	EXPECT_TRUE (scope.key (kVKeyTab, kShiftModifier));
	EXPECT_EQ (scope.focus (), u"s2");
	EXPECT_TRUE (scope.key (kVKeyTab, kShiftModifier));
	EXPECT_EQ (scope.focus (), u"s1");
	scope.desktop->setFocusView (nullptr);
}
