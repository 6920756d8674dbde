/*
 * Carries out crossfade edits as commands that keep what they replace, so that undo can put it
 * back. The two macro commands queue smaller commands in their constructors, so the choice of
 * steps rests on the state of the events at construction, not at the time they run. A whole
 * crossfade gets its link after its children have run and loses it before they are undone. Curves
 * are reference counted, and a removal that resets fades holds the equal-power ones itself until
 * undo hands them back.
 */
#include "audio/commands/mcrossfadecommands.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "components/fdefaults.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/math/minterpolator.h"
#include "storage/fattributes.h"

DEFINE_COMMAND_CLASS (MCrossFadeRemoveCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MCrossFadePassCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MCrossfadeSymmetricCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MCrossfadeCommand, &MMacroCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MCrossfadeCurveCommand, &MMacroCommand::metaClass, 0);

namespace {

// A copy of the preset's curve for one side, or null.
MInterpolator* presetCurve (const char8* side)
{
	FDefaults* group = FDefaultPool::instance ().findGroup ("Crossfade Settings", 0, false);
	auto* preset = group ? FCast<FAttributes> (group->getObject ("Crossfade Preset")) : nullptr;
	if (!preset)
		return nullptr;
	// The entry and the curve object fetched below each carry a reference, released before the
	// single return even when a cast fails. The caller receives a clone, not the object stored in
	// the preset.
	CmObject* entry = preset->getObject (side);
	MInterpolator* copy = nullptr;
	if (auto* attributes = FCast<FAttributes> (entry))
	{
		CmObject* object = attributes->getObject ("Curve", MInterpolator::kFClassName);
		if (auto* curve = FCast<MInterpolator> (object))
			copy = FCast<MInterpolator> (curve->clone ());
		if (object)
			object->release ();
	}
	if (entry)
		entry->release ();
	return copy;
}

bool isEqualPower (MInterpolator* curve)
{
	return curve && curve->isTypeOf ("MEqualPowerInterpolator", false);
}

// Takes an equal-power curve out of a fade: the caller holds it.
MInterpolator* takeEqualPower (MFade* fade)
{
	// A null fade, a fade without a curve or one with another kind of curve gives null and stays
	// as it was.
	MInterpolator* curve = fade ? fade->getCurve () : nullptr;
	if (!isEqualPower (curve))
		return nullptr;
	// The reference is added before the fade lets go; the other way round, the curve could be
	// destroyed while it is still needed.
	curve->addRef ();
	fade->setCurve (nullptr);
	return curve;
}

// Puts a held curve back into the fade (released without one).
void giveBack (MInterpolator*& held, MFade* fade)
{
	if (!held)
		return;
	// Either branch gives up the held reference: the fade takes it over, or it is released.
	// Clearing the pointer afterwards keeps the destructor from releasing it again and lets a redo
	// take the curve afresh.
	if (fade)
		fade->setCurve (held);
	else
		held->release ();
	held = nullptr;
}

} // namespace

MInterpolator* getDefaultCrossfadeOutCurve ()
{
	MInterpolator* curve = presetCurve ("FadeOut");
	return curve ? curve : MFade::createLinearFadeOutCurve (1);
}

MInterpolator* getDefaultCrossfadeInCurve ()
{
	MInterpolator* curve = presetCurve ("FadeIn");
	return curve ? curve : MFade::createLinearFadeInCurve (1);
}

//------------------------------------------------------------------------------------------------
// MCrossFadeRemoveCommand
//------------------------------------------------------------------------------------------------

MCrossFadeRemoveCommand::MCrossFadeRemoveCommand (MAudioEvent* event, MDataNode* node, bool resetFades)
: MAudioEventCommand (event, node),
  partner (IPtr<MAudioEvent>::share (event ? event->getNextCrossfadePartner () : nullptr)),
  resetFades (resetFades)
{
}

// Both commands point to the same held curves, so the copy adds a reference of its own for each;
// the two destructors then release one apiece.
MCrossFadeRemoveCommand::MCrossFadeRemoveCommand (const MCrossFadeRemoveCommand& other)
: MAudioEventCommand (other), partner (other.partner), savedFadeIn (other.savedFadeIn),
  savedFadeOut (other.savedFadeOut), heldFadeOut (other.heldFadeOut), heldFadeIn (other.heldFadeIn),
  resetFades (other.resetFades)
{
	if (heldFadeOut)
		heldFadeOut->addRef ();
	if (heldFadeIn)
		heldFadeIn->addRef ();
}

