#include "transport/solo/psolomanager.h"

#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>
#include <utility>

DEFINE_ABSTRACT_FCLASS (PSoloManager, &CmObject::metaClass, 0);

namespace {

PSoloManager* installedSoloManager = nullptr;

PSoloManager& programManager ()
{
	// Made once and kept to the end of the process: handlers that go during
	// the exit still find it.
	static PSoloManager* manager = new PSoloManager;
	return *manager;
}

FUnknown* createSoloModeFace ()
{
	return static_cast<ISoloModeHandler*> (PSoloManager::instance ());
}

// Creating an object of the interface's ID gives the manager's face.
MetaClass soloModeRecord (nullptr, createSoloModeFace, ISoloModeHandler::iid.toTUID (), nullptr, 0);

bool eraseFrom (PSoloHandler::List& list, const PSoloHandler* h)
{
	auto it = std::find (list.begin (), list.end (), h);
	if (it == list.end ())
		return false;
	list.erase (it);
	return true;
}

bool listed (const PSoloHandler::List& list, const PSoloHandler* h)
{
	return std::find (list.begin (), list.end (), h) != list.end ();
}

/** Calls visit on every entry of a list that the calls may change: a
 * handler that leaves during a call (itself or one before it) makes the
 * walk go on with the entry that moved into its place; entries appended are
 * visited too. Lists only grow at their end, so the walk ends. */
template <class Visit> void walk (PSoloHandler::List& list, Visit&& visit)
{
	for (size_t i = 0; i < list.size ();)
	{
		PSoloHandler* x = list[i];
		visit (x);
		if (i < list.size () && list[i] == x)
			i++;
	}
}

} // namespace

//------------------------------------------------------------------------
// PSoloHandler
//------------------------------------------------------------------------

PSoloHandler::~PSoloHandler ()
{
	PSoloManager::instance ()->forgetHandler (this);
	while (sources && !sources->empty ())
		removeSource (sources->back ());
	while (destinations && !destinations->empty ())
		destinations->back ()->removeSource (this);
	while (muteFollowers && !muteFollowers->empty ())
		removeMuteFollower (muteFollowers->back ());
	while (leaders && !leaders->empty ())
		leaders->back ()->removeMuteFollower (this);
	leaveGroup ();
}

bool PSoloHandler::listsHandler (const List* list, const PSoloHandler* h)
{
	return list && listed (*list, h);
}

bool PSoloHandler::eraseHandler (std::unique_ptr<List>& list, const PSoloHandler* h)
{
	if (!list || !eraseFrom (*list, h))
		return false;
	if (list->empty ())
		list.reset ();
	return true;
}

void PSoloHandler::restoreOwnMute ()
{
	if (isMuted () != hasOwnMute ())
		setMutedFlag (applyMute (hasOwnMute ()));
}

void PSoloHandler::addSource (PSoloHandler* source)
{
	if (!source || source == this || listsHandler (sources.get (), source))
		return;
	if (!sources)
		sources = std::make_unique<List> ();
	sources->push_back (source);
	source->addDestination (this);
}

void PSoloHandler::removeSource (PSoloHandler* source)
{
	if (!source)
		return;
	eraseHandler (sources, source);
	eraseHandler (source->destinations, this);
}

void PSoloHandler::addDestination (PSoloHandler* destination)
{
	if (!destination || destination == this || listsHandler (destinations.get (), destination))
		return;
	if (!destinations)
		destinations = std::make_unique<List> ();
	destinations->push_back (destination);
}

void PSoloHandler::removeDestination (PSoloHandler* destination)
{
	eraseHandler (destinations, destination);
}

void PSoloHandler::addMuteFollower (PSoloHandler* follower)
{
	if (!follower || follower == this || listsHandler (muteFollowers.get (), follower))
		return;
	if (!muteFollowers)
		muteFollowers = std::make_unique<List> ();
	muteFollowers->push_back (follower);
	if (!follower->leaders)
		follower->leaders = std::make_unique<List> ();
	follower->leaders->push_back (this);
}

void PSoloHandler::removeMuteFollower (PSoloHandler* follower)
{
	if (follower && eraseHandler (muteFollowers, follower))
		eraseHandler (follower->leaders, this);
}

void PSoloHandler::addToGroup (PSoloHandler* member)
{
	if (!member || member == this)
		return;
	if (!group)
		group = new List;
	if (member->group != group)
		member->leaveGroup ();
	if (!listed (*group, member))
		group->push_back (member);
	member->group = group;
	if (!listed (*group, this))
		group->push_back (this);
}

void PSoloHandler::removeFromGroup (PSoloHandler* member)
{
	if (member && group && member->group == group)
		member->leaveGroup ();
}

void PSoloHandler::leaveGroup ()
{
	List* list = group;
	if (!list)
		return;
	group = nullptr;
	eraseFrom (*list, this);
	if (list->size () > 1)
		return;
	for (PSoloHandler* last : *list)
		last->group = nullptr;
	delete list;
}

