// Slot filters and slot queries: which slots of a channel's slot folder are
// assigned or empty, before or after the fader, and the named questions the
// channel strips ask of a folder ("usedPreSlot2": the second assigned
// pre-fader slot; "hasUsedPostSlot1": is there one assigned post-fader
// slot; "hasFillerPreSlot1": does the strip need a filler row to stay in
// line with the strips that show more rows). Names with a number end in its
// decimal digits (none: 0); prefixes are case-sensitive.
//
// Stateless; main thread.
#pragma once

#include "core/ftypes.h"

class FUnknown;
class IController;
class ISlot;
class ISlotFolder;

/** Classifies one slot of a folder. */
class ISlotFilter
{
public:
	virtual ~ISlotFilter () = default;
	virtual bool accepts (ISlot* slot, FUnknown* folder) const = 0;
};

class AssignedPreFaderSlotFilter : public ISlotFilter
{
public:
	bool accepts (ISlot* slot, FUnknown* folder) const override;
};

class AssignedPostFaderSlotFilter : public ISlotFilter
{
public:
	bool accepts (ISlot* slot, FUnknown* folder) const override;
};

class EmptySlotFilter : public ISlotFilter
{
public:
	bool accepts (ISlot* slot, FUnknown* folder) const override;
};

class EmptyPreFaderSlotFilter : public ISlotFilter
{
public:
	bool accepts (ISlot* slot, FUnknown* folder) const override;
};

class EmptyPostFaderSlotFilter : public ISlotFilter
{
public:
	bool accepts (ISlot* slot, FUnknown* folder) const override;
};

/** The folder's slots the filter accepts (the count is read again after
 * every slot; positions without a slot count for no filter). 0 for a
 * folder without the slot folder face. */
int32 countFilteredSlots (FUnknown* folder, const ISlotFilter& filter);
/** "usedPreSlotN", "usedPostSlotN" (the N-th from 1), "freeSlot",
 * "freePreSlot", "freePostSlot": that slot's controller face with a
 * reference for the caller; null for other names, N = 0, too few slots or a
 * slot without the face. */
IController* findSlotByName (FUnknown* folder, const char8* name);
/** "hasUsedPreSlotN", "hasUsedPostSlotN": at least N such slots; other names
 * go to the folder's host channel (false without one). */
bool querySlotFolderFeature (FUnknown* folder, const char8* name);
/** The folder's parent node as a controller, when the folder and its parent
 * are device nodes; borrowed. */
IController* getSlotFolderHostController (FUnknown* folder);
/** The number at the end of the name; 0 without digits. */
int32 slotNameNumber (const char8* name);
