#include "framework/tree/gtreecommands.h"

#include "framework/tree/gtree.h"
#include "objects/cmcontainer.h"

DEFINE_ABSTRACT_FCLASS (GTreeCommand, &GActionTarget::metaClass, 0);
MetaClass GTreeMoveCommand::metaClass (
    "GTreeMoveCommand", [] () -> FUnknown* { return static_cast<FObject*> (new GTreeMoveCommand); }, nullptr,
    &GTreeCommand::metaClass, 0);

bool GTreeCommand::goesSilentUnder (GTreeEntry* parent) const
{
	return parent && parent->testFlag (GTreeEntry::kBuilt) && !(flags & kRecordAlways);
}

bool GTreeCommand::matches (CmObjectFilter* filter, GTreeEntry* entry)
{
	if (!filter || !entry)
		return false;
	return filter->matches (entry) || (entry->getObject () && filter->matches (entry->getObject ()));
}

bool GTreeMoveCommand::doIt ()
{
	if (!tree || !entry)
		return true;
	GTreeEntry* former = entry->getParentEntry ();
	if (goesSilentUnder (former))
		setState (GActionState::kSilent);
	if (target)
		tree->moveEntry (entry, target);
	// The former parent is the target of the next step, also when the tree
	// refused the move: the steps then change nothing.
	target = former;
	if (former && !former->getFirstChild ())
	{
		former->setFlag (GTreeEntry::kExpanded, false);
		former->setFlag (GTreeEntry::kOpened, false);
	}
	tree->postChange (1);
	return true;
}

bool GTreeMoveCommand::acceptFilter (CmObjectFilter* filter)
{
	return matches (filter, entry) || matches (filter, target);
}
