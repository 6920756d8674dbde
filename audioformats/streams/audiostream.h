// The abstract sample source: every kind of audio read or written frame by
// frame is an AudioStream. A stream describes its format and length and hands
// out sample streams (AudioAccessStream) that move the frames.
#pragma once

#include "objects/cmobject.h"

#include <atomic>

class ASpeakerArrangement;
class AudioFile;
class FFileType;
class FNPathMapper;
class FPath;
class IPath2;
class IAudioStreamAccessor;

/** Result codes of sample reads and writes: a frame count when >= 0. */
constexpr int32 kAudioResultFailed = int32 (0x80000000u);
constexpr int32 kAudioResultNotImplemented = int32 (0x80000001u);
constexpr int32 kAudioResultEnd = int32 (0x80000003u);

/** Whether a stored form may give this sample rate: 1 Hz to 10 MHz. A rate
 * outside (a tiny or huge one, not a number) would scale positions between
 * rates far beyond any frame count, so readers refuse it. */
inline bool isStoredSampleRate (double rate)
{
	return rate >= 1.0 && rate <= 1e7;
}

/** Open modes (the file layer's stream flags): 5 read, 15 read and write,
 * 37 buffered streaming read. */
enum AudioOpenMode : int32
{
	kAudioOpenWriteBit = 0x02,
	kAudioOpenUncachedBit = 0x20,
	kAudioOpenRead = 5,
	kAudioOpenReadWrite = 15,
	kAudioOpenStreaming = 37,
};

/** The seven values that describe a stream's sample format. */
struct AudioStreamFormat
{
	float sampleRate = 44100.f;
	int16 frameSize = 2;
	int16 sampleSize = 16;
	int32 sampleFormat = 1; ///< 1 integer, 2 floating point, 0 8 bits and fewer
	int32 frameFormat = 0;  ///< 0 interleaved, 2 one buffer per channel
	int16 channelCount = 1;
	int32 byteOrder = 0; ///< 0 native (little-endian on this platform)

	/** The most channels a stream's format holds (its count is 16-bit):
	 * stored records naming more are refused. */
	static constexpr int32 kMaxChannels = 32767;

	bool operator== (const AudioStreamFormat&) const = default;
};

/** The interface face of AudioStream for callers holding only an FUnknown.
 * From getPath on each call forwards to the class operation of that name. */
class IAudioStream : public FUnknown
{
public:
	virtual IPath2* getPath () = 0;
	virtual int32 getFrameFormat () = 0;
	virtual int32 getFrameSize () = 0;
	virtual int32 getByteOrder () = 0;
	virtual int32 getChannelCount () = 0;
	virtual float getSampleRate () = 0;
	virtual int64 getFrameCount () = 0;
	virtual int32 getSampleFormat () = 0;
	virtual int32 getSampleSize () = 0;
	virtual float getBitRate () = 0;
	virtual IAudioStreamAccessor* createAccessor () = 0;

	static constexpr FUID iid{0x4C1E8A37, 0x90B24F6D, 0xA3D5176E, 0x2F0B94C8};

protected:
	~IAudioStream () = default;
};

class AudioStream;

/** Base of every sample stream. Reading through one sample stream is one
 * thread at a time. */
class AudioAccessStream
{
public:
	explicit AudioAccessStream (AudioStream* stream) : stream (stream) {}
	virtual ~AudioAccessStream () = default;

	/** Up to count frames at the current frame in the stream's own format;
	 * the frames read (0 at the end) or a negative result code. */
	virtual int32 read (int32 count, void* buffer) = 0;
	/** count frames at the current frame; the frames written or a result code. */
	virtual int32 write (int32 count, const void* buffer) = 0;
	/** The frame on success, kAudioResultEnd without data there,
	 * kAudioResultFailed on failure. */
	virtual int64 seek (int64 frame) = 0;
	virtual int64 tell () = 0;
	/** Ends the opener's use; false when data could not be written out. */
	virtual bool close () { return true; }
	/** Deletes a sample stream made for one opener. */
	virtual void release () { delete this; }
	/** While writing: puts the frames written so far on the disk, then
	 * brings the header up to date with them (handed to the system; it
	 * reaches the disk with the next refresh's frames), so that a process
	 * that dies afterwards leaves them in a readable file. The frames the file holds
	 * and states, or -1 when the stream cannot or a step failed. Without
	 * sync the bytes go to the system only, not waiting for the disk: a
	 * process killed afterwards keeps them, a system that goes down may not.
	 * The writing thread; system calls. */
	virtual int64 refresh (bool sync = true) { return -1; }
	/** While writing: the frames written so far go to the system, which
	 * starts putting them on the disk without waiting for it; a refresh
	 * soon after finds them under way (many takes' refreshes after each
	 * started cost the system less than each alone). Nothing is stated or
	 * sure to be on the disk. False when the stream cannot or the bytes
	 * could not be handed over. The writing thread; system calls. */
	virtual bool startWriteBack () { return false; }
	/** While writing: the stream ends after the given frame count, the
	 * frames behind it gone from the file. Only fewer frames than written,
	 * and only while the samples are the last thing in the file; false (the
	 * stream unchanged) otherwise. The writing thread; system calls. */
	virtual bool truncate (int64 frames) { return false; }
	/** While writing: disk space is reserved ahead of the frames in steps of
	 * this many bytes (0, the default: none), the file's size and header
	 * still telling only what was written; closing gives back what the
	 * frames did not fill. A file system that cannot reserve is written
	 * plainly. Set before the first write. */
	virtual void setAllocationStep (int64 bytes) {}
	/** True once a write failed because the disk refused the space it needed
	 * (a full disk): that write put nothing in the file, the frames before it
	 * stay stated. */
	virtual bool isOutOfSpace () const { return false; }
	/** While open on a file: true once the file's name is gone (its folder
	 * was removed under a take): the frames still go into the file, which
	 * nobody can open any more and which goes with the stream's close.
	 * Any thread that may use the stream; one system call. */
	virtual bool isNameRemoved () const { return false; }
	/** A duplicate of the open file's descriptor (the caller closes it), so
	 * the file's bytes stay readable after the stream closed; -1 when there
	 * is none. One system call. */
	virtual int32 duplicateDescriptor () const { return -1; }
	/** While writing: the bytes reserved past the frames written so far
	 * (setAllocationStep), taken from the disk's free space but free for
	 * the take's next frames. The writing thread. */
	virtual int64 getReservedAhead () const { return 0; }

