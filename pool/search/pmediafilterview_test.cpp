/*
 * Checks the filter rows by driving their kind menus as a user would: the helpers fill a row's
 * menu, pick an entry by tag, close the menu and dispatch the posted messages, and the tests then
 * read back the kinds, operands and row views. Selecting an entry changes the row list at once,
 * while the views follow only once the messages are dispatched. Operands outlive a row through the
 * shared defaults pool and presets through a shared list, so both are cleared after use. A last
 * test builds the controls of each filter kind without any view of rows.
 */
#include "pool/search/pmediafilterview.h"

#include "pool/search/pmediafilters.h"

#include "components/fdefaults.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "core/fmessenger.h"
#include "storage/fattributes.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ugeometry.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/menus/umenu.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** The filters' remembered operands and the preset list put back after. */
struct FilterRowsTest : ::testing::Test
{
	uitest::HeadlessScope headless;
	// Runs after the test body's locals are gone, so rows that save their operands while being
	// destroyed have already written them when the groups are removed. The other order would leak
	// one test's operands into the next.
	~FilterRowsTest () override
	{
		// A filter is created only to ask for the name of its defaults group; a kind without a
		// filter is skipped.
		for (int32 kind = 0; kind < 6; kind++)
			if (IPtr<PAudioAttributeFilter> filter = adoptPtr (PAudioAttributeFilter::create (kind)))
				FDefaultPool::instance ().removeGroup (filter->getDefaultsName (), 0);
		if (FPresetList* list = FPresetPool::instance ().findOrCreateList (u"MediaSearchFilter", false))
			while (list->countPresets (false) > 0)
				list->removePreset (0);
	}

	/** The kind menu of a row as it pops up: "title|tag" per entry, a
	 * submenu as "title>" followed by its entries indented, "*" checked. */
	static std::vector<std::string> menuOf (PMediaFilterItem& row)
	{
		// Leaves the menu filled; a caller that wants it emptied has to call afterPopup () itself.
		row.getMenuValue ()->beforePopup ();
		std::vector<std::string> out;
		listMenu (*row.getMenuValue ()->getMenu (), "", out);
		return out;
	}
	// Works recursively, adding two spaces per level: the entry "Name" with tag 100 inside "Add
	// filter" is listed as "  Name|100". The separator title "~-~" is listed without its tag.
	static void listMenu (UMenu& menu, const std::string& indent, std::vector<std::string>& out)
	{
		for (int32 i = 0; i < menu.countItems (); i++)
		{
			UMenuItem* item = menu.getItem (i);
			const std::string title = vdtest::utf8 (item->getTitle ());
			if (UMenu* sub = item->getSubMenu ())
			{
				out.push_back (indent + title + ">");
				listMenu (*sub, indent + "  ", out);
			}
			else
				out.push_back (indent + title + (title == "~-~" ? "" : "|" + std::to_string (item->getTag ())) +
				               (item->isChecked () ? "*" : ""));
		}
	}
	/** Selects the entry of a row's open kind menu by its tag (submenus too). */
	static bool choose (PMediaFilterItem& row, int32 tag)
	{
		row.getMenuValue ()->beforePopup ();
		UMenuItem* found = findTag (*row.getMenuValue ()->getMenu (), tag);
		// Selecting "Remove filter" takes the row out of the list, so the menu value needs a
		// reference of its own and row is not touched again after select ().
		IPtr<PMediaItemMenuValue> keep = sharePtr (row.getMenuValue ()); // as the open option menu does
		const bool done = found && found->select ();
		keep->afterPopup ();
		// Handles the posted "Rebuild Rows". After a removal the row may be destroyed here, so
		// callers must not use their pointer to it any more.
		FMessenger::instance ()->dispatchPending (); // the rows' views follow
		return done;
	}
	// Searches depth first. An entry that opens a submenu is never returned itself, even if its
	// own tag equals the wanted one.
	static UMenuItem* findTag (UMenu& menu, int32 tag)
	{
		for (int32 i = 0; i < menu.countItems (); i++)
		{
			UMenuItem* item = menu.getItem (i);
			if (UMenu* sub = item->getSubMenu ())
			{
				if (UMenuItem* inside = findTag (*sub, tag))
					return inside;
			}
			else if (item->getTag () == tag)
				return item;
		}
		return nullptr;
	}
	static std::vector<int32> kinds (const PMediaFilterView& view)
	{
		std::vector<int32> out;
		for (int32 i = 0; i < view.countRows (); i++)
			out.push_back (view.getRow (i)->getKind ());
		return out;
	}
};

} // namespace

