// The road by which every part of the program reads and writes the samples
// of an AudioStream: the caller states the format it wants (rate, sample size
// and kind, layout, byte order, gain), the accessor opens a sample stream,
// keeps the position in the stream's own frames and converts on every read
// and write, resampling when the rates differ.
#pragma once

#include "audioformats/streams/audiobuffer.h"
#include "audioformats/streams/audiostream.h"

class AudioAccessStream;
class AudioConverter;
class AudioStream;

/** The interface face of an accessor; each call behaves as the class
 * operation of the same name. */
class IAudioStreamAccessor : public FUnknown
{
public:
	virtual bool isOpen () = 0;
	virtual void adoptStreamFormat () = 0;
	virtual void setFormatFrom (FUnknown* other) = 0;
	virtual void setFormatFromStream (FUnknown* stream, bool withByteOrder) = 0;
	virtual int64 getFrameCount () = 0;
	virtual float getSampleRate () = 0;
	virtual bool setSampleRate (float rate) = 0;
	virtual int32 getFrameFormat () = 0;
	virtual bool setFrameFormat (int32 format) = 0;
	virtual int16 getFrameSize () = 0;
	virtual bool setFrameSize (int16 bytes) = 0;
	virtual int16 getBitsPerSample () = 0;
	virtual bool setBitsPerSample (int16 bits) = 0;
	virtual int32 getSampleFormat () = 0;
	virtual bool setSampleFormat (int32 format) = 0;
	virtual int16 getChannelCount () = 0;
	virtual bool setChannelCount (int16 channels) = 0;
	virtual int16 getByteOrder () = 0;
	virtual void setByteOrder (int16 order) = 0;
	virtual float getScaleFactor () = 0;
	virtual void setScaleFactor (float factor) = 0;
	virtual int32 readFrames (int32 count, void* buffer) = 0;
	virtual int32 writeFrames (int32 count, void* buffer, bool flush) = 0;
	virtual int64 setPosition (int64 frame) = 0;
	virtual int64 getPosition () = 0;
	virtual bool needsConversion () = 0;

	static constexpr FUID iid{0x7B2D5E10, 0xC4A94E83, 0x9F61A2D7, 0x3E58C0B4};

protected:
	~IAudioStreamAccessor () = default;
};

/** One thread at a time; nothing in it is locked. Reads and writes take their
 * scratch memory from the shared buffer pool (not for the audio thread). */
class AudioAccessor : public CmObject, public IAudioStreamAccessor
{
public:
	DECLARE_ABSTRACT_CMCLASS (AudioAccessor, CmObject)

	/** Opens a sample stream on the stream with the mode (AudioOpenMode);
	 * stays closed when that fails. */
	AudioAccessor (AudioStream* stream, int32 mode, bool quality);
	/** Takes an open sample stream; closes and releases it at the end when owns. */
	AudioAccessor (AudioAccessStream* sampleStream, bool quality, bool owns);
	~AudioAccessor () override;
	AudioAccessor& operator= (const AudioAccessor&) = delete;
	/** Same format and position on a sample stream of its own (opened with the
	 * mode this one was opened with, else for reading) and a converter of its own. */
	AudioAccessor* clone () const override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	bool isOpen () override { return sampleStream != nullptr; }
	void adoptStreamFormat () override;
	void setFormatFrom (FUnknown* other) override;
	void setFormatFromStream (FUnknown* stream, bool withByteOrder) override;
	/** The stream's frames at the accessor's rate. */
	int64 getFrameCount () override;
	float getSampleRate () override { return sampleRate; }
	bool setSampleRate (float rate) override;
	int32 getFrameFormat () override { return frameFormat; }
	bool setFrameFormat (int32 format) override;
	int16 getFrameSize () override { return frameSize; }
	bool setFrameSize (int16 bytes) override;
	int16 getBitsPerSample () override { return sampleSize; }
	bool setBitsPerSample (int16 bits) override;
	int32 getSampleFormat () override { return sampleFormat; }
	bool setSampleFormat (int32 format) override;
	int16 getChannelCount () override { return channelCount; }
	bool setChannelCount (int16 channels) override;
	int16 getByteOrder () override { return byteOrder; }
	void setByteOrder (int16 order) override { byteOrder = order; }
	float getScaleFactor () override { return scaleFactor; }
	void setScaleFactor (float factor) override { scaleFactor = factor; }
	/** count frames in the accessor's format from the position: the frames
	 * delivered (never more than count) or a result code. */
	int32 readFrames (int32 count, void* buffer) override;
	/** The frames the sample stream took, or a result code. */
	int32 writeFrames (int32 count, void* buffer, bool flush) override;
	/** Frames in the accessor's rate; answers the frame reached. While
	 * resampling, the frame the last read or write ended on continues the
	 * stream as it is (the resampler keeps what it holds); any other frame
	 * starts it afresh there, as a new accessor would. */
	int64 setPosition (int64 frame) override;
	int64 getPosition () override;
	bool needsConversion () override;

	/** The stream behind the sample stream (no reference added), or null. */
	AudioStream* getStream () const { return stream; }
	bool isHighQuality () const { return quality; }

private:
	AudioConverter* converter = nullptr;
	AudioAccessStream* sampleStream = nullptr;
	AudioStream* stream = nullptr; ///< counted
	int64 position = 0;
	/** While resampling: the accessor-rate frame the resampler's next
	 * output (read) or input (write) stands for, when continuing. */
	int64 nextFrame = 0;
	bool continuing = true;
	/** The resampler took frames since the stream last started afresh. */
	bool resampled = false;
	float sampleRate = 44100.f;
	float scaleFactor = 1.f;
	int32 sampleFormat = 1;
	int32 frameFormat = 0;
	int16 sampleSize = 1;
	int16 frameSize = 1;
	int16 channelCount = 1;
	int16 byteOrder = 0;
	bool ownsSampleStream = true;
	bool quality;
	int32 openMode = 5;
	AudioBuffer scratch;
	/** The stream's format when its sample stream was attached. */
	AudioStreamFormat streamFormat;

	AudioAccessor (const AudioAccessor& other);
	void attach (AudioAccessStream* opened);
	bool ratesDiffer ();
	AudioConverter& getConverter ();
	/** Takes scratch memory for frames of the stream and, for a stream of
	 * separate channel buffers, lays out the channel pointers; the block to
	 * hand to the stream, or null. */
	void* streamBlock (int32 frames, void** pointers, int32 pointerCount);
	void giveBack ();
};

/** A sample rate, sample size and channel count as a stored record. */
class AudioFormat : public CmObject
{
public:
	DECLARE_CMCLASS (AudioFormat, CmObject)

	AudioFormat () = default;
	AudioFormat (float rate, int16 size, int16 channels) : sampleRate (rate), sampleSize (size), channelCount (channels) {}

	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool loadAttributes (FAttributes& attributes) override;
	bool storeAttributes (FAttributes& attributes) override;

	/** Zero rate 44100, zero size 16, zero channels 2. */
	void applyDefaults ();
	/** 32 bits: float (2); more than 8: signed (1); else unsigned (0). */
	static int32 sampleFormatForSize (int32 bits);

	float sampleRate = 0;
	int16 sampleSize = 0;
	int16 channelCount = 0;
};

/** A reader of the stream's frames as interleaved 32-bit floats in the
 * machine's order (a reference for the caller), or null when the stream
 * does not open for reading. */
AudioAccessor* openFloatReader (AudioStream* stream);
