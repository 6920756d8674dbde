// The track mixer: a studio device ("Track Mixer") that presents every mixer
// channel of the program as one ordered list. It owns no channel: it follows
// the global mixer device, orders the channels by their creation order
// (input channels left out, output channels last) whenever the mixer reports
// a change, tells its own dependents when the order changed, and serves the
// order as the process-wide list of range and exclusive channel selection.
// It keeps an opaque attribute set for storage clients ("unitAttr") and
// takes part in the suspension of devices while the project's root changes.
//
// Threads: the main thread.
#pragma once

#include "devices/mixer/pmixerchannel.h"
#include "devices/ports/pdevice.h"

#include "core/iptr.h"

#include <vector>

class FAttributes;
class PMixerDevice;

namespace TrackMixer {

/** A client that keeps state in the track mixer's attribute set. */
class IMixerStorage
{
public:
	virtual void saveState () = 0;
	virtual void restoreState () = 0;

protected:
	~IMixerStorage () = default;
};

class MixerDevice : public PDevice, public IMixerSelectionList
{
public:
	enum Flags : int32
	{
		kSuspended = 0x1,
		kLoadedWhileSuspended = 0x2,
	};

	/** Named "Track Mixer"; the process-wide track mixer and selection list
	 * while it lives. */
	MixerDevice ();
	~MixerDevice () override;

	static MixerDevice* current ();

	// ---- the order ----
	int32 getChannelCount () const { return (int32)channelOrder.size (); }
	/** Null outside the list. */
	PMixerChannel* getChannel (int32 index) const;
	PMixerChannel* getChannelAt (int32 index) override { return getChannel (index); }
	/** The same element as a device node of the tree (its sub-device). */
	PDeviceNode* getChannelDevice (int32 index) const { return getChannel (index); }
	/** The sources' named component (the first that has one), or null. */
	FUnknown* getSubController (const char8* name);
	/** Orders the sources' channels again (not while suspended); posts 1
	 * when the order changed. */
	void rebuildChannelOrder ();

	// ---- sources ----
	/** The global mixer device becomes a source. True. */
	bool openPorts () override;
	/** Every source goes. True. */
	bool closePorts () override;
	/** Nothing to reset (the device's close, open and defaults do not
	 * apply). True. */
	bool resetDevice () override { return true; }
	bool addSource (PMixerDevice* source);
	bool removeSource (PMixerDevice* source);
	int32 indexOfSource (PMixerDevice* source) const;
	/** The mixer's change of its fader range (passed on to the dependents). */
	static constexpr int32 kFaderRangeChanged = 1018;
	/** Source changes: 100 and the fader range (1018) passed on, 1 rebuilds
	 * the order. */
	void updateFrom (CmObject* sender, int32 message) override;

	// ---- stored state ----
	/** The clients save first (unless suspended); then "unitAttr". True. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Takes "unitAttr" (or none). True. */
	bool loadAttributes (FAttributes& attributes) override;
	/** The sub-set of the name in the storage attributes (made when absent). */
	FAttributes* getStorageAttributes (const char8* name);
	FAttributes* getSharedStorageAttributes () { return getStorageAttributes ("MixerShared"); }
	FAttributes* getStorageRoot () const { return storageAttributes; }
	void addStorage (IMixerStorage* storage) { storages.push_back (storage); }
	int32 saveStorages ();
	int32 restoreStorages ();

	// ---- root changes ----
	/** Suspended: the clients save, the order empties (announced at once). */
	void beginRootChange ();
	/** The loaded state stays (or the old one is dropped), the order is
	 * rebuilt and the clients restore. */
	void endRootChange ();
	/** The studio's calls around a change of the active project. */
	void beginProjectSwitch () override { beginRootChange (); }
	void endProjectSwitch () override { endRootChange (); }
	int32 getFlags () const { return flags; }

private:
	std::vector<IPtr<PMixerChannel>> channelOrder;
	std::vector<PMixerDevice*> sources;
	FAttributes* storageAttributes = nullptr;
	std::vector<IMixerStorage*> storages;
	int32 flags = 0;
};

} // namespace TrackMixer
