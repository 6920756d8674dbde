// Stored cross-hair settings from crafted bytes: the attribute form of the
// preference ("Enabled V", "Enabled H", "MaskWidth", "LineStyle",
// "UserMaskColor", "UserLineColor") or the defaults group
// "UCrossHairCursor", in its XML or binary form, loaded into the settings
// and used as a viewer uses them: a cursor set up from them, moved over a
// view and asked for its bands, then stored again. Loading must never leave
// a width or style outside its range, so no band grows past the view.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// defaults group), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/views/ucrosshaircursor.h"
#include "ui/views/uview.h"

#include <cstdlib>

namespace crosshairsettings_fuzz {

constexpr const char8* kCrossHairRoot = "Preference";

/** The settings as they were before an input, put back after it. */
struct CrossHairFuzzSettingsScope
{
	FAttributes saved;
	CrossHairFuzzSettingsScope () { UCrossHairSettings::storeAttributes (saved); }
	~CrossHairFuzzSettingsScope () { UCrossHairSettings::loadAttributes (saved); }
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kCrossHairRoot, *stored);
	CrossHairFuzzSettingsScope scope;
	if (in.mode & 4)
	{
		auto group = adoptPtr (new FDefaults ("UCrossHairCursor"));
		group->loadAttributes (*stored);
		UCrossHairSettings::readDefaults (*group);
	}
	else
		UCrossHairSettings::loadAttributes (*stored);

	const int32 width = UCrossHairSettings::getMaskWidth ();
	if (width < UCrossHairSettings::kMinMaskWidth || width > UCrossHairSettings::kMaxMaskWidth)
		std::abort ();
	if (UCrossHairSettings::getLineStyle () < 0 || UCrossHairSettings::getLineStyle () > 1)
		std::abort ();
	if ((UCrossHairSettings::getMaskColor () >> 24) == 0 || (UCrossHairSettings::getLineColor () >> 24) == 0)
		std::abort ();

	auto view = adoptPtr (new UView (URect (0, 0, 1920, 1080)));
	auto cursor = adoptPtr (new UCrossHairCursor (view.get (), 0));
	cursor->applyPreferences ();
	for (const UPoint& p : {UPoint (0, 0), UPoint (1919, 1079), UPoint (960, 540)})
	{
		cursor->moveTo (p);
		cursor->show ();
		UCrossHairCursor::Area area;
		cursor->getArea (area);
		if (area.vertical.getWidth () != 3 * width)
			std::abort ();
		cursor->intersects (URect (0, 0, 10, 10));
		cursor->hide ();
	}

	FAttributes again;
	UCrossHairSettings::storeAttributes (again);
	FDefaults group ("UCrossHairCursor");
	UCrossHairSettings::writeDefaults (group);
	FAttributes groupForm;
	group.storeAttributes (groupForm);
	vdfuzz::exerciseSet (again);
	vdfuzz::exerciseSet (groupForm);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	CrossHairFuzzSettingsScope scope;
	UCrossHairSettings::reset ();
	UCrossHairSettings::setShowHorizontal (true);
	UCrossHairSettings::setMaskWidth (3);
	UCrossHairSettings::setLineStyle (1);
	UCrossHairSettings::setMaskColor (0x80FF0000);
	FAttributes attributes;
	UCrossHairSettings::storeAttributes (attributes);
	FDefaults group ("UCrossHairCursor");
	UCrossHairSettings::writeDefaults (group);
	FAttributes groupForm;
	group.storeAttributes (groupForm);
	for (uint8_t mode : {0, 1, 2, 4, 6})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kCrossHairRoot, (mode & 4) ? groupForm : attributes));
}

} // namespace crosshairsettings_fuzz

VD_FUZZ_TARGET (crosshairsettings, crosshairsettings_fuzz::fuzzOne, crosshairsettings_fuzz::writeSeeds)
