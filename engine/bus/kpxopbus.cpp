#include "engine/bus/kpxopbus.h"

#include "engine/channel/kpxmixrecord.h"

#include "engine/bus/kpxoptrack.h"
#include "engine/bus/kpxsenderqueue.h"
#include "engine/graph/kpxprocessroot.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "objects/archivestring.h"
#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/staticaudioprimitives.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fattributewriter.h"
#include "storage/fstream.h"

#include <algorithm>
#include <utility>
#include <vector>

DEFINE_FCLASS (KpxOpBus, &KpxOperator::metaClass, 0);
DEFINE_FCLASS (KpxOpChildBus, &KpxOpBus::metaClass, 0);

namespace {
// The next busId a new bus takes (main thread only).
int32 busIdCounter = 1;

const char* const kChildBusList = "Child Bus";
} // namespace

int32 KpxOpBus::getBusIdCounter ()
{
	return busIdCounter;
}

void KpxOpBus::setBusIdCounter (int32 value)
{
	busIdCounter = value;
}

//------------------------------------------------------------------------
// KpxOpBus
//------------------------------------------------------------------------

KpxOpBus::KpxOpBus (const char* text, int32 type) : KpxOperator (text), busType (type), busId (busIdCounter++) {}

KpxOpBus::KpxOpBus (CopyTag, const KpxOpBus& other)
: KpxOperator (nullptr), busType (other.busType), busId (other.busId), userTag (other.userTag),
  busFlags (other.busFlags)
{
	setName (other.getName ()); // in its width
	if (const ASpeakerArrangement* shape = other.getOutputConnection (0))
	{
		setInputArrangement (0, *shape);
		setOutputArrangement (0, *shape);
	}
	senders = other.senders;
	rebuildSenderQueues ();
}

KpxOpBus::~KpxOpBus ()
{
	releaseChildBuses ();
}

KpxOpBus* KpxOpBus::clone () const
{
	return new KpxOpBus (CopyTag (), *this);
}

KpxOperator* KpxOpBus::getSender (int32 index) const
{
	return index >= 0 && index < getSenderCount () ? senders[index] : nullptr;
}

void KpxOpBus::addSender (KpxOperator* sender)
{
	if (!sender || std::find (senders.begin (), senders.end (), sender) != senders.end ())
		return;
	senders.push_back (sender);
	rebuildSenderQueues ();
}

void KpxOpBus::removeSender (KpxOperator* sender)
{
	auto it = std::find (senders.begin (), senders.end (), sender);
	if (it == senders.end ())
		return;
	senders.erase (it);
	rebuildSenderQueues ();
}

void KpxOpBus::rebuildSenderQueues ()
{
	freeSourceLists ();
	senderQueues.clear ();
	mixRecords.clear ();
	bool records = false;
	for (KpxOperator* sender : senders)
	{
		senderQueues.push_back (dynamic_cast<KpxSenderQueue*> (sender));
		records = records || (senderQueues.back () && senderQueues.back ()->getMixRecord ());
	}
	if (records)
		for (KpxSenderQueue* queue : senderQueues)
			mixRecords.push_back (queue ? queue->getMixRecord () : nullptr);
	// Empty slots (serial 0): each record's first block in the pass fills
	// its own. No block runs while the senders change.
	passSlots.clear ();
	passSlots.resize (mixRecords.size ());
	consumedQueues.assign (senders.size (), nullptr);
	consumedCount = 0;
	allocateSourceLists ();
}

void KpxOpBus::allocateSourceLists ()
{
	if (outputChannels < 1)
		return;
	sourceCounts.assign (outputChannels, 0);
	sourceLists.assign (size_t (outputChannels) * senders.size (), nullptr);
}

void KpxOpBus::freeSourceLists ()
{
	sourceCounts.clear ();
	sourceLists.clear ();
}

int32 KpxOpBus::getConnectionCount ()
{
	int32 count = getSenderCount ();
	for (KpxOpChildBus* child : childBuses)
		count += child->getConnectionCount ();
	return count;
}

