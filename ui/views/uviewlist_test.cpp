#include "ui/views/uviewlist.h"

#include "core/iptr.h"
#include "ui/app/uiservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "values/uvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

struct ViewListItemSpec
{
	int32 style;
	int32 size;
	int32 preferred = -1;
	int32 minSize = -1;
	int32 maxSize = -1;
	int32 order = 0;
};

// A horizontal description whose items show views of the given widths
// inside one parent.
struct ViewListRow
{
	IPtr<UView> parent = adoptPtr (new UView (URect (0, 0, 1000, 20)));
	IPtr<UViewListDescription> description = adoptPtr (new UViewListDescription ("", 0));

	explicit ViewListRow (const std::vector<ViewListItemSpec>& specs)
	{
		int32 x = 0;
		for (const ViewListItemSpec& s : specs)
		{
			auto item = adoptPtr (new UViewListItem ("t", s.style));
			item->preferredSize = s.preferred;
			item->minSize = s.minSize;
			item->maxSize = s.maxSize;
			item->compressOrder = s.order;
			auto* view = new UView (URect (x, 0, x + s.size, 20));
			x += s.size;
			parent->addView (view);
			item->setView (view);
			description->addItem (item.get ());
		}
	}
	std::vector<int32> distribute (int32 extent, bool keep, int32 fixed = -1, URect* out = nullptr)
	{
		UViewListItemSizeCalculator calculator (*description);
		URect available (0, 0, extent, 20);
		calculator.distribute (available, keep, fixed >= 0 ? description->items[(size_t)fixed] : nullptr);
		if (out)
			*out = available;
		std::vector<int32> sizes;
		for (const auto& entry : calculator.getEntries ())
			sizes.push_back (entry.size);
		return sizes;
	}
};

constexpr int32 kS = UViewListItem::kSizable;
constexpr int32 kC = UViewListItem::kCompressible;

} // namespace

// The distribution's cases, the mended leftover among them.
TEST (ViewListSizeCalculator, SharesTheSpaceAsItsPassesGive)
{
	struct Case
	{
		const char* what;
		std::vector<ViewListItemSpec> items;
		int32 extent;
		bool keep;
		int32 fixed;
		std::vector<int32> sizes;
	} cases[] = {
	    // Nothing drifted from its preferred size and the list grows: the
	    // passes run backwards, so the first item visited last takes the rest.
	    {"seven pixels over three elastic items", {{kC, 10}, {kC, 10}, {kC, 10}}, 37, false, -1, {13, 12, 12}},
	    // The last candidate would end at -10: no item goes below 0.
	    {"forty pixels short", {{kC, 10}, {kC, 10}, {kC, 10}}, -10, false, -1, {0, 0, 0}},
	    {"the same extent changes nothing", {{kS, 40, 60}, {kC, 60}}, 100, false, -1, {40, 60}},
	    {"the restore pass first", {{kS, 100, 150}, {0, 50}, {kC, 50}}, 230, false, -1, {130, 50, 50}},
	    {"a fixed item is not restored", {{kS, 100, 150}, {0, 50}, {kC, 50}}, 230, false, 0, {100, 50, 80}},
	    {"compress order decides who shrinks first", {{kC, 30, 30, 20, 100, 2}, {kC, 30, 30, 20, 100, 1}}, 40, false,
	     -1, {30, 10}},
	    {"limits hold in the clamped pass", {{kS, 50, 50, 40, 60}, {kS, 50, 50, 40, 60}}, 200, false, -1, {60, 140}},
	    {"nothing sizable keeps every size", {{0, 30}, {0, 30}}, 100, false, -1, {30, 30}},
	};
	for (const Case& c : cases)
	{
		ViewListRow row (c.items);
		EXPECT_EQ (row.distribute (c.extent, c.keep, c.fixed), c.sizes) << c.what;
	}

	// Kept sizes move the far edge of the available area instead.
	ViewListRow row ({{kC, 10}, {kC, 10}, {kC, 10}});
	URect available;
	EXPECT_EQ (row.distribute (-10, true, -1, &available), (std::vector<int32> {10, 10, 10}));
	EXPECT_EQ (available.right, 30);
}

