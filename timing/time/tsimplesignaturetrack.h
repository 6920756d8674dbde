// TSimpleSignatureTrack: one fixed time signature, no events. It is the
// signature track of the transport's default musical domain until a project
// hands over its own.
#pragma once

#include "objects/cmobject.h"
#include "timing/time/imusicaltracks.h"

#include <atomic>

/** Every bar has the same length and bar 0 starts at tick 0: beat length B =
 * 1920 / denominator, bar length L = B x numerator. Positions before tick 0
 * are not extended backwards: division toward zero puts everything between
 * -L and L into bar 0. The 32-bit group of the interface does nothing.
 *
 * Threads: the signature is held in atomics, so conversions are safe while
 * the main thread replaces it. */
class TSimpleSignatureTrack : public CmObject, public ISignatureTrack
{
public:
	DECLARE_CMCLASS (TSimpleSignatureTrack, CmObject)

	explicit TSimpleSignatureTrack (int32 numerator = 4, int32 denominator = 4)
	    : numerator (numerator), denominator (denominator)
	{
	}
	TSimpleSignatureTrack (const TSimpleSignatureTrack& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	bool ticksToBar32 (SignatureBarInfo32&, double) override { return false; }
	double barToTicks32 (int32, int32, double) override { return 0.; }
	void setSignatureAt32 (int32, int16, int16) override {}
	int32 roundToBar32 (int32, int32, int32) override { return 0; }
	bool hasPendingChanges32 () override { return false; }

	/** False (record untouched) for an unusable signature. */
	bool ticksToBar (SignatureBarInfo& out, double ticks) override;
	bool signatureAt (double ticks, int16& numerator, int16& denominator) override;
	double barToTicks (int64 bar, int32 beat, double tick) override;
	/** The position is ignored; each part above 0 that differs replaces the
	 * current one and marks the track changed. */
	void setSignatureAt (int64 ticks, int16 numerator, int16 denominator) override;
	/** Candidate by mode (2 up, 1 down, 0 nearest with half a bar rounding
	 * up, other modes the position itself), taken only when it lies less than
	 * threshold ticks away; negative positions give 0. */
	int64 roundToBar (int64 ticks, int32 mode, int32 threshold) override;
	/** True once the signature was replaced. */
	bool hasPendingChanges () override { return changed.load (std::memory_order_relaxed); }
	/** The one signature, everywhere. */
	bool signatureSpan (double ticks, int16& numerator, int16& denominator, double& from, double& to) override;
	uint32 getEditCount () override { return edits.load (std::memory_order_acquire); }

	int32 getNumerator () const { return numerator.load (std::memory_order_relaxed); }
	int32 getDenominator () const { return denominator.load (std::memory_order_relaxed); }

private:
	std::atomic<int32> numerator;
	std::atomic<int32> denominator;
	std::atomic<bool> changed {false};
	std::atomic<uint32> edits {newTrackEditCount ()};
};

/** The track to give a new musical domain: the class registry's default
 * signature track when one is registered (the project's), else a new 4/4
 * TSimpleSignatureTrack. One reference for the caller. */
ISignatureTrack* createDefaultSignatureTrack ();