	/** The step takes reserve: about a minute of a mono 24-bit input at
	 * 48 kHz, so a write is almost never the one that reserves. */
	static constexpr int64 kTakeAllocationStep = 8388608;

	AudioStream* getStream () const { return stream; }

protected:
	AudioStream* stream; ///< not counted
};

/** The abstract stream. No lock; shared by reference counting. */
class AudioStream : public CmObject, public IAudioStream
{
public:
	DECLARE_ABSTRACT_CMCLASS (AudioStream, CmObject)

	enum Flags : int32
	{
		kModified = 0x01,
		kReadOnly = 0x04,
		/** The file is being finished on another thread (a split's old take
		 * on the take worker): from its hand-over until the worker let go of
		 * it, the main thread reads it and writes nothing into it. */
		kFinishingElsewhere = 0x08,
	};

	AudioStream () = default;
	/** A copy is the copier's alone: it is finished nowhere else. */
	AudioStream (const AudioStream& other)
	: CmObject (other), flags (other.flags.load (std::memory_order_relaxed) & ~kFinishingElsewhere)
	{
	}

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Equal (and ordered) by path when both streams have one. */
	bool isEqual (const CmObject* other) const override;
	int32 compare (const CmObject* other) const override;
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override { return true; }
	bool storeAttributes (FAttributes&) override { return true; }
	bool loadAttributes (FAttributes&) override { return true; }

	/** Whether the stream's data can be reached. */
	virtual bool open () { return true; }
	/** No reference added. */
	virtual FPath* getStreamPath () const { return nullptr; }
	virtual bool setPath (FPath* path) { return false; }
	/** Moves an unreachable (or, with force, any) stream to the mapper's
	 * replacement of its native path. */
	virtual bool relocate (const FNPathMapper& mapper, bool force);
	virtual AudioAccessStream* createSampleStream (int32 mode) = 0;
	virtual AudioAccessStream* openSampleStream (int32 mode) = 0;
	virtual void setModified (bool state);
	virtual bool isModified () const { return (flags.load (std::memory_order_acquire) & kModified) != 0; }
	virtual bool removeFile (bool toTrash) { return false; }
	virtual bool isReadOnly () const { return (flags.load (std::memory_order_acquire) & kReadOnly) != 0; }
	/** kFinishingElsewhere: set by the thread that hands the file over,
	 * cleared by the thread that finished it once it let go of it (one
	 * atomic step each). */
	void setFinishingElsewhere (bool on) { setFlagBits (kFinishingElsewhere, on); }
	bool isFinishingElsewhere () const { return (flags.load (std::memory_order_acquire) & kFinishingElsewhere) != 0; }

	// IAudioStream (and the class operations behind it)
	/** getPathInterface. */
	IPath2* getPath () override { return getPathInterface (); }
	int32 getFrameFormat () override { return 0; }
	int32 getFrameSize () override { return 2; }
	int32 getByteOrder () override { return 0; }
	int32 getChannelCount () override { return 1; }
	float getSampleRate () override { return 44100.f; }
	int64 getFrameCount () override { return 0; }
	int32 getSampleFormat () override { return 1; }
	int32 getSampleSize () override;
	float getBitRate () override;
	/** A reading accessor (mode 5) in the stream's format; null when the
	 * stream cannot be opened. The caller owns the reference. */
	IAudioStreamAccessor* createAccessor () override;

	/** Fills the arrangement from the channel count. True. */
	virtual bool getSpeakerArrangement (ASpeakerArrangement& arrangement);
	virtual AudioFile* getAudioFile () { return nullptr; }

	/** The IPath2 face of getStreamPath, or null; no reference added. */
	IPath2* getPathInterface () const;

	/** The seven format values from the getters. */
	AudioStreamFormat getFormat ();
	/** The file type of the stream's path, or null. */
	const FFileType* getFileType () const;

	/** The opening rule every user follows: open, refuse writes to a
	 * read-only stream, openSampleStream, and one reference on the stream
	 * while the sample stream is used. Null leaves no reference behind. */
	AudioAccessStream* beginSampleStream (int32 mode);
	/** close, release, then the reference of beginSampleStream; answers close's
	 * result. */
	static bool endSampleStream (AudioAccessStream* sampleStream);

protected:
	/** Set and read on more than one thread: a take's file is finished on the
	 * worker thread (modified then cleared) while the main thread reads it. */
	std::atomic<int32> flags {0};
	/** Sets or clears the bits of flags in one step. */
	void setFlagBits (int32 bits, bool on)
	{
		if (on)
			flags.fetch_or (bits, std::memory_order_acq_rel);
		else
			flags.fetch_and (~bits, std::memory_order_acq_rel);
	}
};
