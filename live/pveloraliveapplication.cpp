#include "live/pveloraliveapplication.h"

#include "app/application/psequencerscheme.h"
#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "live/mediabrowserscheme.h"
#include "live/vxfeaturetable.h"

DEFINE_ABSTRACT_FCLASS (PVeloraLiveApplication, &PSequencerApplication::metaClass, 1);

PVeloraLiveApplication::PVeloraLiveApplication () : PSequencerApplication (kProductName)
{
	autoSaveEnabled = false;
	showSaveProgress = true;
	usePoolCacheFile = false;
	PSequencerScheme::afterSchemes () = [] { MediaBrowserScheme::instance (); };
}

PVeloraLiveApplication::~PVeloraLiveApplication ()
{
	if (PSequencerScheme::afterSchemes ())
		PSequencerScheme::afterSchemes () = nullptr;
	MediaBrowserScheme::releaseInstance ();
}

void PVeloraLiveApplication::loadEditionResources ()
{
	loadFeatureTable (VXFeatureTable::records (), VXFeatureTable::count ());
	PArrangement::silentSetupChanges () = true;
}

bool PVeloraLiveApplication::canLoadVersion (PAppVersion* version)
{
	return version && version->application.contains (ConstString (u"Velora Dozu"), 1);
}

bool PVeloraLiveApplication::isSameOrNewerVersion (PAppVersion* version)
{
	if (PSequencerApplication::isSameOrNewerVersion (version))
		return true;
	return version && version->application.contains (ConstString (u"Velora"), 1) && version->internalNumber == 310;
}
