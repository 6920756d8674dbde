// Interface objects that hand audio files, clips and sample access to code
// that knows only interfaces: IAudioFile over one stream, IAudioAccessor over
// one accessor.
#pragma once

#include "audioformats/streams/audioaccessor.h"
#include "objects/cmobject.h"

class AudioFile;
class AudioStream;

/** The format record both interfaces exchange. */
struct AudioFormatInfo
{
	double sampleRate = 0;
	int32 channelCount = 0;
	int32 frameSize = 0;
	int32 sampleBits = 0;
};

class IAudioAccessor;

/** Results: 0 success, 1 false, 2 invalid argument, 5 no stream. Operations
 * keep this order. */
class IAudioFile : public FUnknown
{
public:
	virtual tresult setStream (FUnknown* stream) = 0;
	virtual tresult setClip (FUnknown* clip) = 0;
	/** A new clip over the stream's audio file (the caller's reference). */
	virtual tresult createClip (FUnknown** clip) = 0;
	virtual tresult preparePath (FUnknown* path, int32 formatIndex) = 0;
	/** kind: 0 WAVE, 1 AIFF or no file, -1 another handler. */
	virtual tresult getPath (FUnknown** path, int32* kind) = 0;
	virtual tresult getFormat (AudioFormatInfo* format) = 0;
	virtual tresult setFormat (const AudioFormatInfo* format) = 0;
	virtual tresult getFrameCount (int64* frames) = 0;
	virtual tresult setFrameCount (int64 frames) = 0;
	virtual tresult isSwapped (int32* swapped) = 0;
	virtual tresult createWriter (IAudioAccessor** writer) = 0;
	virtual tresult createAccessor (bool write, IAudioAccessor** accessor) = 0;
	virtual tresult writeBitDepthCopy (FUnknown* target, const AudioFormatInfo* format) = 0;

	/** Also the nameless class ID that creates one without a stream. */
	static constexpr FUID iid{0x1FBB6C80, 0x9D3211D5, 0xBECC00A0, 0xC9A636BC};

protected:
	~IAudioFile () = default;
};

class IAudioAccessor : public FUnknown
{
public:
	virtual tresult getFormat (AudioFormatInfo* format) = 0;
	virtual tresult setFormat (const AudioFormatInfo* format) = 0;
	/** 1 when no frame came (the accessor's answer in count). */
	virtual tresult readFrames (int32 frames, void* buffer, int32* count) = 0;
	/** 1 when fewer frames were written than given. */
	virtual tresult writeFrames (int32 frames, void* buffer, int32 reserved, int32* count) = 0;
	/** 1 when the frame reached differs. */
	virtual tresult setPosition (int64 frame, int64* reached) = 0;
	virtual tresult getPosition (int64* frame) = 0;

	static constexpr FUID iid{0x347666E0, 0x9D3211D5, 0xBECC00A0, 0xC9A636BC};

protected:
	~IAudioAccessor () = default;
};

/** One object, one thread at a time. */
class FAudioFileImp : public FObject, public IAudioFile
{
public:
	DECLARE_FCLASS (FAudioFileImp, FObject)

	explicit FAudioFileImp (AudioStream* stream = nullptr);
	~FAudioFileImp () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult setStream (FUnknown* stream) override;
	tresult setClip (FUnknown* clip) override;
	tresult createClip (FUnknown** clip) override;
	tresult preparePath (FUnknown* path, int32 formatIndex) override;
	tresult getPath (FUnknown** path, int32* kind) override;
	tresult getFormat (AudioFormatInfo* format) override;
	tresult setFormat (const AudioFormatInfo* format) override;
	tresult getFrameCount (int64* frames) override;
	tresult setFrameCount (int64 frames) override;
	tresult isSwapped (int32* swapped) override;
	tresult createWriter (IAudioAccessor** writer) override;
	tresult createAccessor (bool write, IAudioAccessor** accessor) override;
	/** A copy at the record's bit depth beside the target; a copy that fails
	 * at any step (its reader or writer included) leaves no file. */
	tresult writeBitDepthCopy (FUnknown* target, const AudioFormatInfo* format) override;

	AudioStream* getStream () const { return stream; }

private:
	AudioStream* stream = nullptr;

	AudioFile* audioFile () const;
	void ensureStream ();
};

/** An accessor behind the interface; closes it when it goes. */
class FAudioAccImp : public FObject, public IAudioAccessor
{
public:
	DECLARE_FCLASS (FAudioAccImp, FObject)

	/** Over an open sample stream (owned). */
	explicit FAudioAccImp (AudioAccessStream* sampleStream);
	/** Over a stream opened in the mode (5 read, 15 write). */
	FAudioAccImp (AudioStream* stream, int32 mode);
	~FAudioAccImp () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	bool isOpen () { return accessor->isOpen (); }
	tresult getFormat (AudioFormatInfo* format) override;
	tresult setFormat (const AudioFormatInfo* format) override;
	tresult readFrames (int32 frames, void* buffer, int32* count) override;
	tresult writeFrames (int32 frames, void* buffer, int32 reserved, int32* count) override;
	tresult setPosition (int64 frame, int64* reached) override;
	tresult getPosition (int64* frame) override;

private:
	AudioAccessor* accessor;
};
