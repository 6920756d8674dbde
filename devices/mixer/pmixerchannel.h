// The base of every mixer channel: a device node that a mixer device keeps
// in its channel folder, with its place in the mixer's order, a mixer index
// for display, a selection state and the process-wide rules for clicking
// channels (exclusive, range, toggle), its part in soloing, a link-group
// identity, the controllers its track attaches, one optional sub-controller,
// and named access to its slot folders. Concrete channels (the engine's,
// the control room's) list their values, the selection value among them
// (tag 4000, key "selected"), in their own parameter tables.
//
// Order: channels sort by their order, ascending; channels of equal order by
// their identifiers (case-sensitive), which are unique within a folder, and
// by address only when those are equal too: one strict order, so any sort
// of a folder is well defined.
//
// Main thread; the pending selection mode, the selection list provider and
// the controller injector are plain process-wide variables.
#pragma once

#include "transport/solo/psolohandler.h"
#include "ports/pdevicenode.h"
#include "model/tracks/itrackprovider.h"
#include "values/imodifierhandler.h"
#include "values/uintvalue.h"
#include "values/uvalueproxy.h"

#include <atomic>

class FMessage;
class PMixerChannel;
class PMixerGroup;
class PMixerDevice;
class FController;

/** The channel's one sub-controller (a remote-control controller). */
class ISubControllerHandler : public FUnknown
{
public:
	/** 1 when there is one already (or none could be made), else 0. */
	virtual int32 addSubController (FUnknown* component) = 0;
	/** 1 when there is none, else 0. */
	virtual int32 removeSubController () = 0;
	virtual IController* getSubController () = 0;

	static constexpr FUID iid{0x2F8B6C04, 0x91E34A7D, 0xB05C28F6, 0x6D1A7E39};

protected:
	~ISubControllerHandler () = default;
};

/** The process-wide pending selection mode (1 exclusive, 2 range, 3 toggle). */
class IMixerSelection : public FUnknown
{
public:
	virtual void setPendingSelectionMode (int32 mode) = 0;
	virtual int32 getPendingSelectionMode () = 0;
	virtual void resetPendingSelectionMode () = 0;

	static constexpr FUID iid{0xC41A7E92, 0x5B0D4F36, 0x8E27F1A4, 0x93D6C05B};

protected:
	~IMixerSelection () = default;
};

/** The channel's slot folders by name ("insert-slots", "send-slots",
 * "foldback-slots"). */
class ISlotFolderHost : public FUnknown
{
public:
	/** Null when the channel has no such folder. */
	virtual FUnknown* getSlotFolder (const char8* name) = 0;
	virtual bool querySlotFeature (FUnknown* folder, const char8* name) = 0;

	static constexpr FUID iid{0x6E93B1D8, 0x2A7C4F05, 0x9B48E6C1, 0x0F5D3A72};

protected:
	~ISlotFolderHost () = default;
};

/** What the edition adds to every channel: named controllers, values and
 * features. Its answer for a path stays the same while it is installed
 * (what a channel answers for a path is kept by its readers, see
 * PMixerChannel::getPathGeneration). */
class IMixerChannelControllerInjector
{
public:
	virtual IController* getController (const char8* name, PMixerChannel* channel) = 0;
	virtual UValue* getValue (const char8* path) = 0;
	virtual bool hasFeature (const char8* name) = 0;

protected:
	~IMixerChannelControllerInjector () = default;
};

/** The channels in display order, for range and exclusive selection. */
class IMixerSelectionList
{
public:
	/** Null past the end. */
	virtual PMixerChannel* getChannelAt (int32 index) = 0;

protected:
	~IMixerSelectionList () = default;
};

/** An integer value whose edits are not reported to the application event
 * hooks (a channel's display numbers). */
class PQuietIntValue : public UIntValue
{
public:
	DECLARE_CMCLASS (PQuietIntValue, UIntValue)
	PQuietIntValue (int32 min = 0, int32 max = 1);
	PQuietIntValue (const PQuietIntValue& other) = default;
};

