// Peak files: the cached waveform overview of one audio stream. A peak file
// is a 96-byte big-endian header beginning "PIFF", then per 256 frames and
// channel a pair of 32-bit floats in the machine's byte order (largest
// positive sample, largest magnitude of the samples 0 or below).
//
// AudioImageFile owns the peak data of one stream: a stored peak file beside
// the audio (chosen by the owner) and a working copy in the folder "Peak" of
// the temporary folder, deleted with the object. Stale (older than the
// audio) or foreign (not fitting it) peak files are never trusted: they are
// rebuilt.
#pragma once

#include "core/flock.h"
#include "objects/cmobject.h"

#include <atomic>

class AudioImageCache;
class AudioImageFile;
class AudioImageWriter;
class AudioStream;
class FArchive;
class FFileType;
class FNPath;
class FPath;
class FStream;
class IAudioImageAccessor;
class UProgressHook;
class String;

constexpr int32 kPeakHeaderSize = 96;
constexpr uint32 kPeakFramesPerEntry = 256;

/** The header fields (host order in memory; big-endian on disk). */
struct PeakFileHeader
{
	char magic[4] = {'P', 'I', 'F', 'F'};
	int16 formatMark = 1;
	int16 version = 200;
	int32 dataOffset = kPeakHeaderSize;
	int32 channels = 0;
	int32 frames = 0;
	int32 framesPerEntry = int32 (kPeakFramesPerEntry);
	int32 reserved = -1;
	int32 pathHash = 0;
	char pathText[64] = {};

	/** Magic, format mark 1, version at most 200, channels and frames per
	 * entry above 0. */
	bool isValid () const;
	/** From the stream's counts and its path (or the alternative path). */
	static PeakFileHeader forStream (AudioStream* stream, const FPath* alternative = nullptr);
	/** Reads 96 bytes at the stream's position; false on a short read. */
	bool read (FStream& stream);
	bool write (FStream& stream) const;
	/** The 96 bytes as stored. */
	void toBytes (uint8 bytes[kPeakHeaderSize]) const;
	void fromBytes (const uint8 bytes[kPeakHeaderSize]);
};

/** Reverses in place the two 16-bit and six 32-bit fields of a header in memory. */
void swapPeakHeader (uint8 header[kPeakHeaderSize]);
/** The registered "Audio Image File" type (extension "peak"). */
const FFileType& getPeakFileType ();
/** Sum of the path components' values (v = 2v + lower-cased character). */
uint32 peakPathHash (const char16* text);

/** The peak path of the audio in the folder (new, the caller's reference). */
FNPath* peakPathFor (AudioStream* stream, const FPath& folder, const FPath* alternative = nullptr);
bool isForeignAudioPath (const FPath& peakFolder, const FPath& audioPath);
bool peakFileMatches (const FPath& peakPath, AudioStream* stream, const FPath* alternative = nullptr);
AudioImageFile* findAudioImageFile (AudioStream* stream, const FPath& folder, const FPath* alternative = nullptr);
bool adoptStoredPeakFile (AudioImageFile* image, AudioStream* stream, const FPath& folder,
                          const FPath* alternative);

/** Where working peak files go: the folder "Peak" inside the temporary
 * folder of the user interface (inside the system's temporary folder without
 * one). A folder set here wins (tests, tools); null goes back. */
void setPeakWorkingFolder (FNPath* folder);