void PSoloHandler::applyMuteToGroup (bool mute)
{
	if (!group)
		return;
	// A copy: a mute can change the group (an owner that leaves it).
	List members = *group;
	for (PSoloHandler* member : members)
		if (member != this && isLinkedTo (member) && member->isMuted () != mute)
			PSoloManager::instance ()->setMute (member, mute);
}

void PSoloHandler::applyMuteToFollowers (bool mute)
{
	if (!muteFollowers)
		return;
	List followers = *muteFollowers;
	for (PSoloHandler* follower : followers)
		if (hasMuteFollower (follower))
			PSoloManager::instance ()->setMute (follower, mute);
}

//------------------------------------------------------------------------
// PSoloManager
//------------------------------------------------------------------------

PSoloManager::PSoloManager ()
{
	muteDisplay.setTarget (this, kMuteDisplayTag, false);
	soloDisplay.setTarget (this, kSoloDisplayTag, false);
}

PSoloManager::PSoloManager (const PSoloManager& other)
: CmObject (other),
  flags (other.flags),
  soloMode (other.soloMode),
  handlers (other.handlers),
  inputs (other.inputs),
  workQueue (other.workQueue),
  currentHandler (other.currentHandler),
  lastAction (other.lastAction),
  soloCount (other.soloCount),
  muteDisplay (other.muteDisplay),
  soloDisplay (other.soloDisplay),
  muteGroupSources (other.muteGroupSources)
{
	muteDisplay.setTarget (this, kMuteDisplayTag, false);
	soloDisplay.setTarget (this, kSoloDisplayTag, false);
}

PSoloManager::~PSoloManager ()
{
	if (installedSoloManager == this)
		installedSoloManager = nullptr;
}

PSoloManager* PSoloManager::instance ()
{
	return installedSoloManager ? installedSoloManager : &programManager ();
}

PSoloManager* PSoloManager::install (PSoloManager* manager)
{
	PSoloManager* previous = instance ();
	installedSoloManager = manager;
	return previous;
}