KpxSenderQueue* KpxOpBus::getSenderAt (int32 index) const
{
	if (index < 0)
		return nullptr;
	if (index < static_cast<int32> (senderQueues.size ()))
		return senderQueues[index];
	index -= static_cast<int32> (senderQueues.size ());
	for (KpxOpChildBus* child : childBuses)
	{
		int32 count = child->getConnectionCount ();
		if (index < count)
			return child->getSenderAt (index);
		index -= count;
	}
	return nullptr;
}

bool KpxOpBus::containsBus (const KpxOpBus* other) const
{
	return other == this || std::find (childBuses.begin (), childBuses.end (), other) != childBuses.end ();
}

KpxOpChildBus* KpxOpBus::getChildBus (int32 index) const
{
	return index >= 0 && index < getChildBusCount () ? childBuses[index] : nullptr;
}

KpxOpChildBus* KpxOpBus::createChildBus (const char* text, const ASpeakerArrangement& speakers)
{
	ASpeakerArrangement held;
	if (const ASpeakerArrangement* own = getInputConnection (0))
		speakers.intersect (*own, held);
	// Speakers asked for and none of them the bus's: a child would be a
	// target that plays nothing (a stored set-up whose bus has since
	// narrowed, a shape of another bus). No speakers asked for is the child
	// a load fills in.
	if (speakers.countSpeakers () > 0 && held.countSpeakers () == 0)
		return nullptr;
	auto* child = new KpxOpChildBus (text, busType);
	child->applyArrangements (held, held);
	attachChildBus (child);
	return child;
}

void KpxOpBus::attachChildBus (KpxOpChildBus* child)
{
	childBuses.push_back (child);
	addChild (child);
}

void KpxOpBus::removeChildBus (KpxOpChildBus* child)
{
	auto it = std::find (childBuses.begin (), childBuses.end (), child);
	if (!child || it == childBuses.end ())
		return;
	childBuses.erase (it);
	removeChild (child);
	child->release ();
}

void KpxOpBus::releaseChildBuses ()
{
	std::vector<KpxOpChildBus*> old;
	old.swap (childBuses);
	for (KpxOpChildBus* child : old)
	{
		removeChild (child);
		child->release ();
	}
}

int32 KpxOpBus::retireBusId ()
{
	if (busId > 0)
		busId = -busId;
	return busId;
}

void KpxOpBus::clearOutputs ()
{
	float* const* out = getOutputs (0);
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 c = 0; out && c < outputChannels; c++)
		if (out[c])
			primitives->fillAlternating (blockSize, out[c], 0.f);
}

bool KpxOpBus::exceedsLevel (float threshold)
{
	float* const* out = getOutputs (0);
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 c = 0; out && c < outputChannels; c++)
		if (out[c] && primitives->exceedsThreshold (blockSize, out[c], threshold))
			return true;
	return false;
}

void KpxOpBus::applyLatencyCompensation (double contextSeconds)
{
	for (KpxOpChildBus* child : childBuses)
		child->applyLatencyCompensation (contextSeconds);
	propagateLatency (contextSeconds);
}

void KpxOpBus::resetLatencyCompensation ()
{
	propagateLatency (0);
	for (KpxOpChildBus* child : childBuses)
		child->resetLatencyCompensation ();
}

int32 KpxOpBus::collectLatencyState ()
{
	int32 latest = getLatencySamples ();
	for (KpxOperator* sender : senders)
		latest = std::max (latest, sender->getLatencySamples ());
	for (KpxOpChildBus* child : childBuses)
		latest = std::max (latest, child->collectLatencyState ());
	return latest;
}

bool KpxOpBus::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	ASpeakerArrangement joined;
	input.unite (output, joined);
	const ASpeakerArrangement* current = getOutputConnection (0);
	if (current && joined.equals (*current))
		return true;
	freeSourceLists ();
	setInputArrangement (0, joined);
	setOutputArrangement (0, joined);
	allocateSourceLists ();
	return true;
}

