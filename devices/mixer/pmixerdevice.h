// The base of every device that owns mixer channels (the engine's mixer, the
// control room, the track mixer): a device that keeps its channels in order
// in one child node "Channels", mirrors the channel selection in an integer
// value that names the selected channel, offers the command values "copy",
// "paste" and "init" that concrete mixers act on, and switches automation
// for all its channels at once.
//
// Selection flows both ways without a loop: a channel selected by a click
// posts change 100, which sets the selected-channel value without telling
// its target; a user edit of that value tells the mixer, which posts
// "SyncSelectionToValue" to itself and selects that channel exclusively on
// the next delivery of posted messages.
//
// Main thread.
#pragma once

#include "devices/mixer/pmixerchannel.h"
#include "ports/pdevice.h"

class FAttributes;
class PMixerDevice;

/** The integer value naming one channel of a mixer by its position: its
 * maximum is the last position, its text the channel's display name. */
class PDeviceChannelValue : public UIntValue
{
public:
	DECLARE_CMCLASS (PDeviceChannelValue, UIntValue)

	explicit PDeviceChannelValue (PMixerDevice* mixer = nullptr) : UIntValue (0, 1), mixer (mixer) {}
	PDeviceChannelValue (const PDeviceChannelValue& other) = default;

	/** The mixer's channel count minus 1; 0 without channels or mixer. */
	int32 getMax () override;
	/** The display name of the channel at the value; unchanged without one. */
	void toString (String& text) override;
	PMixerDevice* getMixer () const { return mixer; }

private:
	PMixerDevice* mixer;
};

class PMixerDevice : public PDevice, public IMixerSelection
{
public:
	DECLARE_CMCLASS (PMixerDevice, PDevice)

	/** Parameter tags of the mixer's own values. */
	enum MixerTags : int32
	{
		kSelectedChannelTag = 4000,
		kCopyTag = 8192,
		kPasteTag = 8193,
		kInitTag = 8194,
	};
	/** Flags of addChannel. */
	enum AddFlags : int32
	{
		kInsertByOrder = 0x1,
	};
	/** The change a channel's selection posts. */
	static constexpr int32 kSelectionChanged = 100;

	explicit PMixerDevice (const char8* name = "Noname Device");
	/** The device part (with a copy of the channel folder), the command
	 * values and the sort mark; the copy keeps a selected-channel value and
	 * a folder pointer of its own. */
	PMixerDevice (const PMixerDevice& other);
	/** Releases the selected-channel value and takes the folder out of its
	 * children. */
	~PMixerDevice () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return PDevice::addRef (); }
	uint32 release () override { return PDevice::release (); }

	/** Change 100: the selected-channel value follows the first selected
	 * channel (-1, kept in range as 0, without one); every change goes to the
	 * studio's device listeners. */
	void onChangeDone (int32 message) override;
	/** A user edit of the selected-channel value posts "SyncSelectionToValue". */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "SyncSelectionToValue" selects the channel the value names exclusively. */
	int32 handleMessage (FMessage* message) override;

	//--- The node
	bool removeChild (FNode* child) override;
	/** 4000, 8192, 8193, 8194 bound to the mixer; else the node's. */
	UValue* getParameterValue (int32 tag) override;
	/** "selected", "copy", "paste", "init", "soloDisplay", "muteDisplay". */
	UValue* getValueByPath (const char8* path) override;
	/** Parameter 4013 of every channel, as a user edit. */
	bool setWriteEnabled (bool on, bool skipOwners) override;
	/** Any channel, or any node below one, writing. */
	bool isWriteEnabled () override;
	bool setReadEnabled (bool on, bool skipOwners) override;
	bool isReadEnabled () override;
	bool queryFeature (const char8* name) override { return false; }
	/** Later channels whose identifier repeats an earlier one's get a free
	 * one; then every channel's own fix-up. */
	void fixUpNode () override;

	//--- Channels: the folder's, or the list a mixer that gathers other
	// mixers' channels (the track mixer) answers through the three hooks
	int32 countChannels () const { return countListedChannels (); }
	PMixerChannel* getChannel (int32 index) const { return getListedChannel (index); }
	int32 indexOfChannel (PMixerChannel* channel) const { return indexOfListedChannel (channel); }
	virtual int32 countListedChannels () const;
	virtual PMixerChannel* getListedChannel (int32 index) const;
	virtual int32 indexOfListedChannel (PMixerChannel* channel) const;
	/** Takes over the caller's reference. With kInsertByOrder before the
	 * first channel of an equal or greater order, else appended; posts
	 * change 1. */
	virtual bool addChannel (PMixerChannel* channel, int32 flags = 0);
	/** Takes the channel out of the folder and releases the folder's
	 * reference (a caller that keeps the channel holds its own); posts
	 * change 1. False when it is no channel here. */
	virtual bool removeChannel (PMixerChannel* channel);
	/** A channel lent to a track that keeps its channel's settings with it
	 * (a track connected by channel): made with the number, given the
	 * track's settings when there are any; one reference for the caller.
	 * Null here: a mixer lends none unless it makes track channels. */
	virtual FUnknown* obtainTrackChannel (int32 number, FAttributes* settings) { return nullptr; }
	/** A lent channel handed back: it leaves the mixer when it is one of
	 * its channels (the caller's reference is its own). */
	virtual void returnTrackChannel (FUnknown* channel);
	/** Sorts by order when marked (or forced); posts change 1. True. */
	virtual bool sortChannels (bool force);
	void setSortPending () { sortPending = true; }
	bool isSortPending () const { return sortPending; }
	/** A new "Channels" node (the caller adds it). */
	virtual PDeviceNode* createChannelFolder ();
	/** The folder; made and added with create. */
	PDeviceNode* getChannelFolder (bool create);
	/** The n-th selected channel in folder order. */
	PMixerChannel* getSelectedChannel (int32 n) const;
	PDeviceChannelValue* getSelectedChannelValue () const { return selectedChannel; }
	/** The mixer window's "Link Channels": one link group of the selected
	 * channels through the setup dialog ("ChannelLinkSetup"); 1 when a group
	 * was made, 0 when fewer than two channels are selected or the dialog was
	 * cancelled. The live edition has no mixer window, so no command of it
	 * gets here. */
	int32 linkChannels ();
	/** "Unlink Channels": the groups of the selected channels are
	 * dissolved; 1 when one was, else 0. */
	int32 unlinkChannels ();

	//--- IMixerSelection
	void setPendingSelectionMode (int32 mode) override { ::setPendingSelectionMode (mode); }
	int32 getPendingSelectionMode () override { return ::getPendingSelectionMode (); }
	void resetPendingSelectionMode () override { ::resetPendingSelectionMode (); }

protected:
	PDeviceChannelValue* selectedChannel;
	UValue copyCommand;
	UValue pasteCommand;
	UValue initCommand;
	PDeviceNode* channelFolder = nullptr;
	bool sortPending = false;
};
