/*
 * Edits a range of a clip's cluster: takes frameCount frames out at startFrame, puts insertedCount
 * frames in at the same place, and reverses this from material copied beforehand. The do and undo
 * paths both end in finishChange, which tells the direction from the command's state, updates the
 * clip's edit history and marks the clip changed. The clip pointer is counted while the command
 * stands alone and bare while a history lists it, whereas undo material and inserted stream are
 * held by reference throughout. Frame numbers are 64 bits wide in memory but 32 bits in the
 * archive.
 */
#include "audio/commands/paudiocommand.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioedithistory.h"
#include "audio/events/mfade.h"
#include "audioformats/streams/audiocluster.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <limits>

DEFINE_ABSTRACT_FCLASS (PAudioCommand, &MCommand::metaClass, 1);
DEFINE_COMMAND_CLASS (PAudioReplaceCommand, &PAudioCommand::metaClass, 1);

namespace {

template <class T> void replaceCounted (T*& slot, T* value)
{
	if (value == slot)
		return;
	// The new object is counted before the old one is released, in case the old one holds the last
	// reference to it.
	if (value)
		value->addRef ();
	if (slot)
		slot->release ();
	slot = value;
}

bool fitsInt32 (int64 value)
{
	// 2147483647 still fits; 2147483648 does not, and a plain cast would store it as a negative
	// number.
	return value >= std::numeric_limits<int32>::min () && value <= std::numeric_limits<int32>::max ();
}

/** A stored count: non-negative. */
bool readCount (FStream& stream, int64& value)
{
	int32 word = 0;
	if (!stream.readInt32 (word) || word < 0)
		return false;
	value = word;
	return true;
}

} // namespace

//------------------------------------------------------------------------------------------------
// PAudioCommand
//------------------------------------------------------------------------------------------------

PAudioCommand::PAudioCommand (PAudioClip* clip, int64 start, int64 count) : startFrame (start), frameCount (count)
{
	setClip (clip);
}

PAudioCommand::PAudioCommand (const PAudioCommand& other)
: MCommand (other), startFrame (other.startFrame), frameCount (other.frameCount), lengthChange (other.lengthChange),
  audioFlags (other.audioFlags)
{
	// The copy counts the clip for itself, even when the original is listed in a history and holds
	// only a bare pointer. The undo material is shared, not duplicated.
	setClip (other.clip);
	setUndoMaterial (other.undoMaterial);
}

PAudioCommand::~PAudioCommand ()
{
	setUndoMaterial (nullptr);
	countClip (false);
}

void PAudioCommand::countClip (bool on)
{
	// The flag makes repeated calls harmless: a second countClip (true) adds no further reference,
	// and a release happens only for a reference taken here.
	if (on == clipCounted || !clip)
		return;
	clipCounted = on;
	if (on)
		clip->addRef ();
	else
		clip->release ();
}

void PAudioCommand::setClip (PAudioClip* value)
{
	// The old clip has to be released while the pointer still names it; after the assignment the
	// release would hit the new clip.
	countClip (false);
	clip = value;
	countClip (true);
}

void PAudioCommand::clipGone ()
{
	// A counted clip cannot go away under the command, so only a bare pointer is cleared. Later
	// calls then find null and refuse or skip their work.
	if (!clipCounted)
		clip = nullptr;
}

void PAudioCommand::attachToHistoryOf (PAudioClip* owner)
{
	// From here on the pointer is bare, and clipGone has to be called before the clip dies.
	countClip (false);
	clip = owner;
}

void PAudioCommand::setUndoMaterial (AudioCluster* material)
{
	replaceCounted (undoMaterial, material);
}

void PAudioCommand::discardUndoData ()
{
	// Back in kNew, the next doIt copies the removed frames afresh instead of relying on earlier
	// material.
	setState (GActionState::kNew);
	setUndoMaterial (nullptr);
}

bool PAudioCommand::relocateFiles (const FNPathMapper& mapper, bool force)
{
	return undoMaterial && undoMaterial->relocate (mapper, force);
}

void PAudioCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, clip, nullptr);
}

bool PAudioCommand::store (FArchive& archive)
{
	// All three numbers are checked before the first write, so a refused command leaves no partial
	// record in the archive.
	if (!fitsInt32 (startFrame) || !fitsInt32 (frameCount) || !fitsInt32 (lengthChange))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	archive.writeObject (storesClip ? clip : nullptr);
	archive.writeObject (undoMaterial);
	FStream* stream = archive.getStream ();
	stream->writeInt32 ((int32)startFrame);
	stream->writeInt32 ((int32)frameCount);
	stream->writeInt32 ((int32)lengthChange);
	stream->writeInt16 ((int16)audioFlags);
	return archive.checkStatus () == FArchive::kOk;
}