TEST (ViewListSizeCalculator, SumsAndOrder)
{
	ViewListRow row ({{kS, 50, -1, 20, 80}, {kC, 30, -1, -1, 40}, {0, 25}});
	UViewListItemSizeCalculator calculator (*row.description);
	EXPECT_EQ (calculator.getTotalSize (), 105);
	EXPECT_EQ (calculator.getMinSizeBefore (row.description->items[2]), 20 + 0);
	EXPECT_EQ (calculator.getMinSizeAfter (row.description->items[0]), 0 + 25);
	EXPECT_EQ (calculator.getMaxSize (), -1) << "one item has no maximum";
	const auto& e = calculator.getEntries ();
	EXPECT_LT (UViewListItemSizeCalculator::compareCompressOrder (&e[1], &e[0]), 0) << "compressible first";
	EXPECT_LT (UViewListItemSizeCalculator::compareCompressOrder (&e[2], &e[0]), 0) << "fixed before sizable";

	// Hidden items (no view in a parent) take no part.
	row.description->items[1]->setView (nullptr);
	EXPECT_EQ (UViewListItemSizeCalculator (*row.description).getEntries ().size (), 2u);
}

namespace
{

// A view list of templates "a", "b", "c" (widths 100, 80, 60) built through
// the skin builder's seam.
class ViewListTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	IPtr<FController> controller = adoptPtr (new FController);

	void SetUp () override
	{
		uiServices ().buildTemplateView = [] (const char8* name, FUnknown*, FUnknown*, UTemplateDialogOptions&) -> UView* {
			static const std::map<std::string, int32> widths {{"a", 100}, {"b", 80}, {"c", 60}};
			auto it = widths.find (name);
			return it == widths.end () ? nullptr : new UView (URect (0, 0, it->second, 30));
		};
	}
	IPtr<UViewListDescription> describe (const char* id, std::vector<std::pair<const char*, int32>> items,
	                                     const char* hidden = nullptr)
	{
		auto d = adoptPtr (new UViewListDescription (id, 0));
		for (auto& [name, style] : items)
		{
			auto item = adoptPtr (new UViewListItem (name, style));
			item->valueName.assign ((std::string ("show-") + name).c_str ());
			if (hidden && std::string (hidden) == name)
				item->style |= UViewListItem::kDefaultHide;
			d->addItem (item.get ());
		}
		return d;
	}
	static std::vector<URect> frames (UViewListView& list)
	{
		std::vector<URect> out;
		for (UViewListItem* item : list.getDescription ()->items)
			out.push_back (item->view ? item->view->getFrame () : URect ());
		return out;
	}
};

} // namespace

// Items share the list's space, hide and show by value, and a divider drag
// resizes its item between its limits while the others absorb the change.
TEST_F (ViewListTest, ItemsShareSpaceShowByValueAndResizeByDividers)
{
	auto list = adoptPtr (new UViewListView (URect (0, 0, 240, 30),
	                                         describe ("", {{"a", kS}, {"b", kS}, {"c", kC}}, "c").get (), nullptr));
	EXPECT_EQ (frames (*list), (std::vector<URect> {URect (0, 0, 100, 30), URect (100, 0, 240, 30), URect ()}))
	    << "hidden by default; growing, the passes visit b first";
	UViewListDescription* d = list->getDescription ();

	// Shown by its value: it takes its template width, the others keep theirs.
	d->items[2]->value->setValue (1);
	d->items[2]->value->notifyTarget ();
	EXPECT_EQ (frames (*list)[2], URect (240, 0, 300, 30));
	list->setFrame (URect (0, 0, 250, 30), false);
	EXPECT_EQ (frames (*list)[1], URect (100, 0, 190, 30)) << "b goes back towards its preferred 80 first";
	EXPECT_EQ (frames (*list)[2], URect (190, 0, 250, 30));

	// The divider between a and b belongs to b (its leading edge).
	UViewListItem* found = nullptr;
	bool before = false;
	EXPECT_TRUE (list->findSplitItem (UPoint (102, 5), found, before));
	EXPECT_EQ (found, d->items[1]);
	EXPECT_TRUE (before);
	EXPECT_FALSE (list->findSplitItem (UPoint (103, 5), found, before)) << "3 pixels away";
	EXPECT_TRUE (list->findSplitItem (UPoint (98, 5), found, before));

	d->items[0]->minSize = 20;
	d->items[1]->minSize = 40;
	d->items[1]->maxSize = 90;
	ASSERT_TRUE (list->onMouseEnter (UPoint (100, 5)));
	ASSERT_TRUE (list->onMouseDown (UPoint (100, 5)));
	list->onMouseMove (UPoint (150, 5));
	EXPECT_EQ (d->items[1]->view->getFrame ().getWidth (), 40) << "stops at the minimum";
	EXPECT_EQ (frames (*list)[1], URect (100, 0, 140, 30)) << "laid out again: a keeps its size";
	EXPECT_EQ (frames (*list)[2], URect (140, 0, 250, 30)) << "the elastic item absorbs the change";
	list->onMouseMove (UPoint (80, 5));
	EXPECT_EQ (d->items[1]->view->getFrame ().getWidth (), 60) << "follows the pointer";
	list->onMouseMove (UPoint (30, 5));
	EXPECT_EQ (d->items[1]->view->getFrame ().getWidth (), 90) << "stops at the maximum";
	EXPECT_EQ (d->items[1]->preferredSize, 90);
	list->onMouseUp (UPoint (60, 5));
	EXPECT_FALSE (list->isDraggingSplit ());

	// Hidden again: its view goes.
	d->items[0]->value->setValue (0);
	d->items[0]->value->notifyTarget ();
	EXPECT_EQ (d->items[0]->view, nullptr);
	EXPECT_EQ (list->countChildren (), 2);

	// Limits of the list's own size.
	URect proposed (0, 0, 10, 30);
	EXPECT_FALSE (list->constrainSize (proposed));
	EXPECT_EQ (proposed.getWidth (), 40) << "the sizable item's minimum, the compressible one's 0";
}

