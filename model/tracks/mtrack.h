// MTrack: the playback side of a track: how it is connected to a device of
// the studio, the device while connected, the device's state while not, and
// the track's playback queue with the lock that guards it.
#pragma once

#include "core/flock.h"
#include "core/fstring.h"
#include "model/data/mrootlink.h"
#include "core/iptr.h"
#include "model/playback/pevent.h"
#include "ports/mtrackconnection.h"

class UValue;
class FAttributes;
class FMemoryStream;
class IPlayListAccessor;

/** The playback queue is changed only under the record's lock; an engine
 * reader takes the lock for one short read (MEventQueueAccessor) and the
 * main thread holds it only to link one event or to swap in a queue it
 * built aside, so a reader never waits for main-thread work. Everything
 * else runs on the main thread. */
class MTrack : public CmObject
{
	DECLARE_CMCLASS (MTrack, CmObject)
public:
	enum Flags : uint16
	{
		kConnected = 0x2,
		kMuted = 0x4,
		kStateCaptured = 0x8,
		kFullTemplatePending = 0x10,
		kPartialTemplatePending = 0x20,
		/** The channel went armed (a removal or a mute of the track took
		 * it): the next one the record gets is armed again (rearmDevice). */
		kRearmPending = 0x40,
	};
	/** Markers of the stored device state. */
	static constexpr int32 kAttributeStateMarker = -88888;
	static constexpr int32 kObjectStateMarker = -77777;
	static constexpr uint32 kSetupSignature = 0x88664422;
	/** Deferred changes posted on connecting and on a template load. */
	static constexpr int32 kConnectionChanged = 1002;
	static constexpr int32 kTemplateLoaded = 1003;

	MTrack ();
	MTrack (MRootLink* root, const MTrackConnection& connection);
	/** Take-over: root, extra delay, connection and template flags; the
	 * captured state and setup stream move here from the source. */
	MTrack (MTrack& source, bool takeOver);
	/** A copy with the connection, extra delay, captured state (copied) and
	 * no device, no queue, not connected: nothing is shared with the source. */
	MTrack (const MTrack& other);
	~MTrack () override;

	/** Binary form (version 2): int16 type, the device name as an archive
	 * string, int32 channel ID, the device state (types 1 and 8), the port
	 * name (type 3). */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	int32 handleMessage (FMessage*) override { return 0; }
	/** A borrowed device that goes away (kDestroyed) is forgotten. */
	void update (FUnknown* changed, int32 message) override;

	virtual bool setDevice (FUnknown* device);
	virtual bool clearDevice ();
	virtual FUnknown* getDevice () const { return device; }
	virtual const MTrackConnection& getConnection () const { return connection; }
	virtual void setConnection (const MTrackConnection& record) { connection = record; }
	virtual void setOwnerEvent (FUnknown*) {}
	virtual bool connect ();
	virtual bool disconnect ();
	virtual bool isConnected () const { return (flags & kConnected) != 0; }
	virtual bool captureDeviceState ();
	virtual bool setMuted (bool muted);
	/** The audio track record rebuilds its queue for the span; nothing here. */
	virtual void refreshPlayback (double from, double to) {}
	/** Links one event into the queue under the lock. */
	virtual bool addPlaybackEvent (PEvent* event);
	virtual void resetPlayback () { clearPlaybackQueue (); }
	/** Empties the queue: the events leave it under the lock in one swap and
	 * are released after the lock is let go. */
	virtual void clearPlaybackQueue ();
	virtual void updateConnection ();

	/** Swaps a queue built aside into place under the lock (constant time);
	 * the old events end up in built and are released with it, outside the lock. */
	void swapPlaybackQueue (PEventQueue& built);
	/** A new reader of the queue, holding the lock; null when the lock is busy
	 * (tryLock), or with wait, after waiting. It allocates: threads that must
	 * not (the audio thread) put an MEventQueueAccessor on their stack. */
	IPlayListAccessor* newQueueAccessor (bool wait);