MCrossFadeRemoveCommand::~MCrossFadeRemoveCommand ()
{
	if (heldFadeOut)
		heldFadeOut->release ();
	if (heldFadeIn)
		heldFadeIn->release ();
}

bool MCrossFadeRemoveCommand::doIt ()
{
	if (!event)
		return false;
	if (!partner)
	{
		// Nothing was linked, so the command succeeds but is marked silent.
		setState (GActionState::kSilent);
		return true;
	}
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	// Read before the reset below, on redo as well. With a fade-out of 2 and a fade-in of 3, both
	// become 0, and undo sets 2 and 3 again.
	savedFadeIn = partner->getFadeInLength ();
	savedFadeOut = event->getFadeOutLength ();
	if (resetFades)
	{
		// A curve already held is not replaced, since overwriting the pointer would lose its
		// reference. Curves of other kinds stay in their fades, whose lengths still become 0.
		if (!heldFadeOut)
			heldFadeOut = takeEqualPower (event->getFadeOut ());
		if (!heldFadeIn)
			heldFadeIn = takeEqualPower (partner->getFadeIn ());
		event->setFadeOutLength (0);
		partner->setFadeInLength (0);
	}
	event->linkCrossfadePartner (nullptr);
	node->childChanged (event.get (), true);
	node->childChanged (partner.get (), true);
	return true;
}

bool MCrossFadeRemoveCommand::undoIt ()
{
	if (!event || !partner)
		return true;
	// Without the accessor nothing comes back: reported, never a success.
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	event->linkCrossfadePartner (partner.get ());
	event->setFadeOutLength (savedFadeOut);
	partner->setFadeInLength (savedFadeIn);
	// When the fades were not reset, both pointers are null and these calls do nothing.
	giveBack (heldFadeOut, event->getFadeOut ());
	giveBack (heldFadeIn, partner->getFadeIn ());
	node->childChanged (event.get (), true);
	node->childChanged (partner.get (), true);
	return true;
}

void MCrossFadeRemoveCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
	if (partner)
		addAffected (nullptr, events, nullptr, partner.get ());
}

//------------------------------------------------------------------------------------------------
// MCrossFadePassCommand
//------------------------------------------------------------------------------------------------

MCrossFadePassCommand::MCrossFadePassCommand (MAudioEvent* event, MAudioEvent* value, MDataNode* node)
: MAudioEventCommand (event, node), other (IPtr<MAudioEvent>::share (value))
{
}

// Each run moves the link and then exchanges the two members, so the next run moves it the
// opposite way. With A linked to C and B as the other event, the first run links B to C, the
// second A to C again.
bool MCrossFadePassCommand::doIt ()
{
	if (!event || !other)
		return false;
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	// Shared before the link is cut, so the partner stays alive while neither event points to it.
	IPtr<MAudioEvent> partner = IPtr<MAudioEvent>::share (event->getNextCrossfadePartner ());
	event->linkCrossfadePartner (nullptr);
	other->linkCrossfadePartner (partner.get ());
	if (getState () == GActionState::kNew)
		other->setFadeOutLength (event->getFadeOutLength ());
	std::swap (event, other);
	return true;
}

void MCrossFadePassCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
	if (other)
		addAffected (nullptr, events, nullptr, other.get ());
}

//------------------------------------------------------------------------------------------------
// MCrossfadeSymmetricCommand
//------------------------------------------------------------------------------------------------

MCrossfadeSymmetricCommand::MCrossfadeSymmetricCommand (MAudioEvent* event, MDataNode* node, bool symmetric)
: MAudioEventCommand (event, node), symmetric (symmetric)
{
}

bool MCrossfadeSymmetricCommand::isInPlace ()
{
	return event->isFlag2Clear () == symmetric;
}

// The member always holds the value for the next exchange: if the flag is false and true is
// wanted, the flag becomes true and the member false, so a second exchange restores it.
void MCrossfadeSymmetricCommand::exchange ()
{
	const bool old = event->isFlag2Clear ();
	event->setFlag2Clear (symmetric);
	symmetric = old;
}

void MCrossfadeSymmetricCommand::notifyOthers ()
{
	if (MAudioEvent* partner = event->getNextCrossfadePartner ())
		node->childChanged (partner, true);
}

//------------------------------------------------------------------------------------------------
// MCrossfadeCommand
//------------------------------------------------------------------------------------------------

