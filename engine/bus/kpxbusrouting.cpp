// The routings of mixer channels into a bus, as the core asks them: the
// mixer answers them through the handler it installs
// (mixer/kpxbusrouting.cpp); what needs no mixer channel (the taps of every
// process channel, the output patchers still sending into a bus) is done
// here.
//
// Main thread.
#include "engine/bus/kpxopbus.h"

#include "engine/bus/kpxoptrack.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/operators/kpxopoutputpatcher.h"

#include <algorithm>

namespace {

const KpxOpBus::RoutingHandler* routingHandler = nullptr;

/** The change, inside a graph edit of the root that runs the unit (none
 * outside a graph). */
template <class F> void inGraphEditOf (KpxProcessUnit* unit, F&& change)
{
	KpxProcessRoot* root = unit ? unit->getRoot () : nullptr;
	if (root)
		root->beginGraphEdit ();
	change ();
	if (root)
	{
		root->requestRebuild ();
		root->markGraphChanged ();
	}
}

} // namespace

void KpxOpBus::setRoutingHandler (const RoutingHandler* handler)
{
	routingHandler = handler;
}

std::vector<KpxProcessChannel*> KpxOpBus::findSendingChannels (const KpxOpBus* bus)
{
	std::vector<KpxProcessChannel*> found;
	auto visit = [&found] (const KpxOpBus* target) {
		for (int32 i = 0; target && i < target->getSenderCount (); i++)
		{
			KpxOperator* sender = target->getSender (i);
			auto* channel = sender ? FCast<KpxProcessChannel> (sender->findProcessUnit ()) : nullptr;
			if (channel && std::find (found.begin (), found.end (), channel) == found.end ())
				found.push_back (channel);
		}
	};
	visit (bus);
	for (int32 i = 0; bus && i < bus->getChildBusCount (); i++)
		visit (bus->getChildBus (i));
	return found;
}

std::vector<KpxProcessChannel*> KpxOpBus::findReadingChannels (KpxOpBus* bus)
{
	std::vector<KpxProcessChannel*> found;
	auto* unit = bus ? FCast<KpxProcessRecorder> (bus->findProcessUnit ()) : nullptr;
	for (int32 i = 0; unit && i < unit->getOutputUnitCount (); i++)
		if (auto* channel = FCast<KpxProcessChannel> (unit->getOutputUnit (i));
		    channel && std::find (found.begin (), found.end (), channel) == found.end ())
			found.push_back (channel);
	return found;
}

void KpxOpBus::dropReadersOfBus (KpxOpBus* bus)
{
	if (!bus)
		return;
	if (routingHandler && routingHandler->detachReaders)
		routingHandler->detachReaders (bus);
	// A track still reading the bus (of a channel nobody owns, or one the
	// mixer did not answer for) lets go of it here: it reads silence.
	auto* unit = FCast<KpxProcessRecorder> (bus->findProcessUnit ());
	for (KpxProcessChannel* channel : findReadingChannels (bus))
	{
		auto* track = FCast<KpxOpTrack> (channel->getSource ());
		auto* source = track ? FCast<KpxOpBus> (track->getRecorder ()) : nullptr;
		if (!source || !bus->containsBus (source))
			continue;
		inGraphEditOf (channel, [track, unit, channel] {
			track->setRecorder (nullptr);
			unit->removeReader (channel);
		});
	}
}

void KpxOpBus::detachRoutingToBus (KpxOpBus* bus)
{
	if (routingHandler)
		routingHandler->detach (bus);
}

void KpxOpBus::refreshRoutingToBus (KpxOpBus* bus)
{
	if (routingHandler)
		routingHandler->refresh (bus);
}

FAttributes* KpxOpBus::storeRoutingToBus (KpxOpBus* bus)
{
	return routingHandler ? routingHandler->store (bus) : nullptr;
}

bool KpxOpBus::restoreRoutingToBus (KpxOpBus* bus, CmObject* memory)
{
	return routingHandler && routingHandler->restore (bus, memory);
}

void KpxOpBus::dropSendersToBus (KpxOpBus* bus)
{
	if (!bus)
		return;
	detachRoutingToBus (bus);
	// The taps into it go, of channels with or without a mixer channel.
	for (KpxProcessChannel* channel : findSendingChannels (bus))
		inGraphEditOf (channel, [channel, bus] { channel->dropTapsInto (bus); });
	// Whatever output patcher still sends there (a main output or listen
	// tap of a channel nobody owns, another unit's patcher) forgets it.
	std::vector<KpxOpBus*> targets {bus};
	for (int32 c = 0; c < bus->getChildBusCount (); c++)
		targets.push_back (bus->getChildBus (c));
	for (KpxOpBus* each : targets)
		for (int32 i = each ? each->getSenderCount () - 1 : -1; i >= 0; i--)
			if (auto* patcher = FCast<KpxOpOutputPatcher> (each->getSender (i)))
				inGraphEditOf (patcher->findProcessUnit (), [patcher] {
					patcher->setTarget (nullptr);
					patcher->rebuildRouting ();
				});
}
