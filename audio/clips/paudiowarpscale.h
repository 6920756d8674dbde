// Warped audio: pins (PWarpTab) tie a position in the audio to a position on
// the warped time line; PAudioWarpScale is a clip's ordered set of pins and
// the piecewise-linear mapping between source and warped positions they
// define, one step of a warp context's chain.
#pragma once

#include "audio/clips/pwarpscale.h"

#include <vector>

/** One pin. Stored as attributes "Position", "Warped", "quantOffset" (the
 * offset is kept with the pin, not used by the mapping); it has no binary
 * form of its own (the scale's holds the pins). */
class PWarpTab : public CmObject
{
public:
	DECLARE_CMCLASS (PWarpTab, CmObject)

	PWarpTab (double position = -1., double warped = -1.) : position (position), warped (warped) {}
	PWarpTab (const PWarpTab& other) = default;

	/** A pin with all three fields equal (a NaN is never equal). */
	bool isEqual (const CmObject* other) const override;
	/** By position, then warped, then quantOffset: a total order (two pins at
	 * one position no longer each compare less than the other). */
	int32 compare (const CmObject* other) const override;
	bool load (FArchive& archive) override { return false; }
	bool store (FArchive& archive) override { return false; }
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	bool isFinite () const;

	double position;
	double warped;
	double quantOffset = 0.;
};

/** The pins of a clip, sorted by position (owned). Main thread.
 *
 * Binary form (class version 2): int32 pin count n; n times float64
 * position and warped; four float64 1.0; n float64 quantOffsets. Version 1
 * has no offsets, version 0 neither the four numbers. Attributes: the pins
 * in order in the object list "WarpTab". */
class PAudioWarpScale : public PWarpScale
{
public:
	DECLARE_CMCLASS (PAudioWarpScale, PWarpScale)

	PAudioWarpScale () = default;
	/** Every pin copied. */
	PAudioWarpScale (const PAudioWarpScale& other);
	~PAudioWarpScale () override;
	PAudioWarpScale& operator= (const PAudioWarpScale&) = delete;

	/** Each of this scale's pins has an equal one at its index in the other
	 * (so a prefix equals the longer scale, not the other way round). */
	bool isEqual (const CmObject* other) const override;
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** PWarpScale: source to warped and back through the pins, the offsets
	 * in the context's domain from its anchor. */
	double warp (PWarpContext& context, double position) override { return sourceToWarped (context, position); }
	double unwarp (PWarpContext& context, double position) override { return warpedToSource (context, position); }
	double sourceToWarped (PWarpContext& context, double x);
	double warpedToSource (PWarpContext& context, double x);

	/** The pin mapping alone: position to warped, or warped to position. */
	double mapPositionToWarped (double position) const { return mapPins (position, true); }
	double mapWarpedToPosition (double warped) const { return mapPins (warped, false); }

	/** Taken over; inserted sorted. False (and the pin released) for a pin
	 * that is not finite. */
	bool insertPin (PWarpTab* pin);
	int32 countPins () const { return int32 (pins.size ()); }
	PWarpTab* getPin (int32 index) const
	{
		return index >= 0 && index < countPins () ? pins[size_t (index)] : nullptr;
	}
	PWarpTab* getFirstPin () const { return firstPin; }
	PWarpTab* getLastPin () const { return lastPin; }
	void removeAllPins ();

	/** The domains of positions and warped values: samples at the transport's
	 * rate and at 44100 (no owner gives others here). */
	TTimeDomain getPositionDomain () const;
	TTimeDomain getWarpedDomain () const;

private:
	std::vector<PWarpTab*> pins;
	PWarpTab* firstPin = nullptr;
	PWarpTab* lastPin = nullptr;

	double mapPins (double x, bool fromPosition) const;
	void setEnds ();
};
