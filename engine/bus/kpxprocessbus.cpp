/*
 * Runs a bus as a schedulable unit: the base unit forwards processing, latency and buffer calls to
 * the bus it holds, and derives its input units from the bus's senders. The recorder units create
 * their own recorder bus, keep a list of readers and can be switched by a user count. The device
 * output unit changes how it enters the schedule when its port is shared. A unit without a bus
 * stays valid and answers with neutral results.
 */
#include "engine/bus/kpxprocessbus.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxmultiprocessing.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxoprecorder.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"

#include <algorithm>

DEFINE_FCLASS (KpxProcessBus, &KpxProcessUnit::metaClass, 0);
DEFINE_FCLASS (KpxProcessRecorder, &KpxProcessBus::metaClass, 0);
DEFINE_FCLASS (KpxProcessBusRecorder, &KpxProcessRecorder::metaClass, 0);
DEFINE_FCLASS (KpxProcessTiroxOutputs, &KpxProcessBus::metaClass, 0);

//------------------------------------------------------------------------
// KpxProcessBus
//------------------------------------------------------------------------

KpxProcessBus::KpxProcessBus (const char* name) : KpxProcessUnit (name) {}

KpxProcessBus::~KpxProcessBus ()
{
	setBus (nullptr);
}

// The unit holds one counted reference and one child link to its bus. The new bus is referenced
// before the old one is let go, and the old one leaves the children while the unit's reference
// still keeps it alive. Passing null just detaches, which is how the destructor uses it.
void KpxProcessBus::setBus (KpxOpBus* newBus)
{
	if (newBus == bus)
		return;
	if (newBus)
		newBus->addRef ();
	if (bus)
	{
		removeChild (bus);
		bus->release ();
	}
	bus = newBus;
	if (bus)
		addChild (bus);
}

void KpxProcessBus::collectPrefetchLines ()
{
	if (bus)
		bus->collectPrefetchLines (*this);
}

bool KpxProcessBus::process ()
{
	if (!bus)
		return false;
	setBusy (true);
	bool result = bus->process ();
	setBusy (false);
	return result;
}

int32 KpxProcessBus::getLatency ()
{
	return bus ? bus->getDelay () : 0;
}

void KpxProcessBus::applyLatencyCompensation (int32 maximumLatency)
{
	// The rate is checked first, so a unit whose rate is not yet set passes 0.0 seconds instead of
	// dividing by zero.
	if (bus)
		bus->applyLatencyCompensation (sampleRate > 0 ? maximumLatency / sampleRate : 0.0);
}

void KpxProcessBus::resetLatencyCompensation ()
{
	if (bus)
		bus->resetLatencyCompensation ();
}

KpxProcessUnit* KpxProcessBus::collectMaximumLatency (int32& maximumLatency)
{
	// Only ever raises the caller's running maximum: 100 coming in and 64 from the bus leaves 100.
	if (bus)
		maximumLatency = std::max (maximumLatency, bus->collectLatencyState ());
	return this;
}

// Units are listed in the order their senders are met, the bus's own first, then those of its
// direct child buses. A sender without a unit is skipped, and so is this unit itself, which would
// otherwise depend on itself.
void KpxProcessBus::collectInputUnits (std::vector<KpxProcessUnit*>& units) const
{
	units.clear ();
	if (!bus)
		return;
	auto take = [&] (const KpxOpBus* from) {
		for (int32 i = 0; i < from->getSenderCount (); i++)
		{
			KpxOperator* sender = from->getSender (i);
			KpxProcessUnit* unit = sender ? sender->findProcessUnit () : nullptr;
			if (unit && unit != this && std::find (units.begin (), units.end (), unit) == units.end ())
				units.push_back (unit);
		}
	};
	take (bus);
	for (int32 c = 0; c < bus->getChildBusCount (); c++)
		take (bus->getChildBus (c));
}

int32 KpxProcessBus::getInputUnitCount () const
{
	std::vector<KpxProcessUnit*> units;
	collectInputUnits (units);
	return static_cast<int32> (units.size ());
}

// The list is rebuilt on each call, so an index holds only until the senders change. An index out
// of range gives null.
KpxProcessUnit* KpxProcessBus::getInputUnit (int32 index) const
{
	std::vector<KpxProcessUnit*> units;
	collectInputUnits (units);
	return index >= 0 && index < static_cast<int32> (units.size ()) ? units[index] : nullptr;
}

bool KpxProcessBus::assignBuffers (KpxBufferPool* pool)
{
	return bus ? bus->resolveBuffers (pool) : true;
}

//------------------------------------------------------------------------
// KpxProcessRecorder
//------------------------------------------------------------------------

KpxProcessRecorder::KpxProcessRecorder (const char* name, int32 busType) : KpxProcessBus (name)
{
	// The new recorder starts with the creator's reference and setBus adds the unit's. Releasing
	// the first leaves the unit as the holder, so ownRecorder is a plain pointer without a
	// reference of its own.
	auto* recorder = new KpxOpRecorder ("recorder bus", busType);
	setBus (recorder);
	ownRecorder = recorder;
	recorder->release ();
}

KpxOpRecorder* KpxProcessRecorder::getRecorder () const
{
	return bus && bus->isTypeOf (KpxOpRecorder::kFClassName) ? static_cast<KpxOpRecorder*> (bus) : nullptr;
}

bool KpxProcessRecorder::takesStraightBlocks () const
{
	return bus && bus == ownRecorder && !isSuspended () && bus->isEnabled ();
}

