// The audio edit history of a clip: the replace commands of offline
// processing that changed its frames, kept with the clip. The commands come
// with the audio commands; until then a history is empty, stored and loaded
// in its container form.
#pragma once

#include "objects/cmlinkedlist.h"
#include "objects/cmobject.h"

class MDataNode;

/** Main thread. */
class PAudioEditHistory : public CmObject
{
public:
	DECLARE_CMCLASS (PAudioEditHistory, CmObject)

	explicit PAudioEditHistory (MDataNode* owner = nullptr);
	PAudioEditHistory (const PAudioEditHistory& other);

	int32 countEntries () const { return entries.size (); }
	/** Empties the history; a history that held entries marks its owner
	 * changed (0x8000) and tells it. */
	void clear ();
	void setOwner (MDataNode* newOwner) { owner = newOwner; }

	/** The entries in the container form (int16 ownership, int32 count,
	 * objects). */
	bool store (FArchive& archive) override;
	/** The same; a history whose first entry has no command reads as empty. */
	bool load (FArchive& archive) override;
	/** Each entry's command queued under "Edit History". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

private:
	CmLinkedList entries;
	MDataNode* owner; ///< borrowed
};