// A list that cannot hold its items runs past its far edge: a divider
// dragged there never turns its item's extent negative.
TEST_F (ViewListTest, ADividerOfAnOverfullListKeepsItsItemWhole)
{
	auto list = adoptPtr (new UViewListView (URect (0, 0, 150, 30),
	                                         describe ("", {{"a", 0}, {"b", kS}, {"c", 0}}).get (), nullptr));
	UViewListDescription* d = list->getDescription ();
	ASSERT_EQ (frames (*list)[1], URect (100, 0, 100, 30)) << "b gave all it had";
	ASSERT_TRUE (list->onMouseEnter (UPoint (100, 5)));
	ASSERT_EQ (list->getSplitItem (), d->items[1]);
	ASSERT_TRUE (list->onMouseDown (UPoint (100, 5)));
	list->onMouseMove (UPoint (120, 5));
	EXPECT_EQ (d->items[1]->view->getFrame ().getWidth (), 0) << "no room after it: it stays at 0";
	EXPECT_EQ (d->items[1]->preferredSize, 0);
	list->onMouseUp (UPoint (120, 5));

	// A leading edge whose items before need more than the item's far edge
	// leaves (a minimum raised past the list's size): the item stays at 0.
	auto leading = adoptPtr (new UViewListView (URect (0, 0, 150, 30), describe ("", {{"a", kS}, {"b", kS}}).get (), nullptr));
	UViewListDescription* e = leading->getDescription ();
	ASSERT_EQ (frames (*leading)[1], URect (70, 0, 150, 30)) << "a gave 30 of its 100";
	e->items[0]->minSize = 170;
	ASSERT_TRUE (leading->onMouseEnter (UPoint (70, 5)));
	ASSERT_EQ (leading->getSplitItem (), e->items[1]);
	ASSERT_TRUE (leading->onMouseDown (UPoint (70, 5)));
	leading->onMouseMove (UPoint (90, 5));
	EXPECT_EQ (e->items[1]->view->getFrame ().getWidth (), 0) << "its leading edge stops at its far one";
	EXPECT_EQ (e->items[1]->preferredSize, 0);
	leading->onMouseUp (UPoint (90, 5));
}

// A list showing no item sets no maximum: a window resized around it is
// not pulled in to where the list has no width (it asked for 0).
TEST_F (ViewListTest, AListShowingNothingTakesAnySize)
{
	auto list = adoptPtr (new UViewListView (URect (0, 0, 240, 30), describe ("", {{"a", kS}}, "a").get (), nullptr));
	ASSERT_EQ (list->countChildren (), 0);
	URect proposed (0, 0, 300, 30);
	EXPECT_TRUE (list->constrainSize (proposed));
	EXPECT_EQ (proposed.getWidth (), 300);
	EXPECT_EQ (UViewListItemSizeCalculator (*list->getDescription ()).getMaxSize (), -1);

	// Shown, its maximum holds again.
	UViewListItem* a = list->getDescription ()->items[0];
	a->maxSize = 200;
	a->value->setValue (1);
	a->value->notifyTarget ();
	EXPECT_FALSE (list->constrainSize (proposed));
	EXPECT_EQ (proposed.getWidth (), 200);
}