//------------------------------------------------------------------------
class PMixerChannel : public PDeviceNode,
                      public PSoloHandler,
                      public IModifierHandler,
                      public ISubControllerHandler,
                      public IMixerSelection,
                      public ISlotFolderHost
{
public:
	DECLARE_ABSTRACT_CMCLASS (PMixerChannel, PDeviceNode)

	/** Tags of the channel's own parameters. */
	enum ChannelTags : int32
	{
		kSelectedTag = 4000,
		kRemotedTag = 4047,
	};

	/** Flag 0x8 (an automation owner); the display values are bound to the
	 * channel, disabled and not reported; the remoted value takes no part in
	 * linking. */
	PMixerChannel (const char8* name = nullptr, const char16* displayName = nullptr, FNode* parent = nullptr,
	               int32 order = 0);
	PMixerChannel (const PMixerChannel&) = delete;
	/** Releases the attached controllers, the sub-controller and the track
	 * provider. */
	~PMixerChannel () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return PDeviceNode::addRef (); }
	uint32 release () override { return PDeviceNode::release (); }

	/** Channels are copied by their concrete classes only: null here. */
	PDeviceNode* clone () const override { return nullptr; }
	/** The channels' order (see the file comment); 0 for other objects. */
	int32 compare (const CmObject* other) const override;
	/** The mixer index value is enabled exactly while above 0. */
	void updateFrom (CmObject* sender, int32 message) override;

	//--- PSoloHandler: the solo manager's callbacks. Here bookkeeping only
	// (the mute asked for holds, change kChanged is posted); concrete
	// channels that process audio apply it to their mute and solo values.
	bool applyMute (bool mute) override;

	//--- The node
	bool addChild (FNode* child) override { return PDeviceNode::addChild (child); }
	/** 1024 the name, 4014 read enable, 4013 write enable, bound to the
	 * channel; else the table. */
	UValue* getParameterValue (int32 tag) override;
	/** Whether the channel's selection parameter (kSelectedTag) is on. */
	bool isSelected ();
	/** "component:path" (or "/"), the attached controllers, "mixerIndex",
	 * "automationDiff", "usedInGroup", the injector, then the node's paths. */
	UValue* getValueByPath (const char8* path) override;
	void attachController (IController* controller) override;
	IController* getAttachedController () override { return firstController; }
	void attachSecondController (IController* controller) override;
	IController* getSecondController () override { return secondController; }
	/** The attached controllers' sub-views first. */
	CmObject* createSubView (CmObject* element, CmObject* description) override;
	/** "hasQBIController", "hasControlRoom", "hasSolo", "hasColor", the
	 * injector's features, then the node's. */
	bool queryFeature (const char8* name) override;
	/** "track", "qbicontroller", "insert-slots", "send-slots" (the folder's
	 * controller face, borrowed), else the injector's controllers. */
	FUnknown* getComponentByName (const char8* name) override;
	void fixUpNode () override {}

	//--- The channel
	int32 getOrder () const { return order; }
	/** Marks the mixer's channels for sorting when the order changes. */
	virtual void setOrder (int32 newOrder);
	virtual UValue* createChoiceValue (int32 kind) { return nullptr; }
	virtual int32 countConnections (CmObject* object, int32 flags) { return 0; }
	virtual FAttributes* storeConnections () { return nullptr; }
	virtual bool restoreConnections (FAttributes& attributes) { return false; }
	void setTrack (ITrackProvider* provider);
	ITrackProvider* getTrack () const { return trackProvider; }
	const FString& getLinkGroupId () const { return linkGroupId; }
	void setLinkGroupId (const char8* id) { linkGroupId.assign (id ? id : ""); }
	/** The link group's record of a member: the group it joined (and its
	 * id), or null (and no id) when it left. */
	void setChannelLinkGroup (PMixerGroup* group);
	PMixerGroup* getChannelLinkGroup () const { return linkGroup; }
	UIntValue* getMixerIndexValue () { return &mixerIndex; }
	UIntValue* getUsedInGroupValue () { return &usedInGroup; }
	UValueProxy* getAutomationDifference () { return &automationDifference; }
	UValue* getSelectedValue () { return &selected; }
	UValue* getRemotedValue () { return &remoted; }

	//--- IModifierHandler: 1028 (solo) sets the solo mode (and, turning
	// solo on with selectOnSoloFlag set, selects the channel alone), 4000
	// (selected) the pending selection mode.
	int32 handleModifierClick (FUnknown* value, int32 modifiers) override;
	//--- ISubControllerHandler: a change is posted to the device and
	// "SubController Changed" (unique) sent to it. The sub-controller is
	// the installed maker's (none: nothing is added, 1).
	int32 addSubController (FUnknown* component) override;
	int32 removeSubController () override;
	IController* getSubController () override;
	/** Makes the controller over a remote-control component: the user
	 * interface's plug-in controller (UPluginController), installed by the
	 * editors at start-up (hook "PMixerChannelSubController",
	 * editors/devices/psubcontrollermaker.cpp). The caller owns it. */
	using SubControllerMaker = FController* (*) (FUnknown* component);
	/** Installs the maker and answers the one before. Main thread. */
	static SubControllerMaker setSubControllerMaker (SubControllerMaker maker);
	//--- IMixerSelection
	void setPendingSelectionMode (int32 mode) override;
	int32 getPendingSelectionMode () override;
	void resetPendingSelectionMode () override;
	//--- ISlotFolderHost: the folders belong to the concrete channel.
	/** "hasFillerPreSlotN" ("hasFillerPostSlotN"): the rows the strips show
	 * of the folder's kind ("main"'s value "<kind>-pre", "-post") exceed its
	 * assigned pre-fader (post-fader) slots by N or more, and differ at all;
	 * "hasFreeSlot", "hasFreePreSlot", "hasFreePostSlot": true; else false. */
	bool querySlotFeature (FUnknown* folder, const char8* name) override;
	/** The assigned pre- and post-fader slots of each folder the channel has:
	 * "inserts-pre", "inserts-post", "sends-pre", "sends-post",
	 * "foldbacks-pre", "foldbacks-post". */
	void collectSlotCounts (FAttributes& list);

	//--- Process-wide
	static void setControllerInjector (IMixerChannelControllerInjector* injector);
	static IMixerChannelControllerInjector* getControllerInjector ();
	/** A count that moves on whenever what getValueByPath answers for a path
	 * may change: a controller attached or replaced on any channel, an
	 * injector installed. The channels' own paths answer members that live
	 * as long as the channel (a value that shows another's follows it as a
	 * proxy, the pointer stays), so a reader that asks often (the meter
	 * feed, at every tick) keeps the pointers it found while the count
	 * stands. Main thread. */
	static uint64 getPathGeneration ();

