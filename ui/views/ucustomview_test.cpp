#include "ui/views/ucustomview.h"

#include "components/fdefaults.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "platform/headless/headlessservices.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/views/udialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Panels A (fixed, 40 wide), B (sizable, family "F", 50), C (30) and D
// (20) and one variant of 200 x 30, in a skin of their own.
const char8* const kCustomSkin = R"(<skin><resources>
  <customsettings name="CVStrip">
    <customitem name="CVPanelA" titleNT="A" style="fixed"/>
    <customitem name="CVPanelB" titleNT="B" style="sizable" family="F"/>
    <customitem name="CVPanelC" titleNT="C"/>
    <customitem name="CVPanelD" titleNT="D"/>
    <customitem name="CVWide" titleNT="Wide" style="variant"/>
  </customsettings>
  <customsettings name="CVOther"><customitem name="CVPanelB" titleNT="B" family="F"/>
    <customitem name="CVPanelC" titleNT="C"/></customsettings>
  <customsettings name="CVOnlyVariants"><customitem name="CVWide" titleNT="Wide" style="variant"/></customsettings>
</resources><templates>
  <template name="CVPanelA" size="0,0,40,20"/><template name="CVPanelB" size="0,0,50,20"/>
  <template name="CVPanelC" size="0,0,30,20"/><template name="CVPanelD" size="0,0,20,20"/>
  <template name="CVWide" size="0,0,200,30"/>
  <template name="CVHost" size="0,0,300,40"><customview name="CVStrip" size="0,0,300,40"/></template>
</templates></skin>)";

// Records the messages the settings send their controller.
class CustomViewController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (CustomViewController, FController)
	std::vector<std::string> heard;
	std::vector<std::string> lastNames;
	int32 handleMessage (FMessage* message) override
	{
		heard.push_back (message->getId ());
		if (message->hasId ("Reset State"))
		{
			lastNames.clear ();
			if (auto* names = FCast<CmArray> (message->getCmObject ("Current Custom Item Names")))
				for (int32 i = 0; i < names->size (); ++i)
					if (auto* text = FCast<CmString> (names->at (i)))
						lastNames.push_back (text->text8 ());
		}
		return 0;
	}
};
DEFINE_ABSTRACT_FCLASS (CustomViewController, &FController::metaClass, 1);

class CustomViewTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	UIWizard wizard;
	UIWizard* previous = nullptr;
	FDefaultPool savedDefaults {FDefaultPool::instance ()};
	IPtr<CustomViewController> owner = adoptPtr (new CustomViewController);

	void SetUp () override
	{
		previous = UIWizard::setCurrent (&wizard);
		String error, context;
		ASSERT_TRUE (wizard.loadSkinText (kCustomSkin, (int32)std::char_traits<char>::length (kCustomSkin), false,
		                                  error, context))
		    << error.text8 ();
		FDefaultPool::instance ().removeGroup ("CVStrip", 0);
		FDefaultPool::instance ().removeGroup ("CVOther", 0);
	}
	void TearDown () override
	{
		HeadlessServices::setMenuPopupHandler (nullptr);
		UIWizard::setCurrent (previous);
		FDefaultPool::instance ().restore (savedDefaults);
	}

	/** A custom view of the skin's settings in an open window (the window's
	 * reference; the view is borrowed). */
	IPtr<UWindow> openView (const char8* name, UCustomView*& view, int32 left = 0)
	{
		auto window = adoptPtr<UWindow> (new UDocWindow (URect (left, 0, left + 400, 100), 0, u"Custom"));
		IPtr<UCustomViewSettings> settings = adoptPtr (UCustomViewSettings::createFromSkin (name));
		view = new UCustomView (URect (0, 0, 300, 40), settings.get (), owner.get ());
		window->addView (view);
		window->open ();
		return window;
	}
	/** The template names of the view's subviews, and their left edges. */
	static std::vector<std::string> shown (UCustomView* view, std::vector<int32>* lefts = nullptr)
	{
		std::vector<std::string> names;
		for (int32 i = 0; i < view->countChildren (); ++i)
		{
			auto* base = FCast<UBaseView> (view->getChildAt (i));
			names.push_back (base ? base->getTemplateName () : "?");
			if (lefts)
				lefts->push_back (view->getChildAt (i)->getFrame ().left);
		}
		return names;
	}
};

} // namespace