// Lists of one controller and ID share one injection controller, which
// finds item values by name in registration order.
TEST_F (ViewListTest, InjectionControllersFindItemValuesByName)
{
	auto first = adoptPtr (new UViewListView (URect (0, 0, 200, 30), describe ("lists", {{"a", kS}}).get (),
	                                          controller.get ()));
	auto second = adoptPtr (new UViewListView (URect (0, 0, 200, 30), describe ("lists", {{"a", kS}, {"b", kS}}).get (),
	                                           controller.get ()));
	UViewListInjectionController* injection = first->getInjectionController ();
	ASSERT_NE (injection, nullptr);
	EXPECT_EQ (second->getInjectionController (), injection);
	void* face = nullptr;
	ASSERT_EQ (controller->getObject ("lists")->queryInterface (FObject::iid, &face), kResultOk);
	EXPECT_EQ (static_cast<FObject*> (face), static_cast<FObject*> (injection)) << "stored in the controller";
	static_cast<FObject*> (face)->release ();
	EXPECT_EQ (injection->findValue ("show-a"), first->getDescription ()->items[0]->value) << "the first registered";
	EXPECT_EQ (static_cast<IController*> (injection)->findValue ("show-a"), injection->findValue ("show-a"));
	EXPECT_EQ (injection->findValue ("Show-a"), nullptr) << "case counts";
	EXPECT_EQ (injection->findValue ("show-b"), second->getDescription ()->items[1]->value);
	auto copy = adoptPtr (first->clone ());
	EXPECT_EQ (injection->countViews (), 2) << "a copy does not register";
	first = nullptr;
	EXPECT_EQ (injection->findValue ("show-a"), second->getDescription ()->items[0]->value) << "the next list";

	// Another object under the ID is ignored, and none is made.
	auto other = adoptPtr (new FController);
	other->setObject (static_cast<IController*> (new FController), "lists", true);
	auto plain = adoptPtr (new UViewListView (URect (0, 0, 100, 30), describe ("lists", {{"a", kS}}).get (), other.get ()));
	EXPECT_EQ (plain->getInjectionController (), nullptr);

	// An item value the controller has decides, default-hide or not.
	struct Valued : FController
	{
		IPtr<UValue> value = adoptPtr (new UValue);
		UValue* findValue (const char8* name) override { return std::string (name) == "show-a" ? value.get () : nullptr; }
	};
	auto valued = adoptPtr (new Valued);
	auto bound = adoptPtr (new UViewListView (URect (0, 0, 100, 30), describe ("", {{"a", kS}, {"b", kS}}, "b").get (),
	                                          valued.get ()));
	EXPECT_EQ (bound->getDescription ()->items[0]->value, valued->value.get ());
	EXPECT_EQ (bound->getDescription ()->items[0]->view, nullptr) << "the controller's value is 0";
	EXPECT_EQ (bound->getDescription ()->items[1]->view, nullptr) << "default-hide";
	valued->value->setValue (1);
	valued->value->notifyTarget ();
	EXPECT_NE (bound->getDescription ()->items[0]->view, nullptr);
}

// The skin's "viewlist": style words, controller ID and items with their
// templates, styles, values and numbers; the items built by the skin.
TEST (ViewListSkin, TheElementDescribesItsItems)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	uiServices ().buildTemplateView = UIWizard::buildTemplateViewService;
	const std::string text = R"(<skin><templates>
	  <template name="Host"><viewlist size="0,0,200,40" style="vertical size-upstream" controller-id="lists">
	    <item name="One" style="sizable" value="showOne" min="10" max="" default="30" compress-order="2" titleNT="First"/>
	    <item template="Two" style="compressible default-hide" value="showTwo"/>
	  </viewlist></template>
	  <template name="One"><view size="0,0,200,25"/></template>
	  <template name="Two"><view size="0,0,200,15"/></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context));
	auto host = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Host", nullptr));
	ASSERT_TRUE (host);
	ASSERT_EQ (host->countChildren (), 1);
	auto* list = FCast<UViewListView> (host->getChildAt (0));
	ASSERT_NE (list, nullptr);
	UViewListDescription* d = list->getDescription ();
	EXPECT_EQ (d->style, UViewListDescription::kVertical | UViewListDescription::kSizeUpstream);
	EXPECT_EQ (d->controllerId, String ("lists"));
	ASSERT_EQ (d->items.size (), 2u);
	const UViewListItem& one = *d->items[0];
	EXPECT_EQ (one.name, String ("One"));
	EXPECT_EQ (one.style, UViewListItem::kSizable);
	EXPECT_EQ (one.valueName, String ("showOne"));
	EXPECT_EQ (one.title, String ("First"));
	EXPECT_EQ ((std::vector<int32> {one.minSize, one.maxSize, one.defaultSize, one.compressOrder}),
	           (std::vector<int32> {10, -1, 30, 2}))
	    << "an empty number keeps its default";
	EXPECT_EQ (d->items[1]->name, String ("Two")) << "from \"template\"";
	EXPECT_EQ (d->items[1]->style, UViewListItem::kCompressible | UViewListItem::kDefaultHide);
	ASSERT_NE (one.view, nullptr);
	EXPECT_EQ (one.view->getFrame ().getHeight (), 40) << "its default extent, then the list's share";
	EXPECT_EQ (d->items[1]->view, nullptr) << "hidden by default";
	UIWizard::setCurrent (previous);
}