bool KpxOpBus::resolveBuffers (KpxBufferPool* pool)
{
	selectCurrentTables ();
	float* silence = silenceBuffer ();
	if (float** in = (*currentInputs).empty () ? nullptr : (*currentInputs)[0])
		for (int32 c = 0; c < inputChannels; c++)
		{
			in[c] = silence;
			inputLive[0][c] = 0;
		}
	if (float** out = (*currentOutputs).empty () ? nullptr : (*currentOutputs)[0])
		for (int32 c = 0; c < outputChannels; c++)
		{
			out[c] = pool ? pool->takeBuffer () : scratchBuffer ();
			outputWanted[0][c] = 1;
		}
	for (KpxOpChildBus* child : childBuses)
		child->resolveBuffers (pool);
	return true;
}

bool KpxOpBus::markSenders (bool active)
{
	if (!isEnabled ())
		return false;
	for (KpxSenderQueue* queue : senderQueues)
		if (queue)
			active ? queue->markActive () : queue->markInactive ();
	return isEnabled ();
}

void KpxOpBus::resume ()
{
	if (markSenders (true))
		KpxOperator::resume ();
}

void KpxOpBus::suspend ()
{
	if (markSenders (false))
		KpxOperator::suspend ();
}

float* const* KpxOpBus::takeDueBlock (KpxSenderQueue* queue, int64 pos)
{
	// A queue whose owner has not acknowledged the bus's last resume or
	// suspend may still hold blocks from before: not read at all.
	if (!queue || !queue->isAcknowledged ())
		return nullptr;
	int32 set = queue->findDueSet (pos);
	if (set < 0)
	{
		if (queue->isMissed (pos))
			missedSenders++;
		return nullptr;
	}
	consumedQueues[consumedCount++] = queue;
	return queue->getQueueOutputs (set);
}

bool KpxOpBus::gatherSenders ()
{
	bool taken = false;
	consumedCount = 0;
	missedSenders = 0;
	const int32 slots = static_cast<int32> (senders.size ());
	const int64 pos = getBlockPosition ();
	for (size_t i = 0; i < senderQueues.size (); i++)
	{
		// A record's block noted as due is its channel's here: run now, it
		// is in the queue below.
		if (!mixRecords.empty () && mixRecords[i] && mixRecords[i]->isDueAt (pos))
			mixRecords[i]->runUnits ();
		// A block handed over is for mixSendersInOrder alone: without
		// outputs nothing is mixed.
		if (!mixRecords.empty () && mixRecords[i] && mixRecords[i]->isHandedAt (pos))
			mixRecords[i]->dropHanded ();
		KpxSenderQueue* queue = senderQueues[i];
		float* const* table = takeDueBlock (queue, pos);
		if (!table)
			continue;
		int32 channels = std::min (static_cast<int32> (sourceCounts.size ()), queue->countQueueChannels ());
		for (int32 c = 0; c < channels; c++)
			if (queue->isQueueChannelLive (c))
			{
				sourceLists[size_t (c) * slots + sourceCounts[c]++] = table[c];
				taken = true;
			}
	}
	return taken;
}

