/*
 * Carries out the two offset commands by exchanging values with the document's setup and
 * announcing the change, so a second call restores the first state.
 */
#include "app/project/moffsetcommands.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"

#include <utility>

DEFINE_COMMAND_CLASS (MDisplayOffsetCommand, &MCommand::metaClass, 1);
DEFINE_COMMAND_CLASS (MBarOffsetCommand, &MCommand::metaClass, 1);

MDisplayOffsetCommand::MDisplayOffsetCommand (PArrangement* document, const TTime& start, const TTime& displayOffset)
: document (document), displayOffset (displayOffset), start (start)
{
}

bool MDisplayOffsetCommand::doIt ()
{
	// A command made by the default constructor has no document; it fails here before anything is
	// exchanged.
	PArrangeSetup* setup = document ? document->getArrangeSetup () : nullptr;
	if (!setup)
		return false;
	// Both values change before the notice, so listeners see a matching pair.
	std::swap (setup->start, start);
	std::swap (setup->displayOffset, displayOffset);
	document->postChange (); // a setup dialog kept open shows the start
	return true;
}

bool MBarOffsetCommand::doIt ()
{
	PArrangeSetup* setup = document ? document->getArrangeSetup () : nullptr;
	if (!setup)
		return false;
	std::swap (setup->barOffset, barOffset);
	document->postChange ();
	return true;
}
