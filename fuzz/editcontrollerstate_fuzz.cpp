// The stored state of the time editors' controllers from crafted bytes: an
// edit unit controller without owner reads its window attributes
// ("EditActiveContextOnly"), and a time edit controller with two units
// reads its settings group ("Solo Editor", "Show Part Border",
// "ActiveContext Only" and the base's keys); both store again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "editors/timeedit/ptimeedit.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "storage/fattributes.h"
#include "values/uvalue.h"

namespace editcontrollerstate_fuzz {

constexpr const char8* kControllerStateRoot = "EditControllerState";

/** A project root with an edit context, a unit controller on its own and a
 * time edit controller with two units. */
struct ControllerScene
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MEditContext> context = IPtr<MEditContext>::adopt (new MEditContext (root.get ()));
	IPtr<MEditUnitController> lone = adoptPtr (new MEditUnitController (context.get ()));
	IPtr<MTimeEditController> edit = adoptPtr (new MTimeEditController);
	IPtr<MEditUnitController> first = adoptPtr (new MEditUnitController (context.get ()));
	IPtr<MEditUnitController> second = adoptPtr (new MEditUnitController);

	ControllerScene ()
	{
		edit->addUnitController (first.get ());
		edit->addUnitController (second.get ());
		edit->findValue ("soloButton");
		edit->findValue ("showPartBorders");
	}
	~ControllerScene ()
	{
		edit->removeUnitController (second.get ());
		edit->removeUnitController (first.get ());
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kControllerStateRoot, *stored);
	ControllerScene scene;
	scene.lone->loadAttributes (*stored);
	FAttributes again;
	scene.lone->storeAttributes (again);
	vdfuzz::exerciseSet (again);

	// The same set as the settings group the controller keeps its switches in.
	FDefaults settings;
	for (const char8* key : {"Solo Editor", "Show Part Border", "ActiveContext Only", "Snap State", "Show Info"})
	{
		int64 value = 0;
		if (stored->getInt64 (key, value))
			settings.setInt (key, int32 (value));
	}
	scene.edit->loadSettings (settings);
	FDefaults written;
	scene.edit->storeSettings (written);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	FAttributes state;
	{
		ControllerScene scene;
		scene.lone->findValue ("editActiveOnly")->setValue (1);
		scene.lone->storeAttributes (state);
	}
	state.setInt ("Solo Editor", 1);
	state.setInt ("Show Part Border", 0);
	state.setInt ("ActiveContext Only", 1);
	for (uint8_t mode : {0, 1, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kControllerStateRoot, state));
}

} // namespace editcontrollerstate_fuzz

VD_FUZZ_TARGET (editcontrollerstate, editcontrollerstate_fuzz::fuzzOne, editcontrollerstate_fuzz::writeSeeds)
