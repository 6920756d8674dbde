// What the process channel asks of the main-thread mixer objects around it:
// the channel that owns it (tap panners, the meter selection, the listen
// position, the mute) and the slot folders it borrows (inserts, sends,
// outputs, foldbacks) with their slots. The mixer's channels, folders and
// slots answer them (mixer/kpxchannel.h, mixer/aslotfolder.h); the core
// includes no header of the mixer, and the mixer's objects include the
// process channel only where they build it.
//
// The slot change codes a slot sends its dependents (updateFrom) are
// declared here too: the process channel is one of those dependents.
//
// Main thread: the process channel calls them in its edits and
// notifications, never while a block runs.
#pragma once

#include "core/ftypes.h"

class IAutomationProcessor;
class CmObject;
class IKpxChannelSlotFolder;
class KpxOpEffect;
class KpxOpPatcher;
class UValue;

/** What a slot tells its dependents (the process channel among them). */
namespace ASlotChange {
constexpr int32 kTapTarget = 1000;         ///< the send's, output's or foldback's bus changed
constexpr int32 kTapOperator = 1001;       ///< the send's or output's operator (panner) changed
constexpr int32 kPrePost = 1002;           ///< a send moved before or behind the fader
constexpr int32 kSwitchedOn = 1003;        ///< a send, output or foldback was switched on
constexpr int32 kSwitchedOff = 1004;       ///< ... or off
constexpr int32 kLevel = 1005;             ///< a send's level changed
constexpr int32 kPluginAssigned = 1006;    ///< an insert slot got a plug-in
constexpr int32 kPluginRemoved = 1007;     ///< an insert slot lost its plug-in
constexpr int32 kSelection = 1008;         ///< (no engine meaning)
constexpr int32 kActiveChanging = 1009;    ///< the plug-in's active state is about to change
constexpr int32 kChangeDone = 1010;        ///< what 1009 announced is done, or a latency changed
constexpr int32 kEditorChanged = 1011;     ///< (no engine meaning)
constexpr int32 kBusesChanging = 1012;     ///< the plug-in's buses are about to change
constexpr int32 kArrangementChanged = 1013; ///< the plug-in's arrangement changed
constexpr int32 kRoutingChanged = 1014;    ///< the slot's routing changed
constexpr int32 kBypassChanged = 1015;     ///< an insert slot's bypass switch changed
} // namespace ASlotChange

/** One slot of a folder as the process channel sees it (ASlot). */
class IKpxChannelSlot
{
public:
	/** The folder that holds the slot; null while it is detached. */
	virtual IKpxChannelSlotFolder* getChannelFolder () const = 0;
	/** The position in the folder, from 0. */
	virtual int32 getIndex () const = 0;
	/** An insert slot's engine patcher; null for the other kinds. */
	virtual KpxOpPatcher* getPatcher () const = 0;
	/** The operator of the slot's plug-in; null when empty. */
	virtual KpxOpEffect* getEffectOperator () const = 0;
	virtual bool isActive () const = 0;
	virtual bool isOn () = 0;
	virtual void setOn (bool flag) = 0;
	/** An insert slot's bypass switch: a bypassed plug-in does not run (the
	 * strip shows it dimmed). */
	virtual bool isBypassed () = 0;
	virtual float getLevel () = 0;
	virtual void setLevel (float value) = 0;
	/** The slot sits before the fader (the folder argument as ISlot's). */
	virtual bool isPreFaderSlot () = 0;
	/** A plug-in slot (an insert or an instrument), not a send or output. */
	virtual bool isPluginSlot () const = 0;
	virtual void applyRequestedArrangements () = 0;
	/** Adds the watcher to the slot's dependents, or removes it. */
	virtual void watchSlot (CmObject* watcher, bool on) = 0;
	/** A send slot's automation, run with its tap; null for the others. */
	virtual IAutomationProcessor* getSendAutomation () = 0;

protected:
	~IKpxChannelSlot () = default;
};

/** The slot that tells its dependents now (ASlot::changed holds one while it
 * walks them): a dependent finds the sender's slot face here without a cast
 * across the hierarchy (a notification is answered for every slot a load
 * restores). Nested tellings stack; main thread. */
class KpxSlotTelling
{
public:
	KpxSlotTelling (const CmObject* sender, IKpxChannelSlot* slot);
	~KpxSlotTelling ();
	KpxSlotTelling (const KpxSlotTelling&) = delete;
	KpxSlotTelling& operator= (const KpxSlotTelling&) = delete;

	/** The slot face of the sender while it tells; null for any other sender. */
	static IKpxChannelSlot* slotOf (const CmObject* sender);

private:
	const CmObject* sender;
	IKpxChannelSlot* slot;
	const KpxSlotTelling* outer;
};

/** A rack of slots as the process channel sees it (ASlotFolder). */
class IKpxChannelSlotFolder
{
public:
	virtual int32 count () const = 0;
	/** The slot at the index; null outside the folder. */
	virtual IKpxChannelSlot* getChannelSlot (int32 index) const = 0;
	/** The slots before the fader (inserts). */
	virtual int32 getPreFaderCount () const = 0;

protected:
	~IKpxChannelSlotFolder () = default;
};

/** The mixer channel that owns a process channel (KPXChannel). */
class IKpxProcessChannelOwner
{
public:
	/** The meter selection's parameter (0: input, 1: post fader, 2: output). */
	static constexpr int32 kVuSelectTag = 4103;

	/** The owner's automation, run by the channel's automation pass. */
	virtual IAutomationProcessor* getAutomationProcessor () = 0;
	/** A send's or output's panner changed (the owner reshapes it). */
	virtual void tapPannerChanged (IKpxChannelSlot* slot) = 0;
	/** The taps were rebuilt: the owner sets its tap panners anew. */
	virtual void updateTapPanners () = 0;
	/** Send i feeds another bus (or none) or was switched on or off, by
	 * whatever path (the owner's routing, a bus that goes): the owner's
	 * links to what the send reaches follow (its solo links). */
	virtual void sendRouteChanged (int32 index) = 0;
	/** The owner's parameter of the tag; null without one. */
	virtual UValue* getOwnerParameter (int32 tag) = 0;
	/** 0 while the channel listens before the fader. */
	virtual UValue& getListenPosValue () = 0;

protected:
	~IKpxProcessChannelOwner () = default;
};
