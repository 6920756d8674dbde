// Files of codec plug-in types: the handler that opens, creates, parses and
// finishes them through the codec's decoders and encoders, the sample stream
// over a decoder or an encoder, and the write settings of a format (the base
// the export's settings of the built-in formats share, and a codec's own).
//
// Codecs are outside code: every call into one is caught, and the counts and
// positions they answer are checked before they are used. Handlers and
// streams run on their user's thread (main, disk and export threads), never
// on the audio thread.
#pragma once

#include "audioformats/files/audiofilehandler.h"

class IAudioFileCodec;
class FFileType;
namespace Dovrel {
class IAttributes;
}
class IAudioCodecDecoder;
class IAudioCodecEncoder;
class IAudioCodecSettings;

/** The handler of one file of a codec type. Holds the codec initialized
 * from creation to destruction. */
class AudioFileHandlerPlug : public AudioFileHandler
{
public:
	DECLARE_CMCLASS (AudioFileHandlerPlug, AudioFileHandler)

	explicit AudioFileHandlerPlug (AudioFile* file = nullptr) : AudioFileHandler (file) {}
	AudioFileHandlerPlug (const AudioFileHandlerPlug& other);
	~AudioFileHandlerPlug () override;

	/** Initializes the codec and keeps it and the component instance; false
	 * (nothing kept) when initialization fails. */
	bool attachCodec (IAudioFileCodec* codec, FUnknown* component);

	/** Null for write modes, or when no decoder opens the file. */
	AudioAccessStream* openBlockStream (int32 mode) override;
	/** The file created, then an encoder opened on it; null when none opens
	 * (the new file is closed). */
	AudioAccessStream* openAccessStream (int32 mode) override;
	/** A decoder opens the file and sets its format; false when it refuses or
	 * states counts no file can have. */
	bool parseHeader (FStream& stream) override;
	bool canWrite () override;
	/** The codec writes its header when its encoder opens: nothing here. */
	bool writeHeader (FStream& stream) override { return true; }
	/** A new encoder completes the header of the finished file. */
	bool finalizeHeader (FStream& stream) override;
	/** The base's keys, then the codec's settings from the source. */
	void collectStoredAttributes (Dovrel::PAttributes& source) override;
	bool canRead () override;
	int64 getMaxDataSize () override { return 0x7fffffff; }

	/** The codec's status of its last operation; 1 when it tells none. */
	int32 getCodecStatus ();
	/** 0 and the codec's message, or 1 when there is none. */
	int32 getCodecStatusText (String& text);
	void setCodecOption (bool on);
	int32 getCodecFlags ();

private:
	IAudioFileCodec* codec = nullptr;
	FUnknown* component = nullptr;

	/** "FilePath" holds the file's path object before the codec sees the
	 * attributes. */
	void storeFilePath ();
	IAudioCodecDecoder* makeDecoder ();
	IAudioCodecEncoder* makeEncoder ();
};

/** The sample stream of a codec file, in frames: over a decoder (reading)
 * or an encoder (writing). One thread at a time. */
class AudioPlugCodecStream : public AudioFileAccessStream
{
public:
	/** Takes a reference on the decoder; a file whose handler cannot seek
	 * makes the stream refuse seeks to other frames. */
	AudioPlugCodecStream (AudioFile* file, FStream* byteStream, IAudioCodecDecoder* decoder);
	AudioPlugCodecStream (AudioFile* file, FStream* byteStream, IAudioCodecEncoder* encoder);
	~AudioPlugCodecStream () override;

	/** -1 without a decoder; a decoder answering more than count frames
	 * counts as failed. */
	int32 read (int32 count, void* buffer) override;
	/** -1 without an encoder; stores the position as "MediaFrameCount". */
	int32 write (int32 count, const void* buffer) override;
	int64 seek (int64 frame) override;
	int64 tell () override { return position; }
	bool close () override;
	/** Closes and releases the codec objects, not the byte stream. */
	void releaseCodecs ();

	enum Flags : int32
	{
		kEncoderClosed = 0x1,
		kNoRandomAccess = 0x2,
	};

private:
	IAudioCodecEncoder* encoder = nullptr;
	IAudioCodecDecoder* decoder = nullptr;
	int64 position = 0;
	int32 streamFlags = 0;
};

/** The write settings of one file format. */
class AudioCodecSettings : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (AudioCodecSettings, CmObject)

	virtual bool storeSettings (Dovrel::IAttributes* attributes) = 0;
	virtual bool loadSettings (Dovrel::IAttributes* attributes) = 0;
	/** A new view (the caller owns it), or null. */
	virtual CmObject* createEditorView () = 0;
	/** The settings kept in the group "<prefix>\<name>"; false without one. */
	virtual bool restoreFromDefaults (const char8* prefix);
	/** Keeps the settings in that group. True. */
	virtual bool saveToDefaults (const char8* prefix);

	String name;
};

/** The settings of a codec format, through the codec's settings object. */
class AudioPlugCodecSettings : public AudioCodecSettings
{
public:
	DECLARE_CMCLASS (AudioPlugCodecSettings, AudioCodecSettings)

	AudioPlugCodecSettings () = default;
	AudioPlugCodecSettings (const AudioPlugCodecSettings& other);
	~AudioPlugCodecSettings () override;

	/** Takes over a reference of each. */
	void attach (IAudioCodecSettings* settings, FUnknown* component);
	bool storeSettings (Dovrel::IAttributes* attributes) override;
	bool loadSettings (Dovrel::IAttributes* attributes) override;
	/** The settings object's view "Settings" when it is a view. */
	CmObject* createEditorView () override;

private:
	IAudioCodecSettings* settingsObject = nullptr;
	FUnknown* component = nullptr;
};

/** The settings of a codec type (the caller owns them), or null. */
AudioPlugCodecSettings* createCodecSettings (const FFileType& type);
