#include "mixer/kpxdirectmonitoringmanager.h"

#include "engine/bus/kpxoptrack.h"
#include "transport/tgtransport.h"

#include <algorithm>
#include <cmath>

KpxDirectMonitoringMatrix::KpxDirectMonitoringMatrix (std::vector<IPtr<FUnknown>> inputs,
                                                      std::vector<IPtr<FUnknown>> outputs)
: inputs (std::move (inputs)), outputs (std::move (outputs))
{
	cells.assign (this->inputs.size () * this->outputs.size (), 0.f);
}

int32 KpxDirectMonitoringMatrix::indexOfInput (FUnknown* port) const
{
	for (size_t i = 0; port && i < inputs.size (); i++)
		if (inputs[i].get () == port)
			return int32 (i);
	return -1;
}

int32 KpxDirectMonitoringMatrix::indexOfOutput (FUnknown* port) const
{
	for (size_t o = 0; port && o < outputs.size (); o++)
		if (outputs[o].get () == port)
			return int32 (o);
	return -1;
}

float KpxDirectMonitoringMatrix::getCell (FUnknown* input, FUnknown* output) const
{
	const int32 i = indexOfInput (input), o = indexOfOutput (output);
	return i < 0 || o < 0 ? 0.f : cells[size_t (i) * outputs.size () + size_t (o)];
}

bool KpxDirectMonitoringMatrix::setCell (FUnknown* input, FUnknown* output, float gain)
{
	const int32 i = indexOfInput (input), o = indexOfOutput (output);
	if (i < 0 || o < 0)
		return false;
	cells[size_t (i) * outputs.size () + size_t (o)] = gain;
	return true;
}

//------------------------------------------------------------------------
KpxDirectMonitoringManager::KpxDirectMonitoringManager (IKpxDirectMonitoringDevice* device, TGTransport* transport)
: device (device), transport (transport)
{
	if (transport)
		task = transport->addTask (this, 0, true, true, kStepSeconds);
}

void KpxDirectMonitoringManager::attachTransport (TGTransport* to)
{
	if (task || !to)
		return;
	transport = to;
	task = transport->addTask (this, 0, true, true, kStepSeconds);
}

KpxDirectMonitoringManager::~KpxDirectMonitoringManager ()
{
	// The transport waits for a running tick before it lets the task go.
	if (transport && task)
		transport->removeTask (task);
}

void KpxDirectMonitoringManager::suspendUpdates (bool suspend)
{
	FGuard guard (lock);
	if (suspend)
		suspendCount++;
	else if (suspendCount > 0)
		suspendCount--;
}

bool KpxDirectMonitoringManager::isSuspended ()
{
	FGuard guard (lock);
	return suspendCount > 0;
}

bool KpxDirectMonitoringManager::hasMatrix ()
{
	FGuard guard (lock);
	return matrix != nullptr;
}

void KpxDirectMonitoringManager::keepMonitoringPorts (std::vector<IPtr<FUnknown>>& ports)
{
	ports.erase (std::remove_if (ports.begin (), ports.end (),
	                             [this] (const IPtr<FUnknown>& p) {
		                             return !p || (device && !device->canDirectMonitor (p.get ()));
	                             }),
	             ports.end ());
}

void KpxDirectMonitoringManager::buildMatrix (std::vector<IPtr<FUnknown>> inputs, std::vector<IPtr<FUnknown>> outputs)
{
	FGuard guard (lock);
	// Null ports and ports that do not monitor never make a row or a column.
	keepMonitoringPorts (inputs);
	keepMonitoringPorts (outputs);
	auto next = std::make_unique<KpxDirectMonitoringMatrix> (std::move (inputs), std::move (outputs));
	// The queued gains name cells of the old matrix, whose ports are still
	// held here: each follows its ports to the new matrix, or is dropped
	// with a port that left it (it would reach no path of the device).
	for (std::deque<Update>* queue : {&pendingGains, &scheduledGains})
		for (auto it = queue->begin (); it != queue->end ();)
		{
			if (it->kind != Update::kGain)
			{
				++it;
				continue;
			}
			const int32 i = matrix ? next->indexOfInput (matrix->getInput (it->row)) : -1;
			const int32 o = matrix ? next->indexOfOutput (matrix->getOutput (it->column)) : -1;
			if (i < 0 || o < 0)
			{
				it = queue->erase (it);
				continue;
			}
			it->row = i;
			it->column = o;
			++it;
		}
	matrix = std::move (next);
	suspendCount = 0;
}

