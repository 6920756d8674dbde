/*
 * Trades one held value for the clip's current one. The base turns away a null clip before it
 * calls a subclass's exchange, so the exchanges use the clip unchecked. An exchange that fails
 * returns before it overwrites the held value, so the command still carries the change it was
 * asked for. Slices change hands by reference; the other values are plain copies.
 */
#include "audio/commands/paudioclipcommands.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioslices.h"
#include "model/data/maccessor.h"

#include <utility>

DEFINE_ABSTRACT_FCLASS (PAudioClipCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (PAudioSignatureCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (PAudioBeatsCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (PAudioLoopPointsCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (PAudioSliceCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (PAudioClipTransposeLockCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (PAudioRootKeyCommand, &MCommand::metaClass, 0);

PAudioClipCommand::PAudioClipCommand (PAudioClip* clip) : clip (IPtr<PAudioClip>::share (clip)) {}

PAudioClipCommand::~PAudioClipCommand () = default;

bool PAudioClipCommand::doIt ()
{
	return clip && exchange ();
}

bool PAudioClipCommand::mergeWithCommand (MCommand* newer)
{
	auto* other = FCast<PAudioClipCommand> (newer);
	// Nothing is copied from the newer command. With the clip at 10..20, a first loop command to
	// 1..2 holds 10..20 and a second to 3..4 holds 1..2; undoing the first alone then brings back
	// 10..20 and leaves it holding 3..4 for redo.
	return merges () && other && other->isA (getClassName ()) && other->clip == clip;
}

void PAudioClipCommand::collectAffected (CmContainer* nodes, CmContainer*)
{
	if (nodes && clip)
		nodes->add (clip.get ());
}

bool PAudioSignatureCommand::exchange ()
{
	int32 clipNumerator = 4, clipDenominator = 4;
	clip->getSignature (clipNumerator, clipDenominator);
	clip->reservedB (); // the clip keeps no signature of its own
	numerator = clipNumerator;
	denominator = clipDenominator;
	return true;
}

bool PAudioBeatsCommand::exchange ()
{
	int32 clipBars = 0, clipBeats = 0;
	// Both calls on the clip take beats before bars, the reverse of the constructor; a mix-up of
	// the two int32 values would still compile.
	clip->getBeats (clipBeats, clipBars);
	clip->setBeats (beats, bars); // the clip keeps no musical length of its own
	bars = clipBars;
	beats = clipBeats;
	return true;
}

bool PAudioLoopPointsCommand::exchange ()
{
	int64 left = 0, right = 0;
	clip->getLoopRange (left, right);
	// Asked before the setter runs, since setting a range can give the clip one of its own. If
	// this is false, undo removes the range instead of setting the old numbers.
	const bool hadOwn = clip->hasOwnLoopRange ();
	if (ownRange)
	{
		if (!clip->setLoopRange (loopStart, loopEnd))
		{
			// The setter also answers false for the range in place; any
			// other range it did not take fails the step.
			int64 nowLeft = 0, nowRight = 0;
			clip->getLoopRange (nowLeft, nowRight);
			if (nowLeft != loopStart || nowRight != loopEnd)
				return false;
		}
	}
	else
		clip->removeOwnLoopRange ();
	loopStart = left;
	loopEnd = right;
	ownRange = hadOwn;
	return true;
}

PAudioSliceCommand::PAudioSliceCommand (PAudioClip* clip, PAudioSlices* slices) : PAudioClipCommand (clip), slices (slices)
{
}

PAudioSliceCommand::PAudioSliceCommand (const PAudioSliceCommand& other) : PAudioClipCommand (other), slices (other.slices)
{
	if (slices)
		slices->addRef ();
}

PAudioSliceCommand::~PAudioSliceCommand ()
{
	if (slices)
		slices->release ();
}

bool PAudioSliceCommand::exchange ()
{
	PAudioSlices* current = clip->getSlices ();
	if (current == slices)
		return true;
	// Counted before setSlices, because the clip gives up its list there and the command needs a
	// reference that outlasts the call.
	if (current)
		current->addRef ();
	clip->setSlices (slices); // the clip takes over the command's reference
	slices = current;
	return true;
}

bool PAudioClipTransposeLockCommand::exchange ()
{
	IPtr<MAccessor> accessor = writeAccessorOf (clip.get ());
	if (!accessor)
		return false;
	const bool old = clip->hasTransposeLock ();
	clip->setTransposeLock (lock);
	lock = old;
	clip->markChanged (3);
	clip->notifyChanged ();
	return true;
}

bool PAudioRootKeyCommand::exchange ()
{
	IPtr<MAccessor> accessor = writeAccessorOf (clip.get ());
	if (!accessor)
		return false;
	// Only a first do can turn silent; undo and redo go through the full exchange even when the
	// keys match.
	if (getState () == GActionState::kNew && clip->getRootKey () == key)
	{
		setState (GActionState::kSilent);
		return true;
	}
	const int32 old = clip->getRootKey ();
	// Set before the write, which takes no key argument and so depends on what the clip holds.
	clip->setRootKey (key);
	if (!clip->writeFileMetadata ())
	{
		// The file does not carry the key: the clip keeps the one it had
		// (its file's attributes included), and the step fails.
		clip->setRootKey (old);
		return false;
	}
	key = old;
	clip->markChanged (3);
	clip->notifyChanged ();
	return true;
}
