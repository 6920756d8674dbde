// One audio file on disk: its path, its named attributes (format, length,
// metadata), its loops and the format handler that knows the file format.
// The handler comes from the process-wide registry of audio file types; the
// header is read lazily, under one process-wide lock, the first time anything
// asks for the format.
#pragma once

#include "audio/streams/audiostream.h"
#include "objects/tarray.h"

#include <atomic>

namespace Dovrel {
class PAttributes;
class IAttributes;
}
class AudioFileHandler;
class FFileType;
class FStream;
class String;

/** Attribute keys of an audio file. */
namespace AudioKeys {
constexpr const char8* kMediaType = "MediaType";
constexpr const char8* kFilePath = "FilePath";
constexpr const char8* kFileName = "FileName";
constexpr const char8* kArchivePath = "archivePath";
constexpr const char8* kSampleRate = "AudioSampleRate";
constexpr const char8* kSampleSize = "AudioSampleSize";
constexpr const char8* kChannels = "AudioChannels";
constexpr const char8* kChannelList = "AudioChannelList";
constexpr const char8* kChannelType = "ChannelType";
constexpr const char8* kByteOrder = "AudioByteOrder";
constexpr const char8* kFrameFormat = "AudioFrameFormat";
constexpr const char8* kSampleFormat = "AudioSampleFormat";
constexpr const char8* kFrameSize = "AudioFrameSize";
constexpr const char8* kBitRate = "AudioBitRate";
constexpr const char8* kFrameCount = "MediaFrameCount";
constexpr const char8* kDuration = "MediaDuration";
constexpr const char8* kOriginSamples = "TempAttrOriginTimeSamples";
constexpr const char8* kOriginTime = "AudioOriginTime";
constexpr const char8* kMUID = "AudioMUID";
constexpr const char8* kChunkBroadcast = "ChunkBroadast";
constexpr const char8* kChunkIXML = "ChunkIXML";
} // namespace AudioKeys

/** Makes the format handler of a type for a file (the caller owns it). */
using AudioHandlerFactory = AudioFileHandler* (*) (AudioFile* file);

/** One record of the audio file type registry. */
class AMetaHandler : public CmObject
{
public:
	DECLARE_CMCLASS (AMetaHandler, CmObject)

	enum TypeFlags : int32
	{
		kPreferred = 1,
		kCanRead = 2,
		kCanWrite = 4,
		kEncoded = 8,
	};

	AMetaHandler (int32 flags = 0, FFileType* type = nullptr, AudioHandlerFactory factory = nullptr,
	              bool (*probe) (FPath*) = nullptr)
	: flags (flags), fileType (type), factory (factory), probe (probe)
	{
	}

	int32 flags;
	FFileType* fileType; ///< borrowed: types are static objects
	AudioHandlerFactory factory;
	bool (*probe) (FPath*);
};

/** Registers a type: preferred types go to the front, others to the end.
 * Start-up, main thread; the registry is read-only afterwards. */
void registerAudioFileType (FFileType* type, int32 flags, AudioHandlerFactory factory);
/** Removes a type again (tests that register their own handler). */
void unregisterAudioFileType (FFileType* type);
int32 countAudioFileTypes ();
/** The type at index, or null. */
FFileType* getAudioFileType (int32 index);
/** The types whose flags hold every include bit and no exclude bit, in
 * registry order, appended to types. */
void collectAudioFileTypes (TArray<FFileType*>& types, int32 include, int32 exclude);

/** Header reading on load: on by default; the live edition switches it off. */
void setReadHeaderOnLoad (bool state);
bool getReadHeaderOnLoad ();

class AudioFile : public AudioStream
{
public:
	DECLARE_FCLASS (AudioFile, AudioStream)
	const MetaClass* getClassInfo () const override { return &metaClass; }

	enum State : int16
	{
		kFormatKnown = 0x0001,
		kHeaderDirty = 0x0002,
		kMissing = 0x0004,
		kTemporary = 0x0008,
		kInvalid = 0x0010,
		kReadingHeader = 0x0020,
		kMirroredLoop = 0x0040,
		kEncoded = 0x0080,
		kArchived = 0x0200,
	};

	/** path (a reference is added) or null; formatKnown for a file about to be
	 * created whose attributes define the format. */
	explicit AudioFile (FPath* path = nullptr, bool formatKnown = false);
	AudioFile (const AudioFile& other);
	AudioFile& operator= (const AudioFile&) = delete;
	~AudioFile () override;
	AudioFile* clone () const override { return new AudioFile (*this); }