bool KpxOpBus::mixSendersInOrder (float* const* out)
{
	// Each channel's sum in the senders' order, the first block written and
	// the others added: what mixScaled's sum at gain 1 gives, frame by frame,
	// whether a block comes from a queue or straight from a record. No
	// allocation, no lock, no system call.
	bool taken = false;
	consumedCount = 0;
	missedSenders = 0;
	const int32 channels = std::min (outputChannels, static_cast<int32> (sourceCounts.size ()));
	const int64 pos = getBlockPosition ();
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	const size_t count = senderQueues.size ();
	// The channels a record's silent block added +0 to: done once below.
	uint64 zeroAdds = 0;
	// The root's clock as the records' tracks read it, once this block.
	KpxDirectClock clock;
	for (size_t i = 0; i < count; i++)
	{
		// The run of records from here, mixed in one pass (KpxMixRecord::
		// mixRun); it stops at the first sender it does not mix, whose
		// block comes from its queue.
		const int32 mixed = KpxMixRecord::mixRun (mixRecords.data () + i, passSlots.data () + i, int32 (count - i), pos,
		                                          out, sourceCounts.data (), channels, zeroAdds, clock);
		taken = taken || mixed > 0;
		i += size_t (mixed);
		if (i == count)
			break;
		KpxSenderQueue* queue = senderQueues[i];
		// A block its channel handed over (KpxMixRecord::mixHanded): the
		// source's channels straight, no queue, read where the queue's
		// would be.
		if (mixRecords[i] && mixRecords[i]->isHandedAt (pos))
		{
			if (queue && queue->isAcknowledged ())
				taken = mixRecords[i]->mixHanded (out, sourceCounts.data (), channels, blockSize) || taken;
			else
				mixRecords[i]->dropHanded ();
			continue;
		}
		float* const* table = takeDueBlock (queue, pos);
		if (!table)
			continue;
		const int32 listed = std::min (static_cast<int32> (sourceCounts.size ()), queue->countQueueChannels ());
		for (int32 c = 0; c < listed; c++)
		{
			if (!queue->isQueueChannelLive (c))
				continue;
			taken = true;
			const bool first = sourceCounts[c]++ == 0;
			if (c >= channels)
				continue;
			if (first)
				primitives->copySamples (blockSize, table[c], out[c]);
			else
				primitives->addScaled (blockSize, table[c], out[c], 1.f);
		}
	}
	for (int32 c = 0; c < channels; c++)
		if (sourceCounts[c] == 0)
			primitives->fillAlternating (blockSize, out[c], 0.f);
		else if (c < 64 && (zeroAdds >> c) & 1)
		{
			// x + (+0) is x but for -0: where the sum is at.
			float* sum = out[c];
			for (int32 f = 0; f < blockSize; f++)
				sum[f] = sum[f] + 0.f;
		}
	return taken;
}

void KpxOpBus::finishGather ()
{
	std::fill (sourceCounts.begin (), sourceCounts.end (), 0);
	for (int32 i = 0; i < consumedCount; i++)
		consumedQueues[i]->releaseBlock ();
	consumedCount = 0;
}

void KpxOpBus::collectPrefetchLines (KpxProcessUnit& unit) const
{
	KpxOperator::collectPrefetchLines (unit);
	unit.addPrefetchLines (senderQueues.data (), sizeof (KpxSenderQueue*) * senderQueues.size ());
	for (size_t i = 0; i < senderQueues.size () && i < 4; i++)
		unit.addPrefetchLines (senderQueues[i], 256);
}

bool KpxOpBus::process ()
{
	float* const* out = getOutputs (0);
	bool taken = false;
	if (!mixRecords.empty () && out)
		taken = mixSendersInOrder (out);
	else
	{
		taken = gatherSenders ();
		if (!taken && childBuses.empty ())
		{
			finishGather ();
			return false;
		}
		OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
		for (int32 c = 0; out && c < outputChannels && c < static_cast<int32> (sourceCounts.size ()); c++)
		{
			if (sourceCounts[c] == 0)
				primitives->fillAlternating (blockSize, out[c], 0.f);
			else
				primitives->mixScaled (blockSize, sourcesOf (c), out[c], sourceCounts[c], 1.f);
		}
	}
	finishGather ();
	for (KpxOpChildBus* child : childBuses)
	{
		if (child->process ())
			taken = true;
		missedSenders += child->countMissedSenders ();
	}
	return taken;
}

//------------------------------------------------------------------------
// persistence
//------------------------------------------------------------------------

void KpxOpBus::takeLoadedBusId (int32 id)
{
	busId = id;
	int32 base = id % kFamilyStep;
	if (base >= busIdCounter)
		busIdCounter = base + 1;
}

