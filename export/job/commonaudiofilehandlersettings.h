// The file-format options of one built-in audio file type for an export,
// and what they write into the attributes of every file the export makes
// (so the format handlers write the chunks and header forms asked for):
// byte order, iXML chunk and grid definition, broadcast-wave chunk with its
// coding history, RF64 and wave-extensible suppression, rate, width,
// channels and sample format.
//
// The options are boolean values of a container whose target is the
// settings object: "insertBCW" (enables "editBCW"), "editBCW" (goes back
// off at once; no broadcast editor exists here), "insertIXML" (enables
// "insertGridDefinition", clears it when off), "insertGridDefinition",
// "waveFormat", and for the two WAVE types "noWaveExtensibleFormat" and
// "noWaveRF64Format".
//
// Threads: main thread only.
#pragma once

#include "audioformats/files/audiofilehandlerplug.h"

class ABroadcastAttrController;
class FFileType;
class UValueContainer;

namespace Dovrel {
class IAttributes;
}

class CommonAudioFileHandlerSettings : public AudioCodecSettings
{
public:
	DECLARE_CMCLASS (CommonAudioFileHandlerSettings, AudioCodecSettings)

	/** Option tags. */
	enum Tag : int32
	{
		kInsertBCW = 0,
		kEditBCW = 1,
		kInsertIXML = 2,
		kInsertGridDefinition = 3,
		kNoWaveExtensible = 4,
		kWaveFormat = 5,
		kNoWaveRF64 = 6,
	};

	/** The options of the type (named by its description); the rate is the
	 * transport's; the broadcast attributes get the origin: the left
	 * locator plus the transport's position as a time of day at that rate. */
	explicit CommonAudioFileHandlerSettings (const FFileType* type = nullptr);
	/** The name, the fields and the values; the broadcast attributes are shared. */
	CommonAudioFileHandlerSettings (const CommonAudioFileHandlerSettings& other);
	~CommonAudioFileHandlerSettings () override;

	UValueContainer& getValues () const { return *values; }
	Dovrel::IAttributes* getBroadcastAttributes () const;
	bool isWaveType () const { return waveType; }
	int32 getSampleRate () const { return sampleRate; }
	int32 getSampleSize () const { return sampleSize; }
	int32 getChannelCount () const { return channels; }

	/** The options into a file's attribute set (see the notes); true. */
	bool applyTo (Dovrel::IAttributes* file);
	/** "AudioSampleRate", "AudioSampleSize" and "AudioChannels" when
	 * present (another kind counts as 0). A new rate keeps the origin's
	 * sample position; a rate that is not positive is ignored. True. */
	bool readFrom (Dovrel::IAttributes* source);
	/** The coding history "A=PCM,F=..,W=..[,M=mono|stereo],T=Velora Dozu"
	 * and a carriage return and line feed, at most 255 characters. */
	static String codingHistory (int32 sampleRate, int32 sampleSize, int32 channels);

	/** The options view: the skin template "CommonAudioFileSettings" bound
	 * to the values (the caller's reference), or null. */
	CmObject* createEditorView () override;
	/** The values by name (integers). */
	bool storeSettings (Dovrel::IAttributes* attributes) override;
	bool loadSettings (Dovrel::IAttributes* attributes) override;

	/** The option rules (message 1). */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	ABroadcastAttrController* broadcast = nullptr; ///< shared by copies
	UValueContainer* values = nullptr;
	int32 byteOrder = 0;
	int32 sampleRate = 44100;
	int32 sampleSize = 32;
	int32 channels = 2;
	bool waveType = false;

	void addValues ();
	bool option (int32 tag) const;
};