	// AudioStream
	bool open () override;
	FPath* getStreamPath () const override { return path; }
	bool setPath (FPath* newPath) override;
	AudioAccessStream* createSampleStream (int32 mode) override;
	AudioAccessStream* openSampleStream (int32 mode) override;
	bool removeFile (bool toTrash) override;
	int32 getFrameFormat () override;
	int32 getFrameSize () override;
	int32 getByteOrder () override;
	int32 getChannelCount () override;
	float getSampleRate () override;
	int64 getFrameCount () override;
	int32 getSampleFormat () override;
	int32 getSampleSize () override;
	float getBitRate () override;
	bool getSpeakerArrangement (ASpeakerArrangement& arrangement) override;
	AudioFile* getAudioFile () override { return this; }

	bool setSampleRate (float rate);
	bool setSampleFormat (int32 code);
	bool setSampleSize (int32 bits);
	bool setChannelCount (int32 count);
	bool setFrameCount (int64 frames);
	void updateFrameSize ();
	void setSpeakerArrangement (const ASpeakerArrangement& arrangement);
	void updateSpeakerArrangement (const ASpeakerArrangement& arrangement);
	/** Runs the lazy header read; the set's IAttributes face (no reference). */
	Dovrel::IAttributes* getMediaAttributes ();
	Dovrel::PAttributes& getAttributes () { return *attributes; }
	bool setChunkEnabled (const char8* name, bool on);
	bool isWritable ();
	/** 2 invalid header, 4 missing or unreadable, 1 no handler, 8 the handler
	 * cannot read the format, 0 usable. */
	int32 getUsability ();

	// attribute accessors: setters mark the header dirty when they store
	bool setIntAttribute (const char8* key, int64 value, bool flag);
	bool getIntAttribute (const char8* key, int64& value);
	bool setFloatAttribute (const char8* key, double value, bool flag);
	bool getFloatAttribute (const char8* key, double& value);
	bool setString8Attribute (const char8* key, const char8* text, bool flag);
	bool setString16Attribute (const char8* key, const char16* text, bool flag);
	bool getStringAttribute (const char8* key, String& out);
	bool hasAttribute (const char8* key);
	bool removeAttribute (const char8* key);
	void setOriginTime (double seconds) { setFloatAttribute (AudioKeys::kOriginTime, seconds, false); }
	double getOriginTime ();
	/** The material ID text; false when there is none. */
	bool getUMID (String& text);
	bool ensureUMID ();

	void resetAttributes (bool keepFormat);
	void resetKeepFormat ();
	void copyFormatFrom (AudioStream& source, bool allAttributes);

	// loops: start and end frame per loop
	bool supportsLoops () const { return loopCapacity > 0; }
	int32 getLoopCapacity () const { return loopCapacity; }
	void setLoopCapacity (int32 capacity) { loopCapacity = capacity; }
	int32 getLoopCount ();
	bool getLoop (int32 index, int64& start, int64& end);
	bool addLoop (int64 start, int64 end);
	bool setLoop (int32 index, int64 start, int64 end);
	bool removeLoop (int32 index);

	bool checkExists ();
	/** Rewrites the header when it is dirty (or forced); the header is read
	 * first so nothing stored in it is lost. */
	bool finishIfDirty (bool force);
	int64 getMaxFrameCount ();
	bool isPlainPCM ();

	/** The lazy header read; false when missing or without handler. */
	bool ensureHeader ();
	AudioFileHandler* getHandler () const { return handler; }
	int16 getStateFlags () const { return state; }
	void setStateFlag (int16 bit, bool on)
	{
		if (on)
			state |= bit;
		else
			state &= int16 (~bit);
	}
	bool hasStateFlag (int16 bit) const { return (state & bit) != 0; }
	/** Sets the dirty bit unless a header is being read. */
	void markDirty ();

	/** int64 frame count, int16 sample size, int16 frame size, int16 channels,
	 * float32 rate, then the path object. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& record) override;
	bool loadAttributes (FAttributes& record) override;

	/** Stores "AudioOriginTime" and "MediaDuration" from the samples a parser
	 * found; false without a usable sample rate. */
	static bool completeTimeAttributes (Dovrel::PAttributes& attributes);

private:
	AudioFileHandler* handler = nullptr;
	// Read without a lock on the fast path of the lazy header read.
	std::atomic<int16> state {0};
	Dovrel::PAttributes* attributes;
	FPath* path = nullptr;
	int32 loopCapacity = 0;
	TArray<int64> loops {0, 10};

	bool createHandler ();
	void destroyHandler ();
	void storeFilePath ();
	int64 intOr (const char8* key, int64 fallback);
	double floatOr (const char8* key, double fallback);
	void setInt (const char8* key, int64 value, int32 flags);
	void setFloat (const char8* key, double value, int32 flags);
	void storeObject (const char8* key, CmObject* object, int32 flags);
};
