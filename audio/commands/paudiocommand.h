// Audio commands that change the frames of a clip. PAudioCommand is the base
// of every command that edits a range of a clip's audio; PAudioReplaceCommand
// removes, inserts or replaces a range of the clip's cluster and can give the
// old frames back. Replace commands are also the entries of the clip's edit
// history, which is stored with the project, so they are persistent.
#pragma once

#include "core/fstring.h"
#include "model/commands/mcommand.h"

class AudioCluster;
class AudioStream;
class FNPathMapper;
class PAudioClip;

/** The clip is counted only while the command stands outside the clip's
 * edit history (new or undone): the history belongs to the clip, so a
 * counted reference from inside it would keep the clip alive for ever. A
 * clip that goes while its history lists the command detaches it
 * (clipGone); a detached command fails do and undo.
 *
 * Binary form (class version 1): the clip, the undo material (an
 * AudioCluster or null), int32 start frame, int32 frame count, int32 length
 * change, int16 flags (read from version 1 on).
 *
 * Main thread. */
class PAudioCommand : public MCommand
{
	DECLARE_ABSTRACT_CMCLASS (PAudioCommand, MCommand)
public:
	enum Flags : uint16
	{
		kNoRenumber = 0x1, ///< the edit history leaves its length change out
		kInactive = 0x2,   ///< switched off in the edit history
	};

	PAudioCommand () = default;
	PAudioCommand (PAudioClip* clip, int64 start, int64 count);
	PAudioCommand (const PAudioCommand& other);
	~PAudioCommand () override;

	bool store (FArchive& archive) override;
	/** A count the 32-bit fields cannot hold, or a negative one, fails. */
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	void setClip (PAudioClip* clip);
	PAudioClip* getClip () const { return clip; }
	/** The clip left the process while the command was in its history. */
	void clipGone ();
	/** The clip whose history lists the command (not counted). */
	void attachToHistoryOf (PAudioClip* owner);
	/** Inside its clip's stored history the command writes no clip: the
	 * archive cannot point back into an object it is still reading, and the
	 * history gives its commands their clip when it is loaded. */
	void setStoresClip (bool on) { storesClip = on; }
	virtual const char16* getName () const = 0;
	virtual bool prepareUndoData () { return true; }
	/** State new again, the undo material released. */
	void discardUndoData ();
	virtual bool prepareRedoData () { return false; }
	int32 reservedQueryA () const { return 0; }
	int32 reservedQueryB () const { return 0; }
	virtual bool relocateFiles (const FNPathMapper& mapper, bool force);
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	bool isActive () const { return (audioFlags & kInactive) == 0; }
	void setActive (bool on) { audioFlags = on ? (audioFlags & ~kInactive) : (audioFlags | kInactive); }

	int64 getStartFrame () const { return startFrame; }
	int64 getFrameCount () const { return frameCount; }
	int64 getLengthChange () const { return lengthChange; }
	uint16 getAudioFlags () const { return audioFlags; }
	void setAudioFlags (uint16 value) { audioFlags = value; }
	AudioCluster* getUndoMaterial () const { return undoMaterial; }

protected:
	/** Counts the clip (or stops counting it) as the command leaves (enters)
	 * the clip's history. */
	void countClip (bool on);
	void setUndoMaterial (AudioCluster* material);

	PAudioClip* clip = nullptr;
	AudioCluster* undoMaterial = nullptr; ///< counted
	int64 startFrame = 0;
	int64 frameCount = 0;
	int64 lengthChange = 0;
	uint16 audioFlags = 0;
	bool clipCounted = false;
	bool storesClip = true;
};

/** Frame count 0 with frames to insert inserts; a frame count without
 * frames to insert removes; both replace (the counts may differ).
 *
 * Binary form (class version 1): PAudioCommand's, then the inserted stream
 * (or null), int32 inserted frame count, the name. Version 0 stored the two
 * counts the other way round. */
class PAudioReplaceCommand : public PAudioCommand
{
	DECLARE_CMCLASS (PAudioReplaceCommand, PAudioCommand)
public:
	PAudioReplaceCommand () = default;
	/** Takes over the caller's reference on the stream. */
	PAudioReplaceCommand (PAudioClip* clip, int64 start, int64 count, int64 insertedCount, AudioStream* inserted);
	/** Shares the undo material and the inserted stream. */
	PAudioReplaceCommand (const PAudioReplaceCommand& other);
	~PAudioReplaceCommand () override;

	static PAudioReplaceCommand* newInsert (PAudioClip* clip, int64 start, int64 count);
	static PAudioReplaceCommand* newReplace (PAudioClip* clip, int64 start, int64 count);
	static PAudioReplaceCommand* newRemove (PAudioClip* clip, int64 start, int64 count);

	/** Inactive: nothing, true. Fails (nothing changed) when the cluster is
	 * shorter than the range. */
	bool doIt () override;
	/** Never fails: without usable undo material the frames of the
	 * cluster's primary stream at the same place come back. */
	bool undoIt () override;
	bool redoIt () override { return doIt (); }

	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	const char16* getName () const override { return name.text16 (); }
	void setName (const char16* text);
	bool prepareUndoData () override;
	bool prepareRedoData () override;
	bool relocateFiles (const FNPathMapper& mapper, bool force) override;
	/** A new command keeps a copy of the clip's frames from the start to the end. */
	void keepTail ();
	void notifyRangeReplaced (int64 start, int64 count);
	void notifyRangeChanged (int64 start, int64 count);

	int64 getInsertedCount () const { return insertedCount; }
	AudioStream* getInserted () const { return inserted; }

private:
	/** Dirty range, history entry, change marks and notification. */
	void finishChange ();

	AudioStream* inserted = nullptr; ///< counted
	int64 insertedCount = 0;
	String name;
};
