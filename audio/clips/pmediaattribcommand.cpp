#include "audio/clips/pmediaattribcommand.h"

#include "audio/clips/pmediadescriptor.h"

DEFINE_COMMAND_CLASS (PMediaLongAttribCommand, &MCommand::metaClass, 0);

PMediaLongAttribCommand::PMediaLongAttribCommand (PMediaDescriptor* medium, const char8* key, int64 value)
: medium (IPtr<PMediaDescriptor>::share (medium)), value (value)
{
	this->key.assign (key ? key : "");
}

bool PMediaLongAttribCommand::doIt ()
{
	if (!medium || key.isEmpty ())
		return false;
	FStringIDAttribute* entry = medium->findAttribute (key.text8 ());
	if (entry && entry->getKind () == FAttributeValue::kInteger && entry->getInt () == value)
	{
		setState (GActionState::kSilent);
		return true;
	}
	return swap ();
}

bool PMediaLongAttribCommand::swap ()
{
	if (!medium || key.isEmpty ())
		return false;
	FStringIDAttribute* entry = medium->findAttribute (key.text8 ());
	bool wasPresent = entry != nullptr;
	int64 was = entry && entry->getKind () == FAttributeValue::kInteger ? entry->getInt () : 0;
	if (present)
		medium->setInt (key.text8 (), value);
	else
		medium->removeAttribute (key.text8 ());
	present = wasPresent;
	value = was;
	medium->markChanged (1);
	medium->notifyChanged ();
	return true;
}

void PMediaLongAttribCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, medium.get (), nullptr);
}
