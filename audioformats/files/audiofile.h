// One audio file on disk: its path, its named attributes (format, length,
// metadata), its loops and the format handler that knows the file format.
// The handler comes from the process-wide registry of audio file types; the
// header is read lazily, under one process-wide lock, the first time anything
// asks for the format.
#pragma once

#include "audioformats/streams/audiostream.h"
#include "audioformats/media/imedium.h"
#include "objects/tarray.h"

#include <atomic>

namespace Dovrel {
class PAttributes;
class IAttributes;
}
class AudioFileHandler;
class CmContainer;
class FFileType;
class FStream;
class FStringIDAttribute;
class String;
class UProgressHook;
template <class Entry, class Key, class Container> class FAttributeList;
class CmOrderedArray;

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
/** The keys that say how the samples lie: what a reset keeps. */
inline constexpr const char8* kFormatKeys[] = {kByteOrder,   kFrameCount,    kSampleRate, kFrameFormat,
                                               kFrameSize,   kSampleFormat,  kSampleSize, kChannels};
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

/** Registers a type: preferred types (flag 1) go to the front, others to
 * the end. probe (or null) accepts paths the type does not match by name.
 * Start-up, main thread; the registry is read-only afterwards. */
bool registerAudioFileType (FFileType* type, AudioHandlerFactory factory, bool (*probe) (FPath*), int32 flags);
/** Removes a type again (tests that register their own handler). */
void unregisterAudioFileType (FFileType* type);
int32 getAudioFileTypeCount ();
/** The type at index, or null. */
FFileType* getAudioFileType (int32 index);
/** Appends, in registry order, the types whose flags share a bit with
 * include (0 takes every type) and none with exclude; true when types is
 * not empty afterwards. */
bool collectAudioFileTypes (TArray<FFileType*>& types, int32 include, int32 exclude);
/** True when the path's file type is a registered one or, with probe, when
 * a type's probe accepts the path. */
bool isAudioFilePath (FPath* path, bool probe);

/** One entry of a chunk walk: the chunk ID as stored and two 64-bit values
 * (position and size). */
struct AudioChunkRecord
{
	uint32 id;
	int64 position;
	int64 size;
};
/** Appends "[ID: SIZE]" per record (printable ID bytes in stored order,
 * reversed with swap; the low 32 bits of the size in hexadecimal). */
void formatChunkList (const AudioChunkRecord* records, int32 count, String& text, bool swap);

/** Makes the write accessor of a file that was just created (flags 1,
 * sample format 1), taking over the sample stream; null when it cannot. The
 * audio accessor installs it; without one createWriteAccessor answers null. */
using AudioWriteAccessorFactory = IAudioStreamAccessor* (*) (AudioFile* file, AudioAccessStream* stream);
void setAudioWriteAccessorFactory (AudioWriteAccessorFactory factory);

/** The face through which other modules create an audio file by class ID:
 * choose a type, set the path and format, then create the write accessor. */
class IAudioFileCreator : public FUnknown
{
public:
	virtual int32 getFileTypeCount () = 0;
	/** Copies the registered type at index; false out of range. */
	virtual bool getFileType (int32 index, FFileType& type) = 0;
	/** The object must be a path (FPath). */
	virtual bool setPathFromObject (FUnknown* object) = 0;
	virtual bool setSampleFormat (int32 code) = 0;
	virtual bool setSampleSize (int32 bits) = 0;
	virtual bool setChannelCount (int32 count) = 0;
	virtual bool setSampleRate (float rate) = 0;
	/** Creates the file; the caller owns the accessor's reference. */
	virtual IAudioStreamAccessor* createWriteAccessor () = 0;

	/** Also the class ID of the creator. */
	static constexpr FUID iid{0xA03CBE81, 0xE5DB473E, 0xA9082368, 0x6A34D4BF};

protected:
	~IAudioFileCreator () = default;
};

/** The face through which other modules check an existing audio file. */
class IAudioFileReader : public FUnknown
{
public:
	virtual bool setPathFromObject (FUnknown* object) = 0;
	/** 0 usable, 1 no handler, 2 invalid header, 4 missing, 8 unreadable format. */
	virtual int32 getUsability () = 0;

	/** Also the class ID of the reader. */
	static constexpr FUID iid{0x98ECBB42, 0x93A14849, 0x98FE6F8C, 0x40EC22D3};

protected:
	~IAudioFileReader () = default;
};

/** Header reading on load: on by default; the live edition switches it off. */
void setReadHeaderOnLoad (bool state);
bool getReadHeaderOnLoad ();

