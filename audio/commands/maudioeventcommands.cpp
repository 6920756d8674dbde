#include "audio/commands/maudioeventcommands.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"

DEFINE_ABSTRACT_FCLASS (MAudioEventCommand, &MCommand::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MAudioEventDoubleCommand, &MAudioEventCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MFadeInLengthCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MFadeOutLengthCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MAudioVolumeCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MAEDescriptionCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MAudioClipReplaceCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MCrossFadeLinkCommand, &MCommand::metaClass, 0);

MAudioEventCommand::MAudioEventCommand (MAudioEvent* event, MDataNode* node)
: event (IPtr<MAudioEvent>::share (event)), node (IPtr<MDataNode>::share (node))
{
}

bool MAudioEventCommand::doIt ()
{
	if (!event)
		return false;
	if (getState () == GActionState::kNew && isInPlace ())
	{
		setState (GActionState::kSilent);
		return true;
	}
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	exchange ();
	node->childChanged (event.get (), true);
	return true;
}

bool MAudioEventCommand::mergeWithCommand (MCommand* newer)
{
	auto* other = FCast<MAudioEventCommand> (newer);
	return merges () && other && other->isA (getClassName ()) && other->event == event && other->node == node;
}

void MAudioEventCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), event.get ());
}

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

double MFadeOutLengthCommand::read () const
{
	return event->getFadeOutLength ();
}

void MFadeOutLengthCommand::write (double newValue)
{
	event->setFadeOutLength (newValue);
}

double MAudioVolumeCommand::read () const
{
	return event->getVolume ();
}

void MAudioVolumeCommand::write (double newValue)
{
	event->setVolume ((float)newValue);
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

void MAEDescriptionCommand::exchange ()
{
	const char16* current = event->getDescriptionText ();
	String old;
	old.assign (current ? current : u"");
	event->setDescriptionText (text.isEmpty () ? nullptr : text.text16 ());
	text = old;
}

MAudioClipReplaceCommand::MAudioClipReplaceCommand (MAudioEvent* event, MDataNode* node, PAudioClip* value)
: MAudioEventCommand (event, node), clip (IPtr<PAudioClip>::share (value))
{
}

bool MAudioClipReplaceCommand::isInPlace ()
{
	return event->getClip () == clip.get ();
}

void MAudioClipReplaceCommand::exchange ()
{
	IPtr<PAudioClip> old = IPtr<PAudioClip>::share (event->getClip ());
	event->setClip (clip.get ());
	clip = old;
}

MCrossFadeLinkCommand::MCrossFadeLinkCommand (MAudioEvent* event, MAudioEvent* value, MDataNode* node)
: MAudioEventCommand (event, node), partner (IPtr<MAudioEvent>::share (value))
{
}

bool MCrossFadeLinkCommand::isInPlace ()
{
	return event->getNextCrossfadePartner () == partner.get ();
}

void MCrossFadeLinkCommand::exchange ()
{
	IPtr<MAudioEvent> old = IPtr<MAudioEvent>::share (event->getNextCrossfadePartner ());
	if (getState () == GActionState::kNew && old && partner)
		partner->setFadeInLength (old->getFadeInLength ());
	event->linkCrossfadePartner (partner.get ());
	if (old)
		node->childChanged (old.get (), true);
	if (partner)
		node->childChanged (partner.get (), true);
	partner = old;
}