void KpxDirectMonitoringManager::buildMatrix ()
{
	std::vector<IPtr<FUnknown>> inputs, outputs;
	if (device)
		device->collectDirectMonitoringPorts (inputs, outputs);
	buildMatrix (std::move (inputs), std::move (outputs));
}

bool KpxDirectMonitoringManager::matchesDevicePorts ()
{
	std::vector<IPtr<FUnknown>> inputs, outputs;
	if (device)
		device->collectDirectMonitoringPorts (inputs, outputs);
	FGuard guard (lock);
	keepMonitoringPorts (inputs);
	keepMonitoringPorts (outputs);
	if (!matrix || int32 (inputs.size ()) != matrix->countInputs () || int32 (outputs.size ()) != matrix->countOutputs ())
		return false;
	for (int32 i = 0; i < matrix->countInputs (); i++)
		if (inputs[size_t (i)].get () != matrix->getInput (i))
			return false;
	for (int32 o = 0; o < matrix->countOutputs (); o++)
		if (outputs[size_t (o)].get () != matrix->getOutput (o))
			return false;
	return true;
}

int32 KpxDirectMonitoringManager::dropUnchangedGains ()
{
	FGuard guard (lock);
	if (!matrix)
		return 0;
	auto scheduled = [this] (const Update& u) {
		return std::any_of (scheduledGains.begin (), scheduledGains.end (),
		                    [&u] (const Update& s) { return s.isCell (u.row, u.column); });
	};
	int32 dropped = 0;
	for (auto it = pendingGains.begin (); it != pendingGains.end () && it->kind == Update::kGain;)
	{
		// Withdrawn and added again, a cell may come back a rounding away.
		const float cell = matrix->getCellAt (it->row, it->column);
		const float tolerance = 1e-6f * std::max (1.f, std::abs (cell));
		if (std::abs (it->gain - cell) <= tolerance && !scheduled (*it))
		{
			it = pendingGains.erase (it);
			dropped++;
		}
		else
			++it;
	}
	return dropped;
}

float KpxDirectMonitoringManager::getCell (FUnknown* input, FUnknown* output)
{
	FGuard guard (lock);
	return matrix ? matrix->getCell (input, output) : 0.f;
}

void KpxDirectMonitoringManager::send (int32 row, int32 column, float gain)
{
	matrix->setCellAt (row, column, gain);
	if (device)
		device->setDirectMonitoringGain (matrix->getInput (row), matrix->getOutput (column), gain);
}

double KpxDirectMonitoringManager::commit ()
{
	// A device that could not take the cells (its thread stuck past the
	// commit's bound) keeps them staged: the next timer step commits again.
	const double time = device ? device->commitDirectMonitoring () : 0.0;
	commitOwed = time < 0;
	return time;
}

void KpxDirectMonitoringManager::reset ()
{
	FGuard guard (lock);
	pendingGains.clear ();
	scheduledGains.clear ();
	// Silence the hardware: every cell, even those already at 0.
	if (matrix)
	{
		for (int32 i = 0; i < matrix->countInputs (); i++)
			for (int32 o = 0; o < matrix->countOutputs (); o++)
				send (i, o, 0.f);
		if (matrix->countInputs () > 0 && matrix->countOutputs () > 0)
			commit ();
	}
	// Every queued engine switch at once, the scheduled ones first.
	for (std::deque<Switch>* queue : {&scheduledNative, &pendingNative})
	{
		for (Switch& s : *queue)
			if (s.target)
				s.target->setMonitor (s.on);
		queue->clear ();
	}
	onSwitchesDone = offMarkersPassed = 0;
	gainsDueTime = offReferenceTime = 0;
	matrix.reset ();
	suspendCount = 1;
}

void KpxDirectMonitoringManager::setNativeMonitoring (INativeMonitor* target, bool on)
{
	FGuard guard (lock);
	Switch s;
	s.target = IPtr<INativeMonitor>::share (target);
	s.on = on;
	pendingNative.push_back (std::move (s));
	Update marker;
	marker.kind = on ? Update::kOnMarker : Update::kOffMarker;
	pendingGains.push_back (marker);
}

float KpxDirectMonitoringManager::getGain (FUnknown* input, FUnknown* output)
{
	FGuard guard (lock);
	const int32 i = matrix ? matrix->indexOfInput (input) : -1;
	const int32 o = matrix ? matrix->indexOfOutput (output) : -1;
	if (i < 0 || o < 0)
		return 0.f;
	for (const std::deque<Update>* queue : {&pendingGains, &scheduledGains})
		for (auto it = queue->rbegin (); it != queue->rend (); ++it)
			if (it->isCell (i, o))
				return it->gain;
	return matrix->getCellAt (i, o);
}

