// MDeviceTrackEvent: the track that stands for a device of the studio (a
// group, effect, input or output, instrument or tether channel, a plug-in,
// a MIDI or other device) without audio content of its own. Its name is the
// device's; its kind comes from the device. The edit solo tasks mute frozen
// channels' tracks while an edit is heard alone.
#pragma once

#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtraversal.h"

#include <string>

class MRootLink;
struct MTrackConnection;

/** Main thread. The device is reached through the track record and the
 * studio seam (MStudioLink): without a studio a device track has no kind. */
class MDeviceTrackEvent : public MTrackEvent
{
	DECLARE_CMCLASS (MDeviceTrackEvent, MTrackEvent)
public:
	enum Kind : int32
	{
		kUnknown = 0,
		kGroup = 1,
		kPlugin = 2,
		kIOChannel = 3,
		kInstrumentChannel = 4,
		kInstrumentAutomation = 5,
		kTether = 6,
		kEffect = 7,
		kMidiDevice = 8,
		kGenericDevice = 9,
	};
	/** 'Edit': the edit solo muted this track. */
	static constexpr uint32 kEditSoloKey = 0x74696445;

	/** Empty, not sizable. */
	MDeviceTrackEvent ();
	/** A record taking over the source record (whose connection is reset)
	 * and an unnamed list; kind unknown, not sizable. */
	explicit MDeviceTrackEvent (MTrack& source);
	/** A record for the root and connection, an unnamed list attached to the
	 * root; sizable for groups and effects. */
	MDeviceTrackEvent (MRootLink* root, const MTrackConnection& connection, int32 kind);
	MDeviceTrackEvent (const MDeviceTrackEvent& other) = default;

	/** Never edit-locked afterwards; learns its kind and takes the device's
	 * name (a group or a renamed copy gives the device its own). */
	bool activate () override;
	/** The device's name value takes the name too. */
	bool setNodeName (const char16* name) override;
	/** The device's name while connected. */
	const char16* getNodeName () const override;
	/** "device" for every device track and the kind's word (any case). */
	bool isKind (const char8* kind) const override;
	/** Never in mode 1, nor for instrument channels and their automation. */
	bool canRecord (int32 mode) override;

	int32 getDeviceKind () const { return deviceKind; }
	void setDeviceKind (int32 kind);
	/** The kind the studio gives the device (0 without device or studio). */
	static int32 detectDeviceKind (FUnknown* device);
	static FUnknown* create () { return static_cast<FObject*> (new MDeviceTrackEvent); }

private:
	FUnknown* device () const;

	int32 deviceKind = kUnknown;
	mutable std::u16string deviceName;
};

/** Mutes (through the solo manager) the tracks of frozen channels that
 * solo does not mute yet, marking them 'Edit'. */
class MSetEditSoloForAudio : public MTraversalTask
{
public:
	int32 visit (MEvent* event, MContext* context, int32 extra) override;
};

/** Lifts the mute of every track marked 'Edit' and removes the mark. */
class MResetEditSoloForAudio : public MTraversalTask
{
public:
	int32 visit (MEvent* event, MContext* context, int32 extra) override;
};
