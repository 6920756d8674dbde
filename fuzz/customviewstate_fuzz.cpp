// Stored arrangements of a custom view from crafted bytes: the "Setup" set
// of the settings' defaults group (item sub-sets with "Order", "Hidden" and
// "DynamicSize", and "Variant") or a preset of the same sub-sets, in its XML
// or binary form, restored into settings of five items (one fixed, two
// sizable) and two variants, laid out in a custom view and stored again.
// Restoring must keep every item exactly once, never hide or move the fixed
// item, and leave no variant index below -1.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 through
// the defaults store, else as a preset), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/menus/umenu.h"
#include "ui/views/ucustomview.h"

#include <cstdlib>
#include <set>

namespace customviewstate_fuzz {

constexpr const char8* kRoot = "Setup";
constexpr const char8* kGroup = "FuzzCustomView";

/** Settings of five items (the first fixed, the second and fourth
 * sizable) and two variants. The caller's reference. */
UCustomViewSettings* makeSettings ()
{
	auto* settings = new UCustomViewSettings;
	settings->setName (u"FuzzCustomView");
	const char16* names[] = {u"Fixed", u"SizeA", u"Plain", u"SizeB", u"Last"};
	for (int32 i = 0; i < 5; ++i)
	{
		auto* item = new UCustomSettingsItem;
		item->name = names[i];
		item->title = names[i];
		item->flags = i == 0 ? UCustomSettingsItem::kFixed : (i % 2 ? UCustomSettingsItem::kSizable : 0);
		settings->addItem (item);
	}
	for (const char16* variant : {u"WideA", u"WideB"})
	{
		auto* item = new UCustomSettingsItem;
		item->name = variant;
		item->flags = UCustomSettingsItem::kVariant;
		settings->addItem (item);
	}
	return settings;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kRoot, *stored);
	IPtr<UCustomViewSettings> settings = adoptPtr (makeSettings ());
	if (in.mode & 4)
	{
		FDefaultPool::instance ().setObject (kGroup, "Setup", stored.get (), 0);
		stored->addRef (); // the pool took over one reference
		settings->loadState ();
	}
	else
		settings->restorePreset (nullptr, stored.get ());

	std::set<UCustomSettingsItem*> seen;
	for (int32 i = 0; i < settings->countItems (); ++i)
		seen.insert (settings->getItem (i));
	if (settings->countItems () != 5 || seen.size () != 5 || settings->getCurrentVariant () < -1)
		std::abort ();
	UCustomSettingsItem* fixed = settings->findItem (u"Fixed");
	if (!fixed || fixed->isHidden () || settings->indexOfItem (fixed) != 0)
		std::abort ();

	// Used as the program does: a view lays the arrangement out (no skin
	// here, so no item makes a view), its menu is built, and it is stored.
	auto view = adoptPtr (new UCustomView (URect (0, 0, 300, 40), settings.get (), nullptr));
	settings->relayout ();
	settings->saveState ();
	// Without a name the menu lists no presets: nothing reads the presets
	// folder.
	settings->setName (nullptr);
	auto menu = adoptPtr (settings->createItemMenu ());
	FAttributes again;
	settings->storeItems (again);
	vdfuzz::exerciseSet (again);
	view = nullptr;
	FDefaultPool::instance ().removeGroup (kGroup, 0);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	IPtr<UCustomViewSettings> settings = adoptPtr (makeSettings ());
	settings->moveItem (settings->getItem (4), 1);
	settings->showItem (settings->getItem (2), false, false);
	settings->getItem (1)->dynamicSize = 120;
	FAttributes items;
	settings->storeItems (items);
	FAttributes setup;
	settings->storeItems (setup);
	setup.setInt ("Variant", 1);
	for (uint8_t mode : {0, 1, 2, 4, 6})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRoot, (mode & 4) ? setup : items));
}

} // namespace customviewstate_fuzz

VD_FUZZ_TARGET (customviewstate, customviewstate_fuzz::fuzzOne, customviewstate_fuzz::writeSeeds)
