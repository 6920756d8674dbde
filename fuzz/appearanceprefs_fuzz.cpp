// Stored appearance preference sets from crafted bytes: the attribute form
// of the "Work Area" page (twelve intensities by their keys) or of the
// "General" page ("ChassisBase", "ButtonOpacity", "FaderSaturation"), in its
// XML or binary form, loaded into a page, then used as the preferences
// window uses it: applied (the blended colours written into a scheme), the
// page built and stored again. Loading must never leave a number outside
// its range in the skin: every intensity, the button opacity and the fader
// saturation, applied and edited, are checked within their rows' ranges
// (a stored number beyond them is clamped), and the VU bars' background
// colour the "General" page reads is given back after each input.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// "General" page), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "app/application/pappearancepreferences.h"
#include "editors/meters/meterbitmapprovider.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "ui/graphics/uscheme.h"
#include "values/uintvalue.h"
#include "ui/views/uview.h"

#include <cstdlib>

namespace appearanceprefs_fuzz {

constexpr const char8* kAppearanceRoot = "Preference";

/** A default scheme of its own while an input runs, and no alert. */
struct AppearanceFuzzScene
{
	IPtr<UScheme> previous = IPtr<UScheme>::share (UScheme::getDefault ());
	IPtr<UScheme> scheme = adoptPtr (new UScheme);
	PPrefAppearanceChassis::Alert previousAlert = PPrefAppearanceChassis::alert ();
	AppearanceFuzzScene ()
	{
		scheme->reset ();
		UScheme::setDefault (scheme.get ());
		PPrefAppearanceChassis::alert () = [] (const char16*) {};
	}
	~AppearanceFuzzScene ()
	{
		PPrefAppearanceChassis::alert () = previousAlert;
		UScheme::setDefault (previous.get ());
	}
};

/** A number outside 0..maximum aborts. */
void checkRange (int32 number, int32 maximum)
{
	if (number < 0 || number > maximum)
		std::abort (); // a stored number was not clamped
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kAppearanceRoot, *stored);
	AppearanceFuzzScene scene;
	const UColor savedBack = vuMeterBackColor ();
	FAttributes again;
	if (in.mode & 4)
	{
		auto page = adoptPtr (new PPrefAppearanceChassis);
		page->loadAttributes (*stored);
		checkRange (page->getAppliedOpacity (), 100);
		checkRange (page->getAppliedSaturation (), 100);
		checkRange (page->getSaturationValue ()->getValue (), 100);
		page->apply ();
		page->releaseView ();
		page->storeAttributes (again);
	}
	else
	{
		auto page = adoptPtr (new PPrefWorkspaceLook);
		page->loadAttributes (*stored);
		for (int32 row = 0; row < PPrefWorkspaceLook::kNumRows; row++)
		{
			checkRange (page->getApplied (row), PPrefWorkspaceLook::rowInfo (row).maximum);
			checkRange (page->getValue (row)->getValue (), PPrefWorkspaceLook::rowInfo (row).maximum);
		}
		page->apply ();
		for (int32 row = 0; row < PPrefWorkspaceLook::kNumRows; row++)
			page->blendedColor (row);
		IPtr<UView> view = adoptPtr (page->createView (URect (0, 0, 400, 600)));
		page->storeAttributes (again);
	}
	vdfuzz::exerciseSet (again);
	vuMeterBackColor () = savedBack;
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	AppearanceFuzzScene scene;
	FAttributes workArea, general;
	{
		auto page = adoptPtr (new PPrefWorkspaceLook);
		page->getValue (PPrefWorkspaceLook::kCycle)->setValue (40);
		page->apply ();
		page->storeAttributes (workArea);
	}
	{
		auto page = adoptPtr (new PPrefAppearanceChassis);
		page->getSaturationValue ()->setValue (70);
		page->apply ();
		page->storeAttributes (general);
	}
	for (uint8_t mode : {0, 1, 2, 4, 6})
	{
		FAttributes& set = (mode & 4) ? general : workArea;
		seeds.push_back (vdfuzz::modeSetSeed (mode, kAppearanceRoot, set));
	}
	// Numbers beyond the rows' ranges, as a hand-edited settings file holds
	// them: loaded clamped.
	FAttributes wideArea, wideGeneral;
	wideArea.setInt (PPrefWorkspaceLook::rowInfo (PPrefWorkspaceLook::kCycle).key, 250);
	wideArea.setInt (PPrefWorkspaceLook::rowInfo (PPrefWorkspaceLook::kNumRows - 1).key, -40);
	wideGeneral.setInt ("ButtonOpacity", 1000);
	wideGeneral.setInt ("FaderSaturation", -7);
	for (uint8_t mode : {2, 0})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kAppearanceRoot, wideArea));
	seeds.push_back (vdfuzz::modeSetSeed (6, kAppearanceRoot, wideGeneral));
}

} // namespace appearanceprefs_fuzz

VD_FUZZ_TARGET (appearanceprefs, appearanceprefs_fuzz::fuzzOne, appearanceprefs_fuzz::writeSeeds)