tresult PSoloManager::queryInterface (const TUID iid, void** obj)
{
	if (ISoloModeHandler::iid.equals (iid))
	{
		*obj = static_cast<ISoloModeHandler*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

//--- registration -------------------------------------------------------

bool PSoloManager::addHandler (PSoloHandler* h)
{
	if (!h)
		return false;
	handlers.push_back (h);
	if (isSuspended ())
	{
		// Nothing applied: the solo stands as stored, the user's or one of
		// its own; a spread one waits for resynchronize to see whether an
		// asked-for solo reaches it.
		if (h->isSoloed () && h->restoredOrigin != PSoloHandler::SoloOrigin::kSpread)
		{
			h->soloAsked = true;
			h->soloedDirectly = h->restoredOrigin == PSoloHandler::SoloOrigin::kUsers;
			h->restoredOrigin = PSoloHandler::SoloOrigin::kUnknown;
		}
		return true;
	}
	bool spreadBack = false;
	if (h->isSoloed ())
	{
		const PSoloHandler::SoloOrigin origin = std::exchange (h->restoredOrigin, PSoloHandler::SoloOrigin::kUnknown);
		h->setSoloedFlag (false);
		if (origin != PSoloHandler::SoloOrigin::kSpread)
		{
			setSolo (h, true, kAdditive);
			// The user's switch as the stored form tells it: a route into
			// it takes the solo back to the new feeder, as before the save.
			// Of unknown origin (an older form) it may have come from a
			// spread: not the user's switch here.
			if (origin != PSoloHandler::SoloOrigin::kUsers)
				h->soloedDirectly = false;
			return true;
		}
		// A solo that spread here: what the user's solos reach gives it
		// back (below, or as they register and their routes are made).
		// Restored as a solo of its own it kept what it reached soloed
		// once the user's solo went off, and the whole mix muted.
		spreadBack = true;
	}
	if (h->hasOwnMute () && !h->isMuted () && !isSoloActive ())
		setMute (h, true);
	else if (h->isMuted ())
	{
		h->setMutedFlag (false);
		setMute (h, true);
	}
	else if (isSoloActive ())
		h->setMutedFlag (h->applyMute (true));
	if (spreadBack && isSoloActive ())
	{
		settleSolos ();
		refreshSoloMutes ();
	}
	return true;
}

bool PSoloManager::removeHandler (PSoloHandler* h)
{
	if (!h)
		return false;
	bool spreadToIt = false;
	// Where its solo came from goes with the soloed mark it keeps: given
	// back (a track's removal undone), a solo that had spread to it came
	// back as its own and kept what it feeds soloed once the solo that
	// spread it went off (the rest of the mix muted).
	const PSoloHandler::SoloOrigin origin = storedSoloOrigin (h);
	if (!isSuspended () && h->isSoloed () && isRegistered (h))
	{
		// A solo that only spread to it goes alone: released the general
		// way it took the solo of what it fed with it, the group the user
		// soloed too (removing a track that fed it ended the group's solo).
		spreadToIt = !h->soloAsked;
		if (spreadToIt)
		{
			h->setSoloedFlag (h->applySolo (false));
			countDown ();
		}
		else
		{
			// What the solos left reach takes its solo back, but not the
			// handler that leaves (it was counted on, and went).
			leavingHandler = h;
			setSolo (h, false, kAdditive);
			leavingHandler = nullptr;
		}
		h->setSoloedFlag (true);
	}
	dropFromQueues (h);
	if (!eraseFrom (handlers, h))
		return false;
	if (h->isSoloed ())
		h->restoredOrigin = origin;
	if (spreadToIt)
	{
		settleSolos ();
		refreshSoloMutes ();
	}
	else if (h->isMuted ())
		refreshMuteDisplay ();
	return true;
}

bool PSoloManager::addInput (PSoloHandler* h)
{
	if (!h)
		return false;
	inputs.push_back (h);
	return true;
}

bool PSoloManager::removeInput (PSoloHandler* h)
{
	return eraseFrom (inputs, h);
}

void PSoloManager::forgetHandler (PSoloHandler* h)
{
	bool wasRegistered = eraseFrom (handlers, h);
	bool wasInput = eraseFrom (inputs, h);
	dropFromQueues (h);
	// A soloed handler that goes without releasing its solo would keep every
	// other handler muted for good.
	if (wasRegistered && h->isSoloed ())
		countDown ();
	if (wasRegistered || wasInput)
		refreshDisplays ();
}

void PSoloManager::dropFromQueues (PSoloHandler* h)
{
	// Queues keep their length (a walk may be reading them): the entry
	// becomes null and is skipped.
	// Every entry: the handler soloed first is listed twice (as the one
	// soloed and as one the solo changed); one left behind was read freed.
	lastAction.erase (std::remove (lastAction.begin (), lastAction.end (), h), lastAction.end ());
	std::replace (deferred.begin (), deferred.end (), h, static_cast<PSoloHandler*> (nullptr));
	std::replace (workQueue.begin (), workQueue.end (), h, static_cast<PSoloHandler*> (nullptr));
	std::replace (routeQueue.begin (), routeQueue.end (), h, static_cast<PSoloHandler*> (nullptr));
	std::replace (staying.begin (), staying.end (), h, static_cast<PSoloHandler*> (nullptr));
	for (std::vector<PendingRoute>* list : {&pendingRoutes, &routesNow})
		for (PendingRoute& route : *list)
			if (route.handler == h || route.feeder == h)
				route.handler = route.feeder = nullptr;
	if (currentHandler == h)
		currentHandler = nullptr;
}

PSoloHandler::SoloOrigin PSoloManager::storedSoloOrigin (const PSoloHandler* h) const
{
	if (!h || !h->isSoloed ())
		return PSoloHandler::SoloOrigin::kUnknown;
	if (h->restoredOrigin != PSoloHandler::SoloOrigin::kUnknown)
		return h->restoredOrigin;
	// Unregistered, the handler's marks say nothing: they are the
	// manager's, and were never set or were cleared as it left.
	return isRegistered (h) ? h->getSoloOrigin () : PSoloHandler::SoloOrigin::kUnknown;
}

bool PSoloManager::isRegistered (const PSoloHandler* h) const
{
	return listed (handlers, h);
}

bool PSoloManager::isKnown (const PSoloHandler* h) const
{
	return listed (handlers, h) || listed (inputs, h);
}

PSoloHandler* PSoloManager::getHandler (int32 index) const
{
	return index >= 0 && index < countHandlers () ? handlers[static_cast<size_t> (index)] : nullptr;
}

bool PSoloManager::hasSoloedSource (const PSoloHandler* h) const
{
	if (!h || !h->sources)
		return false;
	for (PSoloHandler* source : *h->sources)
		if (source->isSoloed ())
			return true;
	return false;
}

//--- solo ------------------------------------------------------------------

void PSoloManager::countDown ()
{
	if (soloCount > 0)
		soloCount--;
}

bool PSoloManager::setSolo (PSoloHandler* h, bool solo, int32 mode)
{
	if (mode == kCurrentMode)
		mode = soloMode;
	if (!h || h->isSoloed () == solo)
		return h != nullptr;
	if (!isRegistered (h))
		return false;
	// The mutes are refreshed below, after the spread and its routes.
	struct Refreshing
	{
		int32& calls;
		explicit Refreshing (int32& calls) : calls (calls) { calls++; }
		~Refreshing () { calls--; }
	} refreshing (refreshingCalls);
	currentHandler = h;
	// A solo that only spread here, switched off: the user's solos do not
	// put it back.
	const bool declined = !solo && !h->soloedDirectly;
	if (solo)
	{
		lastAction.clear ();
		lastAction.push_back (h);
	}
	else
	{
		PSoloHandler* first = lastAction.empty () ? nullptr : lastAction.front ();
		if (first == h)
		{
			flags |= kPropagating;
			// A copy: a callback may change the list (a handler that leaves).
			PSoloHandler::List action = lastAction;
			for (PSoloHandler* x : action)
				if (listed (lastAction, x) && x->isSoloed ())
				{
					x->setSoloedFlag (x->applySolo (false));
					countDown ();
				}
			flags &= ~kPropagating;
			runPendingRoutes ();
			h->soloDeclined = declined;
			settleSolos ();
			refreshSoloMutes ();
			lastAction.clear ();
			currentHandler = nullptr;
			return true;
		}
		lastAction.clear ();
	}
	if (solo && soloCount == 0)
		for (PSoloHandler* x : handlers)
			x->saveOwnMute ();
	// A solo switched on asks anew for all it reaches: a spread solo the
	// user switched off there comes back. The spread stops at what is
	// soloed already, so one beyond a handler another solo holds stayed
	// off until the solos ended (settled below).
	const bool undeclined = solo && clearDeclinedReach (h);
	if (solo && mode == kExclusive)
	{
		walk (handlers, [this, h] (PSoloHandler* x) {
			if (x != h)
				propagateSolo (x, false);
		});
		soloCount = 0;
	}
	propagateSolo (h, solo);
	if (solo && h->isSoloed ())
		h->soloedDirectly = true;
	if (undeclined)
		settleSolos ();
	if (!solo)
	{
		h->soloDeclined = declined;
		settleSolos ();
	}
	refreshSoloMutes ();
	currentHandler = nullptr;
	return true;
}

bool PSoloManager::propagateSolo (PSoloHandler* h, bool solo)
{
	if (!h || h->isSoloed () == solo)
		return true;
	if (!workQueue.empty ())
	{
		if (isRegistered (h))
			deferred.push_back (h);
		return true;
	}
	// Each handler runs at most once per propagation: an owner that refuses
	// the state keeps its bit, and its group would otherwise queue it anew.
	const uint32 stamp = ++runStamp;
	workQueue.push_back (h);
	while (!workQueue.empty ())
	{
		PSoloHandler* x = workQueue.front ();
		if (x && x->isSoloed () != solo && x->runMark != stamp)
		{
			x->runMark = stamp;
			askingHandler = x == h ? h : nullptr;
			runSolo (x, solo);
			askingHandler = nullptr;
		}
		flags |= kPropagating;
		while (!deferred.empty ())
		{
			PSoloHandler* d = deferred.front ();
			if (d && d->isSoloed () != solo && d->runMark != stamp)
			{
				d->runMark = stamp;
				askingHandler = d;
				runSolo (d, solo);
				askingHandler = nullptr;
			}
			if (!deferred.empty ())
				deferred.erase (deferred.begin ());
		}
		flags &= ~kPropagating;
		workQueue.pop_front ();
	}
	// Routes made or taken away by a callback of the spread are followed
	// now; without a caller that refreshes the mutes after (the MIDI edit
	// solo spreads alone), they take effect at once as a route changed
	// outside a spread does.
	if (!(flags & kPropagating) && runPendingRoutes () && refreshingCalls == 0)
		refreshSoloMutes ();
	return true;
}

void PSoloManager::spreadSoloDownstream (PSoloHandler* h)
{
	followRoute (h, true);
}

void PSoloManager::releaseSoloDownstream (PSoloHandler* h)
{
	followRoute (h, false);
}

void PSoloManager::followRoute (PSoloHandler* h, bool on)
{
	if (!h || !h->isSoloed () || !isRegistered (h) || isSuspended ())
		return;
	if (isSpreading ())
	{
		// The running spread may not have reached h yet, or be past it:
		// the route is followed once it is done (runPendingRoutes).
		pendingRoutes.push_back ({h, on});
		return;
	}
	runRoute ({h, on});
	settleSolos ();
	refreshSoloMutes ();
}

void PSoloManager::spreadSoloUpstream (PSoloHandler* feeder, PSoloHandler* fed)
{
	if (!feeder || !fed || feeder->isSoloed () || !fed->isSoloed () || !isRegistered (feeder) ||
	    !isRegistered (fed) || isSuspended ())
		return;
	const PendingRoute route {fed, true, feeder, true};
	if (isSpreading ())
	{
		pendingRoutes.push_back (route);
		return;
	}
	runRoute (route);
	settleSolos ();
	refreshSoloMutes ();
}

void PSoloManager::settleAfterRoute ()
{
	if (isSuspended () || soloCount == 0)
		return;
	if (isSpreading ())
	{
		settlePending = true;
		return;
	}
	settleSolos ();
	refreshSoloMutes ();
}

bool PSoloManager::reachesBackFromUserSolo (PSoloHandler* h)
{
	// The reach marks (no callback runs during the walk).
	const uint32 stamp = ++reachStamp;
	std::vector<PSoloHandler*> queue {h};
	h->reachMark = stamp;
	while (!queue.empty ())
	{
		PSoloHandler* n = queue.back ();
		queue.pop_back ();
		if (n->isSoloed () && n->soloedDirectly)
			return true;
		if (n->destinations)
			for (PSoloHandler* d : *n->destinations)
				if (d->reachMark != stamp)
				{
					d->reachMark = stamp;
					queue.push_back (d);
				}
	}
	return false;
}

void PSoloManager::runRoute (const PendingRoute& route)
{
	if (route.backwards)
	{
		// A solo the user switched on there, or onwards of there, reaches
		// back along what feeds it: a track routed into a soloed group is
		// heard with it. One only soloed as a destination does not (a
		// track routed into the output a soloed track feeds stays muted).
		PSoloHandler* feeder = route.feeder;
		if (!feeder || feeder->isSoloed () || !reachesBackFromUserSolo (route.handler))
			return;
		PSoloHandler* const previous = std::exchange (currentHandler, route.handler);
		std::deque<PSoloHandler*> members;
		applySoloTo (feeder, true, members);
		propagateAlongRoutes (feeder, true, 0);
		for (PSoloHandler* m : members)
			if (m && !m->isSoloed ())
			{
				std::deque<PSoloHandler*> none;
				applySoloTo (m, true, none);
				propagateAlongRoutes (m, true, 0);
			}
		currentHandler = previous && isRegistered (previous) ? previous : nullptr;
		return;
	}
	if (route.on)
	{
		// As the solo spreads from the feeder: a handler the user muted is
		// not opened by it (unless linked to the feeder); without this, a
		// send moved into a muted group during a solo made it sound.
		PSoloHandler* const previous = std::exchange (currentHandler, route.handler);
		propagateAlongRoutes (route.handler, true, 1);
		// One that left during the walk is not put back.
		currentHandler = previous && isRegistered (previous) ? previous : nullptr;
	}
	else
		releaseUnfed (route.handler);
}

void PSoloManager::releaseUnfed (PSoloHandler* h)
{
	// A solo the user switched on at h itself is no route's to take away.
	if (!h || !h->isSoloed () || hasSoloedSource (h) || h->soloedDirectly)
		return;
	// As a solo going off spreads: its link-group members with it, its
	// destinations unless another soloed source still feeds them (or the
	// user soloed them there).
	std::deque<PSoloHandler*> members;
	applySoloTo (h, false, members);
	propagateAlongRoutes (h, false, 1);
	for (PSoloHandler* m : members)
		if (m && m->isSoloed () && !hasSoloedSource (m) && !m->soloedDirectly)
		{
			m->setSoloedFlag (m->applySolo (false));
			countDown ();
			propagateAlongRoutes (m, false, 1);
		}
}

void PSoloManager::reachAlongRoutes (const std::vector<PSoloHandler*>& starts, std::vector<PSoloHandler*>& reached)
{
	reached.clear ();
	enum : uint8
	{
		kOnwards = 1,
		kBackwards = 2,
		kBoth = 3
	};
	// Marks on the handlers (a stamp per walk, the ways it went there)
	// instead of a map: the walk runs after every release and route change
	// during a solo, twice.
	const uint32 stamp = ++reachStamp;
	std::vector<std::pair<PSoloHandler*, uint8>>& queue = reachQueue;
	queue.clear ();
	auto reach = [stamp, &queue, &reached] (PSoloHandler* n, uint8 how) {
		if (n->reachMark != stamp)
		{
			n->reachMark = stamp;
			n->reachWays = 0;
			reached.push_back (n);
		}
		if ((n->reachWays | how) == n->reachWays)
			return;
		n->reachWays |= how;
		queue.emplace_back (n, how);
	};
	for (PSoloHandler* start : starts)
		reach (start, kBoth);
	while (!queue.empty ())
	{
		const auto [n, how] = queue.back ();
		queue.pop_back ();
		if ((how & kOnwards) && n->destinations)
			for (PSoloHandler* d : *n->destinations)
				reach (d, kOnwards);
		if ((how & kBackwards) && n->sources)
			for (PSoloHandler* source : *n->sources)
				reach (source, kBackwards);
		if (n->group)
			for (PSoloHandler* m : *n->group)
				if (m != n)
					reach (m, kBoth);
	}
}

bool PSoloManager::clearDeclinedReach (PSoloHandler* h)
{
	if (std::none_of (handlers.begin (), handlers.end (), [] (const PSoloHandler* x) { return x->soloDeclined; }))
		return false;
	std::vector<PSoloHandler*> reached;
	reachAlongRoutes ({h}, reached);
	bool cleared = false;
	for (PSoloHandler* n : reached)
		if (std::exchange (n->soloDeclined, false))
			cleared = true;
	return cleared;
}

void PSoloManager::collectUnreached (const std::vector<PSoloHandler*>& asked, std::vector<PSoloHandler*>& unreached)
{
	std::vector<PSoloHandler*> reached;
	reachAlongRoutes (asked, reached);
	const uint32 stamp = reachStamp;
	unreached.clear ();
	for (PSoloHandler* x : handlers)
		if (x->isSoloed () && !x->soloAsked && x->reachMark != stamp)
			unreached.push_back (x);
}

template <class Act> void PSoloManager::forEachStaying (const PSoloHandler::List& list, Act&& act)
{
	// The handlers wait in a member list, where one that leaves during a
	// callback becomes null (dropFromQueues): looked up among the handlers
	// one by one, the release of many spread solos cost their number times
	// the handlers'. A nested walk (a callback that settles again) adds its
	// own behind these and takes them away before it returns.
	const size_t base = staying.size ();
	staying.insert (staying.end (), list.begin (), list.end ());
	const size_t end = staying.size ();
	for (size_t i = base; i < end; i++)
		if (PSoloHandler* x = staying[i])
			act (x);
	staying.resize (base);
}

void PSoloManager::releaseUnreached ()
{
	if (soloCount == 0)
		return;
	std::vector<PSoloHandler*> asked, unreached;
	for (PSoloHandler* x : handlers)
		if (x->isSoloed () && x->soloAsked)
			asked.push_back (x);
	// Taken before any callback runs (one may walk again); one that left
	// meanwhile is passed over.
	collectUnreached (asked, unreached);
	// A track and the output it feeds through a group kept each other
	// soloed once the group's solo went off: the whole mix stayed muted.
	forEachStaying (unreached, [this] (PSoloHandler* x) {
		if (x->isSoloed () && !x->soloAsked)
		{
			x->setSoloedFlag (x->applySolo (false));
			countDown ();
		}
	});
}

void PSoloManager::settleSolos ()
{
	releaseUnreached ();
	soloReached ();
}

void PSoloManager::soloReached ()
{
	if (soloCount == 0)
		return;
	std::vector<PSoloHandler*> users, reached, missing;
	for (PSoloHandler* x : handlers)
		if (x->isSoloed () && x->soloedDirectly)
			users.push_back (x);
	// One walk from all of them (what they reach together is what each
	// reaches, joined): a walk per user solo made every route change during
	// many solos cost that many walks of the whole graph. A handler the
	// user muted is given a solo only by a user solo it is linked to, and
	// a link-group member is reached from each member anyway.
	auto linkedToUserSolo = [] (const PSoloHandler* n) {
		if (n->group)
			for (const PSoloHandler* m : *n->group)
				if (m != n && m->soloedDirectly && m->isSoloed ())
					return true;
		return false;
	};
	reachAlongRoutes (users, reached);
	// Only registered ones are given a solo: marked in one pass (no
	// callback runs before the walk below).
	const uint32 registered = ++registeredStamp;
	for (PSoloHandler* x : handlers)
		x->registeredMark = registered;
	for (PSoloHandler* n : reached)
		if (n->registeredMark == registered && !n->isSoloed () && !n->isSoloDefeated () && !n->soloDeclined &&
		    (!n->hasOwnMute () || linkedToUserSolo (n)))
			missing.push_back (n);
	// A group a track's solo reaches, taken by the release of its output's
	// solo or by its own defeat switched on and off, stayed solo-muted.
	forEachStaying (missing, [this] (PSoloHandler* n) {
		if (n != leavingHandler && !n->isSoloed ())
		{
			n->setSoloedFlag (n->applySolo (true));
			if (n->isSoloed ())
				soloCount++;
		}
	});
}

bool PSoloManager::runPendingRoutes ()
{
	// A run inside a run (a route's callback propagating) leaves what is
	// asked meanwhile to the outer one.
	if (runningRoutes)
		return false;
	bool ran = false;
	runningRoutes = true;
	// A spread may make routes of its own (bounded: each pass follows what
	// the one before asked). The pass's list is a member so that a handler
	// that goes during a callback is taken out of it.
	for (int32 pass = 0; pass < 64 && !pendingRoutes.empty (); pass++)
	{
		routesNow.swap (pendingRoutes);
		for (size_t i = 0; i < routesNow.size (); i++)
		{
			const PendingRoute route = routesNow[i];
			if (route.handler && isRegistered (route.handler) && route.handler->isSoloed ())
			{
				runRoute (route);
				ran = true;
			}
		}
		routesNow.clear ();
	}
	pendingRoutes.clear ();
	if (std::exchange (settlePending, false))
		ran = true;
	if (ran)
		settleSolos ();
	runningRoutes = false;
	return ran;
}

void PSoloManager::runSolo (PSoloHandler* x, bool solo)
{
	applySoloTo (x, solo, workQueue);
	propagateAlongRoutes (x, solo, 0);
	propagateAlongRoutes (x, solo, 1);
}

void PSoloManager::applySoloTo (PSoloHandler* x, bool solo, std::deque<PSoloHandler*>& queue)
{
	// A handler the user muted is not soloed by spreading unless it is linked
	// to the handler the user soloed.
	if (solo && currentHandler && currentHandler != x && x->hasOwnMute () && !currentHandler->isLinkedTo (x))
		return;
	// Nor one whose spread solo the user switched off (or muted), until a
	// solo switched on that reaches it asks for it anew or the solos end:
	// a route made or given back during the solo put it back unasked.
	if (solo && x->soloDeclined && x != askingHandler)
		return;
	x->setSoloedFlag (x->applySolo (solo));
	if (solo && x->isSoloed ())
		x->soloAsked = x == askingHandler;
	lastAction.push_back (x);
	if (solo)
		soloCount++;
	else
		countDown ();
	if (x->group)
		for (PSoloHandler* member : *x->group)
			if (member != x && member->isSoloed () != solo)
				queue.push_back (member);
}

void PSoloManager::propagateAlongRoutes (PSoloHandler* x, bool solo, int direction)
{
	auto along = [direction] (PSoloHandler* n) { return direction == 0 ? n->sources.get () : n->destinations.get (); };
	auto against = [direction] (PSoloHandler* n) { return direction == 0 ? n->destinations.get () : n->sources.get (); };
	const PSoloHandler::List* start = along (x);
	if (!start)
		return;
	// The walk's own queue is kept in a member so that a handler that goes
	// during a callback can be taken out of it; a nested walk (a callback
	// that propagates) keeps the outer one's entries behind its own.
	const size_t base = routeQueue.size ();
	const uint32 stamp = ++walkStamp;
	x->visitMark = stamp;
	for (PSoloHandler* n : *start)
		if (n->isSoloed () != solo && n->visitMark != stamp)
		{
			n->visitMark = stamp;
			routeQueue.push_back (n);
		}
	while (routeQueue.size () > base)
	{
		PSoloHandler* n = routeQueue[base];
		routeQueue.erase (routeQueue.begin () + static_cast<ptrdiff_t> (base));
		if (!n || n->isSoloed () == solo)
			continue;
		if (!solo)
		{
			bool fedElsewhere = false;
			if (const PSoloHandler::List* other = against (n))
				for (PSoloHandler* o : *other)
					if (o->isSoloed ())
					{
						fedElsewhere = true;
						break;
					}
			// The user's own solo there is no other solo's to release
			// (a group soloed beside the track that feeds it went with
			// the track's solo).
			if (n->soloedDirectly)
				continue;
			if (fedElsewhere)
			{
				// What keeps it may be released later in this walk (a
				// group the released track also feeds, on its way into the
				// same output): it is looked at again then, else it kept
				// its solo and muted the whole mix. A handler is released
				// once per walk, so the walk still ends.
				n->visitMark = 0;
				continue;
			}
		}
		std::deque<PSoloHandler*> members;
		applySoloTo (n, solo, members);
		for (PSoloHandler* m : members)
			if (m->visitMark != stamp)
			{
				m->visitMark = stamp;
				routeQueue.push_back (m);
			}
		if (const PSoloHandler::List* next = along (n))
			for (PSoloHandler* m : *next)
				if (m->isSoloed () != solo && m->visitMark != stamp)
				{
					m->visitMark = stamp;
					routeQueue.push_back (m);
				}
	}
}

void PSoloManager::refreshSoloMutes ()
{
	walk (handlers, [this] (PSoloHandler* x) {
		if (x->isSoloDefeated ())
			return;
		if (soloCount != 0)
		{
			if (x->isMuted () == x->isSoloed ())
				x->setMutedFlag (x->applyMute (!x->isSoloed ()));
		}
		else
		{
			x->soloDeclined = false;
			if (x->isMuted () != x->hasOwnMute ())
				x->setMutedFlag (x->applyMute (x->hasOwnMute ()));
		}
	});
	refreshDisplays ();
}

void PSoloManager::resynchronize ()
{
	// Handlers registered while suspended kept their stored solo as it
	// was; one the stored form says spread there is looked at now.
	std::vector<PSoloHandler*> asked, reached;
	std::unordered_set<PSoloHandler*> spread;
	for (PSoloHandler* x : handlers)
	{
		const PSoloHandler::SoloOrigin origin = std::exchange (x->restoredOrigin, PSoloHandler::SoloOrigin::kUnknown);
		if (!x->isSoloed ())
			continue;
		if (origin == PSoloHandler::SoloOrigin::kSpread)
			spread.insert (x);
		if (x->soloAsked)
			asked.push_back (x);
	}
	// A solo that no asked-for one reaches: of unknown origin it stands as
	// asked for (none is released for want of another); one the stored
	// form says spread here goes. What a solo asked for reaches stays a
	// spread one: taken as asked for too, it kept that solo's reach soloed
	// once the solo went off (the whole mix muted).
	collectUnreached (asked, reached);
	forEachStaying (reached, [&spread] (PSoloHandler* x) {
		if (x->isSoloed () && !x->soloAsked)
		{
			if (spread.count (x))
				x->setSoloedFlag (x->applySolo (false));
			else
				x->soloAsked = true;
		}
	});
	int32 soloed = 0;
	for (PSoloHandler* x : handlers)
		if (x->isSoloed ())
			soloed++;
	walk (handlers, [soloed] (PSoloHandler* x) {
		// A solo-defeated channel keeps its own mute through a solo (as
		// setMute leaves it); taken as open, a track saved muted and
		// defeated beside a soloed one opened sounding.
		bool mute = soloed == 0 || x->isSoloDefeated () ? x->hasOwnMute () : !x->isSoloed ();
		x->setMutedFlag (x->applyMute (mute));
	});
	walk (inputs, [] (PSoloHandler* x) { x->setMutedFlag (x->applyMute (x->hasOwnMute ())); });
	soloCount = soloed;
	refreshDisplays ();
}

void PSoloManager::deactivateAllSolo ()
{
	refreshingCalls++;
	walk (handlers, [this] (PSoloHandler* x) { propagateSolo (x, false); });
	refreshingCalls--;
	refreshSoloMutes ();
	soloCount = 0;
	lastAction.clear ();
	refreshDisplays ();
}

void PSoloManager::unmuteAll ()
{
	if (!isSoloActive ())
	{
		walk (handlers, [this] (PSoloHandler* x) { setMute (x, false); });
		walk (inputs, [this] (PSoloHandler* x) { setMute (x, false); });
	}
	refreshDisplays ();
}

bool PSoloManager::setSoloDefeat (PSoloHandler* h, bool on)
{
	if (!h)
		return false;
	PSoloHandler::List members;
	if (h->group)
		members = *h->group;
	if (on)
	{
		setSolo (h, false, kAdditive);
		h->setSoloDefeat (true);
		// Never solo-muted, but the user's own mute holds: a muted
		// channel sounded once its defeat was switched on.
		h->setMutedFlag (h->applyMute (h->hasOwnMute ()));
		for (PSoloHandler* m : members)
			if (m != h && h->isLinkedTo (m))
				m->setMutedFlag (m->applyMute (m->hasOwnMute ()));
	}
	else
	{
		h->setSoloDefeat (false);
		for (PSoloHandler* m : members)
			if (h->isLinkedTo (m))
				m->setSoloDefeat (false);
		if (isSoloActive ())
		{
			// What the user's solos reach takes the solo again (a group a
			// soloed track feeds stayed solo-muted after its defeat), the
			// rest is solo-muted. Passed through the un-solo path with its
			// soloed mark set, it counted a solo off that was never counted
			// on: a few defeats switched off ended a solo that still held.
			h->soloDeclined = false;
			settleSolos ();
			refreshSoloMutes ();
		}
	}
	refreshDisplays ();
	return true;
}

//--- mute ------------------------------------------------------------------

bool PSoloManager::setMute (PSoloHandler* h, bool mute)
{
	if (!h || h->isMuted () == mute)
		return true;
	const bool nested = muteRunning;
	muteRunning = true;
	bool applyOwn = true;
	if (isSoloActive () && !h->isSoloDefeated () && !listed (inputs, h))
	{
		setSolo (h, !mute, kAdditive);
		applyOwn = !isSoloActive ();
	}
	if (applyOwn)
	{
		h->setMutedFlag (h->applyMute (mute));
		h->setOwnMute (h->isMuted ());
		h->applyMuteToGroup (mute);
		if (muteGroupSources)
			h->applyMuteToFollowers (mute);
	}
	if (!nested)
	{
		muteRunning = false;
		refreshDisplays ();
	}
	return true;
}

//--- indicators ------------------------------------------------------------

void PSoloManager::refreshMuteDisplay ()
{
	bool any = std::any_of (handlers.begin (), handlers.end (), [] (PSoloHandler* x) { return x->isMuted (); }) ||
	           std::any_of (inputs.begin (), inputs.end (), [] (PSoloHandler* x) { return x->isMuted (); });
	muteDisplay.setTarget (this, kMuteDisplayTag, false);
	muteDisplay.setValue (any ? 1 : 0);
}

void PSoloManager::refreshDisplays ()
{
	soloDisplay.setTarget (this, kSoloDisplayTag, false);
	soloDisplay.setValue (soloCount != 0 ? 1 : 0);
	refreshMuteDisplay ();
}

UValue* PSoloManager::getMuteDisplayValue ()
{
	refreshMuteDisplay ();
	return &muteDisplay;
}

UValue* PSoloManager::getSoloDisplayValue ()
{
	refreshDisplays ();
	return &soloDisplay;
}

void PSoloManager::updateFrom (CmObject* sender, int32 message)
{
	if (sender == &muteDisplay)
		unmuteAll ();
	else if (sender == &soloDisplay)
		deactivateAllSolo ();
}

int32 PSoloManager::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	const bool perform = message->hasId ("Interpret");
	if (!perform && !message->hasId ("CanInterpret"))
		return 0;
	GAction* action = FCast<GAction> (message->getCmObject ("Action"));
	if (!action)
		return -1;
	if (action->getCategory ().compare (ConstString ("Edit")) != 0)
		return 0;
	if (action->getName ().compare (ConstString ("Deactivate All Solo")) == 0)
	{
		if (perform)
			deactivateAllSolo ();
		return 1;
	}
	if (action->getName ().compare (ConstString ("Unmute All")) == 0)
	{
		if (perform)
			unmuteAll ();
		return 1;
	}
	return 0;
}

//------------------------------------------------------------------------
// Start-up: the two Edit commands (no default key) and the manager among
// the command handlers; the shut-down hook takes it out again.
//------------------------------------------------------------------------

namespace {

bool registerSoloCommands ()
{
	GCommandManager& commands = GCommandManager::instance ();
	commands.addCommand ("Edit", "Deactivate All Solo");
	commands.addCommand ("Edit", "Unmute All");
	commands.addHandler (PSoloManager::instance ());
	return true;
}

bool unregisterSoloHandler ()
{
	GCommandManager::instance ().removeHandler (PSoloManager::instance ());
	return true;
}

OneTimeProcedure gSoloCommands (true, registerSoloCommands, "PSoloManager", 50);
OneTimeProcedure gSoloCommandsEnd (false, unregisterSoloHandler, "PSoloManager", 50);

} // namespace