TEST_F (FilterRowsTest, TheKindMenuOffersKindsRemovalAddingAndPresets)
{
	IPtr<PMediaFilterView> view = adoptPtr (new PMediaFilterView (URect (0, 0, 400, 200), nullptr, nullptr));
	PMediaFilterItem* first = view->addRow (0, nullptr);
	const std::vector<std::string> one = {
	    "Name|602*", "Size|603", "Bitsize|604", "Channels|605", "Sample Rate|606", "Date|607", "~-~",
	    "Add filter>", "  Name|100", "  Size|101", "  Bitsize|102", "  Channels|103", "  Sample Rate|104", "  Date|105",
	    "~-~", "Presets>", "  Save Preset|1103"};
	EXPECT_EQ (menuOf (*first), one) << "one row: no removal; no presets: only saving";
	first->getMenuValue ()->afterPopup ();
	EXPECT_EQ (first->getMenuValue ()->getMenu ()->countItems (), 0);

	// "Add filter" / "Size" on the first of three rows inserts the new row second.
	view->addRow (5, first);
	// With no row to follow, the new one goes to the end: {0}, then {0, 5} after the first
	// insertion, then {0, 5, 3}.
	view->addRow (3, nullptr);
	EXPECT_EQ (kinds (*view), (std::vector<int32> {0, 5, 3}));
	// Tag 100 + 1 adds a row of kind 1 directly after the row whose menu was used, which is how
	// {0, 5, 3} becomes {0, 1, 5, 3}.
	ASSERT_TRUE (choose (*first, PMediaFilterView::kAddFirstTag + 1));
	EXPECT_EQ (kinds (*view), (std::vector<int32> {0, 1, 5, 3}));
	EXPECT_EQ (view->countChildren (), 4) << "one row view each";
	EXPECT_GT (view->getChildAt (1)->getFrame ().getHeight (), view->getChildAt (0)->getFrame ().getHeight ())
	    << "the size row holds two lines";
	std::vector<std::string> menu = menuOf (*view->getRow (1));
	EXPECT_NE (std::find (menu.begin (), menu.end (), "Remove filter|601"), menu.end ());
	EXPECT_NE (std::find (menu.begin (), menu.end (), "Size|603*"), menu.end ());

	// Removing, and the last row is never removed.
	ASSERT_TRUE (choose (*view->getRow (2), PMediaFilterView::kRemoveTag));
	EXPECT_EQ (kinds (*view), (std::vector<int32> {0, 1, 3}));
	// Row 0 is fetched anew in each pass because the previous one has been removed: {0, 1, 3}, {1,
	// 3}, {3}.
	while (view->countRows () > 1)
		choose (*view->getRow (0), PMediaFilterView::kRemoveTag);
	// The menu of a single row has no entry with tag 601, so choose () finds nothing to select.
	// Its result is ignored, as only the row count matters.
	choose (*view->getRow (0), PMediaFilterView::kRemoveTag);
	EXPECT_EQ (view->countRows (), 1);
}

TEST_F (FilterRowsTest, AKindChangeKeepsEachKindsOperands)
{
	IPtr<PMediaFilterView> view = adoptPtr (new PMediaFilterView (URect (0, 0, 400, 200), nullptr, nullptr));
	PMediaFilterItem* row = view->addRow (1, nullptr);
	row->getFilter ()->getValues ().setFloatByName ("size", 5.f);
	PAudioAttributeFilter* before = row->getFilter ();
	// Tag 603 is the kind the row already has. Comparing the filter pointers shows that the filter
	// was not replaced by an equal one.
	ASSERT_TRUE (choose (*row, PMediaFilterView::kKindFirstTag + 1));
	EXPECT_EQ (row->getFilter (), before) << "the kind it has changes nothing";
	ASSERT_TRUE (choose (*row, PMediaFilterView::kKindFirstTag + 0));
	EXPECT_EQ (row->getKind (), 0);
	// The detour over kind 0 destroyed the first size filter, so the 5 can only come back through
	// the saved defaults.
	ASSERT_TRUE (choose (*row, PMediaFilterView::kKindFirstTag + 1));
	EXPECT_FLOAT_EQ (row->getFilter ()->getValues ().getFloatByName ("size"), 5.f) << "the size operands came back";

	// Searching: kind menus and values disabled, then enabled again.
	PMediaFilter collected;
	view->collectFilters (collected);
	ASSERT_EQ (collected.count (), 1);
	// The same object is expected, not a copy, so a search works with the operands shown in the
	// row.
	EXPECT_EQ (collected.at (0), row->getFilter ());
	view->setRowsSearching (false);
	EXPECT_FALSE (row->getMenuValue ()->isEnabled ());
	EXPECT_FALSE (row->getFilter ()->getValues ().isEnabledByName ("size"));
	view->setRowsSearching (true);
	EXPECT_TRUE (row->getMenuValue ()->isEnabled ());
	EXPECT_TRUE (row->getFilter ()->getValues ().isEnabledByName ("size"));
}

