// Converts a block of audio frames from one format into another: frame layout,
// byte order, sample width and kind, channel count, level and sample rate at
// once. Every conversion between integers and floats runs through the
// optimized sample kernels (StaticIntFloatConverter); the frequent cases, to or
// from native floats at one rate and channel count, are one kernel call.
#pragma once

#include "audioformats/streams/audiobuffer.h"

class AudioAccessor;
class AudioStream;
class ALSampleRateConverter;
struct AudioStreamFormat;

/** The seven values of a block's format. Codes: sampleFormat 0 unsigned,
 * 1 signed, 2 float; byteOrder 0 little-endian, else big-endian; frameFormat 0
 * interleaved, 1 planar in one block, 2 an array of channel pointers. */
struct AudioFormatSpec
{
	float sampleRate = 0;
	int16 frameSize = 0;
	int16 sampleSize = 0;
	int32 sampleFormat = 0;
	int16 byteOrder = 0;
	int16 channelCount = 0;
	int32 frameFormat = 0;

	AudioFormatSpec () = default;
	AudioFormatSpec (const AudioStreamFormat& format);
	/** Little-endian 32-bit float at that rate and channel count, laid out as asked. */
	static AudioFormatSpec nativeFloat (float rate, int16 channels, int32 frameFormat = 0);
	/** Integer (signed; 8 bits: signed when sampleFormat is 1) or float, packed. */
	static AudioFormatSpec make (float rate, int16 channels, int16 bits, int32 sampleFormat, int16 byteOrder = 0,
	                             int32 frameFormat = 0);
	bool isNativeFloat () const { return sampleSize == 32 && sampleFormat == 2 && byteOrder == 0; }
};

/** One converter belongs to one accessor and is used by one thread at a time;
 * no lock. Scratch memory comes from the shared buffer pool, grows to the
 * largest block seen and goes back to the pool with the converter. */
class AudioConverter : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (AudioConverter, CmObject)

	explicit AudioConverter (bool highQuality);
	AudioConverter (const AudioConverter& other);
	~AudioConverter () override;
	AudioConverter& operator= (const AudioConverter&) = delete;
	AudioConverter* clone () const override { return new AudioConverter (*this); }

	void setSourceFromStream (AudioStream* stream);
	void setTargetFromStream (AudioStream* stream);
	void setSourceFromAccessor (const AudioAccessor* accessor);
	void setTargetFromAccessor (const AudioAccessor* accessor);

	/** Converts frameCount source frames into target; frameCount then holds
	 * the target frames produced. endOfData marks the last block (the rate
	 * stage then gives out what it holds). The source block may be byte-swapped
	 * in place. False when the formats cannot be converted. With a rate change
	 * at most maxTargetFrames frames are produced (-1: as many as the block
	 * gives, up to ALSampleRateConverter::maxOutputFrames + 16); frames beyond
	 * it come first from the next block. */
	bool convert (void* target, void* source, int32& frameCount, bool endOfData, int32 maxTargetFrames = -1);
	/** The next block does not continue the previous one. */
	void reset ();

	bool isHighQuality () const { return highQuality; }
	/** Null until the first rate conversion. */
	ALSampleRateConverter* getRateConverter () const { return rateConverter; }

	AudioFormatSpec source;
	AudioFormatSpec target;
	float gain = 1.f;

private:
	bool highQuality;
	ALSampleRateConverter* rateConverter = nullptr;
	AudioBuffer layoutBuffer;
	AudioBuffer rateBuffer;
	AudioBuffer widthBuffer;
	AudioBuffer channelBuffer;
	AudioBuffer gainBuffer;
	AudioBuffer rateInput;
	AudioBuffer rateOutput;

	struct Block;
	bool convertDirect (void* target, void* source, int32 frames, bool& done);
	bool convertChain (void* target, void* source, int32& frames, bool endOfData, int32 maxTargetFrames);
	bool rateStage (Block& block, int32 bits, int32 format, int32 channels, void* out, int32& frames, bool endOfData,
	                int32 maxTargetFrames);
	static bool take (AudioBuffer& buffer, int64 bytes);
};