protected:
	int32 order = 0;
	PQuietIntValue mixerIndex {0, 100000};
	UValueProxy automationDifference;
	UValue selected;
	UValue remoted;
	FString linkGroupId;
	PMixerGroup* linkGroup = nullptr; ///< not counted; the group drops it when it goes
	PQuietIntValue usedInGroup {0, 100000};
	IController* firstController = nullptr;
	IController* secondController = nullptr;
	ITrackProvider* trackProvider = nullptr;
	FController* subController = nullptr;

	static IController* controllerOf (FUnknown* object);
	void subControllerChanged ();
};

//------------------------------------------------------------------------
// Selecting channels

/** Sets the channel's selection value (tag 4000); when it changed, or with
 * force, its mixer posts change 100 so that its selected-channel value
 * follows. Nothing for a channel without that value. */
void setMixerChannelSelected (PMixerChannel* channel, bool selected, bool force);
/** Mode 0 the pending mode (consumed), 1 exclusive, 2 range, 3 toggle (sets
 * selected); modes 1 and 2 need a list (the given one or the process-wide
 * provider) and select the channel. */
void selectMixerChannel (PMixerChannel* channel, bool selected, int32 mode, IMixerSelectionList* list);
/** The process-wide list provider (borrowed; null removes it). */
void setMixerSelectionList (IMixerSelectionList* list);
IMixerSelectionList* getMixerSelectionList ();
/** 2 with Shift (0x1), else 3 with Command (0x4), else 1. */
int32 selectionModeFromModifiers (int32 modifiers);
void setPendingSelectionMode (int32 mode);
int32 getPendingSelectionMode ();
void resetPendingSelectionMode ();
/** The preferences "Select Channel/Track on Solo" (off at start) and
 * "Select Channel/Track on Edit Settings" (on at start): a user's click that
 * turns a channel's solo on, or on its edit-settings button, selects that
 * channel alone. The flags live as long as the process. */
std::atomic<bool>& selectOnSoloFlag ();
std::atomic<bool>& selectOnEditFlag ();
/** The preference "Scroll to selected ...": 0 "Disabled", 1 "Channel" (the
 * track mixer windows bring a newly selected channel into view), 2 "Track"
 * (the track lists bring the track of a channel chosen in the mixer into
 * view), 3 "Channel and Track" (both; at start). Lives as long as the
 * process. */
std::atomic<int32>& scrollToSelectedMode ();
/** Whether the mode asks the mixer windows (1, 3) or the track lists (2, 3)
 * to scroll to what was selected. */
bool scrollsToSelectedChannel ();
bool scrollsToSelectedTrack ();
/** The channel selected alone among the provider's list (only it turned on
 * without a list). */
void selectChannelAlone (PMixerChannel* channel);
