// The send pass in the root's schedule (see kpxprocesssendpass.h).
#include "engine/channel/kpxprocesssendpass.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxsendpass.h"

#include <algorithm>
#include <unordered_set>

DEFINE_FCLASS (KpxProcessSendPass, &KpxProcessUnit::metaClass, 0);

namespace {

/** The units that read the buses a splitter's connected taps feed; false
 * when one of them is no unit of the root (its order is not the root's to
 * keep). */
bool collectReaders (const KpxOpChannelSplitter& splitter, const std::unordered_set<const KpxProcessUnit*>& members,
                     std::vector<const KpxProcessUnit*>& readers)
{
	for (int32 t = 0; t < splitter.getTapCount (); t++)
		if (KpxOpBus* target = splitter.getTapTarget (t))
		{
			const KpxProcessUnit* reader = target->findProcessUnit ();
			if (!members.count (reader))
				return false;
			readers.push_back (reader);
		}
	return true;
}

/** The units upstream of a unit, itself first, walking only through units
 * of the root (a unit that went is not looked at). */
void collectRootUpstream (KpxProcessUnit* unit, const std::unordered_set<const KpxProcessUnit*>& members,
                          std::vector<KpxProcessUnit*>& units)
{
	units.assign (1, unit);
	for (size_t next = 0; next < units.size (); next++)
	{
		KpxProcessUnit* at = units[next];
		const int32 count = at->getInputUnitCount ();
		for (int32 i = 0; i < count; i++)
		{
			KpxProcessUnit* input = at->getInputUnit (i);
			if (members.count (input) && std::find (units.begin (), units.end (), input) == units.end ())
				units.push_back (input);
		}
	}
}

bool feedsABus (const KpxOpChannelSplitter& splitter)
{
	for (int32 t = 0; t < splitter.getTapCount (); t++)
		if (splitter.getTapTarget (t))
			return true;
	return false;
}

} // namespace

KpxProcessSendPass::KpxProcessSendPass () : KpxProcessUnit ("send pass"), pass (std::make_unique<KpxSendPass> ())
{
	// Enabled only while it has channels to run: an empty pass stays out of
	// the schedule.
	setEnabled (false);
}

KpxProcessSendPass::~KpxProcessSendPass ()
{
	pass->clear ();
}

KpxProcessSendPass* KpxProcessSendPass::install (KpxProcessRoot& root)
{
	if (auto* present = FCast<KpxProcessSendPass> (root.getScheduleStage ()))
		return present;
	auto* made = new KpxProcessSendPass;
	root.setScheduleStage (made);
	made->release (); // the root holds it
	return made;
}

KpxProcessUnit* KpxProcessSendPass::getInputUnit (int32 index) const
{
	// A channel chosen at the last build that has left the root since (and
	// may be gone) is no input: only the root's children are answered.
	KpxProcessRoot* root = getRoot ();
	KpxProcessChannel* channel =
	    index >= 0 && index < getInputUnitCount () ? channels[static_cast<size_t> (index)] : nullptr;
	return channel && root && root->indexOfChild (channel) >= 0 ? channel : nullptr;
}

int32 KpxProcessSendPass::countScheduled () const
{
	return static_cast<int32> (pass->getSplitters ().size ());
}

void KpxProcessSendPass::planSchedule ()
{
	// The units resume on their own taps; finishSchedule hands the chosen
	// ones to the pass once their buffers are resolved.
	pass->clear ();
	channels.clear ();
	planned.clear ();
	readers.clear ();
	KpxProcessRoot* root = getRoot ();
	if (!root || !root->hasSendPass ())
	{
		setEnabled (false);
		return;
	}
	std::vector<KpxProcessChannel*> candidates;
	std::unordered_set<const KpxProcessUnit*> members;
	for (int32 i = 0; i < root->countChildren (); i++)
		if (auto* unit = FCast<KpxProcessUnit> (root->getChild (i)))
			members.insert (unit);
	for (int32 i = 0; i < root->countChildren (); i++)
	{
		auto* channel = FCast<KpxProcessChannel> (root->getChild (i));
		KpxOpChannelVuSplitter* splitter = channel ? channel->getPostSplitter () : nullptr;
		if (channel && channel->isEnabled () && splitter && splitter->keepsInput () && feedsABus (*splitter))
			candidates.push_back (channel);
	}
	std::vector<KpxProcessUnit*> upstream;
	std::vector<const KpxProcessUnit*> own;
	for (KpxProcessChannel* channel : candidates)
	{
		own.clear ();
		if (!collectReaders (*channel->getPostSplitter (), members, own))
			continue;
		collectRootUpstream (channel, members, upstream);
		// Another candidate before it, or a reader of its own taps (a loop
		// the routing refuses): it runs its taps itself.
		const bool behind = std::any_of (upstream.begin (), upstream.end (), [&] (const KpxProcessUnit* unit) {
			return (unit != channel && std::find (candidates.begin (), candidates.end (), unit) != candidates.end ()) ||
			       std::find (own.begin (), own.end (), unit) != own.end ();
		});
		if (behind)
			continue;
		channels.push_back (channel);
		planned.push_back (channel->getPostSplitter ());
		readers.insert (readers.end (), own.begin (), own.end ());
	}
	std::sort (readers.begin (), readers.end ());
	readers.erase (std::unique (readers.begin (), readers.end ()), readers.end ());
	setEnabled (!channels.empty ());
}

void KpxProcessSendPass::finishSchedule ()
{
	pass->schedule (planned);
}

bool KpxProcessSendPass::runsBefore (const KpxProcessUnit& unit) const
{
	return std::binary_search (readers.begin (), readers.end (), &unit);
}

bool KpxProcessSendPass::process ()
{
	// Audio thread: no allocation, no lock, no system call.
	pass->process ();
	return true;
}