bool KpxOpBus::keepChildIfCovered (KpxOpChildBus* child)
{
	ASpeakerArrangement missing;
	const ASpeakerArrangement* own = getInputConnection (0);
	const ASpeakerArrangement* held = child->getInputConnection (0);
	if (held && own)
		held->subtract (*own, missing);
	if (missing.countSpeakers () == 0)
		return true;
	removeChildBus (child);
	return false;
}

bool KpxOpBus::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("Name", name);
	attributes.setInt ("Bus UID", busId);
	attributes.setInt ("Bus Type", busType);
	// The connections' speakers as an arrangement writes them (one "Type"
	// each), read in place: a copy of each told its dependents of the
	// change, for every bus of a project's save.
	for (const auto& [key, shape] : {std::pair {"Input Arrangement", getInputConnection (0)},
	                                 std::pair {"Output Arrangement", getOutputConnection (0)}})
	{
		auto* set = new FAttributes;
		for (int32 i = 0; shape && i < shape->countSpeakers (); i++)
			set->addInt ("Type", shape->getSpeakerType (i));
		attributes.setObject (key, set, true);
	}
	for (KpxOpChildBus* child : childBuses)
		attributes.storeObjectInSubList (kChildBusList, child, false);
	return true;
}

void KpxOpBus::writeStoredEntries (FAttributeWriter& writer)
{
	// The order and values of storeAttributes.
	const String& text = name;
	if (text.isWide ())
		writer.putText16 ("Name", text.text16 ());
	else
		writer.putText8 ("Name", text.text8 ());
	writer.putInt ("Bus UID", busId);
	writer.putInt ("Bus Type", busType);
	for (const auto& [key, shape] : {std::pair {"Input Arrangement", getInputConnection (0)},
	                                 std::pair {"Output Arrangement", getOutputConnection (0)}})
	{
		writer.beginSetEntry (key);
		const int32 count = shape ? shape->countSpeakers () : 0;
		if (count > 0)
		{
			int64 few[16];
			std::vector<int64> many;
			int64* types = few;
			if (count > 16)
			{
				many.resize (size_t (count));
				types = many.data ();
			}
			for (int32 i = 0; i < count; i++)
				types[i] = shape->getSpeakerType (i);
			writer.putIntList ("Type", types, count);
		}
		writer.end ();
	}
	if (!childBuses.empty ())
	{
		writer.beginSetList (kChildBusList);
		for (KpxOpChildBus* child : childBuses)
		{
			writer.beginSet ();
			child->writeStoredEntries (writer);
			writer.end ();
		}
		writer.end ();
	}
}

bool KpxOpBus::loadAttributes (FAttributes& attributes)
{
	String text;
	if (!attributes.getString ("Name", text))
		attributes.getString ("DeviceNode Name", text);
	setName (text);
	int32 id = 0;
	attributes.getInt32 ("Bus UID", id);
	takeLoadedBusId (id);
	busType = KpxBusType::kPlain;
	attributes.getInt32 ("Bus Type", busType);
	ASpeakerArrangement input, output;
	attributes.loadObject ("Input Arrangement", &input);
	attributes.loadObject ("Output Arrangement", &output);
	applyArrangements (input, output);

	releaseChildBuses ();
	// A child bus has no child buses: entries below one are not read, so
	// nesting in a stored project cannot run the reader deep.
	int32 count = isTypeOf (KpxOpChildBus::kFClassName) ? 0 : attributes.countList (kChildBusList);
	for (int32 i = 0; i < count; i++)
	{
		ASpeakerArrangement none;
		KpxOpChildBus* child = createChildBus (nullptr, none);
		if (!child)
			break; // a bus that keeps no child buses of its own (a device bus)
		if (!attributes.loadNextFromSubList (kChildBusList, child))
		{
			removeChildBus (child);
			break;
		}
		keepChildIfCovered (child);
	}
	attributes.resetList (kChildBusList);
	return true;
}