// The shown items stand side by side in list order; hiding takes one out,
// hiding the last shown item is refused; the controller hears the names.
TEST_F (CustomViewTest, ShowsItemsSideBySideAndKeepsOneShown)
{
	UCustomView* view = nullptr;
	auto window = openView ("CVStrip", view);
	UCustomViewSettings* settings = view->getSettings ();
	ASSERT_EQ (settings->countItems (), 4);
	EXPECT_EQ (settings->countVariants (), 1);
	std::vector<int32> lefts;
	EXPECT_EQ (shown (view, &lefts), (std::vector<std::string>{"CVPanelA", "CVPanelB", "CVPanelC", "CVPanelD"}));
	EXPECT_EQ (lefts, (std::vector<int32>{0, 40, 90, 120}));
	EXPECT_EQ (settings->getItem (1)->dynamicSize, 50) << "a sizable item remembers its width";
	EXPECT_EQ (owner->lastNames, (std::vector<std::string>{"CVPanelA", "CVPanelB", "CVPanelC", "CVPanelD"}));

	for (int32 index : {1, 2, 3})
		settings->showItem (settings->getItem (index), false, false);
	EXPECT_EQ (shown (view), (std::vector<std::string>{"CVPanelA"}));
	settings->showItem (settings->getItem (0), false, false);
	EXPECT_FALSE (settings->getItem (0)->isHidden ()) << "the only shown item stays";
	EXPECT_EQ (shown (view), (std::vector<std::string>{"CVPanelA"}));
	settings->showItem (settings->getItem (2), true, false);
	EXPECT_EQ (shown (view), (std::vector<std::string>{"CVPanelA", "CVPanelC"}));
	window->close ();
}

// The arrangement is stored when the view leaves its window and a new view
// of the same settings comes back to it; stored orders that are not a whole
// permutation, or that move a fixed item, keep the skin order but still
// apply the hidden states.
TEST_F (CustomViewTest, StoredArrangementRestoresOnlyConsistentOrders)
{
	{
		UCustomView* view = nullptr;
		auto window = openView ("CVStrip", view);
		UCustomViewSettings* settings = view->getSettings ();
		settings->moveItem (settings->getItem (3), 1); // A D B C
		settings->showItem (settings->findItem (u"CVPanelC"), false, false);
		ASSERT_TRUE (window->removeView (view));
		view->release ();
		window->close ();
	}
	{
		UCustomView* view = nullptr;
		auto window = openView ("CVStrip", view);
		EXPECT_TRUE (view->isStateLoaded ());
		EXPECT_EQ (shown (view), (std::vector<std::string>{"CVPanelA", "CVPanelD", "CVPanelB"}));
		window->close ();
	}

	struct Case
	{
		const char8* what;
		std::vector<int32> orders; // A, B, C, D; -1: no sub-set; -2: a sub-set without "Order"
		std::vector<std::string> expected;
	} cases[] = {
	    {"a whole permutation", {0, 3, 2, 1}, {"CVPanelA", "CVPanelD", "CVPanelC"}},
	    {"a gap in the orders", {0, 5, 2, 1}, {"CVPanelA", "CVPanelC", "CVPanelD"}},
	    {"a position taken twice", {0, 1, 1, 3}, {"CVPanelA", "CVPanelC", "CVPanelD"}},
	    {"an item missing", {0, -1, 3, 1}, {"CVPanelA", "CVPanelB", "CVPanelC", "CVPanelD"}},
	    {"an order missing", {0, -2, 3, 1}, {"CVPanelA", "CVPanelC", "CVPanelD"}},
	    {"the fixed item moved", {3, 0, 1, 2}, {"CVPanelA", "CVPanelC", "CVPanelD"}},
	};
	const char16* names[] = {u"CVPanelA", u"CVPanelB", u"CVPanelC", u"CVPanelD"};
	for (const Case& c : cases)
	{
		IPtr<UCustomViewSettings> settings = adoptPtr (UCustomViewSettings::createFromSkin ("CVStrip"));
		auto set = adoptPtr (new FAttributes);
		for (int32 i = 0; i < 4; ++i)
		{
			if (c.orders[size_t (i)] == -1)
				continue;
			auto* sub = new FAttributes;
			if (c.orders[size_t (i)] >= 0)
				sub->setInt ("Order", c.orders[size_t (i)]);
			// B is hidden whenever its sub-set is there.
			sub->setInt ("Hidden", i == 1 ? 1 : 0);
			set->setObject (String (names[i]).text8 (), sub, true);
		}
		settings->setCurrentVariant (0);
		settings->restoreItems (*set);
		EXPECT_EQ (settings->getCurrentVariant (), -1) << c.what;
		std::vector<std::string> visible;
		for (int32 i = 0; i < settings->countItems (); ++i)
			if (!settings->getItem (i)->isHidden ())
				visible.push_back (settings->getItem (i)->name.text8 ());
		EXPECT_EQ (visible, c.expected) << c.what;
	}
}

