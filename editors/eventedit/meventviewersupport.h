// What the event viewer's edit files share (not for other users): one
// "Delete Overlaps" post-command per context for the events an edit places.
#pragma once

#include "model/commands/mcommandpreparer.h"
#include "model/commands/mpostcommands.h"
#include "model/context/meditcontext.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"

#include <utility>
#include <vector>

namespace eventviewer
{

/** Events of folder data and lanes stand for other tracks' contents. */
inline bool isProxyEvent (MEvent* event)
{
	return event->isVolatile ();
}

class OverlapCollector
{
public:
	explicit OverlapCollector (MCommandPreparer& preparer) : preparer (preparer) {}
	/** The event joins its context's post-command when the context's edit
	 * methods remove overlaps (made with the first, listed reversed for a
	 * start-edge edit). */
	void add (MEditContext* context, MEvent* event, bool startEdge = false)
	{
		MEditMethods* methods = context ? context->getContainerEditMethods () : nullptr;
		if (!methods || !methods->removesOverlaps () || isProxyEvent (event))
			return;
		for (auto& [held, post] : posts)
			if (held == context)
			{
				post->addEvent (event);
				return;
			}
		auto* post = new MRemoveOverlapsPostCommand (context, event);
		if (startEdge)
			post->setCommandFlag (MRemoveOverlapsPostCommand::kListedReversed, true);
		preparer.addPostCommand (post);
		posts.emplace_back (context, post);
	}

private:
	MCommandPreparer& preparer;
	std::vector<std::pair<MEditContext*, MRemoveOverlapsPostCommand*>> posts;
};

} // namespace eventviewer
