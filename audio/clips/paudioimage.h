// The waveform image of a clip's audio: peak data in a peak file (a stored
// file beside the project, or a working copy) and what every view that draws
// a waveform reads of it. For a range of pixel columns at a zoom it delivers
// one pair of amplitudes per column and channel, from the peak file or, at
// close zoom, from the samples; missing or incomplete peaks are built on one
// shared builder thread at the lowest priority while a placeholder text is
// shown. While the file is recorded a live writer fills the peak file and
// the image draws what was written so far.
//
// The image keeps the peak data and the geometry of a drawing (which columns
// it reads, the lanes, the samples at close zoom); the painter installed at
// start-up (iaudioimagepainter.h, the editors' "PAudioImagePainter") puts
// them on the draw device.
#pragma once

#include "objects/cmobject.h"

#include <atomic>

class AudioImageFile;
class AudioImageWriter;
class AudioStream;
class CmBuffer;
class FArchive;
class FNPath;
class FPath;
class IAudioImagePainter;
class IWarpContext;
class UDrawDevice;
class URect;
class MInterpolator;
class PAudioImage;
struct AudioImageStyle;
struct Rect;

/** The region two overlapping audio events share: for the outgoing event A
 * and the incoming B, the image, the fade curve (scaled by the event's
 * volume), the image column at the region's left and the warp map. */
struct AudioCrossfade
{
	PAudioImage* imageA = nullptr;
	MInterpolator* curveA = nullptr;
	int32 firstA = 0;
	IWarpContext* warpA = nullptr;
	PAudioImage* imageB = nullptr;
	MInterpolator* curveB = nullptr;
	int32 firstB = 0;
	IWarpContext* warpB = nullptr;
};

/** The crossfade region: both waveforms scaled by their fade curves and
 * combined column by column (drawn one over the other in outline styles,
 * at sample zoom and when their channel counts differ); false when nothing
 * could be drawn (or no painter is installed). */
bool drawCrossfade (UDrawDevice& port, const URect& rect, const AudioCrossfade& crossfade,
                    const AudioImageStyle& style, double framesPerPixel);

/** The waveform image seen from outside the clip library. */
class IAudioImage : public FUnknown
{
public:
	virtual bool isComplete () = 0;
	virtual bool prepare () = 0;
	virtual bool isUnderConstruction () = 0;
	virtual bool readPeaks (int32 first, int32 count, bool general, float* buffer, IWarpContext* warp,
	                        double framesPerPixel) = 0;
	virtual AudioStream* getAudioStream () = 0;

	static constexpr FUID iid{0x7C3D0E51, 0x2B9A4E86, 0x9F14A6C2, 0x3E58D7B1};

protected:
	~IAudioImage () = default;
};

/** Main thread, except what the builder thread does (its notes below).
 * Dependents hear of new peaks (message 1, deferred after a build).
 *
 * Pair buffers: per pixel column and channel the largest positive sample and
 * the magnitude of the most negative one, two floats, interleaved by channel
 * within a column (bytesPerPixel each column). (0, 0) is silence or no data. */
class PAudioImage : public CmObject, public IAudioImage
{
public:
	DECLARE_CMCLASS (PAudioImage, CmObject)

	/** Bits of the image's state. */
	enum State : uint16
	{
		kQueued = 0x1,    ///< a build job is queued or running
		kForbidden = 0x2, ///< builds are forbidden (the job returns at once)
	};

	/** Bytes of one column of the clip viewers' display data: the largest
	 * and the most negative sample of the column as two floats. */
	static constexpr int32 kBytesPerColumn = 8;
	/** Zooms (frames per pixel) from which the coarse level is read. */
	static constexpr double kCoarseFramesPerPixel = 8192.;

	/** Over the stream (a reference is added); the peak path (or none) names
	 * the stored peak file. */
	PAudioImage (AudioStream* stream = nullptr, FNPath* peakPath = nullptr, int32 flags = 0);
	/** Over the stream with a peak file made elsewhere (the peak-file
	 * service, tests); a reference is added on both. */
	PAudioImage (AudioStream* stream, AudioImageFile* peakFile);
	/** The peak state copied; no build is shared. */
	PAudioImage (const PAudioImage& other);
	/** Abandons its builds (waiting for a running one to stop) and drops its
	 * posted changes; the owner closes the writer before. */
	~PAudioImage () override;
	PAudioImage& operator= (const PAudioImage&) = delete;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	AudioStream* getStream () const { return stream; }
	FNPath* getPeakPath () const { return peakPath; }
	AudioImageFile* getPeakFile () const { return peaks; }
	int32 getChannelCount () const;
	/** channels x 8. */
	int32 bytesPerPixel () const { return getChannelCount () * 8; }
	uint16 getState () const { return state.load (); }