bool KpxOpBus::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 id = 0;
	int32 type = KpxBusType::kPlain;
	stream->readInt32 (id);
	stream->readInt32 (type);
	takeLoadedBusId (id);
	busType = type;
	ASpeakerArrangement input, output;
	if (!input.load (archive) || !output.load (archive))
		return false;
	applyArrangements (input, output);
	String text;
	if (!readStringFromArchive (text, archive))
		return false;
	setName (text);

	char marker = 0;
	stream->readInt8 (marker);
	if (marker == 1)
	{
		if (CmObject* dropped = archive.readObjectEx (nullptr, true))
			dropped->release ();
	}
	else if (marker >= 0)
	{
		bool flagFollows = marker >= 2;
		if (marker == 0)
		{
			// Only look at the next byte: 0 or 1 means a flag follows.
			char next = 0;
			if (stream->readInt8 (next))
				stream->seek (-1, 1);
			flagFollows = next == 0 || next == 1;
		}
		if (flagFollows)
		{
			char flag = 0;
			stream->readInt8 (flag);
			int32 ignored = 0;
			if (flag != 0)
				stream->readInt32 (ignored);
		}
	}

	releaseChildBuses ();
	int32 count = 0;
	if (!stream->readInt32 (count) || archive.checkStatus () != 0)
		return false;
	// A child bus has no child buses; a stored project that nests them is
	// refused rather than read ever deeper.
	if (count > 0 && isTypeOf (KpxOpChildBus::kFClassName))
		return false;
	// The count comes from outside: every child must read, and a failed read ends it.
	for (int32 i = 0; i < count; i++)
	{
		ASpeakerArrangement none;
		KpxOpChildBus* child = createChildBus (nullptr, none);
		// A bus that keeps no child buses cannot skip a stored one: the form ends here.
		if (!child || !child->load (archive) || archive.checkStatus () != 0)
		{
			if (child)
				removeChildBus (child);
			return false;
		}
		keepChildIfCovered (child);
	}
	return true;
}

//------------------------------------------------------------------------
// KpxOpChildBus
//------------------------------------------------------------------------

KpxOpChildBus::KpxOpChildBus (const char* text, int32 type) : KpxOpBus (text, type) {}

KpxOpChildBus* KpxOpChildBus::clone () const
{
	return new KpxOpChildBus (CopyTag (), *this);
}

bool KpxOpChildBus::resolveBuffers (KpxBufferPool* pool)
{
	selectCurrentTables ();
	float* silence = silenceBuffer ();
	if (float** in = (*currentInputs).empty () ? nullptr : (*currentInputs)[0])
		for (int32 c = 0; c < inputChannels; c++)
		{
			in[c] = silence;
			inputLive[0][c] = 0;
		}
	float** out = (*currentOutputs).empty () ? nullptr : (*currentOutputs)[0];
	KpxOpBus* owner = parent && parent->isTypeOf (KpxOpBus::kFClassName) ? static_cast<KpxOpBus*> (parent) : nullptr;
	const ASpeakerArrangement* mine = getOutputConnection (0);
	for (int32 c = 0; out && c < outputChannels; c++)
	{
		out[c] = scratchBuffer ();
		outputWanted[0][c] = 0;
		if (!owner)
			continue;
		int32 index = owner->getOutputConnection (0)->indexOfSpeaker (mine->getSpeakerType (c));
		float* const* theirs = owner->getOutputs (0);
		out[c] = index >= 0 && theirs ? theirs[index] : nullptr;
		outputWanted[0][c] = index >= 0 && theirs && owner->getOutputWantedAt (0, index) ? 1 : 0;
	}
	return true;
}

bool KpxOpChildBus::process ()
{
	if (!gatherSenders ())
	{
		finishGather ();
		return false;
	}
	float* const* out = getOutputs (0);
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 c = 0; out && c < outputChannels; c++)
		if (sourceCounts[c] > 0 && out[c])
			primitives->mixScaledAdd (blockSize, sourcesOf (c), out[c], sourceCounts[c], 1.f);
	finishGather ();
	return true;
}
