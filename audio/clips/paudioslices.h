// The slice list of a sliced loop: a tempo, a pulses-per-quarter base and
// slices with a musical position each, kept with the clip and moved between
// it and the attributes of its audio file.
#pragma once

#include "objects/cmobject.h"

#include <algorithm>
#include <vector>

class AudioFile;

/** Main thread only. Archives name the class "AiffRexData" (its registered
 * name); its class-name text is "PAudioSlices". */
class PAudioSlices : public CmObject
{
public:
	DECLARE_CMCLASS (PAudioSlices, CmObject)

	struct Slice
	{
		int32 position = 0; ///< first frame
		int32 length = 0;   ///< frames
		double ppq = 0;     ///< musical position in pulses of ppqBase
		bool operator== (const Slice&) const = default;
	};

	explicit PAudioSlices (int32 capacity = 0) { slices.reserve (size_t (std::max (capacity, 0))); }
	PAudioSlices (const PAudioSlices& other) = default;

	/** Same tempo and base and the same slices in order. */
	bool isEqual (const CmObject* other) const override;
	/** float64 tempo, int32 base, int32 count, then per slice int32 position,
	 * int32 length, float64 ppq. */
	bool store (FArchive& archive) override;
	/** The same; a count the stream cannot hold fails before anything is
	 * allocated. */
	bool load (FArchive& archive) override;
	/** "Tempo", "PPQBase", and one set per slice queued under "AIFREXSlice". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	void addSlice (int32 position, int32 length, double ppq) { slices.push_back (Slice {position, length, ppq}); }
	int32 countSlices () const { return int32 (slices.size ()); }
	const Slice& getSlice (int32 index) const { return slices[size_t (index)]; }

	/** Sets "AudioREXSliceList" (a new list of attribute sets with
	 * "AudioMarkerStart", "AudioMarkerEnd" = the length and
	 * "AudioMarkerRefTime"), "MusicalTempo" and "MusicalPPQBase". */
	static void writeToFileAttributes (const PAudioSlices& slices, AudioFile& file);
	/** The slices the file's attributes hold (the caller owns them), or null
	 * when there is no list or it is empty. Reads the header first. */
	static PAudioSlices* readFromFileAttributes (AudioFile& file);

	double tempo = 0;
	int32 ppqBase = 0;

private:
	std::vector<Slice> slices;
};
