// A time editor's stored layout and settings from crafted bytes: an
// attribute set (bit 1: XML, else binary) taken as the layout a window
// carries ("Zoom Left", "Zoom Right", "DisplayDomain", "SnapMode",
// "AutoscrollOnOff", ...), or (bit 2) as the editor's settings group
// ("Window Zoom Factor", "Display Format", "Scale Mode ...", ...), loaded
// into an editor with its ruler as a window's layout transfer does. Its
// zoom must stay finite within its limits and its snap row within the
// format's rows; then both forms are stored again. The same set is also the
// stored form of the editor's snapper ("Mode"), whose mode must stay one of
// its modes.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// settings group), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "storage/fattributes.h"
#include "transport/time/ttime.h"
#include "ui/views/uview.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace timeeditlayout_fuzz {

constexpr const char8* kLayoutRoot = "Layout";

/** An editor over ten minutes with its ruler (and so its scroll view). */
struct LayoutFuzzEditor
{
	IPtr<PTimeEditController> editor = IPtr<PTimeEditController>::adopt (new PTimeEditController);
	IPtr<UView> ruler;

	IPtr<PEditUnitController> unit = adoptPtr (new PEditUnitController);
	IPtr<PSnapper> snapper;

	LayoutFuzzEditor ()
	{
		editor->getTimeScale ()->setEnd (TTime (secondsDomain, 600.));
		ruler = IPtr<UView>::adopt (editor->createRuler (URect (0, 0, 815, 20), 6));
		editor->addUnitController (unit.get ());
		snapper = adoptPtr (new PSnapper (unit.get ()));
		editor->setSnapper (snapper.get ());
	}
	~LayoutFuzzEditor ()
	{
		editor->setSnapper (nullptr);
		ruler = nullptr;
	}
};

/** The layout transfer of the window manager for the scope. */
struct LayoutFuzzTransfer
{
	UWindowManager* manager = UWindowManager::instance ();
	bool began = manager && !manager->isTransferringState ();
	LayoutFuzzTransfer ()
	{
		if (began)
			manager->beginStateTransfer ();
	}
	~LayoutFuzzTransfer ()
	{
		if (began)
			manager->endStateTransfer ();
	}
};

void checkLayoutFuzzEditor (PTimeEditController& editor)
{
	PTimeScale* scale = editor.getTimeScale ();
	const double units = scale->getUnitsPerPixel ();
	if (!std::isfinite (units) || units <= 0. || units > scale->getMaxUnitsPerPixel () * (1. + 1e-9))
		std::abort ();
	PTimeScaleSnapValue* rows = scale->getSnapValue ();
	if (rows->getValue () < 0 || rows->getValue () >= std::max (1, rows->count ()))
		std::abort ();
	TTime left (secondsDomain, 0.), right (secondsDomain, 0.);
	if (editor.getVisibleRange (left, right) && (!std::isfinite (left.seconds ()) || !std::isfinite (right.seconds ())))
		std::abort ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kLayoutRoot, *stored);
	const bool followed = PTimeScale::isFollowingGlobalDisplayFormat ();
	{
		LayoutFuzzEditor rig;
		if (in.mode & 4)
		{
			auto settings = adoptPtr (new FDefaults ("Editor"));
			settings->loadAttributes (*stored);
			rig.editor->loadSettings (*settings);
		}
		else
		{
			LayoutFuzzTransfer transfer;
			rig.editor->loadAttributes (*stored);
		}
		checkLayoutFuzzEditor (*rig.editor);
		rig.snapper->loadAttributes (*stored);
		const int32 mode = rig.snapper->getMode ();
		if (mode < 0 || mode >= PSnapper::kModeCount || rig.snapper->getModeValue ()->getValue () != mode)
			std::abort ();

		FAttributes layout;
		{
			LayoutFuzzTransfer transfer;
			rig.editor->storeAttributes (layout);
		}
		rig.snapper->storeAttributes (layout);
		FDefaults settings ("Editor");
		rig.editor->storeSettings (settings);
		FAttributes settingsForm;
		settings.storeAttributes (settingsForm);
		vdfuzz::exerciseSet (layout);
		vdfuzz::exerciseSet (settingsForm);
	}
	PTimeScale::setFollowGlobalDisplayFormat (followed);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	LayoutFuzzEditor rig;
	rig.editor->getTimeScale ()->setDisplayFormat (TTimeDomain::kFrames25);
	rig.editor->getTimeScale ()->getSnapValue ()->UIntValue::setValue (2);
	rig.editor->setVisibleRange (TTime (secondsDomain, 20.), TTime (secondsDomain, 80.), true, false, 0);
	auto layout = IPtr<FAttributes>::adopt (new FAttributes);
	{
		LayoutFuzzTransfer transfer;
		rig.editor->storeAttributes (*layout);
	}
	for (uint8_t mode : {0, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kLayoutRoot, *layout));
	// The snapper's mode: its last one, and one beyond the modes.
	for (int64 snapMode : {7, 12})
	{
		layout->setInt ("Mode", snapMode);
		seeds.push_back (vdfuzz::modeSetSeed (0, kLayoutRoot, *layout));
	}

	auto settings = adoptPtr (new FDefaults ("Editor"));
	PTimeEditController::registerDefaults (*settings, true);
	rig.editor->storeSettings (*settings);
	auto settingsForm = IPtr<FAttributes>::adopt (new FAttributes);
	settings->storeAttributes (*settingsForm);
	for (uint8_t mode : {4, 6})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kLayoutRoot, *settingsForm));
	// The two marks of the zoom factor: fully out, the whole range.
	for (double factor : {-1., 0.})
	{
		settingsForm->setFloat ("Window Zoom Factor", factor);
		seeds.push_back (vdfuzz::modeSetSeed (4, kLayoutRoot, *settingsForm));
	}
}

} // namespace timeeditlayout_fuzz

VD_FUZZ_TARGET (timeeditlayout, timeeditlayout_fuzz::fuzzOne, timeeditlayout_fuzz::writeSeeds)
