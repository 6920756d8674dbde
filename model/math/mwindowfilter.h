// MWindowFilter: multiplies a block of samples by a window function (ahead
// of a spectrum transform), from a table of doubles rebuilt when the type or
// the block size changes.
#pragma once

#include "objects/cmobject.h"

#include <vector>

/** Types: 0 rectangular, 1 Hamming, 2 Hann, 3 triangular, 4 Blackman,
 * 5 four-term Blackman-Harris; x = 2 pi i / (N - 1). Other types leave the
 * table at 0; a table of one entry is 1 (the formulas would divide by 0).
 * apply with the table's size runs on any one thread at a time (the audio
 * thread included: nothing allocated, locked or called); a new size
 * rebuilds, which allocates. */
class MWindowFilter : public CmObject
{
public:
	DECLARE_CMCLASS (MWindowFilter, CmObject)

	static constexpr int32 kRectangular = 0;
	static constexpr int32 kHamming = 1;
	static constexpr int32 kHann = 2;
	static constexpr int32 kTriangular = 3;
	static constexpr int32 kBlackman = 4;
	static constexpr int32 kBlackmanHarris = 5;

	/** Hamming of 2048. */
	MWindowFilter ();
	MWindowFilter (int32 type, int32 size);

	/** A table of size entries (none below 1) of the current type; true. */
	bool build (int32 newSize);
	/** output[i] = float (window[i]) * input[i]; the same block may be both.
	 * A count other than the table's size rebuilds it first. True. */
	bool apply (const float* input, float* output, int32 count);
	/** False when unchanged; else stored and the table rebuilt. */
	bool setWindowType (int32 type);
	int32 getSize () const { return size; }
	int32 getWindowType () const { return windowType; }
	/** Store the field only: the table follows at the next build. */
	void setSize (int32 newSize) { size = newSize; }
	void setWindowTypeField (int32 type) { windowType = type; }
	/** The table's entry i (0 <= i < its length). */
	double at (int32 i) const { return window[size_t (i)]; }
	int32 tableLength () const { return int32 (window.size ()); }

private:
	std::vector<double> window;
	int32 size = 2048;
	int32 windowType = kHamming;
};