// The item menu lists the items that are not fixed (checked while shown),
// Show All (enabled with a hidden one), Default, the variants and at most
// 21 presets; its commands show items, a variant and the skin's default.
TEST_F (CustomViewTest, ItemMenuListsAndRunsItsCommands)
{
	FPresetList* list = FPresetPool::instance ().getList (u"CVStrip", 2, nullptr);
	ASSERT_NE (list, nullptr);
	IPtr<UCustomViewSettings> sample = adoptPtr (UCustomViewSettings::createFromSkin ("CVStrip"));
	sample->showItem (sample->getItem (2), false, false);
	for (int32 i = 0; i < 22; ++i)
	{
		// The folder writes the preset and leaves our reference with us.
		auto preset = adoptPtr (sample->createPresetAttributes (nullptr));
		String presetName;
		presetName.format ("P%02d", i);
		ASSERT_GE (list->addPreset (preset.get (), presetName.text16 (), true, -1), 0) << i;
	}

	UCustomView* view = nullptr;
	auto window = openView ("CVStrip", view);
	UCustomViewSettings* settings = view->getSettings ();
	settings->showItem (settings->getItem (3), false, false);
	auto menu = adoptPtr (settings->createItemMenu ());
	std::vector<int32> tags;
	for (int32 i = 0; i < menu->countItems (); ++i)
		if (!menu->getItem (i)->isSeparator ())
			tags.push_back (menu->getItem (i)->getTag ());
	std::vector<int32> expected{2, 3, 4, UCustomViewSettings::kShowAllTag, UCustomViewSettings::kDefaultTag,
	                            UCustomViewSettings::kFirstVariantTag};
	for (int32 i = 0; i < 21; ++i)
		expected.push_back (UCustomViewSettings::kFirstPresetTag + i);
	EXPECT_EQ (tags, expected) << "no fixed item, at most 21 presets";
	EXPECT_TRUE (menu->findItemByTag (2)->isChecked ());
	EXPECT_FALSE (menu->findItemByTag (4)->isChecked ());
	EXPECT_TRUE (menu->findItemByTag (UCustomViewSettings::kShowAllTag)->isEnabled ());

	const auto choose = [&] (int32 tag) {
		HeadlessServices::setMenuPopupHandler ([tag] (UMenu* shownMenu, const Point&) {
			return shownMenu->findItemByTag (tag);
		});
		UCustomView::popupItemMenu (settings, UPoint (10, 10));
	};
	choose (4); // D shown again
	EXPECT_EQ (shown (view), (std::vector<std::string>{"CVPanelA", "CVPanelB", "CVPanelC", "CVPanelD"}));
	choose (UCustomViewSettings::kFirstVariantTag);
	EXPECT_EQ (shown (view), (std::vector<std::string>{"CVWide"}));
	EXPECT_EQ (view->getFrame ().getWidth (), 200) << "the view takes the variant's size";
	choose (UCustomViewSettings::kFirstPresetTag + 3);
	EXPECT_EQ (shown (view), (std::vector<std::string>{"CVPanelA", "CVPanelB", "CVPanelD"})) << "the preset";
	settings->moveItem (settings->getItem (3), 1);
	choose (UCustomViewSettings::kDefaultTag);
	EXPECT_EQ (shown (view), (std::vector<std::string>{"CVPanelA", "CVPanelB", "CVPanelC", "CVPanelD"}));
	window->close ();
	list->releaseList ();
}