MCrossfadeCommand::MCrossfadeCommand (MAudioEvent* l, MAudioEvent* r, MContext* context, bool symmetric)
: left (IPtr<MAudioEvent>::share (l)), right (IPtr<MAudioEvent>::share (r)),
  node (IPtr<MDataNode>::share (context ? context->getDataNode () : nullptr))
{
	if (!l || !r || !context)
		return;
	MDataNode* n = node.get ();
	MAudioEvent* leftsPartner = l->getNextCrossfadePartner ();
	// True only when the left event has to give up a different partner. Its present fade-out
	// length then belongs to that old crossfade, so it is set anew below even if a curve exists.
	bool tookLeft = leftsPartner && leftsPartner != r;
	if (tookLeft)
		addCommand (new MCrossFadeRemoveCommand (l, n, false));
	MAudioEvent* rightsPartner = r->getPreviousCrossfadePartner ();
	if (rightsPartner && rightsPartner != l)
		addCommand (new MCrossFadeRemoveCommand (rightsPartner, n, false));
	if (!l->getFadeOutCurve () || tookLeft)
	{
		if (!l->getFadeOutCurve ())
			addCommand (new MFadeOutCurveCommand (l, n, getDefaultCrossfadeOutCurve ()));
		addCommand (new MFadeOutLengthCommand (l, n, context->lengthToEventEnd (l, context->getGlobalStart (r))));
	}
	if (!r->getFadeInCurve ())
	{
		addCommand (new MFadeInCurveCommand (r, n, getDefaultCrossfadeInCurve ()));
		// From the right event's start to the left event's end, in its length.
		double overlap = context->getGlobalEnd (l) - context->getGlobalStart (r);
		// If the left event ends at 10 and the right one starts at 8, the overlap is 2, converted
		// to the right event's own length.
		addCommand (new MFadeInLengthCommand (r, n, context->toLocalLength (r, overlap)));
	}
	if (symmetric && !l->isFlag2Clear ())
		addCommand (new MCrossfadeSymmetricCommand (l, n, true));
}

bool MCrossfadeCommand::link (bool on)
{
	IPtr<MAccessor> accessor = MCommand::writeAccessorOf (node.get ());
	if (!accessor || !left || !right)
		return false;
	// Switching off passes null, which cuts whatever link the left event has at that moment, so
	// the order relative to the children matters.
	left->linkCrossfadePartner (on ? right.get () : nullptr);
	node->childChanged (left.get (), true);
	node->childChanged (right.get (), true);
	return true;
}

bool MCrossfadeCommand::doIt ()
{
	// Partners already, the two stay linked when this is undone: undone, it
	// once unlinked them, and a crossfade made before was lost.
	linkedBefore = left && right && left->getNextCrossfadePartner () == right.get ();
	// A child that failed has undone the others: no link without them.
	if (!MMacroCommand::doIt ())
		return false;
	if (!link (true))
		return false;
	// A new link is a change even when every child found its value in place.
	if (getState () == GActionState::kSilent && !linkedBefore)
		setState (GActionState::kNew);
	return true;
}

// The link goes first because undoing a child may link the left event to its former partner;
// cutting afterwards would remove that restored link. If the children fail to undo, the link is
// put back, so the crossfade stays as it was done.
bool MCrossfadeCommand::undoIt ()
{
	if (!linkedBefore && !link (false))
		return false;
	if (MMacroCommand::undoIt ())
		return true;
	if (!linkedBefore)
		link (true);
	return false;
}

bool MCrossfadeCommand::redoIt ()
{
	// The children run first, since one of them may cut the left event's link; a failure there
	// leaves the new link unmade.
	return MMacroCommand::redoIt () && link (true);
}

void MCrossfadeCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), left.get ());
	if (right)
		addAffected (nullptr, events, nullptr, right.get ());
}

//------------------------------------------------------------------------------------------------
// MCrossfadeCurveCommand
//------------------------------------------------------------------------------------------------

MCrossfadeCurveCommand::MCrossfadeCurveCommand (MAudioEvent* event, MDataNode* node, MInterpolator* fadeOutCurve,
                                                MInterpolator* fadeInCurve)
{
	addCommand (new MFadeOutCurveCommand (event, node, fadeOutCurve));
	// The partner is looked up here, once; a link made later does not change which event gets the
	// fade-in curve. Without an event or partner, the child is given null.
	addCommand (new MFadeInCurveCommand (event ? event->getNextCrossfadePartner () : nullptr, node, fadeInCurve));
}