	uint16 getFlags () const { return flags; }
	MRootLink* getRoot () const { return root; }
	void setRoot (MRootLink* value) { root = value; }
	double getExtraDelay () const { return extraDelay; }
	void setExtraDelay (double value) { extraDelay = value; }
	void setTrackNumber (int32 number) { connection.trackNumber = number; }
	/** Gives the record's mixer channel (its device) the index as its
	 * integer value "mixerIndex"; false without a channel or without such
	 * a value. */
	virtual bool setMixerIndex (int32 index);
	/** The channel's integer value "mixerIndex" set; false without one. */
	static bool setMixerIndexOf (FUnknown* channel, int32 index);
	/** The value of that name of a device's controller face (borrowed), or
	 * null. */
	static UValue* findDeviceValue (FUnknown* device, const char8* name);
	/** A channel handed back armed (its track removed or muted: the
	 * channel keeps no record switch in its state) comes back armed: the
	 * device the record holds now has its "recordEnable" switched on (with
	 * notification, so the recorder prepares its take) once it is enabled
	 * (the channel has an input). True when done; false while nothing is
	 * pending or the device cannot record yet (it stays pending, and the
	 * program asks again once it has given the channels their inputs).
	 * Called on connecting and when a device is given. Main thread. */
	bool rearmDevice ();
	bool isRearmPending () const { return (flags & kRearmPending) != 0; }
	int32 getTrackNumber () const { return connection.trackNumber; }
	/** Releases the captured state and keeps the given one (the caller's reference). */
	void setDeviceAttributes (FAttributes* attributes);
	FAttributes* getDeviceAttributes () const { return deviceAttributes; }
	FMemoryStream* getChannelSetup () const { return channelSetup; }
	/** The queue for a reader that holds the lock (tests, the accessor). */
	PEventQueue& getQueueLocked () { return queue; }
	FLock& getLock () { return lock; }
	/** A new state for a duplicate: the device's stored state or a copy of
	 * the captured one, marked "___duplicate___" = 1; null without either. */
	FAttributes* copyDeviceStateForDuplicate ();

	/** refreshPlayback (0, 0) on every connected record (of the class name when given). */
	static void refreshAllTracks (const char8* className = nullptr);
	/** captureDeviceState on every connected record. */
	static void captureAllTracks ();
	static int32 countConnected ();
	/** Components of this category may be created from a stored class ID;
	 * a class of any other category is refused before anything is made.
	 * The device subsystems add theirs at start-up; none by default. */
	static void acceptDeviceCategory (const char8* category);
	static void forgetDeviceCategory (const char8* category);

private:
	bool connectByChannel ();
	bool connectByClassId ();
	void disconnectDevice ();
	bool captureInto ();
	bool readDeviceState (FArchive& archive, int16 version);
	bool ownsDevice () const;
	void watchDevice (bool on);
	/** The connected device's state now, or null. */
	IPtr<FAttributes> currentDeviceState ();

	uint16 flags = 0;
	MRootPointer root;
	double extraDelay = 0.;
	FLock lock;
	PEventQueue queue;
	MTrackConnection connection;
	FUnknown* device = nullptr;
	FAttributes* deviceAttributes = nullptr;
	FMemoryStream* channelSetup = nullptr;
};

/** The engine's reader of a playback queue. */
class IPlayListAccessor : public FUnknown
{
public:
	virtual IPlaybackObject* next () = 0;
	virtual void reset () = 0;

	static constexpr FUID iid{0x2F6A9C11, 0x84D24E07, 0xB1C5E93A, 0x5D08F264};

protected:
	~IPlayListAccessor () = default;
};

/** Holds the record's lock for its whole life: short-lived by rule; not
 * copied. On the stack of an engine thread it allocates nothing, makes no
 * system call and, made without waiting, never blocks: when the main thread
 * holds the lock it is simply not locked and reads nothing this time. */
class MEventQueueAccessor : public CmObject, public IPlayListAccessor
{
	DECLARE_ABSTRACT_CMCLASS (MEventQueueAccessor, CmObject)
public:
	/** Takes the record's lock (tries only, unless wait) and stands on the
	 * first event; the record is kept with a reference while the accessor lives. */
	MEventQueueAccessor (MTrack& track, bool wait);
	~MEventQueueAccessor () override;
	MEventQueueAccessor* clone () const override { return nullptr; }

	tresult queryInterface (const TUID iid, void** object) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	/** No allocation, no lock, no system call. */
	IPlaybackObject* next () override;
	void reset () override;
	bool isLocked () const { return locked; }

private:
	MTrack& track;
	bool locked;
	CmIDLink* position;
};
