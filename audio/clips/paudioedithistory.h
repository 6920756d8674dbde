// The audio edit history of a clip: the replace commands of offline
// processing that changed its frames, kept with the clip and stored with it,
// so that the changes stay traceable after the project was saved.
#pragma once

#include "objects/cmlinkedlist.h"
#include "objects/cmobject.h"

class MDataNode;
class PAudioCommand;

/** One entry: the place of its edit in today's frames of the clip and the
 * command (counted). Binary form (class version 0): the command object. */
class PAudioEditData : public CmObject
{
	DECLARE_CMCLASS (PAudioEditData, CmObject)
public:
	PAudioEditData () = default;
	/** Takes a reference on the command. */
	explicit PAudioEditData (PAudioCommand* command);
	PAudioEditData (const PAudioEditData& other);
	~PAudioEditData () override;

	/** The same entry, or the entry's command. */
	bool isEqual (const CmObject* other) const override;
	bool store (FArchive& archive) override;
	/** A stored object that is no audio command fails. */
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	PAudioCommand* getCommand () const { return command; }
	/** Frames the edit touches: a replace command's length change when
	 * negative, else its frame count; other commands their frame count plus
	 * length change. 0 for a negative answer when clamped. */
	int64 getAffectedLength (bool clamp) const;
	const char16* getName () const;
	bool isActive () const;
	void setActive (bool on);
	int64 frame = 0;

private:
	PAudioCommand* command = nullptr;
};

/** Main thread. */
class PAudioEditHistory : public CmObject
{
public:
	DECLARE_CMCLASS (PAudioEditHistory, CmObject)

	explicit PAudioEditHistory (MDataNode* owner = nullptr);
	PAudioEditHistory (const PAudioEditHistory& other);
	/** The listed commands lose their clip (see PAudioCommand). */
	~PAudioEditHistory () override;

	int32 countEntries () const { return entries.size (); }
	PAudioEditData* getEntry (int32 index) const;
	/** Empties the history; a history that held entries marks its owner
	 * changed (0x8000) and tells it. */
	void clear ();
	void setOwner (MDataNode* newOwner) { owner = newOwner; }
	/** A new entry for the command (a reference of its own); the owner is
	 * marked changed (0x8000). */
	bool addEntry (PAudioCommand* command);
	/** False when no entry holds the command. */
	bool removeEntry (PAudioCommand* command);
	/** Every entry's frame becomes the place of its edit in today's frames:
	 * later edits that inserted or removed frames before it move it. */
	void renumber ();

	/** Set while the history applies its entries again to rebuilt audio:
	 * the replace commands then leave the history alone. Main thread. */
	static bool reapplying;

	/** The entries in the container form (int16 ownership, int32 count,
	 * objects). */
	bool store (FArchive& archive) override;
	/** The same; a history whose first entry has no command reads as empty. */
	bool load (FArchive& archive) override;
	/** Each entry's command queued under "Edit History". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

private:
	void detachCommands ();
	/** Loaded commands get the owner as their clip. */
	void attachCommands ();
	void storeClips (bool on);

	CmLinkedList entries;
	MDataNode* owner; ///< borrowed
};