void KpxDirectMonitoringManager::setGain (FUnknown* input, FUnknown* output, float gain)
{
	FGuard guard (lock);
	// No matrix, or a pair outside it: the path does not reach the device.
	const int32 i = matrix ? matrix->indexOfInput (input) : -1;
	const int32 o = matrix ? matrix->indexOfOutput (output) : -1;
	if (i < 0 || o < 0)
		return;
	if (suspendCount > 0 || !pendingGains.empty () || !scheduledGains.empty ())
	{
		// Behind a marker only the pending queue may merge: a change ahead of
		// the newest marker keeps its place.
		for (auto it = pendingGains.rbegin (); it != pendingGains.rend (); ++it)
		{
			if (it->kind != Update::kGain)
				break;
			if (it->isCell (i, o))
			{
				it->gain = gain;
				return;
			}
		}
		Update update;
		update.row = i;
		update.column = o;
		update.gain = gain;
		pendingGains.push_back (update);
		return;
	}
	send (i, o, gain);
	commit ();
}

void KpxDirectMonitoringManager::wake (double t)
{
	// Timer thread: the manager's own lock only; the device layer and the
	// track sources' monitoring answer without waiting for the main thread.
	FGuard guard (lock);
	if (suspendCount > 0)
		return;
	// 1. Pending gains to the schedule; an on-marker waits for a switch-on.
	while (!pendingGains.empty ())
	{
		Update& head = pendingGains.front ();
		if (head.kind == Update::kOnMarker)
		{
			if (onSwitchesDone == 0)
				break;
			onSwitchesDone--;
			pendingGains.pop_front ();
			continue;
		}
		head.due = gainsDueTime;
		scheduledGains.push_back (head);
		pendingGains.pop_front ();
	}
	// 2. Due gains to the device, one commit.
	bool sent = false;
	while (!scheduledGains.empty () && t >= scheduledGains.front ().due)
	{
		const Update& head = scheduledGains.front ();
		if (head.kind == Update::kOffMarker)
			offMarkersPassed++;
		else if (head.kind == Update::kGain && matrix)
		{
			send (head.row, head.column, head.gain);
			sent = true;
		}
		scheduledGains.pop_front ();
	}
	if (sent || commitOwed)
	{
		const double d = commit ();
		if (offMarkersPassed != 0 && d >= 0)
			offReferenceTime = std::min (t + kMostOffDelay, d);
	}
	// Gains the device has not taken: the engine's switches wait for them
	// (a switch-off before its gains sound would leave a gap).
	if (commitOwed)
		return;
	// 3. Pending engine switches to the schedule; a switch-off waits for its
	// off-marker.
	while (!pendingNative.empty ())
	{
		Switch& head = pendingNative.front ();
		if (!head.on)
		{
			if (offMarkersPassed == 0)
				break;
			offMarkersPassed--;
		}
		head.due = offReferenceTime - (head.target ? head.target->getSwitchTime () : 0.0);
		scheduledNative.push_back (std::move (head));
		pendingNative.pop_front ();
	}
	// 4. Due engine switches.
	while (!scheduledNative.empty () && t >= scheduledNative.front ().due)
	{
		Switch& head = scheduledNative.front ();
		if (head.on)
		{
			onSwitchesDone++;
			const double audible = head.target ? head.target->setMonitor (true) : 0.0;
			const double due = std::min (t + audible, t + kMostOnDelay);
			if (due > gainsDueTime)
				gainsDueTime = due;
		}
		else if (head.target)
			head.target->setMonitor (false);
		scheduledNative.pop_front ();
	}
}

int32 KpxDirectMonitoringManager::countPendingGains ()
{
	FGuard guard (lock);
	return int32 (pendingGains.size ());
}

int32 KpxDirectMonitoringManager::countScheduledGains ()
{
	FGuard guard (lock);
	return int32 (scheduledGains.size ());
}

int32 KpxDirectMonitoringManager::countPendingSwitches ()
{
	FGuard guard (lock);
	return int32 (pendingNative.size ());
}

int32 KpxDirectMonitoringManager::countScheduledSwitches ()
{
	FGuard guard (lock);
	return int32 (scheduledNative.size ());
}

double KpxDirectMonitoringManager::getGainsDueTime ()
{
	FGuard guard (lock);
	return gainsDueTime;
}