class AudioFile : public AudioStream, public Dovrel::IMedium, public IAudioFileCreator, public IAudioFileReader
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
	/** Takes over path (a copy), attributes, flags and loops of other; the
	 * handler is made anew. */
	AudioFile& assign (const AudioFile& other);

	// FUnknown: IAudioStream, IMedium, IAudioFileCreator, IAudioFileReader
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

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

	bool setSampleRate (float rate) override;
	bool setSampleFormat (int32 code) override;
	bool setSampleSize (int32 bits) override;
	bool setChannelCount (int32 count) override;
	/** Sample rate, sample size and format, frame size and channels from a
	 * description; zero fields are left alone. Marks the header dirty. */
	void setFormatFromDescription (const AudioStreamFormat& format);
	/** Sets the flags of the five layout keys to 1 (values stay). */
	void resetFormatAttributeFlags ();
	/** Drops the layout keys of plain sample data (byte order, frame format,
	 * frame size, sample size): a codec delivers its own frames. */
	void clearFormatAttributes ();
	bool setFrameCount (int64 frames);
	/** The frame count raised to frames where it is smaller (a write that
	 * grew the samples); one attribute look-up where the count is held. */
	void raiseFrameCount (int64 frames);
	void updateFrameSize ();
	void setSpeakerArrangement (const ASpeakerArrangement& arrangement);
	void updateSpeakerArrangement (const ASpeakerArrangement& arrangement);
	/** Runs the lazy header read; the set's IAttributes face (no reference). */
	Dovrel::IAttributes* getMediaAttributes () override;
	Dovrel::PAttributes& getAttributes () { return *attributes; }
	/** Rewrites the header with the attributes (iXML chunk on, a material ID
	 * made when missing), at the location "FilePath" names; the header is
	 * read first when it was not. */
	bool writeMetadataChunks () override;
	bool setChunkEnabled (const char8* name, bool on) override;
	bool isWritable () override;
	/** 2 invalid header, 4 missing or unreadable, 1 no handler, 8 the handler
	 * cannot read the format, 0 usable. */
	int32 getUsability () override;

	// the type registry and creation by class ID
	int32 getFileTypeCount () override;
	bool getFileType (int32 index, FFileType& type) override;
	using AudioStream::getFileType;
	bool setPathFromObject (FUnknown* object) override;
	/** createSampleStream (15) under a new accessor; null until the audio
	 * accessor's factory is installed (nothing is created then). */
	IAudioStreamAccessor* createWriteAccessor () override;

	// attribute accessors: setters mark the header dirty when they store
	bool setIntAttribute (const char8* key, int64 value, bool flag);
	bool getIntAttribute (const char8* key, int64& value);
	bool setFloatAttribute (const char8* key, double value, bool flag);
	bool getFloatAttribute (const char8* key, double& value);
	bool setString8Attribute (const char8* key, const char8* text, bool flag);
	bool setString16Attribute (const char8* key, const char16* text, bool flag);
	/** Stores 16-bit text unless the stored text, number included, reads the same. */
	bool setTextAttribute (const char8* key, const char16* text, bool flag);
	bool getStringAttribute (const char8* key, String& out);
	/** The text while the attribute is unchanged, or null when the key holds
	 * no text of that width. */
	const char16* getText16Attribute (const char8* key);
	const char8* getText8Attribute (const char8* key);
	/** Stores the object with a reference of the set's own; a null object
	 * stores nothing. True. */
	bool setObjectAttribute (const char8* key, CmObject* object, bool flag);
	/** The CmObject held under key (no reference added), or null. */
	CmObject* getObjectAttribute (const char8* key);
	bool hasAttribute (const char8* key);
	bool removeAttribute (const char8* key);
	void setOriginTime (double seconds) { setFloatAttribute (AudioKeys::kOriginTime, seconds, false); }
	double getOriginTime ();
	/** The material ID (8-bit text) while unchanged, or null. */
	const char8* getUMID () { return getText8Attribute (AudioKeys::kMUID); }
	bool ensureUMID ();
	/** Stores the material ID (flags 2) only when there is none; true when stored. */
	bool setUMIDIfMissing (const char8* text);
	/** Stores "AudioBitRate" (flags 2) and marks the header dirty. */
	void setBitRate (float bitsPerSecond);
	/** Sets every record (Dovrel::PStringIDMediaAttribute) of the container
	 * by its kind, objects as copies; marks the header dirty. The number of
	 * records. */
	int32 importAttributeList (const CmContainer& records);
	/** Writes every attribute into the list by kind, CmObjects as copies the
	 * list owns; the number of attributes. */
	int32 exportAttributes (FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>& list);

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
	/** Removes the first stored pair equal to (start, end); false when none. */
	bool removeLoopRange (int64 start, int64 end);

	/** Marks the file read-only (a format that cannot write this file) or
	 * writable again. */
	void setReadOnly (bool on) { setFlagBits (kReadOnly, on); }

	/** The frame count the record this file was loaded from (a project's)
	 * held, -1 when it was not loaded or the record held none. A header
	 * read since that counts fewer frames tells a file cut short after
	 * the record was written. */
	int64 getSavedFrameCount () const { return savedFrames; }
	/** The channel count and sample rate that record held (0 when it held
	 * none): a header read since that differs tells another file put in
	 * the take's place under its name. */
	int32 getSavedChannelCount () const { return savedChannels; }
	float getSavedSampleRate () const { return savedRate; }

	bool checkExists ();
	/** Rewrites the header when it is dirty (or forced); the header is read
	 * first so nothing stored in it is lost. */
	bool finishIfDirty (bool force);
	int64 getMaxFrameCount ();
	bool isPlainPCM ();
	/** State bit 0x0100, which nothing sets (false), after the header read. */
	bool testFlag0100 ();

	/** The progress hook of attribute-form loads (stepped per file, shows the
	 * file's name, cancels the load); null clears it. Main thread.
	 * The program leaves it unset: a project's files load without a progress window of their own (the project's
	 * opening shows its progress). */
	static void setLoadProgressHook (UProgressHook* hook);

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
	int64 savedFrames = -1;
	int32 savedChannels = 0;
	float savedRate = 0.f;

	bool createHandler ();
	void destroyHandler ();
	void storeFilePath ();
	int64 intOr (const char8* key, int64 fallback);
	double floatOr (const char8* key, double fallback);
	void setInt (const char8* key, int64 value, int32 flags);
	void setFloat (const char8* key, double value, int32 flags);
	void storeObject (const char8* key, CmObject* object, int32 flags);
	/** Reads the header of a file never read before it is rewritten,
	 * keeping the attributes set meanwhile; false when it cannot be read. */
	bool readHeaderBeforeRewrite ();
};
