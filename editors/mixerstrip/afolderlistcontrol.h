// The rack's list of used slots (skin control class "KpxSlotFolderInfo",
// bound to a folder's "infoList" value, whose target is the folder): a
// click pops up one item a used slot, inserts "i<n>: <plug-in>" (with
// "(Bypassed)" or "(Disable)", a separator before the first one after the
// fader) and sends "s<n>: <bus>" (with "(Disable)" and "(PreFader)"), or
// "No Effects". Choosing an item opens the slot's editor (a send's: the
// first insert's of the channel it feeds, ASendSlot::getFedEditValue); with Command
// alone it toggles an insert's bypass or a send's switch. Main thread.
#pragma once

#include "ui/controls/ucontrol.h"

class ASlotFolder;
class UMenu;

class AFolderListControl : public UControl
{
public:
	DECLARE_CMCLASS (AFolderListControl, UControl)

	explicit AFolderListControl (const URect& size = URect (), UValue* value = nullptr);
	AFolderListControl (const AFolderListControl& other) = default;

	/** The value's target when it is a folder (through a proxy's source); null otherwise. */
	ASlotFolder* getFolder () const;
	/** The items of the used slots (their index the tag, this control the
	 * target), or "No Effects" (tag 0, no target). */
	void fillMenu (UMenu& menu);
	/** The slot at the index: its editor opened, or with the modifiers
	 * exactly Command its bypass (insert) or switch (send) toggled, as the
	 * user's edit. False without such a slot. */
	bool choose (int32 index, int32 modifiers);

	bool onMouseDown (const UPoint& where) override;
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
};

/** Registers "KpxSlotFolderInfo" with the skin's control classes. */
bool registerFolderListControl ();
