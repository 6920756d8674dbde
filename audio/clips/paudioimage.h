// The waveform image of a clip's audio: peak data in a peak file (a stored
// file beside the project, or a working copy) and the display data a view
// draws from it. The time views will give it its own calculation thread and
// drawing modes; this one builds its peaks on the calling thread.
#pragma once

#include "objects/cmobject.h"

class AudioImageFile;
class AudioStream;
class CmBuffer;
class FArchive;
class FNPath;
class FPath;
class UDrawPort;
class URect;

/** Main thread. Dependents hear of new peaks (message 1). */
class PAudioImage : public CmObject
{
public:
	DECLARE_CMCLASS (PAudioImage, CmObject)

	/** Bytes of one column of display data: the largest and the most negative
	 * sample of the column as two floats. */
	static constexpr int32 kBytesPerColumn = 8;

	/** Over the stream (a reference is added); the peak path (or none) names
	 * the stored peak file. */
	PAudioImage (AudioStream* stream = nullptr, FNPath* peakPath = nullptr, int32 flags = 0);
	PAudioImage (const PAudioImage& other);
	~PAudioImage () override;
	PAudioImage& operator= (const PAudioImage&) = delete;

	AudioStream* getStream () const { return stream; }
	FNPath* getPeakPath () const { return peakPath; }
	/** Peaks are being built or updated. */
	bool isBusy () const;
	/** The peak data is bound to a valid peak file. */
	bool isBound () const { return bound; }
	/** A valid peak file of the audio in the folder (or, renamed, one named
	 * after the previous audio path); true when one was bound. */
	bool bindToPeakFile (const FPath& folder, const FPath* previousAudioPath);
	/** Builds the peaks when they are missing or stale; true when they exist. */
	bool buildIfNeeded ();
	/** Throws the peaks away and builds them anew (the stored file deleted). */
	bool restart ();
	/** The peaks of a range after an edit (count < 0: frames removed). */
	bool update (bool wholeFile, int64 start, int64 count, bool replaced);
	/** The peak data into the archive (the pool cache files). */
	bool storeTo (FArchive& archive);
	bool loadFrom (FArchive& archive);
	/** Lets go of the peak file. */
	void close ();
	/** A copy of another image's peak state (its peak file copied). */
	bool copyPeaksFrom (PAudioImage& other);

	/** Columns of frames start to start + frames over width columns into the
	 * buffer (kBytesPerColumn each); false without peaks. */
	bool computeDisplayData (int64 start, int64 frames, int32 width, CmBuffer& out);
	/** Draws display data into the rectangle from x on: one vertical line per
	 * column, scaled to the rectangle's height. */
	bool draw (UDrawPort& port, const CmBuffer& data, const URect& rect, int32 x);

	AudioImageFile* getPeakFile () const { return peaks; }

private:
	AudioStream* stream = nullptr;
	FNPath* peakPath = nullptr;
	AudioImageFile* peaks = nullptr;
	int32 flags = 0;
	bool bound = false;
};