// Settings without items show their first variant; showing an item of a
// family in one custom view shows that family's items in every open one.
TEST_F (CustomViewTest, VariantsAloneAndFamiliesAcrossViews)
{
	UCustomView* only = nullptr;
	auto first = openView ("CVOnlyVariants", only);
	EXPECT_EQ (only->getSettings ()->getCurrentVariant (), 0);
	EXPECT_EQ (shown (only), (std::vector<std::string>{"CVWide"}));

	UCustomView* strip = nullptr;
	UCustomView* other = nullptr;
	auto second = openView ("CVStrip", strip, 400);
	auto third = openView ("CVOther", other, 800);
	other->getSettings ()->showItem (other->getSettings ()->getItem (0), false, false);
	strip->getSettings ()->showItem (strip->getSettings ()->getItem (1), false, false);
	EXPECT_EQ (shown (other), (std::vector<std::string>{"CVPanelC"}));
	strip->getSettings ()->runMenuCommand (2); // B again, told to the family
	scope.platform ().advance (50);
	EXPECT_EQ (shown (strip), (std::vector<std::string>{"CVPanelA", "CVPanelB", "CVPanelC", "CVPanelD"}));
	EXPECT_EQ (shown (other), (std::vector<std::string>{"CVPanelB", "CVPanelC"})) << "the family's item in the other view";
	for (auto* window : {first.get (), second.get (), third.get ()})
		window->close ();
}

// The skin's customview element builds a custom view over the settings of
// its name with the building controller.
TEST_F (CustomViewTest, SkinElementBuildsTheView)
{
	auto host = adoptPtr (wizard.createTemplateView ("CVHost", owner.get ()));
	ASSERT_NE (host, nullptr);
	auto* view = FCast<UCustomView> (host->getChildAt (0));
	ASSERT_NE (view, nullptr);
	ASSERT_NE (view->getSettings (), nullptr);
	EXPECT_EQ (view->getSettings ()->getName (), String (u"CVStrip"));
	EXPECT_EQ (view->getSettings ()->countItems (), 4);
	EXPECT_EQ (view->getSettings ()->getController (), owner.get ());
	EXPECT_TRUE (view->hasFlag (UView::kOwnContextClicks)) << "the item menu on a context click";
}

// The setup dialog lists the shown and the hidden items that are not fixed;
// hiding and showing the selected ones moves them between the lists, moving
// up and down puts the selected shown items before or after their
// neighbour, and each change lays the view out again.
TEST_F (CustomViewTest, SetupDialogShowsHidesAndMovesItems)
{
	UCustomView* view = nullptr;
	auto window = openView ("CVStrip", view);
	UCustomViewSettings* settings = view->getSettings ();
	auto dialog = adoptPtr (new UCustomSettingsDlgController (settings));
	CmString shownName (u"visibleItems"), hiddenName (u"hiddenItems");
	auto shownList = adoptPtr (FCast<UMatrixView> (dialog->createView (&shownName, nullptr)));
	auto hiddenList = adoptPtr (FCast<UMatrixView> (dialog->createView (&hiddenName, nullptr)));
	ASSERT_NE (shownList, nullptr);
	ASSERT_NE (hiddenList, nullptr);
	EXPECT_EQ (shownList->getRowCount (), 3) << "B, C and D: the fixed A is not listed";
	EXPECT_EQ (hiddenList->getRowCount (), 0);

	shownList->select (1); // C
	dialog->findValue ("hideItems")->setValueAndNotify (1);
	EXPECT_EQ (shownList->getRowCount (), 2);
	EXPECT_EQ (hiddenList->getRowCount (), 1);
	EXPECT_EQ (shown (view), (std::vector<std::string>{"CVPanelA", "CVPanelB", "CVPanelD"}));

	shownList->select (1); // D up before B
	dialog->findValue ("moveUp")->setValueAndNotify (1);
	EXPECT_EQ (shown (view), (std::vector<std::string>{"CVPanelA", "CVPanelD", "CVPanelB"}));
	EXPECT_TRUE (shownList->isSelected (0)) << "the moved item stays selected";
	dialog->findValue ("moveUp")->setValueAndNotify (1);
	EXPECT_EQ (shown (view), (std::vector<std::string>{"CVPanelA", "CVPanelD", "CVPanelB"})) << "no anchor above";
	dialog->findValue ("moveDown")->setValueAndNotify (1);
	EXPECT_EQ (shown (view), (std::vector<std::string>{"CVPanelA", "CVPanelB", "CVPanelD"}));

	hiddenList->select (0); // C shown again
	dialog->findValue ("showItems")->setValueAndNotify (1);
	EXPECT_EQ (hiddenList->getRowCount (), 0);
	EXPECT_EQ (shown (view).size (), 4u);
	EXPECT_NE (dialog->getObject ("Preset"), nullptr) << "the settings' presets";
	window->close ();
}

