// The marker window's stored panel state from crafted bytes: the attribute
// set "ValueAttributes" of the settings group "MarkerPanel" ("Filter",
// "FollowProject", "DetailsExpandState", "DetailsExpand2State",
// "SyncProjectSelection"), read into the window's values as opening the
// window does, and stored again as closing it does. A stored kind filter
// outside the menu must never reach the table.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 through
// the settings group rather than straight into the values), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "editors/markers/pmarkermatrixdef.h"
#include "editors/markers/pmarkerpanelcontroller.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/pmarkerattributes.h"
#include "model/tracks/mtracklist.h"
#include "storage/fattributes.h"
#include "ui/controllers/uvaluecontainer.h"

#include <cstdlib>

namespace markerpanel_fuzz {

constexpr const char8* kRoot = "ValueAttributes";

/** The two settings groups as they were, put back after an input. */
struct MarkerPanelDefaultsScope
{
	IPtr<FAttributes> saved;
	MarkerPanelDefaultsScope ()
	{
		FDefaultPool& pool = FDefaultPool::instance ();
		if (FDefaults* group = pool.findGroup (PMarkerPanelController::kSettingsGroup, PMarkerPanelController::kSettingsVersion, false))
		{
			saved = IPtr<FAttributes>::adopt (new FAttributes);
			group->storeAttributes (*saved);
			saved->makeOwnedCopies ();
		}
		pool.removeGroup (PMarkerPanelController::kSettingsGroup, PMarkerPanelController::kSettingsVersion);
	}
	~MarkerPanelDefaultsScope ()
	{
		FDefaultPool& pool = FDefaultPool::instance ();
		pool.removeGroup (PMarkerPanelController::kSettingsGroup, PMarkerPanelController::kSettingsVersion);
		pool.removeGroup (PMarkerAttributeSettings::kSettingsGroup, 0);
		if (saved)
			if (FDefaults* group = pool.findGroup (PMarkerPanelController::kSettingsGroup, PMarkerPanelController::kSettingsVersion, true))
				group->loadAttributes (*saved);
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kRoot, *stored);
	MarkerPanelDefaultsScope scope;
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	auto track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Markers"));
	root->getTrackList ()->insertChild (track.get ());
	{
		auto panel = adoptPtr (new PMarkerPanelController (track.get (), nullptr));
		auto table = adoptPtr (new PMarkerMatrixDef (track.get (), nullptr, false, false));
		if (in.mode & 4)
		{
			FDefaults* group = FDefaultPool::instance ().findGroup (PMarkerPanelController::kSettingsGroup,
			                                                        PMarkerPanelController::kSettingsVersion, true);
			if (group)
			{
				stored->addRef ();
				group->setObject ("ValueAttributes", stored.get ());
			}
			panel->restorePanelState ();
		}
		else
			panel->restoreViewState (*stored);
		const int32 filter = panel->getValues ()->getIntValue (PMarkerPanelController::kTypeSelect);
		if (filter < 0 || filter > 2)
			std::abort ();
		table->setTypeFilter (filter);
		FAttributes again;
		panel->storeViewState (again);
		vdfuzz::exerciseSet (again);
	}
	root->getTrackList ()->removeChild (track.get ());
	root->applyPendingUpdates ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	FAttributes state;
	state.setInt ("Filter", 2);
	state.setInt ("FollowProject", 0);
	state.setInt ("DetailsExpandState", 1);
	state.setInt ("DetailsExpand2State", 0);
	state.setInt ("SyncProjectSelection", 1);
	for (uint8_t mode : {0, 1, 2, 4, 6})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRoot, state));
}

} // namespace markerpanel_fuzz

VD_FUZZ_TARGET (markerpanel, markerpanel_fuzz::fuzzOne, markerpanel_fuzz::writeSeeds)
