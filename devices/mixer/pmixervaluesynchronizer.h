// Channel value linking: when the user edits a value of a mixer channel, the
// same value of other channels follows. The one process-wide synchronizer
// hears every user edit the value family reports to the application event
// hooks, finds the value at the same place below each channel to link (the
// other selected channels of the mixer in mode 2; link-group members in mode
// 1), bundles them with the edited value into a link set and moves them
// along: to the same position (absolute) or by the same amount on each
// value's linking scale (relative: volumes on their gain scale in dB, pans on
// their position), so that their differences stay.
//
// No loops: while the synchronizer writes, every reported edit is ignored
// (busy); a member that reports an edit while its set is active is put back
// to its set position; and the nodes it wrote stay "touched" during the
// gesture and for five idle passes after it, so the echoes of its own writes
// are not linked again. A continuous value's set lives from its begin-edit
// to its end-edit report, and the members' edit brackets follow the
// master's; any other value is linked once. All writes of one user action
// share one automation time (the edit-time hold, ended on the next delivery
// of posted messages).
//
// Holding Shift and Alt switches to mode 2 while held, Alt alone suspends
// linking; releasing every modifier restores the mode (never while a set is
// active). The controller component "channel-link" shows the mode to skins.
//
// Main thread only: edits, keys, idle, messages and device changes all arrive
// there; the busy flag is the only guard against re-entry.
#pragma once

#include "devices/studio/pstudio.h"
#include "values/fcontroller.h"
#include "values/iapplicationeventhook.h"
#include "objects/cmobject.h"

#include <vector>

class IValueTransformer;
class PDeviceNode;
class PMixerChannel;
class UValue;
class UValueContainer;

//------------------------------------------------------------------------
/** One edit's values: item 0 the master (the edited value), then the
 * members. */
class PLinkValueSet : public FObject
{
public:
	DECLARE_FCLASS (PLinkValueSet, FObject)

	struct SetItem
	{
		SetItem (UValue* value);
		SetItem (const SetItem& other);
		SetItem& operator= (const SetItem& other);
		~SetItem ();

		UValue* value = nullptr;                   ///< counted
		IValueTransformer* transformer = nullptr; ///< counted; null: the identity
		PDeviceNode* node = nullptr;               ///< the value's target when made
		double offset = 0;                         ///< position on the linking scale when made
		double last = 0;                           ///< normalized position after the last write

		double toScale (double normalized) const;
		double fromScale (double position) const;
	};

	PLinkValueSet (UValue* master, const std::vector<UValue*>& members);

	int32 countItems () const { return static_cast<int32> (items.size ()); }
	UValue* getMaster () const { return items.empty () ? nullptr : items[0].value; }
	UValue* getMember (int32 index) const;
	/** The members take the master's position (continuous) or value. */
	void applyAbsolute ();
	/** The members move by the master's movement on their scales; with a
	 * clip, the movement stops where the first member would pass its top
	 * (bottom), and the master is moved back to that point. */
	void applyRelative (bool clipTop, bool clipBottom);
	/** Every member's edit state follows the master's. */
	void syncEditBrackets ();
	/** Appends each member's target node that is a device node; true when
	 * any. */
	bool collectMemberNodes (std::vector<PDeviceNode*>& out) const;
	/** A member moved by someone else is put back to its last position
	 * (without telling its target); true when the value is a member. */
	bool holdMember (UValue* value);
	/** Drops the items of a node that goes, without touching their values
	 * (they may be gone with it); true when that was the master. */
	bool forgetNode (PDeviceNode* node);
	/** Every member still editing ends its edit. */
	void endMemberEdits ();

private:
	std::vector<SetItem> items;
};