bool PAudioCommand::load (FArchive& archive)
{
	const int32 version = storedVersionOf (archive, PAudioCommand::metaClass);
	CmObject* object = archive.readObject ("PAudioClip");
	auto* loadedClip = object ? FCast<PAudioClip> (object) : nullptr;
	// Outside a history the command counts its clip (see the class); inside
	// one it was stored without a clip and the history attaches it.
	setClip (loadedClip);
	// The read hands over a reference; setClip has taken its own by now, so this one is given
	// back. An object of the wrong class is dropped here too.
	if (object)
		object->release ();
	if (archive.checkStatus () != FArchive::kOk)
		return false;
	object = archive.readObject ("AudioCluster");
	auto* material = object ? FCast<AudioCluster> (object) : nullptr;
	setUndoMaterial (material);
	if (object)
		object->release ();
	if (archive.checkStatus () != FArchive::kOk)
		return false;
	FStream* stream = archive.getStream ();
	int32 start = 0, change = 0;
	int16 storedFlags = 0;
	bool ok = stream->readInt32 (start) && start >= 0 && readCount (*stream, frameCount) && stream->readInt32 (change);
	// Version 0 records end before the flags. Reading them there would eat into the data that
	// follows, so the flags stay 0.
	if (ok && version > 0)
		ok = stream->readInt16 (storedFlags);
	if (!ok)
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	startFrame = start;
	lengthChange = change;
	audioFlags = (uint16)storedFlags;
	return archive.checkStatus () == FArchive::kOk;
}

bool PAudioCommand::storeAttributes (FAttributes& attributes)
{
	if (clip && storesClip)
		attributes.setObject ("Clip", clip, false);
	if (undoMaterial)
		attributes.setObject ("Undo", undoMaterial, false);
	attributes.setInt ("Start Frame", startFrame);
	attributes.setInt ("Frames", frameCount);
	attributes.setInt ("Inserted Frames", lengthChange);
	attributes.setInt ("Flags", audioFlags);
	return true;
}

bool PAudioCommand::loadAttributes (FAttributes& attributes)
{
	CmObject* object = attributes.getObject ("Clip", "PAudioClip");
	setClip (object ? FCast<PAudioClip> (object) : nullptr);
	if (object)
		object->release ();
	object = attributes.getObject ("Undo", "AudioCluster");
	setUndoMaterial (object ? FCast<AudioCluster> (object) : nullptr);
	if (object)
		object->release ();
	int64 start = 0, count = 0, change = 0;
	int16 storedFlags = 0;
	attributes.getInt64 ("Start Frame", start);
	attributes.getInt64 ("Frames", count);
	attributes.getInt64 ("Inserted Frames", change);
	attributes.getInt16 ("Flags", storedFlags);
	// The numbers are checked together before any is assigned, so a refusal leaves the old ones
	// standing. The clip and the undo material have already been replaced by then.
	if (start < 0 || count < 0 || !fitsInt32 (start) || !fitsInt32 (count) || !fitsInt32 (change))
		return false;
	startFrame = start;
	frameCount = count;
	lengthChange = change;
	audioFlags = (uint16)storedFlags;
	return true;
}

//------------------------------------------------------------------------------------------------
// PAudioReplaceCommand
//------------------------------------------------------------------------------------------------

PAudioReplaceCommand::PAudioReplaceCommand (PAudioClip* clip, int64 start, int64 count, int64 insertedCount,
                                            AudioStream* stream)
: PAudioCommand (clip, start, count), inserted (stream), insertedCount (insertedCount)
{
}

PAudioReplaceCommand::PAudioReplaceCommand (const PAudioReplaceCommand& other)
: PAudioCommand (other), insertedCount (other.insertedCount), name (other.name)
{
	replaceCounted (inserted, other.inserted);
	// The state has to travel with the undo material: a copy in kNew would drop that material on
	// its next doIt.
	setState (const_cast<PAudioReplaceCommand&> (other).getState ());
}

PAudioReplaceCommand::~PAudioReplaceCommand ()
{
	// Gives back the stream reference, which the constructor takes over from its caller without
	// counting and the copy constructor adds for itself.
	replaceCounted (inserted, static_cast<AudioStream*> (nullptr));
}

PAudioReplaceCommand* PAudioReplaceCommand::newInsert (PAudioClip* clip, int64 start, int64 count)
{
	// No stream is given yet, so doIt fails for a count above 0 until the command has one. The
	// same holds for newReplace; newRemove needs none.
	return new PAudioReplaceCommand (clip, start, 0, count, nullptr);
}

PAudioReplaceCommand* PAudioReplaceCommand::newReplace (PAudioClip* clip, int64 start, int64 count)
{
	return new PAudioReplaceCommand (clip, start, count, count, nullptr);
}

