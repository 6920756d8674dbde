// The audio edit history of a clip: the replace commands of offline
// processing that changed its frames, kept with the clip and stored with it,
// so that the changes stay traceable after the project was saved.
#pragma once

#include "core/iptr.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmobject.h"

#include <vector>

class FNPathMapper;
class GAction;
class MAudioEvent;
class MDataNode;
class MMacroCommand;
class PAudioClip;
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
	/** Empties the history after taking every undo step that holds one of
	 * its commands out of the project's history (the application's without
	 * a root); a history that held entries marks its owner changed (0x8000)
	 * and tells it. Nothing without an owner. */
	void clear ();
	/** Offers the mappers in turn to every entry's command until the
	 * command answers true for one of them. */
	void relocateFiles (const std::vector<const FNPathMapper*>& mappers, bool force);

	/** Edits of one entry. */
	enum EditKind : int32
	{
		kRemoveEntry = 0,
		kModifyEntry = 1,
		kSwitchOff = 2,
		kSwitchOn = 3,
	};
	/** The entry is this history's and has a command; switching off needs an
	 * active command, switching on an inactive one; every later entry must
	 * be inactive or change no length (its frames stay where they are). */
	bool canEditEntry (PAudioEditData* entry, int32 kind) const;
	/** Removes an entry or switches it off or on: the later entries are
	 * undone from the last, the change is applied, the later ones done again
	 * over fresh undo material (reapplying set meanwhile), the undo steps
	 * of a removed command leave the project's history, the history is
	 * renumbered and the clip's image rebuilt. A removal asks first. Refused
	 * with an alert when canEditEntry says no; a replace command has no
	 * parameters to modify, so a modification is always refused. */
	bool editEntry (PAudioEditData* entry, int32 kind);
	/** The clip is not being recorded into, its first file exists, and every
	 * entry's command is active. */
	bool canRebuild () const;
	/** The clip's cluster becomes one over its first file alone and every
	 * entry's command runs again in order; then the image is rebuilt. */
	bool rebuildFromFirstFile ();

	/** What the history's and the versioner's questions show: (text, button
	 * 1, 2, 3, out "don't ask again" or null) -> the button, 0 for none. */
	using AlertHook = int32 (*) (const char16* text, const char16* button1, const char16* button2, const char16* button3,
	                             bool* notAgain);
	/** Replaces the alerts (tests); null restores them. Answers the one
	 * before. Main thread.
	 * The program leaves it unset: without one the program's alerts ask. */
	static AlertHook setAlertHook (AlertHook hook);
	static int32 alert (const char16* text, const char16* button1, const char16* button2 = nullptr,
	                    const char16* button3 = nullptr, bool* notAgain = nullptr);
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
	PAudioClip* ownerClip () const;
	/** Takes the undo steps that hold the command out of the project's history. */
	void forgetUndoSteps (PAudioCommand* command);
	void detachCommands ();
	/** Loaded commands get the owner as their clip. */
	void attachCommands ();
	void storeClips (bool on);

	CmLinkedList entries;
	MDataNode* owner; ///< borrowed
};


/** Decides whether processing an event whose clip other events share makes a
 * new version of the clip: the other events then play a whole copy of it
 * (the old audio, with the old history number), and only the edited event
 * keeps the clip the processing changes. Steered by the preference "New
 * Version Mode" of the settings group "Audio" (0 ask, 1 always a new
 * version, 2 never). No editor starts it yet. Main thread. */
class SharedClipVersioner
{
public:
	explicit SharedClipVersioner (bool noPrompt = false);
	~SharedClipVersioner ();
	SharedClipVersioner (const SharedClipVersioner&) = delete;
	SharedClipVersioner& operator= (const SharedClipVersioner&) = delete;

	enum Mode : int32
	{
		kAsk = 0,
		kAssumeNewVersions = 1,
		kAssumeSkipping = 2,
	};
	static int32 getMode ();
	static void setMode (int32 mode);

	/** Remembers the event and its clip; when the clip has two events or
	 * more and a new version may be wanted, makes the copy (its children
	 * selected as the clip's are). */
	void prepare (MAudioEvent* event);
	/** Fills the macro with a clip replace command for every other event of
	 * the clip (the first managing the copy's pool entry) and the history
	 * number exchange; asks first in mode 0 when ask is set. False only when
	 * the user cancels. Without a copy or ask nothing is built (true). */
	bool buildCommands (MMacroCommand& macro, bool ask);
	/** A macro of buildCommands joins the action when it holds commands;
	 * without an action only the preparation ends. False when cancelled. */
	bool commit (GAction* action, bool ask);
	/** The copy is dropped. */
	void takeNewClip ();

	PAudioClip* getNewClip () const { return newClip.get (); }
	bool isPrepared () const { return prepared; }

private:
	IPtr<MAudioEvent> event;
	IPtr<PAudioClip> newClip;
	IPtr<PAudioClip> clip;
	bool noPrompt;
	bool prepared = false;
};
