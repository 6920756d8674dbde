// TCycleTransformer: the stage of the project time mapping that applies the
// cycle: a loop between the locators, or a skip over them when inverted.
#pragma once

#include "timing/tprojecttime.h"

/** Mode 0 plain, 1 cycle (loop from the left to the right locator), 2 skip
 * (left after right: the region between them is jumped over). Its fields are
 * written by update and read by the transforms, both inside the project time
 * transformer's lock (exclusive and shared), so it locks nothing itself. */
class TCycleTransformer : public CmObject, public IEternalTransformer
{
public:
	DECLARE_CMCLASS (TCycleTransformer, CmObject)

	enum Mode : int32
	{
		kPlain = 0,
		kCycle = 1,
		kSkip = 2,
	};

	/** Locators nearer together than this make no cycle: playback runs
	 * straight through (the transport device refuses the switch for it). */
	static constexpr double kShortestCycleSeconds = 0.05;

	TCycleTransformer () = default;
	TCycleTransformer (const TCycleTransformer& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Reads the global transport: locators, eternal time, position, cycle
	 * switch. Mode 0 unless the switch is on and the locators lie 0.05 s or
	 * more apart; then 2 when inverted, 1 when the right locator lies after
	 * the position (in shuttle mode with a recorder and flag set, only when it
	 * also lies a recorder preload beyond it). The change count rises when the
	 * mode changes, or the locators change while the mode is not 0. */
	using CmObject::update;
	void update (bool flag) override;
	int32 getChangeCount () override { return changeCount; }
	bool transformRange (const TTimeDomain& domain, TProjectSlices& slices, double start, double end) override;
	double transformTime (const TTimeDomain& domain, double eternal) override;
	void jumpPerformed () override {}
	void locatePerformed () override {}
	double reservedValue () override { return 0.; }
	int32 reservedIndex () override { return -1; }
	void reservedNotice1 () override {}
	void reservedNotice2 () override {}
	int32 reservedCount () override { return 0; }

	int32 getMode () const { return mode; }
	/** True while it cycles or skips. */
	bool isActive () const { return mode != kPlain; }

	/** Seconds the engine's recorder preloads; negative while no recorder
	 * exists (the engine sets it when its recorder starts and stops). */
	static void setRecorderPreloadSeconds (double seconds);
	static double getRecorderPreloadSeconds ();

private:
	int32 mode = kPlain;
	TTime cycleStart;
	TTime cycleEnd;
	TTime updatePosition;
	TTime eternalOffset;
	int32 changeCount = 0;
};