PAudioReplaceCommand* PAudioReplaceCommand::newRemove (PAudioClip* clip, int64 start, int64 count)
{
	return new PAudioReplaceCommand (clip, start, count, 0, nullptr);
}

void PAudioReplaceCommand::setName (const char16* text)
{
	name.assign (text ? text : u"");
}

bool PAudioReplaceCommand::doIt ()
{
	// An inactive command reports success without touching the clip, so it does not stop a run of
	// steps.
	if (!isActive ())
		return true;
	AudioCluster* cluster = clip ? clip->getCluster () : nullptr;
	if (!cluster || startFrame < 0 || frameCount < 0 || insertedCount < 0)
		return false;
	// Checked before anything is removed: a stream that is absent, does not open or is too short
	// fails the step with the cluster untouched.
	if (insertedCount > 0 && (!inserted || !inserted->open () || inserted->getFrameCount () < insertedCount))
		return false;
	if (frameCount > 0)
	{
		if (cluster->getFrameCount () < startFrame + frameCount)
			return false;
		// A first do must not trust material left from earlier, as the cluster may have changed
		// since. A redo keeps what the first do copied.
		if (getState () == GActionState::kNew)
			setUndoMaterial (nullptr);
		if (!undoMaterial)
		{
			AudioCluster* copy = cluster->copyRange (startFrame, frameCount);
			setUndoMaterial (copy);
			if (copy)
				copy->release ();
		}
		if (!cluster->removeRange (startFrame, frameCount))
			return false;
		// With unequal counts the clip hears of two steps: replacing 100 frames at 500 by 30
		// reports -100 and then 30, both at 500. With equal counts nothing after the range moves,
		// so one onRangeChanged follows the insertion instead.
		if (frameCount != insertedCount)
			clip->onRangeReplaced (startFrame, -frameCount);
	}
	if (insertedCount > 0)
	{
		cluster->insertRange (startFrame, insertedCount, inserted, 0);
		if (frameCount == insertedCount)
			clip->onRangeChanged (startFrame, insertedCount);
		else
			clip->onRangeReplaced (startFrame, insertedCount);
	}
	lengthChange = insertedCount - frameCount;
	finishChange ();
	return true;
}

bool PAudioReplaceCommand::undoIt ()
{
	if (!isActive ())
		return true;
	AudioCluster* cluster = clip ? clip->getCluster () : nullptr;
	if (!cluster)
		return false;
	if (insertedCount > 0)
	{
		// Mirrors doIt: the inserted frames go first, so that the old ones return to the same
		// start.
		cluster->removeRange (startFrame, insertedCount);
		if (frameCount != insertedCount)
			clip->onRangeReplaced (startFrame, -insertedCount);
	}
	if (frameCount > 0)
	{
		if (undoMaterial && undoMaterial->open ())
			cluster->insertRange (startFrame, frameCount, undoMaterial, 0);
		else if (AudioStream* primary = cluster->getFirstStream ())
		{
			// The primary stream's own frames of the same place come back.
			auto* original = new AudioCluster (primary);
			// Cuts the front off so that frame 0 of the temporary cluster is startFrame of the
			// primary stream. With start 1000, count 200 and a stream of 5000 frames, 4000 remain
			// and the first 200 are inserted.
			if (startFrame > 0)
				original->removeRange (0, startFrame);
			if (original->getFrameCount () >= frameCount)
				cluster->insertRange (startFrame, frameCount, original, 0);
			else
				cluster->insertRange (startFrame, frameCount, nullptr, 0);
			original->release ();
		}
		else
			cluster->insertRange (startFrame, frameCount, nullptr, 0);
		if (frameCount == insertedCount)
			clip->onRangeChanged (startFrame, frameCount);
		else
			clip->onRangeReplaced (startFrame, frameCount);
	}
	lengthChange = frameCount - insertedCount;
	finishChange ();
	return true;
}

void PAudioReplaceCommand::finishChange ()
{
	// The state still describes the time before this step: kDone means the change is being taken
	// back. For 100 frames replaced by 30, a do has lengthChange -70 and dirties start to start +
	// 30; the undo has +70 and dirties start to start + 100.
	const bool undoing = getState () == GActionState::kDone;
	if (undoing)
		clip->extendDirtyRange (startFrame, startFrame + frameCount);
	else
		clip->extendDirtyRange (startFrame, startFrame + frameCount + lengthChange);
	PAudioClip* target = clip;
	// The clip stays alive through this change: the caller acts on it.
	target->addRef ();
	// While the history reapplies its commands, its list must not change under it, so listing,
	// clip counting, stream removal and the notification are left out. The dirty range and the
	// change marks are still set.
	if (!PAudioEditHistory::reapplying)
	{
		if (PAudioEditHistory* history = target->getEditHistory ())
		{
			// A command is listed once: after a do or redo, never after an undo.
			history->removeEntry (this);
			if (!undoing)
				history->addEntry (this);
			history->renumber ();
		}
		// Listed in the clip's history, the command no longer counts the clip.
		countClip (undoing);
	}
	target->markChanged (0x403);
	if (!PAudioEditHistory::reapplying)
		target->getCluster ()->removeUnusedStreams ();
	if (lengthChange != 0)
		target->markChanged (0x4000);
	if (!PAudioEditHistory::reapplying)
		target->notifyChanged (1);
	target->release ();
}

