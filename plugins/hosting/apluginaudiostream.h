// Audio a plug-in hands to the host as a source of its own instead of a
// file: APluginAudioStream makes it usable wherever the engine takes an
// AudioStream (format queries from the source, frames through
// PlugAudioAccessStream), and offers plug-ins IPlugAudioStreamCreator,
// which turns one of their sources into a host accessor with sample-format
// conversion. The start-up hook "PlugAudioAccessStream" (priority 50)
// registers the component registry's wrapper for IPluginAudioSource.
//
// Threads: reading runs on the reader's thread; no lock is added. Counts
// change atomically.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include "audioformats/streams/audiostream.h"

class APluginAudioStream : public AudioStream, public Kpx::IPlugAudioStreamCreator
{
public:
	DECLARE_CMCLASS (APluginAudioStream, AudioStream)

	/** Keeps a reference to the source (none: an empty stream). */
	explicit APluginAudioStream (Kpx::IPluginAudioSource* source = nullptr);
	/** The same source, with a reference of its own. */
	APluginAudioStream (const APluginAudioStream& other);
	~APluginAudioStream () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return AudioStream::addRef (); }
	uint32 release () override { return AudioStream::release (); }

	/** Never stored: a plug-in's stream has no stored form. */
	bool load (FArchive&) override { return false; }
	bool store (FArchive&) override { return false; }
	bool storeAttributes (FAttributes&) override { return false; }
	bool loadAttributes (FAttributes&) override { return false; }

	AudioAccessStream* createSampleStream (int32 mode) override { return nullptr; }
	/** An access on the source (writable for mode bits 2 or 8), or null. */
	virtual AudioAccessStream* openAccessStream (int32 mode);
	AudioAccessStream* openSampleStream (int32 mode) override { return openAccessStream (mode); }

	int32 getFrameFormat () override;
	int32 getFrameSize () override;
	int32 getByteOrder () override;
	int32 getChannelCount () override;
	float getSampleRate () override;
	int64 getFrameCount () override;
	int32 getSampleFormat () override;
	int32 getSampleSize () override;

	/** The source becomes this stream's (counted; a previous one released),
	 * then a converting accessor over it. */
	FUnknown* createAccessor (Kpx::IPluginAudioSource* source) override;
	using AudioStream::createAccessor;

	Kpx::IPluginAudioSource* getSource () const { return source; }

	/** The registry's wrapper: a stream for an object that answers
	 * IPluginAudioSource, else null. */
	static FUnknown* wrapPluginAudioSource (FUnknown* object);

private:
	template <class T> T askFormat (T (IAudioStream::*query) (), T fallback);

	Kpx::IPluginAudioSource* source = nullptr;
};

/** Frames of a plug-in's access object. */
class PlugAudioAccessStream : public AudioAccessStream
{
public:
	/** Takes over the access reference; keeps a reference to the stream. */
	PlugAudioAccessStream (APluginAudioStream* stream, Kpx::IPluginAudioAccess* access);
	~PlugAudioAccessStream () override;

	int32 read (int32 count, void* buffer) override;
	int32 write (int32 count, const void* buffer) override;
	int64 seek (int64 frame) override;
	int64 tell () override;
	/** True while the access works. */
	bool isWorking ();

private:
	Kpx::IPluginAudioAccess* access;
};