TEST_F (FilterRowsTest, AStoredSetupRestoresItsRowsWithTheirOwnOperands)
{
	IPtr<PMediaFilterView> view = adoptPtr (new PMediaFilterView (URect (0, 0, 400, 200), nullptr, nullptr));
	view->addRow (0, nullptr)->getFilter ()->getValues ().setStringByName ("name", u"kick snare");
	view->addRow (5, view->getRow (0))->getFilter ()->getValues ().setIntValueByName ("nominal", 3);
	IPtr<FAttributes> setup = adoptPtr (view->createPresetAttributes (view.get ()));
	ASSERT_TRUE (setup);

	// Other remembered defaults meanwhile: the setup's own operands win.
	{
		// A new name row starts with the remembered operands, so without this a restore that
		// ignored the stored ones could go unnoticed.
		IPtr<PAudioAttributeFilter> name = adoptPtr (PAudioAttributeFilter::create (0));
		name->getValues ().setStringByName ("name", u"remembered");
		name->saveDefaults ();
	}
	IPtr<PMediaFilterView> again = adoptPtr (new PMediaFilterView (URect (0, 0, 400, 200), nullptr, nullptr));
	ASSERT_TRUE (again->restorePreset (again.get (), setup.get ()));
	ASSERT_EQ (kinds (*again), (std::vector<int32> {0, 5}));
	String text;
	again->getRow (0)->getFilter ()->getValues ().getTextByName ("name", text);
	EXPECT_EQ (vdtest::utf8 (text), "kick snare");
	EXPECT_EQ (again->getRow (1)->getFilter ()->getValues ().getIntValueByName ("nominal"), 3);

	// Not a setup: nothing changes; an empty one leaves one name row.
	IPtr<PMediaFilterItem> stranger = adoptPtr (new PMediaFilterItem (nullptr, nullptr, 0));
	// A row item is not an attribute set, so the two restored rows must survive the refused call.
	EXPECT_FALSE (again->restorePreset (again.get (), stranger.get ()));
	EXPECT_EQ (again->countRows (), 2);
	IPtr<FAttributes> empty = adoptPtr (new FAttributes);
	EXPECT_TRUE (again->restorePreset (again.get (), empty.get ()));
	EXPECT_EQ (kinds (*again), (std::vector<int32> {0}));

	// Saved as a preset, it is offered in the Presets submenu.
	ASSERT_TRUE (again->getPresets ()->storePreset (nullptr, u"Drums"));
	std::vector<std::string> menu = menuOf (*again->getRow (0));
	EXPECT_NE (std::find (menu.begin (), menu.end (), "  Remove Preset|1104"), menu.end ());
	// Searches for the name alone, since the tag and check mark of the preset's entry are not what
	// is tested.
	EXPECT_NE (std::find_if (menu.begin (), menu.end (), [] (const std::string& e) { return e.find ("Drums") != std::string::npos; }),
	           menu.end ());
}

TEST (MediaFilterControls, EveryKindBuildsItsControlsOnItsValues)
{
	uitest::HeadlessScope headless;
	struct Case
	{
		int32 kind;
		int32 children; // direct subviews (0: a single control)
		int32 height;
	};
	// The view is asked for at 164 by 20. Kind 1 returns 40 high with four subviews, while kinds
	// 0, 2 and 3 return one bare control.
	for (const Case& c : {Case {0, 0, 20}, Case {1, 4, 40}, Case {2, 0, 20}, Case {3, 0, 20}, Case {4, 2, 20}, Case {5, 2, 20}})
	{
		IPtr<PAudioAttributeFilter> filter = adoptPtr (PAudioAttributeFilter::create (c.kind));
		IPtr<UView> view = adoptPtr (filter->createView (URect (0, 0, 164, 20)));
		ASSERT_TRUE (view) << c.kind;
		EXPECT_EQ (view->countChildren (), c.children) << c.kind;
		EXPECT_EQ (view->getFrame ().getHeight (), c.height) << c.kind;
		// This test does not use the fixture, so it removes each kind's defaults group itself.
		FDefaultPool::instance ().removeGroup (filter->getDefaultsName (), 0);
	}
}
