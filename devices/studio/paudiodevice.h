// PAudioDevice: what every subsystem asks of the studio's audio-system
// device (the engine's KpxDeck is the one), found by its class name: how
// many channels of a kind may still be made, the record folder, files and
// file types, the project's sample rate and pull factor and what the
// hardware has, the record bit depth, and the nested suspension that file
// work runs inside (a running transport stopped and restarted, recordings'
// loads held). Abstract. Main thread.
//
// PAudioTrackDevice: the studio's device new audio tracks are put on (node
// "Audio"); tracks find it again by that path when a project is read. The
// program makes one beside the mixer device.
#pragma once

#include "ports/pdevice.h"

#include <vector>

class FFileType;
class FNPath;
class String;

class PAudioDevice : public PDevice
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioDevice, PDevice)

	explicit PAudioDevice (const char8* name) : PDevice (name) {}
	PAudioDevice (const PAudioDevice& other) = default;

	/** How many more channels of an allocator kind the edition allows (1
	 * audio, 4 group, 5 effect, 6 tether, 7 instrument; 0 for the others);
	 * may be negative. */
	virtual int32 getRemainingChannels (int32 kind) const = 0;
	/** The record folder the project (an FObject of the model) asks for. */
	virtual void resolveRecordFolder (FObject* project) = 0;
	/** Every audio channel lets go of its prepared take file, also while it records. */
	virtual void releaseRecordFiles () = 0;
	virtual bool isRecording () const = 0;
	/** The registered file type of the record file type index; null when none is. */
	virtual FFileType* getRecordFileType () const = 0;
	virtual int32 getRecordFileTypeIndex () const = 0;
	/** False outside the list, for the current index and for a type that
	 * cannot be written (the user told when showErrors). */
	virtual bool setRecordFileType (int32 index, bool showErrors) = 0;
	/** Appends the registered file type of every record file type. */
	virtual void collectRecordFileTypes (std::vector<FFileType*>& types) const = 0;
	virtual bool isExternallyClocked () const = 0;
	virtual bool isPullFactorSupported (double pull) const = 0;
	virtual double getPullFactor () const = 0;
	virtual bool isSampleRateSupported (double rate) const = 0;
	virtual double getSampleRate () const = 0;
	/** With apply the hardware is asked for rate and pull as well. */
	virtual void setSampleRate (bool apply, double rate, double pull) = 0;
	virtual double getHardwarePullFactor () const = 0;
	virtual double getHardwareSampleRate () const = 0;
	/** 0 fine; 1 with the warning in the text. */
	virtual int32 checkSampleRate (bool compareWithHardware, String* text, double rate) const = 0;
	virtual int32 checkPullFactor (bool compareWithHardware, String* text, double pull) const = 0;
	virtual bool setBitDepth (int32 bits) = 0;
	virtual int32 getBitDepth () const = 0;
	/** One level deeper; the new depth. */
	virtual int32 suspend (bool stopTransport) = 0;
	/** One level back; the new depth. */
	virtual int32 resume () = 0;
	/** Record paths inside the old folder follow it to the new one; false
	 * when the record folder lies elsewhere. */
	virtual bool relocateRecordPaths (const FNPath& oldFolder, const FNPath& newFolder) = 0;
};

class PAudioTrackDevice : public PDevice
{
public:
	DECLARE_CMCLASS (PAudioTrackDevice, PDevice)

	/** The node name "Audio". */
	PAudioTrackDevice () : PDevice ("Audio") {}
	PAudioTrackDevice (const PAudioTrackDevice& other) = default;
};