	//--- IAudioImage
	/** The peak file is complete and no build is under way. */
	bool isComplete () override;
	/** True when complete; otherwise may start a build and answers false. */
	bool prepare () override;
	/** A build is queued or running, or the peak file is busy. */
	bool isUnderConstruction () override;
	/** general: readImage without warp; else the peak file only (live
	 * peaks while a writer is attached). */
	bool readPeaks (int32 first, int32 count, bool general, float* buffer, IWarpContext* warp,
	                double framesPerPixel) override;
	AudioStream* getAudioStream () override { return stream; }

	//--- Reading (first column counted from the image's start)
	/** The general read: the samples below the peak file's block size (unless
	 * forced), the peak file otherwise; false when the caller must draw the
	 * samples (below one frame per pixel) or nothing is there (yet). */
	bool readImage (float* buffer, int32 first, int32 count, IWarpContext* warp, bool forcePeakFile,
	                double framesPerPixel);
	bool readPeakFile (float* buffer, int32 first, int32 count, IWarpContext* warp, double framesPerPixel);
	/** The samples' pairs per column. Unwarped, the columns of the last scan
	 * at the same zoom are kept and only the others read (the audio's
	 * changes through the image forget them). */
	bool scanSamples (float* buffer, int32 first, int32 count, IWarpContext* warp, double framesPerPixel);
	/** width columns over frameLength frames from firstFrame (clip viewers). */
	bool readImageForWidth (float* buffer, double firstFrame, double frameLength, int32 width);

	//--- Drawing (first: the image column at the rectangle's left edge), by
	// the installed painter: without one nothing is drawn and the answer is
	// false
	/** True when something was drawn (a placeholder counts). allowCoarse
	 * moves small lanes to the peak file earlier. */
	bool draw (UDrawDevice& port, const URect& rect, int32 first, const AudioImageStyle& style, IWarpContext* warp,
	           double framesPerPixel, bool allowCoarse);
	/** The peak file alone (never the samples), exactly the width. */
	bool drawFromPeakFile (UDrawDevice& port, const URect& rect, int32 first, const AudioImageStyle& style,
	                       IWarpContext* warp, double framesPerPixel);
	/** "Image under construction..." or "Image construction error" along
	 * the rectangle from the image's start on. */
	void drawPlaceholder (UDrawDevice& port, const URect& rect, int32 first, bool error);
	/** Pair data of channels channels from buffer column firstColumn at the
	 * rectangle's left; always true. */
	static bool drawPeaks (UDrawDevice& port, const URect& rect, const float* buffer, int32 columns, int32 channels,
	                       int32 firstColumn, const AudioImageStyle& style);
	/** The sample view, below one frame per pixel. */
	bool drawSamples (UDrawDevice& port, const URect& rect, int32 first, const AudioImageStyle& style,
	                  IWarpContext* warp, double framesPerPixel);
	/** Combines A's and B's pairs (columns from rect.left - 1 to rect.right
	 * + 1) by their curves and draws them. */
	static bool drawCrossfadePeaks (UDrawDevice& port, const URect& rect, const AudioCrossfade& crossfade,
	                                const float* pairsA, const float* pairsB, int32 channels,
	                                const AudioImageStyle& style);
	/** A default style of the flags and gain whose pens are the port's pen. */
	static bool drawPeaksWithPortPen (UDrawDevice& port, const URect& rect, const float* buffer, int32 columns,
	                                  int32 channels, int32 firstColumn, uint32 flags, double gain);

	/** The painter of every drawing method (not owned; null: nothing is
	 * drawn); the previous one comes back. The editors' start-up hook
	 * "PAudioImagePainter" installs theirs. */
	static IAudioImagePainter* setPainter (IAudioImagePainter* painter);
	static IAudioImagePainter* getPainter ();

	//--- What a drawing reads (the painter's half of the drawing methods)
	/** The lanes of a drawing: count lanes (at least one) of height
	 * (bottom - top) / count from the top, each centred on top + i x height
	 * + height / 2 + the style's vertical offset. */
	struct Lanes
	{
		int32 count;
		int32 height;
		int32 top;
		int32 offset;
		int32 laneTop (int32 i) const { return top + i * height; }
		int32 centre (int32 i) const { return top + i * height + height / 2 + offset; }
	};
	static Lanes layoutLanes (int32 channels, const Rect& rect, int32 verticalOffset);

