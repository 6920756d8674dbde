/*
 * Swaps values between one audio event and the command that holds it. For the commands built on
 * the event base, doIt takes the node's write accessor, lets the class's exchange put the held
 * value into the event and keep the former one, then tells the node and any partners, so the same
 * call serves do, undo and redo. The command's state is read along the way: a new command may turn
 * out void, and pool handling and partner linking depend on it. Curves, fades and pool entries are
 * held by raw pointers counted by hand, so each exchange must pass on or release exactly the
 * reference it holds. The clip rename works through the clip's pool instead.
 */
#include "audio/commands/maudioeventcommands.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "model/math/minterpolator.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "framework/tree/gtree.h"
#include "storage/fpath.h"

#include <algorithm>
#include <utility>

DEFINE_ABSTRACT_FCLASS (MAudioEventCommand, &MCommand::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MAudioEventDoubleCommand, &MAudioEventCommand::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MFadeLengthCommand, &MAudioEventDoubleCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MFadeInLengthCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MFadeOutLengthCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MFadeInSpliceCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MFadeOutSpliceCommand, &MCommand::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MFadeCurveCommand, &MAudioEventCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MFadeInCurveCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MFadeOutCurveCommand, &MCommand::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MFadeRemoveCommand, &MAudioEventCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MFadeInRemoveCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MFadeOutRemoveCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MAudioVolumeCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MAudioLaneCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MAEDescriptionCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MSnapPointCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (PAudioPitchCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (PAudioStretchCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (PAudioQuantizeCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MVolumeCurveCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MAudioClipReplaceCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MAudioClipRenameCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MCrossFadeLinkCommand, &MCommand::metaClass, 0);

MAudioEventCommand::MAudioEventCommand (MAudioEvent* event, MDataNode* node)
: event (IPtr<MAudioEvent>::share (event)), node (IPtr<MDataNode>::share (node))
{
}

// Only a new command is tested for being in place. Undo and redo skip the test and exchange, since
// by then the held value is the one to go back to. The accessor lives until the method returns, so
// the notifications run under it as well.
bool MAudioEventCommand::doIt ()
{
	if (!event)
		return false;
	if (getState () == GActionState::kNew && isInPlace ())
	{
		// The void case counts as success and is settled before the accessor is asked for, so it
		// changes nothing and notifies nobody.
		setState (GActionState::kSilent);
		return true;
	}
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	exchange ();
	node->childChanged (event.get (), notifies ());
	notifyOthers ();
	return true;
}

// Only answers the question; no value moves between the commands. That suffices for a series: with
// lengths 0, 1, 2 the first command holds 0 after its do. If the newer one is then dropped, undo
// writes 0 and picks up 2, which redo brings back.
bool MAudioEventCommand::mergeWithCommand (MCommand* newer)
{
	auto* other = FCast<MAudioEventCommand> (newer);
	return merges () && other && other->isA (getClassName ()) && other->event == event && other->node == node;
}

void MAudioEventCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

// With the event at 0 and 1000 held, do leaves 1000 in the event and 0 here, and undo turns that
// round. The old value has to be read before the write replaces it.
void MAudioEventDoubleCommand::exchange ()
{
	const double old = read ();
	write (value);
	value = old;
}

double MFadeInLengthCommand::read () const
{
	return event->getFadeInLength ();
}

void MFadeInLengthCommand::write (double newValue)
{
	event->setFadeInLength (newValue);
}

// The default member copy would duplicate the raw curve pointer without counting it. Both commands
// release the curve when destroyed, so the copy needs a reference of its own.
MFadeLengthCommand::MFadeLengthCommand (const MFadeLengthCommand& other)
: MAudioEventDoubleCommand (other), heldAbsent (other.heldAbsent), heldCurve (other.heldCurve)
{
	if (heldCurve)
		heldCurve->addRef ();
}

MFadeLengthCommand::~MFadeLengthCommand ()
{
	if (heldCurve)
		heldCurve->release ();
}

// Example with no fade and 1000 held: do writes 1000, which makes the fade, and holds 0 with
// heldAbsent set. Undo clones the fade's curve, drops the fade and holds 1000 with the clone. Redo
// writes 1000 again and puts the clone into the new fade.
void MFadeLengthCommand::exchange ()
{
	MFade* current = fade ();
	const bool had = current != nullptr;
	const double old = read ();
	// A clone, not a further reference: the write may rescale the fade's own curve, and a shared
	// object would change along with it. It must be taken before the fade is written or dropped.
	MInterpolator* kept = current && current->getCurve () ? current->getCurve ()->clone () : nullptr;
	if (heldAbsent)
		dropFade ();
	else
	{
		write (value);
		// The curve follows the length, so that it replaces whatever scaling the write did. The
		// fade takes over the reference; clearing heldCurve keeps the release below from giving it
		// up a second time.
		if (heldCurve)
			if (MFade* written = fade ())
				written->setCurve (std::exchange (heldCurve, nullptr));
	}
	// Still set only when no fade was there to take the curve.
	if (heldCurve)
		heldCurve->release ();
	heldAbsent = !had;
	heldCurve = kept;
	value = old;
}

MFade* MFadeInLengthCommand::fade () const
{
	return event->getFadeIn ();
}

void MFadeInLengthCommand::dropFade ()
{
	event->setFadeIn (nullptr);
}

MFade* MFadeOutLengthCommand::fade () const
{
	return event->getFadeOut ();
}

void MFadeOutLengthCommand::dropFade ()
{
	event->setFadeOut (nullptr);
}

// Runs after the exchange, still under the accessor, so the partner is the one linked once the new
// length is in.
void MFadeInLengthCommand::notifyOthers ()
{
	if (MAudioEvent* partner = event->getPreviousCrossfadePartner ())
		node->childChanged (partner, true);
}

void MFadeOutLengthCommand::notifyOthers ()
{
	if (MAudioEvent* partner = event->getNextCrossfadePartner ())
		node->childChanged (partner, true);
}

double MFadeInSpliceCommand::read () const
{
	return event->getFadeInSplice ();
}

void MFadeInSpliceCommand::write (double newValue)
{
	event->setFadeInSplice (newValue);
}

double MFadeOutSpliceCommand::read () const
{
	return event->getFadeOutSplice ();
}

void MFadeOutSpliceCommand::write (double newValue)
{
	event->setFadeOutSplice (newValue);
}

// ---- curves ----

MFadeCurveCommand::MFadeCurveCommand (MAudioEvent* event, MDataNode* node, MInterpolator* curve)
: MAudioEventCommand (event, node), curve (curve)
{
}

MFadeCurveCommand::MFadeCurveCommand (const MFadeCurveCommand& other)
: MAudioEventCommand (other), heldAbsent (other.heldAbsent), curve (other.curve)
{
	if (curve)
		curve->addRef ();
}

MFadeCurveCommand::~MFadeCurveCommand ()
{
	if (curve)
		curve->release ();
}

// Two cases still go to the base without a node: a missing event, which fails there, and a new
// command with nothing to change, which ends silent instead of failing.
bool MFadeCurveCommand::doIt ()
{
	// Without a node nothing changes, before the accessor is asked for.
	if (event && !node && !(getState () == GActionState::kNew && isInPlace ()))
		return false;
	return MAudioEventCommand::doIt ();
}

// A curve the event already has is not void here; exchange returns early for it. Holding null
// while the event has a curve is a real change: it clears the curve.
bool MFadeCurveCommand::isInPlace ()
{
	MInterpolator* current = fadeOut () ? event->getFadeOutCurve () : event->getFadeInCurve ();
	return !current && !curve;
}

// Example for an event without the fade and a held curve: do makes a fade around the curve and
// holds null with heldAbsent set. Undo takes the curve back, removes the fade and clears
// heldAbsent. Redo makes a new fade object around the same curve.
void MFadeCurveCommand::exchange ()
{
	MFade* fade = fadeOut () ? static_cast<MFade*> (event->getFadeOut ()) : static_cast<MFade*> (event->getFadeIn ());
	MInterpolator* current = fade ? fade->getCurve () : nullptr;
	const bool had = fade != nullptr;
	// With the same curve on both sides, often null, there is nothing to swap. The exception is a
	// fade this command made: it must still go on undo, even if its curve has been cleared and
	// both sides are null.
	if (current == curve && !(heldAbsent && had))
		return;
	// The command takes the fade's curve before the fade lets go of it; its
	// own curve passes to the fade.
	if (current)
		current->addRef ();
	if (heldAbsent)
	{
		// Undoing the change that made the fade: the fade goes again.
		if (fadeOut ())
			event->setFadeOut (nullptr);
		else
			event->setFadeIn (nullptr);
		// No fade takes the held curve on this path, so its reference ends here before the pointer
		// is overwritten.
		if (curve)
			curve->release ();
	}
	else if (fade)
		fade->setCurve (curve);
	else if (curve)
	{
		if (fadeOut ())
			event->setFadeOut (new MFadeOut (curve));
		else
			event->setFadeIn (new MFadeIn (curve));
	}
	// Describes the state just left, so it uses the answer from before the fade was made or
	// removed.
	heldAbsent = !had;
	curve = current;
}

// ---- removal ----

MFadeRemoveCommand::MFadeRemoveCommand (MAudioEvent* event)
: MAudioEventCommand (event, event ? event->getParentNode () : nullptr)
{
}

MFadeRemoveCommand::MFadeRemoveCommand (const MFadeRemoveCommand& other) : MAudioEventCommand (other), held (other.held)
{
	if (held)
		held->addRef ();
}

MFadeRemoveCommand::~MFadeRemoveCommand ()
{
	if (held)
		held->release ();
}

bool MFadeRemoveCommand::isInPlace ()
{
	return fadeOut () ? !event->getFadeOut () : !event->getFadeIn ();
}

// With nothing held, exchange would run in its other direction and take the event's fade away.
// This guard keeps the undo of a void removal, or a second undo, from doing that.
bool MFadeRemoveCommand::undoIt ()
{
	if (!held)
		return true;
	return MAudioEventCommand::doIt ();
}

// The direction follows from held, not from the command's state: a held fade goes back into the
// event, otherwise the event's fade is taken out.
void MFadeRemoveCommand::exchange ()
{
	if (held)
	{
		// The event takes over the command's reference.
		if (fadeOut ())
			event->setFadeOut (FCast<MFadeOut> (held));
		else
			event->setFadeIn (FCast<MFadeIn> (held));
		// Cleared without a release, because the reference now belongs to the event. The next
		// exchange then removes the fade again.
		held = nullptr;
		return;
	}
	CmObject* fade = fadeOut () ? static_cast<CmObject*> (event->getFadeOut ()) : event->getFadeIn ();
	if (!fade)
		return;
	// Counted before the event lets go, or the fade could be destroyed with the event's reference.
	fade->addRef ();
	if (fadeOut ())
		event->setFadeOut (nullptr);
	else
		event->setFadeIn (nullptr);
	held = fade;
}

double MFadeOutLengthCommand::read () const
{
	return event->getFadeOutLength ();
}

void MFadeOutLengthCommand::write (double newValue)
{
	event->setFadeOutLength (newValue);
}

double MAudioLaneCommand::read () const
{
	return double (event->getLane ());
}

// The cast cuts towards zero, so 2.9 would become lane 2; whole lane numbers pass through a double
// unchanged.
void MAudioLaneCommand::write (double newValue)
{
	event->setLane (int32 (newValue));
}

double MAudioVolumeCommand::read () const
{
	return event->getVolume ();
}

// Narrowed to float on the way in: 0.5 arrives exactly, 0.1 as about 0.100000001.
void MAudioVolumeCommand::write (double newValue)
{
	event->setVolume ((float)newValue);
}

double MSnapPointCommand::read () const
{
	return event->getClipSnapPoint (false);
}

void MSnapPointCommand::write (double newValue)
{
	event->setClipSnapPoint (newValue);
}

double PAudioPitchCommand::read () const
{
	return event->getPitchFactor ();
}

void PAudioPitchCommand::write (double newValue)
{
	event->setPitchFactor (newValue);
}

void PAudioPitchCommand::notifyOthers ()
{
	node->notifyChanged ();
}

double PAudioStretchCommand::read () const
{
	return event->getStretchFactor ();
}

void PAudioStretchCommand::write (double newValue)
{
	event->setStretchFactor (newValue);
}

void PAudioStretchCommand::notifyOthers ()
{
	node->notifyChanged ();
}

// ---- quantize ----

double PAudioQuantizeCommand::read () const
{
	return event->getStart ();
}

void PAudioQuantizeCommand::write (double newValue)
{
	event->setStartKeepAnchor (newValue);
}

// Replaces the base's sequence: there is no test for a value in place, so an equal start still
// goes through the list, and the node is marked instead of being sent a child-changed
// notification.
bool PAudioQuantizeCommand::doIt ()
{
	if (!event)
		return false;
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	// Marked only once the accessor is held, so a failed call leaves the node unmarked.
	node->markChanged (0x10);
	const double old = read ();
	// Out of the list and back in, so the list stays ordered by start.
	const bool listed = accessor->indexOf (event.get ()) >= 0;
	// The command's own reference keeps the event alive while it is out of the list. An event that
	// was not in the list only gets the new start and is not inserted.
	if (listed)
		accessor->remove (event.get ());
	write (value);
	if (listed)
	{
		// Inserting may assign another priority, so the present one is read first and set again
		// only if it differs.
		const int32 priority = event->getPriority ();
		accessor->insert (event.get ());
		if (event->getPriority () != priority)
			event->setPriority (priority);
	}
	value = old;
	return true;
}

// With offset 500 and raw snap point 0, the macro first pins the snap point to 500. With a raw
// value other than 0, reset set and getSnapPoint at 0, it pins to 0. In other cases, including
// offset 0 or no event, the plain quantize command comes back.
MCommand* PAudioQuantizeCommand::newWithSnapPoint (MAudioEvent* event, MDataNode* node, bool reset, double start)
{
	auto* quantize = new PAudioQuantizeCommand (event, node, start);
	if (!event || event->getOffset () == 0)
		return quantize;
	const double raw = event->getClipSnapPoint (false);
	MSnapPointCommand* pin = nullptr;
	if (raw == 0)
		pin = new MSnapPointCommand (event, node, event->getOffset ());
	else if (reset && event->getSnapPoint () == 0)
		pin = new MSnapPointCommand (event, node, 0);
	if (!pin)
		return quantize;
	auto* macro = new MMacroCommand;
	// The pin goes in before the move, because the move keeps the event's anchor and so needs the
	// snap point settled.
	macro->addCommand (pin);
	macro->addCommand (quantize);
	return macro;
}

// ---- volume curve ----

MVolumeCurveCommand::MVolumeCurveCommand (MAudioEvent* event, MDataNode* node, MInterpolator* curve)
: MAudioEventCommand (event, node), curve (curve)
{
}

MVolumeCurveCommand::MVolumeCurveCommand (const MVolumeCurveCommand& other) : MAudioEventCommand (other), curve (other.curve)
{
	if (curve)
		curve->addRef ();
}

MVolumeCurveCommand::~MVolumeCurveCommand ()
{
	if (curve)
		curve->release ();
}

bool MVolumeCurveCommand::doIt ()
{
	if (event && !node && !(getState () == GActionState::kNew && isInPlace ()))
		return false;
	return MAudioEventCommand::doIt ();
}

bool MVolumeCurveCommand::isInPlace ()
{
	return !event->getVolumeCurve () && !curve;
}

// A plain swap of references: the event's curve is counted for the command before setVolumeCurve
// can release it, and the held one passes over without a release. Equal pointers return early, as
// no reference needs to move.
void MVolumeCurveCommand::exchange ()
{
	MInterpolator* current = event->getVolumeCurve ();
	if (current == curve)
		return;
	if (current)
		current->addRef ();
	event->setVolumeCurve (curve); // the event takes over the command's reference
	curve = current;
}

MAEDescriptionCommand::MAEDescriptionCommand (MAudioEvent* event, MDataNode* node, const char16* value)
: MAudioEventCommand (event, node)
{
	text.assign (value ? value : u"");
}

bool MAEDescriptionCommand::isInPlace ()
{
	const char16* current = event->getDescriptionText ();
	return String (current ? current : u"") == text;
}

// The old text is copied before the setter runs, as the pointer from the event may not outlive the
// change. An empty text is written as null.
void MAEDescriptionCommand::exchange ()
{
	const char16* current = event->getDescriptionText ();
	String old;
	old.assign (current ? current : u"");
	event->setDescriptionText (text.isEmpty () ? nullptr : text.text16 ());
	text = old;
}

MAudioClipReplaceCommand::MAudioClipReplaceCommand (MAudioEvent* event, MDataNode* node, PAudioClip* value, bool adjust)
: MAudioEventCommand (event, node), clip (IPtr<PAudioClip>::share (value))
{
	if (!event)
		return;
	// The event's present times are the fallback: each early return below leaves them as the
	// values that do will write.
	offset = event->getOffset ();
	length = event->getLength ();
	auto* root = value ? dynamic_cast<MRoot*> (value->getRoot ()) : nullptr;
	if (!adjust || !root)
		return;
	IPtr<MEditContext> context = IPtr<MEditContext>::adopt (root->getEditContextFor (node, true));
	if (!context)
		return;
	// A copy of the event tries the new clip: its end no later than the new
	// audio reaches, its offset no higher than the new audio allows.
	IPtr<MAudioEvent> trial = IPtr<MAudioEvent>::adopt (FCast<MAudioEvent> (event->createCopy (MEvent::kFullCopy)));
	if (!trial || !trial->setClip (value))
		return;
	// Example: the event runs from 10 to 20 and the new clip allows an end of 15 at most, so the
	// trial gets a global length of 5. An end before the start gives length 0.
	const double globalStart = context->getGlobalStart (event);
	double minStart = 0, maxStart = 0, minEnd = 0, maxEnd = 0;
	trial->getEditLimits (*context, true, minStart, maxStart, minEnd, maxEnd);
	const double end = std::min (maxEnd, context->getGlobalEnd (event));
	trial->setLength (context->toLocalLength (trial.get (), std::max (0., end - globalStart)));
	double minOffset = 0, maxOffset = 0;
	// Asked for after the trial has its new length, so the limits fit the shortened event. A
	// global offset of 8 against a maximum of 6 becomes 6, and a negative result becomes 0.
	trial->getOffsetLimits (*context, minOffset, maxOffset);
	const double globalOffset = std::max (0., std::min (maxOffset, context->getGlobalOffset (event)));
	trial->setOffset (context->toLocalLengthBefore (trial.get (), globalOffset));
	offset = trial->getOffset ();
	length = trial->getLength ();
}

// The folder pointer is copied uncounted, as it is held. The entry is counted, since each command
// releases its own.
MAudioClipReplaceCommand::MAudioClipReplaceCommand (const MAudioClipReplaceCommand& other)
: MAudioEventCommand (other), clip (other.clip), poolFolder (other.poolFolder), poolEntry (other.poolEntry),
  offset (other.offset), length (other.length)
{
	if (poolEntry)
		poolEntry->addRef ();
}

MAudioClipReplaceCommand::~MAudioClipReplaceCommand ()
{
	// Only in these two states is the held clip the one brought in. Once done, the command holds
	// the clip taken out, whose files must stay.
	const int32 state = getState ();
	const bool bringsIn = state == GActionState::kNew || state == GActionState::kUndone;
	if (clip && bringsIn && hasCommandFlag (kManagesPool))
	{
		// A clip made for the edit that never stayed: its files go as the
		// pool deletes files (a file another medium uses stays; to the Trash
		// when the pool says so), unless they were saved with the project
		// (or are no take of its own).
		const uint32 descriptor = clip->getDescriptorFlags ();
		if ((descriptor & (PMediaDescriptor::kRecorded | PMediaDescriptor::kCreated)) && !(descriptor & PMediaDescriptor::kSaved) &&
		    clip->getUsers ().size () == 0)
			clip->removeUnusedFiles ();
	}
	if (poolEntry)
		poolEntry->release ();
}

bool MAudioClipReplaceCommand::isInPlace ()
{
	return event->getClip () == clip.get ();
}

// The state is still the one from before the change, which is how do, redo and undo are told
// apart. The argument is the clip leaving the event: the replaced clip on do and redo, the one
// brought in on undo.
void MAudioClipReplaceCommand::managePool (PAudioClip* old)
{
	const int32 state = getState ();
	if (state == GActionState::kNew)
	{
		// First do: the new clip joins the pool in the old clip's folder.
		IMediumPoolLink* pool = old->getPoolLink ();
		if (!pool || !clip)
			return;
		// Remembered for redo, which puts the entry back into this same folder.
		poolFolder = pool->findMediumFolder (old);
		clip->setPool (nullptr);
		pool->addMediumToFolder (clip.get (), poolFolder);
	}
	else if (state == GActionState::kUndone)
	{
		// Redo: the kept entry goes back to the end of its folder.
		IMediumPoolLink* pool = old->getPoolLink ();
		// If anything is missing the pool is left alone, but the clip exchange itself still goes
		// on.
		if (!pool || !poolEntry || !poolFolder || !clip)
			return;
		clip->setPool (old->getPool ());
		if (pool->putBackMediumEntry (poolEntry, poolFolder))
			poolEntry = nullptr; // the tree holds it again
	}
	else if (state == GActionState::kDone)
	{
		// Undo: the clip leaving the event leaves the pool, its entry kept.
		IMediumPoolLink* pool = old->getPoolLink ();
		if (pool)
		{
			// An entry left from a redo that could not put it back is released before the pointer
			// is reused.
			if (poolEntry)
				poolEntry->release ();
			poolEntry = pool->takeMediumEntry (old);
		}
		old->setPool (nullptr);
		// With the root cleared, the next redo finds the clip without one and gives it the root of
		// the clip it replaces.
		old->setRoot (nullptr);
	}
}

void MAudioClipReplaceCommand::exchange ()
{
	// The event is told before it changes too: views let go of its old clip.
	node->childChanged (event.get (), true);
	// Counted here so that the clip survives setClip and can pass to the command at the end.
	IPtr<PAudioClip> old = IPtr<PAudioClip>::share (event->getClip ());
	const double oldOffset = event->getOffset ();
	const double oldLength = event->getLength ();
	if (old)
	{
		if (clip && !clip->getRoot ())
			clip->setRoot (old->getRoot ());
		// Must run before the clips change places: it reaches the pool through the clip leaving
		// and takes the held clip as the one coming in.
		if (hasCommandFlag (kManagesPool))
			managePool (old.get ());
	}
	event->setClip (clip.get ());
	// Even when the times are kept, the event's own offset and length are stored below.
	if (!hasCommandFlag (kKeepTimes))
	{
		event->setOffset (offset);
		event->setLength (length);
	}
	offset = oldOffset;
	length = oldLength;
	if (clip)
		clip->notifyChanged ();
	clip = old;
}

// The held clip and the event's clip change places with each exchange, so adding both names the
// same pair before and after a do.
void MAudioClipReplaceCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	if (nodes)
	{
		if (node)
			nodes->add (node.get ());
		if (clip)
			nodes->add (clip.get ());
		if (event && event->getClip ())
			nodes->add (event->getClip ());
	}
	if (events && event)
		events->add (event.get ());
}

// ---- renaming a clip ----

MAudioClipRenameCommand::MAudioClipRenameCommand (PMediaDescriptor* value, const char16* text)
: clip (IPtr<PMediaDescriptor>::share (value))
{
	name.assign (text ? text : u"");
}

// Example: a file named Take 1 and a held name Verse. The file is renamed to Verse and Take 1 is
// held, ready for undo. The current name must be read before the pool changes it. Without a pool
// the held name stays as it was.
bool MAudioClipRenameCommand::doIt ()
{
	IMediumPoolLink* pool = clip ? clip->getPoolLink () : nullptr;
	if (!pool)
		return false;
	// The file's own name, not the shown one: a duplicate's shown name
	// carries its number, which is no part of the file's name.
	String current;
	if (FPath* path = clip->getContentPath (0))
		path->getNameWithoutExtension (current, false);
	current.toWideString ();
	const bool renamed = pool->renameMediumFile (clip.get (), name.text16 () ? name.text16 () : u"", true);
	name = current;
	return renamed;
}

void MAudioClipRenameCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	if (nodes && clip)
		nodes->add (clip.get ());
}

MCrossFadeLinkCommand::MCrossFadeLinkCommand (MAudioEvent* event, MAudioEvent* value, MDataNode* node)
: MAudioEventCommand (event, node), partner (IPtr<MAudioEvent>::share (value))
{
}

// Also true when no partner is held and the event has no next one.
bool MCrossFadeLinkCommand::isInPlace ()
{
	return event->getNextCrossfadePartner () == partner.get ();
}

void MCrossFadeLinkCommand::exchange ()
{
	IPtr<MAudioEvent> old = IPtr<MAudioEvent>::share (event->getNextCrossfadePartner ());
	// Both partners must exist: making a first link or removing one copies no length. Undo and
	// redo only move the link.
	if (getState () == GActionState::kNew && old && partner)
		partner->setFadeInLength (old->getFadeInLength ());
	event->linkCrossfadePartner (partner.get ());
	// The partner losing the link and the one gaining it are both told here; the event itself is
	// reported by doIt.
	if (old)
		node->childChanged (old.get (), true);
	if (partner)
		node->childChanged (partner.get (), true);
	partner = old;
}
