// PVeloraLiveApplication: the live recording edition's application, the
// only concrete application class. It loads the edition's feature table,
// sets the process-wide switches of the edition (no auto save by default,
// the saving message shown, no pool cache file, setup changes applied
// without questions), opens only project files written by "Velora Dozu" and
// adds the media browser scheme to the application's schemes. Main thread.
#pragma once

#include "app/application/psequencerapplication.h"

class PVeloraLiveApplication : public PSequencerApplication
{
public:
	DECLARE_ABSTRACT_CMCLASS (PVeloraLiveApplication, PSequencerApplication)

	static constexpr const char8* kProductName = "Velora Dozu";
	static constexpr int32 kMajorVersion = 1;

	PVeloraLiveApplication ();
	/** Releases the media browser scheme, then the sequencer's shut-down. */
	~PVeloraLiveApplication () override;

	void loadEditionResources () override;
	/** A record whose application name contains "Velora Dozu" (ignoring
	 * case), whatever its internal number; never a file without a record. */
	bool canLoadVersion (PAppVersion* version) override;
	/** The sequencer's answer, and also a "Velora" record of internal
	 * number 310. */
	bool isSameOrNewerVersion (PAppVersion* version) override;
};
