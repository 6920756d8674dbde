// What a track record needs of the studio's device tree and the mixer until
// they exist: finding a device by path, obtaining and handing back a mixer
// channel, creating a device component by class ID, and a device's stored
// state. Installed process-wide; without one no device is ever found.
#pragma once

#include "core/ftypes.h"

class FAttributes;
class GActionProcessor;
class FMemoryStream;
class FString;
class FUnknown;

/** Devices travel as FUnknown. Main thread. */
class MStudioLink
{
public:
	virtual ~MStudioLink () = default;

	/** The device node at the path (names joined by "\"), borrowed; null when none. */
	virtual FUnknown* findDevice (const FString& path) = 0;
	/** The channel with the ID of the mixer device at the path, restored from
	 * the state when one is given (else its default setup); one reference for
	 * the caller, or null when the mixer has no such channel. */
	virtual FUnknown* obtainChannel (const FString& mixerPath, int32 channelId, FAttributes* state) = 0;
	/** Hands a channel back to its mixer device (the caller's reference goes with it). */
	virtual void returnChannel (const FString& mixerPath, FUnknown* channel) = 0;
	/** Whether a component made from a stored class ID is a device node. */
	virtual bool isDeviceNode (FUnknown* object) = 0;
	/** Tells a created device's owner that it comes or goes. Devices whose
	 * owner has gone are skipped. */
	virtual void notifyOwner (FUnknown* device, bool attached) = 0;
	/** The device's state into the set; false when it cannot store it. */
	virtual bool storeDeviceState (FUnknown* device, FAttributes& state) = 0;
	virtual bool loadDeviceState (FUnknown* device, FAttributes& state) = 0;
	/** The routing state of a mixer channel (its input bus and side-chain
	 * connections) as a new set for the caller, or null. */
	virtual FAttributes* getChannelRouting (FUnknown* channel) { return nullptr; }
	/** Gives a channel a routing state taken from it before. */
	virtual bool setChannelRouting (FUnknown* channel, FAttributes* routing) { return false; }
	/** The device's current path (names from the top joined by "\"). */
	virtual bool getDevicePath (FUnknown* device, FString& path) = 0;
	/** The studio's first device of the class (borrowed), or null. */
	virtual FUnknown* findDeviceOfClass (const char8* className) { return nullptr; }

	/** The bracket around a change of the active project: devices changed
	 * inside it are updated once at its end; the touched marks of the
	 * devices are cleared after a switch. */
	/** What a device track stands for (MDeviceTrackEvent kinds: 1 group,
	 * 2 plug-in, 3 input or output, 4 instrument channel, 5 instrument
	 * automation, 6 tether, 7 effect, 8 MIDI device, 9 generic device), 0
	 * when none of them. */
	virtual int32 classifyDevice (FUnknown* device) { return 0; }
	/** The device's name value (false when it has none) and its setter. */
	virtual bool getDeviceName (FUnknown* device, FString& name) { return false; }
	virtual bool setDeviceName (FUnknown* device, const char16* name) { return false; }
	/** The edit solo of frozen channels: whether the device is a frozen
	 * channel (or its instrument is), whether solo mutes it now, and the solo
	 * manager's mute of it switched. */
	virtual bool isFrozenChannel (FUnknown* device) { return false; }
	virtual bool hasSoloHandler (FUnknown* device) { return false; }
	virtual bool isMutedBySolo (FUnknown* device) { return false; }
	virtual void applySoloMute (FUnknown* device, bool mute) {}
	/** A track hands its provider to the mixer channel it is connected to
	 * (null takes it back); nothing for other devices. */
	virtual void setTrackProvider (FUnknown* device, FUnknown* provider) {}
	virtual void beginDeviceUpdate () {}
	virtual void endDeviceUpdate () {}
	virtual void clearTouchedMarks () {}
	/** The devices' project state. Without a link that keeps it
	 * (keepsProjectDevices false) a root holds its stored device data
	 * untouched. restoreProjectDevices hands a root's stored data over on
	 * activation: the older binary form (read from its start) when given,
	 * else the attribute set, else the devices return to their defaults;
	 * false when a device could not take its state (the rest still do).
	 * storeProjectDevices answers a new set of the devices' state (state of
	 * absent devices kept from the restore included), or null when it
	 * cannot be written; forWriting: the set is written into the project's
	 * file at once and nothing else (a device may then stand in it by a set
	 * it writes itself when the file is written). finishProjectActivation runs once the root's tracks
	 * are active, resetProjectDevices when the root leaves the studio. */
	virtual bool keepsProjectDevices () { return false; }
	virtual bool restoreProjectDevices (FMemoryStream* stream, FAttributes* attributes) { return true; }
	virtual FAttributes* storeProjectDevices (bool forWriting = false) { return nullptr; }
	virtual void finishProjectActivation () {}
	virtual void resetProjectDevices () {}
	/** The active root's history becomes the studio's edit history (a
	 * plug-in's own edits are then undone with the project's steps), and
	 * is let go again when the root leaves: releaseProjectHistory drops
	 * only the history it is given, when it is the one held. */
	virtual void adoptProjectHistory (GActionProcessor* history) {}
	virtual void releaseProjectHistory (GActionProcessor* history) {}
	/** The installed link, or null. */
	static MStudioLink* current ();
	/** Installs a link (borrowed; null removes it); answers the previous one. */
	static MStudioLink* setCurrent (MStudioLink* link);
};