class AudioImageFile : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (AudioImageFile, CmObject)

	enum Flags : int32
	{
		kStoredExists = 0x1,
		kStoredOlder = 0x2,
		kStoredUnfit = 0x4,
		kBusy = 0x8,
		kBuildFailed = 0x10,
	};

	AudioImageFile (AudioStream* stream, FNPath* storedPath, bool test);
	/** Refers to the same stream, paths, writer and cache. */
	AudioImageFile (const AudioImageFile& other);
	~AudioImageFile () override;
	AudioImageFile* clone () const override { return new AudioImageFile (*this); }

	bool checkStoredFile ();
	void setStoredPath (FNPath* path);
	bool ensureWorkingPath ();
	bool resetWorkingPath ();
	bool needsUpdate ();
	/** Builds the whole file when it is incomplete; cancel may stop it. */
	bool buildIfNeeded (UProgressHook* hook = nullptr, const std::atomic<bool>* cancel = nullptr);
	/** After an edit of the audio between start and start + count (count < 0:
	 * frames removed); shift moves the pairs behind the edit. */
	bool update (bool preferStored, int64 start, int64 count, bool shift, UProgressHook* hook = nullptr);
	bool copyFrom (AudioImageFile* other);
	bool storeToArchive (FArchive& archive);
	bool loadFromArchive (FArchive& archive);
	bool writeHeader (FStream& stream);
	bool rewriteStoredHeader ();
	bool renameStoredFile (const String& newName);
	void renameStoredToMatch ();
	bool switchToStoredFile ();
	void discardImage ();
	void removeWorkingFile ();
	void removeFiles ();

	/** The recording writer (the image's current writer), or null. */
	AudioImageWriter* createRecordingWriter ();
	/** A reader for the zoom (frames per pixel), or null without peaks. */
	IAudioImageAccessor* createAccessor (double framesPerPixel);
	IAudioImageAccessor* createFileAccessor ();
	IAudioImageAccessor* createRangeAccessor (int64 firstPair, int64 lastPair);
	/** Builds the overview from the peak file (stream null: opens it). */
	bool buildCache (FStream* stream = nullptr);

	AudioStream* getStream () const { return stream; }
	FNPath* getStoredPath () const { return storedPath; }
	FNPath* getWorkingPath () const { return workingPath; }
	int64 getPairCount () const { return pairCount.load (std::memory_order_acquire); }
	void setPairCount (int64 count) { pairCount.store (count, std::memory_order_release); }
	uint32 getFramesPerEntry () const { return framesPerEntry; }
	uint32 getDataOffset () const { return dataOffset; }
	void setDataOffset (uint32 offset) { dataOffset = offset; }
	int32 getFlags () const { return flags.load (); }
	AudioImageWriter* getCurrentWriter () const { return currentWriter.load (); }
	void forgetWriter (AudioImageWriter* writer);
	/** Closes the reader kept for the recording's redraws (the take ended or
	 * its file goes); a drawing pass holding it closes it when done. */
	void closeRecordingReader ();
	/** The overview (reference added), or null. */
	AudioImageCache* getCache ();
	void setCache (AudioImageCache* cache);
	/** ceil (frames / frames per entry) * channels of the stream now. */
	int64 expectedPairs ();

private:
	AudioStream* stream;
	FNPath* storedPath = nullptr;
	FNPath* workingPath = nullptr;
	uint32 dataOffset = kPeakHeaderSize;
	std::atomic<int64> pairCount {0};
	uint32 framesPerEntry = kPeakFramesPerEntry;
	std::atomic<AudioImageWriter*> currentWriter {nullptr};
	AudioImageCache* cache = nullptr;
	mutable FLock cacheLock {"AudioImageFile"};
	std::atomic<int32> flags {0};
	/** While recording: the one reader of the growing peak file that every
	 * redraw shares, so that a redraw does not reopen the file. */
	IAudioImageAccessor* recordingReader = nullptr;
	mutable FLock readerLock {"AudioImageFile reader"};

	void setFlag (int32 flag, bool on);
	bool build (int64 startEntry, int64 entries, FStream* output, UProgressHook* hook,
	            const std::atomic<bool>* cancel);
	FStream* openPeakFile (bool forWriting);
	FNPath* currentPeakPath () const;
	/** The shared reader of the growing file (reference added), opened on
	 * the first redraw of the take. */
	IAudioImageAccessor* keptRecordingReader ();
};