//------------------------------------------------------------------------
class PMixerValueSynchronizer : public CmObject,
                                public IApplicationEventHook,
                                public IUserInterfaceEventHook,
                                public IDeviceDependent
{
public:
	DECLARE_CMCLASS (PMixerValueSynchronizer, CmObject)

	enum LinkModes : int32
	{
		kSuspended = 0,
		kLinkGroups = 1,
		kSelectedChannels = 2,
	};
	/** What it tells its dependents when the mode or the relative flag
	 * changes. */
	static constexpr int32 kModeChanged = 1;
	/** What the studio tells of a node that is taken out of its owner. */
	static constexpr int32 kRemoved = 3;
	/** Answer of onValueEdited for an echo that was held off. */
	static constexpr tresult kEchoIgnored = 4;

	/** Mode 1, relative; adds its key hook and then its value hook. */
	PMixerValueSynchronizer ();
	/** A copy with the same mode, flags, sets and touched nodes (no hooks of
	 * its own). */
	PMixerValueSynchronizer (const PMixerValueSynchronizer& other);
	/** Withdraws its posted messages and lets the sets go. */
	~PMixerValueSynchronizer () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** "finishGroupEdit" ends the edit-time hold (0); "Idle" counts idle
	 * passes and lets the touched nodes go on the fifth (1). */
	int32 handleMessage (FMessage* message) override;

	//--- The process-wide one
	/** Made on first use (unless singletons were released), released at exit. */
	static PMixerValueSynchronizer* instance ();
	/** The one made already, or null. */
	static PMixerValueSynchronizer* existing ();

	int32 getLinkMode () const { return linkMode; }
	/** From 0 the value hook and the studio dependent are added, to 0 they
	 * are removed, the touched nodes dropped and the active sets closed;
	 * dependents hear kModeChanged. */
	void setLinkMode (int32 mode);
	bool isRelative () const { return relative; }
	void setRelative (bool flag);
	int32 countActiveSets () const { return static_cast<int32> (activeSets.size ()); }
	int32 countTouchedNodes () const { return static_cast<int32> (touchedNodes.size ()); }
	/** Removes the key hook and suspends linking (the shut-down hook). */
	void shutdown ();

	/** A user edit of a value (see the file comment); kEchoIgnored for an
	 * echo held off, else 0. */
	tresult onValueEdited (UValue* value);
	/** The virtual keys 54 (Shift) and 56 (Alt) while no set is active; 1. */
	tresult onKeyDown (char16 character, uint8 virtualKey, uint8 modifiers) override;
	tresult onKeyUp (char16 character, uint8 virtualKey, uint8 modifiers) override;
	/** A node that goes (2, 3) leaves the touched nodes. */
	void onDeviceChanged (PDeviceNode* node, int32 change);

	//--- IApplicationEventHook: only value edits
	tresult onValueChanged (IValue* value) override;
	//--- IDeviceDependent
	void deviceChanged (IDevice2* device, int32 message) override;

	/** Virtual keys of the modifier presses. */
	static constexpr uint8 kShiftKey = 54;
	static constexpr uint8 kAltKey = 56;

private:
	int32 linkMode = kSuspended;
	bool relative = true;
	int32 savedMode = 0;
	bool busy = false;
	bool ownsHooks = false;
	std::vector<PLinkValueSet*> activeSets; ///< counted
	std::vector<PDeviceNode*> touchedNodes;
	int32 idleCount = 0;
	bool idleClient = false;

	void linkValueEdit (PDeviceNode* node, UValue* value);
	PLinkValueSet* buildSet (PMixerChannel* channel, PDeviceNode* node, UValue* value);
	void collectGroupMembers (PMixerChannel* channel, PDeviceNode* node, UValue* value,
	                          std::vector<PMixerChannel*>& out);
	void beginGroupEdit ();
	void closeSet (PLinkValueSet* set);
	void addTouched (PDeviceNode* node);
	void removeTouched (PDeviceNode* node);
	void clearTouched ();
	void setIdleClient (bool on);
	void setValueHook (bool on);
	static bool studioRunning ();
};

/** The process-wide synchronizer's mode (made on first use). */
int32 getLinkMode ();
void setLinkMode (int32 mode);

//------------------------------------------------------------------------
/** The component "channel-link": "suspend" (tag 0, on in mode 0), "ad-hoc"
 * (1, on in mode 2) and "absolute" (2, on while not relative). */
class PChannelLinkModeController : public FController
{
public:
	DECLARE_CMCLASS (PChannelLinkModeController, FController)

	PChannelLinkModeController ();
	PChannelLinkModeController (const PChannelLinkModeController& other);
	~PChannelLinkModeController () override;

	UValue* findValue (const char8* name) override;
	/** The synchronizer's kModeChanged sets the values again; a user edit of
	 * one of them switches the synchronizer. */
	void updateFrom (CmObject* sender, int32 message) override;

	enum Tags : int32
	{
		kSuspendTag = 0,
		kAdHocTag = 1,
		kAbsoluteTag = 2,
	};

private:
	UValueContainer* values;
	PMixerValueSynchronizer* synchronizer; ///< counted

	void readSynchronizer ();
};