bool PAudioReplaceCommand::prepareUndoData ()
{
	// Having no material is fine only when no frames were taken out.
	if (undoMaterial)
		return undoMaterial->open ();
	return frameCount == 0;
}

bool PAudioReplaceCommand::prepareRedoData ()
{
	if (frameCount == 0)
		return true;
	return inserted && inserted->open ();
}

bool PAudioReplaceCommand::relocateFiles (const FNPathMapper& mapper, bool force)
{
	// Both parts are always relocated; joining the calls with || would skip the inserted stream
	// once the undo material had moved.
	bool moved = PAudioCommand::relocateFiles (mapper, force);
	if (inserted && inserted->relocate (mapper, force))
		moved = true;
	return moved;
}

void PAudioReplaceCommand::keepTail ()
{
	if (getState () == GActionState::kNew)
		setUndoMaterial (nullptr);
	AudioCluster* cluster = clip ? clip->getCluster () : nullptr;
	if (frameCount > 0 && !undoMaterial && cluster)
	{
		// The copy runs to the end of the cluster, not just over frameCount: start 100 in a
		// cluster of 1000 frames keeps 900. A start at or past the end keeps nothing.
		int64 tail = cluster->getFrameCount () - startFrame;
		if (tail > 0)
			if (AudioCluster* copy = cluster->copyRange (startFrame, tail))
			{
				setUndoMaterial (copy);
				copy->release ();
			}
	}
}

void PAudioReplaceCommand::notifyRangeReplaced (int64 start, int64 count)
{
	if (clip)
		clip->onRangeReplaced (start, count);
}

void PAudioReplaceCommand::notifyRangeChanged (int64 start, int64 count)
{
	if (clip)
		clip->onRangeChanged (start, count);
}

bool PAudioReplaceCommand::store (FArchive& archive)
{
	if (!PAudioCommand::store (archive))
		return false;
	if (!fitsInt32 (insertedCount))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	archive.writeObject (inserted);
	archive.getStream ()->writeInt32 ((int32)insertedCount);
	writeStringToArchive (name, archive);
	return archive.checkStatus () == FArchive::kOk;
}

bool PAudioReplaceCommand::load (FArchive& archive)
{
	// Taken before the base part reads its nested objects from the same archive; the swap at the
	// end depends on it.
	const int32 version = archive.getVersion ();
	if (!PAudioCommand::load (archive))
		return false;
	CmObject* object = archive.readObject ("AudioStream");
	auto* stream = object ? FCast<AudioStream> (object) : nullptr;
	replaceCounted (inserted, stream);
	if (object)
		object->release ();
	if (archive.checkStatus () != FArchive::kOk)
		return false;
	if (!readCount (*archive.getStream (), insertedCount) || !readStringFromArchive (name, archive))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	// Version 0 stored the two counts the other way round. A record with 0 in the base part and 50
	// here becomes a removal of 50 frames with none inserted.
	if (version == 0)
		std::swap (frameCount, insertedCount);
	return archive.checkStatus () == FArchive::kOk;
}

bool PAudioReplaceCommand::storeAttributes (FAttributes& attributes)
{
	PAudioCommand::storeAttributes (attributes);
	if (inserted)
		attributes.setObject ("Inserted", inserted, false);
	attributes.setInt ("Frames inserted", insertedCount);
	attributes.setString ("Name", name);
	return true;
}

bool PAudioReplaceCommand::loadAttributes (FAttributes& attributes)
{
	if (!PAudioCommand::loadAttributes (attributes))
		return false;
	CmObject* object = attributes.getObject ("Inserted", "AudioStream");
	replaceCounted (inserted, object ? FCast<AudioStream> (object) : nullptr);
	if (object)
		object->release ();
	int64 count = 0;
	attributes.getInt64 ("Frames inserted", count);
	// The base part has already been loaded when this refuses, so after a false the command holds
	// a mix of new and old values.
	if (count < 0 || !fitsInt32 (count))
		return false;
	insertedCount = count;
	attributes.getString ("Name", name);
	return true;
}
