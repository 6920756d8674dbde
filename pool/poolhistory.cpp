// The pool's view of the undo history: a pool without a project root keeps
// a history of its own; with a root, a combination shows the pool's own
// steps beside those of the project's that touch its media.
#include "pool/ppool.h"
#include "pool/ppoolactionidentifier.h"

#include "framework/actions/gactionprocessor.h"
#include "framework/actions/gfilteredactionprocessor.h"
#include "model/root/mroot.h"

GActionProcessorBase* PPool::newActionProcessor ()
{
	auto* plain = new GActionProcessor;
	GActionProcessor* project = root ? root->getActionProcessor () : nullptr;
	if (!project)
	{
		releaseOwnHistory ();
		ownHistory = plain;
		plain->addRef ();
		return plain;
	}
	auto* combined = new GCombinedActionProcessor;
	combined->addProcessor (plain);
	combined->setDefaultProcessor (plain);
	plain->release (); // the combination holds it
	auto* filtered = new GFilteredActionProcessor (project, new PPoolActionIdentifier (this));
	combined->addProcessor (filtered);
	filtered->release ();
	return combined;
}

GActionProcessorBase* PPool::getCommandHistory () const
{
	if (GActionProcessor* project = root ? root->getActionProcessor () : nullptr)
		return project;
	return ownHistory;
}

void PPool::releaseOwnHistory ()
{
	if (!ownHistory)
		return;
	GActionProcessor* history = ownHistory;
	ownHistory = nullptr;
	history->clear ();
	history->release ();
}