KpxOpRecorder* KpxProcessRecorder::enterStraightBlock ()
{
	if (!takesStraightBlocks ())
		return nullptr;
	// The first check can be outdated by the time the work is entered, so the suspended state is
	// read again afterwards. Each refusal lowers busy before returning null, and only a returned
	// recorder obliges the caller to call leaveStraightBlock.
	if (enterUnitWork (straightWorking))
	{
		// Suspended meanwhile: the edit then waits for busy to fall.
		if (!isSuspended ())
			return ownRecorder;
		leaveStraightBlock ();
		return nullptr;
	}
	busy.store (0, std::memory_order_release);
	return nullptr;
}

void KpxProcessRecorder::leaveStraightBlock ()
{
	// Busy falls last: a thread that reads this 0 from busy with acquire order also sees
	// straightWorking cleared.
	straightWorking.store (0, std::memory_order_release);
	busy.store (0, std::memory_order_release);
}

KpxProcessUnit* KpxProcessRecorder::getOutputUnit (int32 index) const
{
	return index >= 0 && index < getOutputUnitCount () ? readers[index] : nullptr;
}

void KpxProcessRecorder::addReader (KpxProcessUnit* unit)
{
	if (unit && std::find (readers.begin (), readers.end (), unit) == readers.end ())
		readers.push_back (unit);
}

void KpxProcessRecorder::removeReader (KpxProcessUnit* unit)
{
	// The list does not own its units, so a reader has to be removed before it is destroyed. A
	// unit that is not listed changes nothing.
	readers.erase (std::remove (readers.begin (), readers.end (), unit), readers.end ());
}

//------------------------------------------------------------------------
// KpxProcessBusRecorder
//------------------------------------------------------------------------

KpxProcessBusRecorder::KpxProcessBusRecorder (const char* name) : KpxProcessRecorder (name, 20)
{
	// Both start off to match a user count of 0; switchTo changes them together from then on.
	setEnabled (false);
	if (bus)
		bus->setEnabled (false);
}

void KpxProcessBusRecorder::switchTo (bool on)
{
	// The unit and its recorder change only while processing is stopped.
	KpxProcessRoot* root = getRoot ();
	// A unit that is not under a root has no graph to stop and is switched directly.
	if (root)
		root->beginGraphEdit ();
	setEnabled (on);
	if (bus)
		bus->setEnabled (on);
	// The channel that feeds the recorder sends to it through its direct output.
	if (auto* channel = FCast<KpxProcessChannel> (getInputUnit (0)))
		channel->setDirectOutTapEnabled (on);
	if (root)
		root->markGraphChanged ();
}

int32 KpxProcessBusRecorder::addRecordUser ()
{
	// fetch_add answers the count before the addition, so only the step from 0 to 1 switches on.
	const int32 before = userCount.fetch_add (1);
	if (before == 0)
		switchTo (true);
	return before + 1;
}

int32 KpxProcessBusRecorder::removeRecordUser ()
{
	// A failed exchange reloads count and the loop tests it again, so the counter cannot fall
	// below zero. Afterwards count is the value before the removal: 2 returns 1 and stays on, 1
	// switches off and returns 0.
	int32 count = userCount.load ();
	while (count > 0 && !userCount.compare_exchange_weak (count, count - 1))
		;
	if (count <= 0)
		return 0;
	if (count == 1)
		switchTo (false);
	return count - 1;
}

//------------------------------------------------------------------------
// KpxProcessTiroxOutputs
//------------------------------------------------------------------------

KpxProcessTiroxOutputs::KpxProcessTiroxOutputs (const char* name, bool forwardChildBuses) : KpxProcessBus (name)
{
	auto* output = new KpxOpTiroxOutputBus (name, forwardChildBuses);
	setBus (output);
	output->release ();
}

KpxOpTiroxOutputBus* KpxProcessTiroxOutputs::getOutputBus () const
{
	return bus && bus->isTypeOf (KpxOpTiroxOutputBus::kFClassName) ? static_cast<KpxOpTiroxOutputBus*> (bus) : nullptr;
}

bool KpxProcessTiroxOutputs::sharesDevicePort () const
{
	KpxOpTiroxOutputBus* output = getOutputBus ();
	if (!output)
		return false;
	// Looks at the first connection of each pin. The bus's own pin is counted too, so a port is
	// shared from a count of 2.
	for (int32 i = 0; i < output->getPinCount (); i++)
		if (PPort* port = output->getPin (i)->getConnection (0))
			if (KpxTiroxBusPin::countPinsOn (port) > 1)
				return true;
	return false;
}

void KpxProcessTiroxOutputs::collectDependencies (std::vector<KpxProcessUnit*>& schedule,
                                                  std::vector<KpxProcessUnit*>& spare)
{
	KpxProcessRoot* root = getRoot ();
	if (!root || root->isListed (this, schedule))
		return;
	if (!root->isMultiprocessing () || root->getWorkerCount () == 0 || !sharesDevicePort ())
	{
		KpxProcessBus::collectDependencies (schedule, spare);
		return;
	}
	// Such a bus adds into a device buffer another bus adds into too: every
	// processor finishes what came before, then the bus runs.
	std::vector<KpxProcessUnit*> inputs;
	collectInputUnits (inputs);
	for (KpxProcessUnit* input : inputs)
		if (input)
			input->collectDependencies (schedule, spare);
	if (KpxProcessUnit* stage = root->stageBefore (this))
		stage->collectDependencies (schedule, spare);
	// Collecting the inputs or the stage before may already have listed this bus, so it is looked
	// up again. A disabled bus stops here, with its inputs still collected.
	if (!isEnabled () || root->isListed (this, schedule))
		return;
	// The same barrier is listed once per processor: with three processors the schedule gets three
	// barrier entries, then the bus.
	KpxMpBarrierProcess* barrier = root->createBarrier ();
	for (int32 i = 0; i < root->getProcessorCount (); i++)
		schedule.push_back (barrier);
	root->noteListed (this, schedule);
	schedule.push_back (this);
}