// A sizable item carries a hover pad and a grip along its right edge; the
// grip shows while the item is hovered, the more opaque the nearer the
// mouse, and fades out once the item is no longer hovered.
TEST_F (CustomViewTest, SizableItemsGripFollowsHoverAndMouse)
{
	UCustomView* view = nullptr;
	auto window = openView ("CVStrip", view);
	UView* b = view->getChildAt (1);
	ASSERT_NE (b, nullptr);
	UCustomViewSizeHandle* grip = nullptr;
	for (int32 i = 0; i < b->countChildren (); ++i)
		if (auto* found = FCast<UCustomViewSizeHandle> (b->getChildAt (i)))
			grip = found;
	ASSERT_NE (grip, nullptr);
	EXPECT_EQ (grip->getFrame (), URect (45, 0, 49, 20));
	EXPECT_FALSE (grip->isWide ());
	EXPECT_EQ (grip->getAlpha (), 0);

	auto hovered = adoptPtr (new UValue);
	auto handle = adoptPtr (new UCustomViewSizeHandle (URect (45, 0, 49, 20), hovered.get ()));
	view->getChildAt (1)->addView (handle.get ());
	handle->addRef (); // the view took one over
	UPoint on (0, 10);
	handle->localToScreen (on);
	HeadlessEvent move;
	move.kind = HeadlessEvent::kMouseMove;
	move.where = Point (on.x, on.y);
	scope.platform ().postEvent (move, 0);
	scope.platform ().advance (20);
	hovered->setValueAndNotify (1);
	scope.platform ().advance (120);
	EXPECT_EQ (handle->getAlpha (), int32 (0.6 * 65535.0)) << "the mouse on the grip";
	hovered->setValueAndNotify (0);
	scope.platform ().advance (100);
	EXPECT_GT (handle->getAlpha (), 0) << "fading";
	scope.platform ().advance (500);
	EXPECT_EQ (handle->getAlpha (), 0);
	window->close ();
}

// A right click on a custom view without "extended" pops up its item menu
// at the click; a left click does not.
TEST_F (CustomViewTest, ContextClickPopsTheItemMenu)
{
	UCustomView* view = nullptr;
	auto window = openView ("CVStrip", view);
	std::vector<std::string> popped;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) -> UMenuItem* {
		popped.push_back (menu->getTitle ().text8 ());
		return nullptr;
	});
	for (uint16 button : {uint16 (kLeftButton), uint16 (kRightButton)})
	{
		UPoint at (100, 10);
		view->localToScreen (at);
		HeadlessEvent down;
		down.kind = HeadlessEvent::kMouseDown;
		down.button = button;
		down.where = Point (at.x, at.y);
		HeadlessEvent up = down;
		up.kind = HeadlessEvent::kMouseUp;
		scope.platform ().postEvent (down, 0);
		scope.platform ().postEvent (up, 20);
		scope.platform ().advance (100);
	}
	EXPECT_EQ (popped, (std::vector<std::string>{"Customize View"}));
	window->close ();
}