	/** What draw and drawFromPeakFile show. */
	enum DrawingSource
	{
		kNoDrawing,        ///< nothing (the answer is false)
		kPlaceholder,      ///< "Image under construction..."
		kErrorPlaceholder, ///< "Image construction error"
		kSampleView,       ///< the samples (drawSamples)
		kPeakColumns,      ///< the pairs read (drawPeaks)
	};
	/** The pairs a drawing reads: columns x channels pairs, the rectangle's
	 * left edge at firstColumn (a scratch buffer kept until the next read). */
	struct DrawingRead
	{
		const float* pairs = nullptr;
		int32 columns = 0;
		int32 channels = 1;
		int32 firstColumn = 0;
	};
	/** The steps of draw (peakFileOnly: of drawFromPeakFile) before any
	 * painting: the placeholders, the sample view's zoom, the columns a
	 * style needs (one more on each side for contours, a run-in of up to 10
	 * for the envelope; flags of audioimageflags.h), the coarse level for
	 * small lanes, and the read itself. */
	DrawingSource readForDrawing (const Rect& rect, int32 first, uint32 flags, IWarpContext* warp,
	                              double framesPerPixel, bool allowCoarse, bool peakFileOnly, DrawingRead& read);
	/** The samples of the sample view: frames frames of channels channels,
	 * interleaved, from firstFrame on (a scratch buffer kept until the next
	 * read). */
	struct SampleRead
	{
		const float* samples = nullptr;
		int32 frames = 0;
		int32 channels = 0;
		int64 firstFrame = 0;
	};
	/** The samples under width columns from the column first at the zoom
	 * (margin frames before, twice that more: 2 for steps, 4 for the
	 * interpolated view's run-in), a warp map set to the samples' domain
	 * first; false when the stream gives none. */
	bool readSamplesForDrawing (int32 first, int32 width, IWarpContext* warp, double framesPerPixel,
	                            SampleRead& read, int32 margin = 2);

	//--- Building
	bool startConstruction ();
	/** Removes a queued build or stops the running one (waiting until it
	 * left the builder thread). */
	void cancelConstruction ();
	/** Forbids builds and cancels (the clip's end). */
	void abandonConstruction ();

	//--- Live peaks while the file is recorded
	/** Asks the peak file for a live writer when none is attached; true when
	 * a new writer was attached. */
	bool openWriter ();
	/** With finish, lets the writer finish the peak file first (its result);
	 * then lets go of it. False when no writer was attached. */
	bool closeWriter (bool finish);
	AudioImageWriter* getWriter () const { return writer; }
	/** The frames the live writer's peaks cover so far (0 without one). */
	int64 getLiveFrameCount () const;
	bool hasWriter () const { return writer != nullptr; }

	//--- The peak file's life (clips, pool, back-up)
	/** Peaks are being built or updated. */
	bool isBusy () const;
	/** The peak data is bound to a valid peak file. */
	bool isBound () const { return bound; }
	/** A valid peak file of the audio in the folder (or, renamed, one named
	 * after the previous audio path); true when one was bound. */
	bool bindToPeakFile (const FPath& folder, const FPath* previousAudioPath);
	/** Builds the peaks on the calling thread when they are missing or stale;
	 * true when they exist. */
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
	 * buffer (kBytesPerColumn each, channels merged); false without peaks. */
	bool computeDisplayData (int64 start, int64 frames, int32 width, CmBuffer& out);
	/** Draws display data into the rectangle from x on: one vertical line per
	 * column, scaled to the rectangle's height times the gain (a vertical
	 * zoom: peaks beyond the rectangle are held at its edges). */
	bool drawDisplayData (UDrawDevice& port, const CmBuffer& data, const URect& rect, int32 x, float gain = 1.f);

	//--- The builder thread (process-wide)
	class Constructor;
	class ConstructorThread;
	/** Waits until no build is queued or running; false at once while the
	 * builder is paused (recording) and there is work left. Tests and the
	 * program's shut-down; main thread. */
	static bool drainConstruction ();
	/** Builds waiting or running now. */
	static int32 countConstructionJobs ();
	static bool isConstructionPaused ();
	/** Stops and deletes the builder thread (the program's end, tests). */
	static void stopConstructorThread ();
	/** The builder's look at the transport (while it records, nothing is
	 * built); the thread registers with the current transport when made. */
	static void transportChanged ();

	/** The preference "Interpolate Audio Waveforms" (off; the start-up hook
	 * "PAudioImage" files it): the sample view of a style with kSplines
	 * draws curves through the samples instead of steps. */
	static bool getInterpolateWaveforms ();
	/** The program leaves it unset: the user sets it as the preference. */
	static void setInterpolateWaveforms (bool on);

private:
	friend class Constructor;
	friend class ConstructorThread;

	AudioStream* stream = nullptr;
	FNPath* peakPath = nullptr;
	AudioImageFile* peaks = nullptr;
	AudioImageWriter* writer = nullptr;
	int32 flags = 0;
	bool bound = false;
	/** Changed on the main thread; the builder thread clears kQueued when
	 * the image's job goes. */
	std::atomic<uint16> state {0};
	Constructor* job = nullptr; ///< the image's queued or running job (the builder's lock)

	struct ScanCache;
	ScanCache* scanCache = nullptr; ///< owned; made by the first unwarped scan

	bool scanColumns (float* buffer, int32 first, int32 count, IWarpContext* warp, double framesPerPixel);
	void forgetScannedColumns ();
	bool isStreamModified () const;
	bool hasConstructionError () const;
};
