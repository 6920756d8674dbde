/*
 * Carries events between MIDI ports and the event buses of a hosted plug-in. On the input side
 * receiveEvent turns notes and poly pressure into plug-in events at a sample position; they wait
 * in the inherited queue until fillEventList puts them into a block's list. Other channel messages
 * go through the controller table and become parameter changes, which takeControllerChanges
 * collects. On the output side sendEvent stores each event with its block's host time, and
 * deliverPending makes MIDI events of them for the connected ports. Both sides reckon times by the
 * last setBlockClock, so it has to come before the block's events.
 */
#include "plugins/hosting/kpxmidiports.h"

#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "core/fmessage.h"
#include "model/playback/pevent.h"
#include "transport/solo/psolomanager.h"
#include "ui/app/ucontroller.h"
#include "plugins/hosting/kpxguard.h"
#include "plugins/hosting/kpxparamqueues.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxinterfaces.h"

#include "core/classfactory.h"
#include "midi/events/pmidievent.h"
#include "midi/ports/pmidiports.h"
#include "transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

// Ports have two FUnknown bases: the records hand out the FObject.
MetaClass KpxMidiInput::metaClass (
    "KpxMidiInput", [] () -> FUnknown* { return static_cast<FObject*> (new KpxMidiInput); }, nullptr,
    &PMultiInput::metaClass, 0);
MetaClass KpxMidiOutput::metaClass (
    "KpxMidiOutput", [] () -> FUnknown* { return static_cast<FObject*> (new KpxMidiOutput); }, nullptr,
    &PMultiOutput::metaClass, 0);

KpxMidiEventRing::KpxMidiEventRing () : events (kCapacity)
{
}

KpxMidiEventRing::~KpxMidiEventRing () = default;

bool KpxMidiEventRing::push (const Kpx::Event& event)
{
	return events.write (event);
}

bool KpxMidiEventRing::pop (Kpx::Event& event)
{
	return events.read (&event, 1) == 1;
}

// Reads the events away one by one as pop does, so it is a reader of the ring and belongs where
// pop is called.
void KpxMidiEventRing::clear ()
{
	Kpx::Event dropped {};
	while (events.read (&dropped, 1) == 1)
	{
	}
}

// The copy starts with a queue of its own, and neither the controller table nor the block clock
// comes over. It registers itself with the transport, since the other port's registration does not
// cover it.
KpxMidiInput::KpxMidiInput (const KpxMidiInput& other)
: PMultiInput (other), KpxMidiEventList (), ITransport (other), busIndex (other.busIndex),
  channelCount (other.channelCount), binding (other.binding), portFlags (other.portFlags),
  instrument (other.instrument), active (other.isActiveInput ())
{
	if (other.listening)
		listenToTransport ();
}

// The cached values were made with a pointer to this port and may have other holders, so they are
// detached while the port is still whole.
KpxMidiInput::~KpxMidiInput ()
{
	clearNoteExpressionValues ();
	if (listening)
		if (TGTransport* transport = TGTransport::current ())
			transport->removeListener (this);
}

// The answer is remembered so that the destructor removes only a listener that was added.
void KpxMidiInput::listenToTransport ()
{
	if (TGTransport* transport = TGTransport::current ())
		listening = transport->addListener (this);
}

bool KpxMidiInput::stop ()
{
	flushPendingEvents ();
	return true;
}

// Yields until the queue lets it in, so it is for threads that may wait, not for the audio thread.
// insert answers true for a full pool as well; the lost count before and after shows whether the
// event was kept out.
bool KpxMidiInput::queueEventAt (const Kpx::Event& event, int64 samplePosition)
{
	const int64 lostBefore = countLost ();
	// The audio thread leaves the queue within one bounded walk.
	while (!insert (event, samplePosition))
		std::this_thread::yield ();
	return countLost () == lostBefore;
}

// The offset counts from the next block's start: with that at 1024, offset 10 is due at 1034. A
// negative offset counts as 0.
bool KpxMidiInput::pushEvent (const Kpx::Event& event)
{
	return queueEventAt (event, nextBlockStart.load (std::memory_order_acquire) + std::max (event.sampleOffset, 0));
}

// Publishes the three values as one set. The sequence is odd while they change and even
// afterwards, which is how samplePositionOf notices a mixed set. This works with one writer at a
// time: two would upset the odd and even count.
void KpxMidiInput::setBlockClock (int64 startSample, int64 hostNanoseconds, double sampleRate)
{
	clockSequence.fetch_add (1, std::memory_order_acq_rel); // odd: being written
	clockSample.store (startSample, std::memory_order_relaxed);
	clockNanoseconds.store (hostNanoseconds, std::memory_order_relaxed);
	clockRate.store (sampleRate, std::memory_order_relaxed);
	clockSequence.fetch_add (1, std::memory_order_release);
}

// With sample 960 at 2.0 s and 48000 Hz, a time of 2.0 s plus 10/48000 s gives 970. Without a
// usable clock, or for a negative time, the answer is the next block's start.
int64 KpxMidiInput::samplePositionOf (double hostSeconds) const
{
	// Bounded, so a reader cannot spin without end against the writer.
	for (int32 attempt = 0; attempt < 64; attempt++)
	{
		uint32 before = clockSequence.load (std::memory_order_acquire);
		if (before & 1u)
			continue;
		int64 sample = clockSample.load (std::memory_order_relaxed);
		int64 nanoseconds = clockNanoseconds.load (std::memory_order_relaxed);
		double rate = clockRate.load (std::memory_order_relaxed);
		if (clockSequence.load (std::memory_order_acquire) != before)
			continue;
		// Sequence 0 means no clock has been set. Another attempt would not help, so this leaves
		// the loop.
		if (before == 0 || nanoseconds <= 0 || rate <= 0 || hostSeconds < 0)
			break;
		// Times before the block give negative offsets. floor rounds these to the nearest sample
		// too: -2.7 becomes -3, where a plain cast of -2.2 would give -2.
		double offset = (hostSeconds - nanoseconds * 1e-9) * rate;
		return sample + (int64)std::floor (offset + 0.5);
	}
	return nextBlockStart.load (std::memory_order_acquire);
}

// Hands out what is due before the block's end, including events left over from earlier blocks,
// and answers how many the list accepted.
int32 KpxMidiInput::fillEventList (Kpx::IEventList& into, int64 startSample, int32 samples)
{
	const int64 endSample = startSample + std::max (samples, 0);
	// Stored before the queue is read, so events pushed from here on count from the following
	// block.
	nextBlockStart.store (endSample, std::memory_order_release);
	// From here a stop may flush again, and has to keep the note-offs, as the plug-in may now be
	// holding notes.
	flushing.store (false, std::memory_order_release);
	filledOnce.store (true, std::memory_order_release);
	int32 given = 0;
	// The due events a batch at a time: one entry into the queue a batch,
	// not one an event (audio thread: the batch lives on the stack).
	constexpr int32 kBatch = 32;
	Taken batch[kBatch];
	int32 count = 0;
	do
	{
		// A batch that is not full ends the loop: 70 due events come as 32, 32 and 6. A busy queue
		// gives 0 and ends it too; its events wait for a later block.
		count = takeDue (endSample, batch, kBatch);
		for (int32 b = 0; b < count; b++)
			given += giveEvent (into, batch[b].event, batch[b].time - startSample, samples);
	} while (count == kBatch);
	return given;
}

// Changes the event in place to fit this bus. Answers 1 when the list took it, otherwise 0.
int32 KpxMidiInput::giveEvent (Kpx::IEventList& into, Kpx::Event& event, int64 offset, int32 samples)
{
	if (channelCount <= 0)
		return 0;
	int16* channel = nullptr;
	switch (event.type)
	{
		case Kpx::Event::kNoteOnEvent: channel = &event.noteOn.channel; break;
		case Kpx::Event::kNoteOffEvent: channel = &event.noteOff.channel; break;
		case Kpx::Event::kPolyPressureEvent:
		case Kpx::Event::kControllerEvent: channel = &event.controller.channel; break;
		default: break;
	}
	// On a bus of 4 channels, channel 9 becomes 3.
	if (channel && *channel >= channelCount)
		*channel = (int16)(channelCount - 1);
	event.busIndex = busIndex;
	// An event at 1070 in a block from 1056 gets offset 14. A late one, such as a flushed note-off
	// at position 0, has a negative offset and goes to the block's start.
	event.sampleOffset = offset >= 0 && offset < samples ? (int32)offset : 0;
	if (into.addEvent (event) != kResultOk)
	{
		addLost (1); // the list is full: this block's rest is lost for the plug-in
		return 0;
	}
	return 1;
}

// For callers without a position of their own: each block begins where the one before it ended, as
// fillEventList moves nextBlockStart on.
int32 KpxMidiInput::takeEvents (Kpx::IEventList& into, int32 samples)
{
	return fillEventList (into, nextBlockStart.load (std::memory_order_acquire), samples);
}

// Empties the queue but brings the note-offs forward, since their notes may be sounding and would
// hang without them. It allocates and may wait in queueEventAt, so it does not belong on the audio
// thread.
void KpxMidiInput::flushPendingEvents ()
{
	Kpx::Event event {};
	int64 position = 0;
	// Before the first block this port has given the plug-in no note, so nothing can hang and
	// everything may be dropped.
	if (!filledOnce.load (std::memory_order_acquire))
	{
		while (take (kEverything, event, position))
		{
		}
		return;
	}
	// The exchange lets one stop through until fillEventList resets the flag. Another flush would
	// only take out the re-issued note-offs and queue them again.
	if (flushing.exchange (true, std::memory_order_acq_rel))
		return; // flushed already since the last block
	// The queued events, in time order: note-offs are kept (their order is
	// the order they are re-issued in), and the controllers at rest.
	struct Kept
	{
		Kpx::Event event;
	};
	std::vector<Kept> noteOffs, resting;
	while (take (kEverything, event, position))
	{
		switch (event.type)
		{
			case Kpx::Event::kNoteOffEvent: noteOffs.push_back ({event}); break;
			case Kpx::Event::kNoteOnEvent:
				// In MIDI a note-on with velocity 0 is a note-off, so it is kept as one. Other
				// note-ons are dropped, as they would start after the stop.
				if (event.noteOn.velocity <= 0.f)
				{
					Kpx::Event off {};
					off.type = Kpx::Event::kNoteOffEvent;
					off.noteOff.channel = event.noteOn.channel;
					off.noteOff.pitch = event.noteOn.pitch;
					off.noteOff.noteId = event.noteOn.noteId;
					noteOffs.push_back ({off});
				}
				break;
			default: break;
		}
	}
	// Grouped by pitch and then channel, each group in time order, at once
	// (position 0: the next block's offset 0).
	std::stable_sort (noteOffs.begin (), noteOffs.end (), [] (const Kept& a, const Kept& b) {
		// The sort is stable: IDs 11, 12 and 13 on one pitch and channel stay in that order.
		if (a.event.noteOff.pitch != b.event.noteOff.pitch)
			return a.event.noteOff.pitch < b.event.noteOff.pitch;
		return a.event.noteOff.channel < b.event.noteOff.channel;
	});
	for (Kept& off : noteOffs)
	{
		// The flag tells this note-off from one that arrives at its own time.
		off.event.flags = (uint16)(off.event.flags | kFlushedNoteOff);
		off.event.sampleOffset = 0;
		// All get the same position, and the queue keeps equal times in order of arrival, so the
		// sorted order survives.
		queueEventAt (off.event, 0);
	}
}

// An ID of -1 marks a controller without a parameter, and 0 steps a channel without a program
// list. receiveEvent ignores a message on either sign.
KpxMidiControllerTable::KpxMidiControllerTable ()
{
	for (int32 c = 0; c < kChannels; c++)
	{
		std::fill (std::begin (ids[c]), std::end (ids[c]), -1);
		programId[c] = -1;
		programSteps[c] = 0;
	}
}

// Programs count by their steps and not by programId, the same test receiveEvent makes before it
// uses that ID.
bool KpxMidiControllerTable::isEmpty () const
{
	for (int32 c = 0; c < kChannels; c++)
	{
		if (programSteps[c] >= 1)
			return false;
		for (int32 id : ids[c])
			if (id >= 0)
				return false;
	}
	return true;
}

// Unlike a flush this drops the note-offs as well, and with them the controller changes still
// waiting.
void KpxMidiInput::dropEvents ()
{
	Kpx::Event event {};
	int64 position = 0;
	while (take (kEverything, event, position))
	{
	}
	ControllerChange dropped {};
	while (changes->read (&dropped, 1) == 1)
	{
	}
}

void KpxMidiInput::setControllerTable (std::shared_ptr<const KpxMidiControllerTable> table)
{
	std::lock_guard<std::mutex> guard (controllersLock);
	controllers.swap (table); // the old table goes outside the lock
}

// The caller gets a reference of its own, so a table replaced meanwhile lives until the caller is
// done with it. The lock covers only the copying of the pointer.
std::shared_ptr<const KpxMidiControllerTable> KpxMidiInput::getControllerTable () const
{
	std::lock_guard<std::mutex> guard (controllersLock);
	return controllers;
}

// False for a negative ID, which is no parameter, and when the change does not fit in the queue.
// The second case is counted lost, the first is not.
bool KpxMidiInput::pushControllerChange (int32 parameterId, double normalized)
{
	if (parameterId < 0)
		return false;
	if (changes->write ({parameterId, std::clamp (normalized, 0.0, 1.0)}))
		return true;
	addLost (1);
	return false;
}

// Notes and poly pressure are queued at their sample. Controllers, channel pressure, bend and
// program changes become parameter changes and lose their time. kEventIgnored covers an event that
// is not MIDI, one without an assigned parameter and one that could not be queued.
int32 KpxMidiInput::receiveEvent (FUnknown* event)
{
	// One look-up by the MIDI event's own interface (the sender holds the
	// event).
	PMidiEvent* midi = PMidiEvent::fromUnknown (event);
	if (!midi)
		return kEventIgnored;
	const int32 type = midi->getType ();
	const int32 channel = midi->getChannel ();
	// Due at the plug-in's sample of the event's host time; without a time
	// at the next block's start.
	const double start = midi->getStart ();
	const int64 position = start >= 0 ? samplePositionOf (start)
	                                  : nextBlockStart.load (std::memory_order_acquire);
	const int32 data1 = midi->getData1 () & 0x7F;
	const int32 data2 = midi->getData2 () & 0x7F;
	Kpx::Event out {};
	switch (type)
	{
		case 0x90:
		case 0x80:
			// A 0x90 with velocity 0 goes to the note-off branch, where its release velocity is 0.
			if (type == 0x90 && data2 > 0)
			{
				out.type = Kpx::Event::kNoteOnEvent;
				out.noteOn.channel = (int16)channel;
				out.noteOn.pitch = (int16)data1;
				out.noteOn.velocity = (float)data2 / 127.f;
				out.noteOn.noteId = midi->getEventId ();
				// Without a length, or with kNoNoteOff set, no note-off is made here; it has to
				// arrive as an event of its own.
				const double length = midi->getLength ();
				if (length > 0 && !(midi->flags & PMidiEvent::kNoNoteOff))
				{
					// Its own note-off at its end.
					Kpx::Event off {};
					off.type = Kpx::Event::kNoteOffEvent;
					off.noteOff.channel = (int16)channel;
					off.noteOff.pitch = (int16)data1;
					off.noteOff.velocity = (float)(midi->getOffVelocity () & 0x7F) / 127.f;
					off.noteOff.noteId = out.noteOn.noteId;
					double rate = clockRate.load (std::memory_order_relaxed);
					// 44100 serves until a block clock is set. At 48000 Hz a length of 0.5 s puts
					// the note-off 24000 samples after the note-on.
					rate = rate > 0 ? rate : 44100.0;
					// Capped at the largest int32, because converting a larger double would be
					// undefined.
					out.noteOn.length = (int32)std::min (length * rate, 2147483647.0);
					// The note-on goes in first: a length below one sample gives both the same
					// position, and equal times keep their order of arrival. The note-off is
					// queued even when the note-on was kept out, and the answer is kEventTaken
					// only with both in.
					bool kept = queueEventAt (out, position);
					return queueEventAt (off, position + (int64)(length * rate)) && kept ? kEventTaken : kEventIgnored;
				}
			}
			else
			{
				out.type = Kpx::Event::kNoteOffEvent;
				out.noteOff.channel = (int16)channel;
				out.noteOff.pitch = (int16)data1;
				out.noteOff.velocity = type == 0x80 ? (float)data2 / 127.f : 0.f;
				out.noteOff.noteId = midi->getEventId ();
			}
			return queueEventAt (out, position) ? kEventTaken : kEventIgnored;
		case 0xA0:
			out.type = Kpx::Event::kPolyPressureEvent;
			out.controller.channel = (int16)channel;
			// The key travels in the controller field and the pressure in the value;
			// sendPluginEvent reads them the same way.
			out.controller.controller = (int16)data1;
			out.controller.value = (int16)data2;
			return queueEventAt (out, position) ? kEventTaken : kEventIgnored;
		default: break;
	}
	std::shared_ptr<const KpxMidiControllerTable> table = getControllerTable ();
	if (!table || channel >= KpxMidiControllerTable::kChannels)
		return kEventIgnored;
	// Stays -1 when nothing is assigned, which makes the answer kEventIgnored.
	int32 id = -1;
	double value = 0;
	switch (type)
	{
		case 0xB0:
			id = table->ids[channel][data1];
			value = data2 / 127.0;
			break;
		case 0xD0:
			id = table->ids[channel][KpxMidiControllerTable::kChannelPressure];
			value = data1 / 127.0;
			break;
		case 0xE0:
			id = table->ids[channel][KpxMidiControllerTable::kPitchBend];
			// data1 holds the low 7 bits: 0 and 64 make 8192, a value just above 0.5, and 127 and
			// 127 make 1.0.
			value = (data1 | (data2 << 7)) / 16383.0;
			break;
		case 0xC0:
			// Program n of a list of steps + 1 programs; beyond the list: none.
			if (table->programSteps[channel] >= 1 && data1 <= table->programSteps[channel])
			{
				// With 4 steps, program 1 gives 0.25 and program 4 gives 1.0, while program 5
				// leaves the ID at -1.
				id = table->programId[channel];
				value = (double)data1 / table->programSteps[channel];
			}
			break;
		default: break;
	}
	return id >= 0 && pushControllerChange (id, value) ? kEventTaken : kEventIgnored;
}

// Empties the queue of changes into the block's parameter changes and answers how many found room.
int32 KpxMidiInput::takeControllerChanges (KpxParameterChanges& into)
{
	int32 taken = 0;
	ControllerChange change {};
	while (changes->read (&change, 1) == 1)
	{
		int32 index = 0;
		Kpx::IParamValueQueue* queue = into.findOrAdd ((Kpx::ParamID)change.id, index);
		if (!queue)
			continue; // no room: the change is dropped with the block
		// All at the block's start, in order: the last one is the value.
		int32 point = 0;
		queue->addPoint (0, change.value, point);
		taken++;
	}
	return taken;
}

// Only the bus and the channel count are taken over; events waiting in the other port stay there.
KpxMidiOutput::KpxMidiOutput (const KpxMidiOutput& other)
: PMultiOutput (other), busIndex (other.busIndex), channelCount (other.channelCount)
{
}

// A channel count of 0 or less means the 16 channels of MIDI.
KpxMidiInput::KpxMidiInput (CmObject* device, const char8* name, int32 index, int32 channels, bool instrument)
: PMultiInput (device, name), busIndex (index), channelCount (channels > 0 ? channels : 16), instrument (instrument)
{
	listenToTransport ();
}

// The start sample is not needed, as a plug-in's events carry offsets from the block's start. A
// host time of -1 marks a block without one.
void KpxMidiOutput::setBlockClock (int64 startSample, int64 hostNanoseconds, double sampleRate)
{
	(void)startSample;
	blockSecondsPerSample = 1.0 / (sampleRate > 0 ? sampleRate : 44100.0);
	blockHostSeconds = hostNanoseconds > 0 ? hostNanoseconds * 1e-9 : -1.0;
}

// The event takes its block's clock along, because deliverPending may run when the clock already
// belongs to a later block.
bool KpxMidiOutput::sendEvent (const Kpx::Event& event)
{
	if (ring->write ({event, blockHostSeconds, blockSecondsPerSample}))
		return true;
	lost->fetch_add (1, std::memory_order_acq_rel);
	return false;
}

// Reads the same ring as deliverPending, so an event taken here does not reach the connected
// ports. Its host time is dropped.
bool KpxMidiOutput::takeEvent (Kpx::Event& event)
{
	Outgoing out {};
	if (ring->read (&out, 1) != 1)
		return false;
	event = out.event;
	return true;
}

int32 KpxMidiOutput::deliverPending ()
{
	int32 sent = 0;
	Outgoing out {};
	while (ring->read (&out, 1) == 1)
	{
		// A block at 2.0 s, offset 480 and 48000 Hz give 2.01 s. Without a host time it is -1,
		// which a KpxMidiInput puts at its next block's start.
		double at = out.hostSeconds >= 0 ? out.hostSeconds + out.event.sampleOffset * out.secondsPerSample : -1.0;
		if (sendPluginEvent (out.event, at, out.secondsPerSample))
			sent++;
	}
	return sent;
}

// Answers whether a MIDI event was made, not whether a connected port took it. On an inactive port
// the event is dropped.
bool KpxMidiOutput::sendPluginEvent (const Kpx::Event& event, double hostSeconds, double secondsPerSample)
{
	if (getFlags () & kInactive)
		return false;
	// Lowered again at the end of the method, so no path in between may return early.
	sending = true;
	IPtr<PMidiEvent> made;
	switch (event.type)
	{
		case Kpx::Event::kNoteOnEvent:
		{
			const Kpx::Event::NoteOn& on = event.noteOn;
			// Cut rather than rounded: 0.5 gives 63.
			uint8 velocity = (uint8)std::clamp ((int32)(on.velocity * 127.f), 0, 127);
			made = IPtr<PMidiEvent>::adopt (new PMidiEvent ((uint8)(0x90 | (on.channel & 0x0F)), (uint8)(on.pitch & 0x7F), velocity));
			// Without a length the receiver is told not to make a note-off of its own.
			if (on.length > 0)
				made->setLength (on.length * secondsPerSample);
			else
				made->flags |= PMidiEvent::kNoNoteOff;
			if (on.noteId >= 0)
				made->setEventId (on.noteId);
			break;
		}
		case Kpx::Event::kNoteOffEvent:
		{
			const Kpx::Event::NoteOff& off = event.noteOff;
			uint8 velocity = (uint8)std::clamp ((int32)(off.velocity * 127.f), 0, 127);
			made = IPtr<PMidiEvent>::adopt (new PMidiEvent ((uint8)(0x80 | (off.channel & 0x0F)), (uint8)(off.pitch & 0x7F), velocity));
			if (off.noteId >= 0)
				made->setEventId (off.noteId);
			break;
		}
		case Kpx::Event::kDataEvent:
			// Only data of type 0 goes out, as a sysex event; empty data makes none.
			if (event.data.type == 0 && event.data.bytes && event.data.size > 0)
				made = IPtr<PMidiEvent>::adopt (static_cast<PMidiEvent*> (new PSysexEvent (event.data.bytes, (int32)event.data.size)));
			break;
		case Kpx::Event::kPolyPressureEvent:
		case Kpx::Event::kControllerEvent:
		{
			const Kpx::Event::Controller& c = event.controller;
			uint8 ch = (uint8)(c.channel & 0x0F);
			// Numbers from 128 up are not MIDI controllers but stand for other messages: 128 is
			// channel pressure, 129 pitch bend, 130 program change. A bend of 8192 is split into 0
			// and 64, low 7 bits first. A number no branch covers makes no event.
			if (event.type == Kpx::Event::kPolyPressureEvent)
				made = IPtr<PMidiEvent>::adopt (new PMidiEvent ((uint8)(0xA0 | ch), (uint8)(c.controller & 0x7F), (uint8)(c.value & 0x7F)));
			else if (c.controller == 128)
				made = IPtr<PMidiEvent>::adopt (new PMidiEvent ((uint8)(0xD0 | ch), (uint8)(c.value & 0x7F), 0));
			else if (c.controller == 129)
				made = IPtr<PMidiEvent>::adopt (new PMidiEvent ((uint8)(0xE0 | ch), (uint8)(c.value & 0x7F), (uint8)((c.value >> 7) & 0x7F)));
			else if (c.controller == 130)
				made = IPtr<PMidiEvent>::adopt (new PMidiEvent ((uint8)(0xC0 | ch), (uint8)(c.value & 0x7F), 0));
			else if (c.controller == 131)
				made = IPtr<PMidiEvent>::adopt (new PMidiEvent ((uint8)(0xA0 | ch), (uint8)(c.value & 0x7F), 0));
			else if (c.controller >= 0 && c.controller < 128)
				made = IPtr<PMidiEvent>::adopt (new PMidiEvent ((uint8)(0xB0 | ch), (uint8)c.controller, (uint8)(c.value & 0x7F)));
			break;
		}
		default: break;
	}
	if (made)
	{
		made->setStart (hostSeconds);
		FUnknown* unknown = made->asUnknown ();
		// Held to the end of this block, so it spans the count and the calls to the receivers.
		MidiRouting::Read guard;
		const int32 n = countConnections ();
		// A port that answers kEventTakenStop keeps the event from the connections after it.
		for (int32 i = 0; i < n; i++)
			if (PPort* peer = getConnection (i))
				if (peer->receiveEvent (unknown) == kEventTakenStop)
					break;
	}
	sending = false;
	return made != nullptr;
}

KpxMidiOutput::KpxMidiOutput (CmObject* device, const char8* name, int32 index, int32 channels)
: PMultiOutput (device, name), busIndex (index), channelCount (channels > 0 ? channels : 16)
{
}

//------------------------------------------------------------------------
// Note expressions and key switches
//------------------------------------------------------------------------

tresult KpxMidiInput::queryInterface (const TUID iid, void** obj)
{
	// Each interface is a separate base, so the cast has to pick the matching part of the object
	// before the pointer becomes a void*. The added reference belongs to the caller.
	if (std::memcmp (iid, INoteExpressionInfo::iid.toTUID (), 16) == 0)
	{
		addRef ();
		*obj = static_cast<INoteExpressionInfo*> (this);
		return kResultOk;
	}
	if (std::memcmp (iid, IKeyswitchInfo::iid.toTUID (), 16) == 0)
	{
		addRef ();
		*obj = static_cast<IKeyswitchInfo*> (this);
		return kResultOk;
	}
	return PMultiInput::queryInterface (iid, obj);
}

// Looked up anew on each call, so the port does not hold on to a controller. Null when the owner
// is not a KpxCtrlInternalEffect or has no such controller; the callers then answer 0 or false.
Kpx::INoteExpressionController* KpxMidiInput::noteExpressionController () const
{
	auto* device = FCast<KpxCtrlInternalEffect> (getOwner ());
	KpxEditController* controller = device ? device->getController () : nullptr;
	return controller ? controller->getNoteExpressionController () : nullptr;
}

Kpx::IKeyswitchController* KpxMidiInput::keyswitchController () const
{
	auto* device = FCast<KpxCtrlInternalEffect> (getOwner ());
	KpxEditController* controller = device ? device->getController () : nullptr;
	return controller ? controller->getKeyswitchController () : nullptr;
}

// A negative answer from the plug-in counts as 0, so callers can loop up to the result.
int32 KpxMidiInput::getNoteExpressionCount (int16 channel)
{
	int32 count = 0;
	if (Kpx::INoteExpressionController* plug = noteExpressionController ())
		kpxGuard ([&] { count = plug->getNoteExpressionCount (busIndex, channel); }, "getNoteExpressionCount");
	return std::max (count, 0);
}

// info is cleared first, so nothing the caller had in it remains when the plug-in fills in
// nothing.
bool KpxMidiInput::getNoteExpressionInfo (int16 channel, int32 index, Kpx::NoteExpressionTypeInfo& info)
{
	tresult result = kResultFalse;
	info = Kpx::NoteExpressionTypeInfo {};
	if (Kpx::INoteExpressionController* plug = noteExpressionController ())
		kpxGuard ([&] { result = plug->getNoteExpressionInfo (busIndex, channel, index, info); },
		          "getNoteExpressionInfo");
	return result == kResultOk;
}

// Changes the text only on success.
bool KpxMidiInput::getNoteExpressionStringByValue (int16 channel, uint32 typeId, double normalized, String& text)
{
	tresult result = kResultFalse;
	Kpx::String128 buffer {};
	if (Kpx::INoteExpressionController* plug = noteExpressionController ())
		kpxGuard ([&] { result = plug->getNoteExpressionStringByValue (busIndex, channel, typeId, normalized, buffer); },
		          "getNoteExpressionStringByValue");
	if (result != kResultOk)
		return false;
	buffer[127] = 0; // a text without its end stops at the buffer's
	text.assign (buffer);
	return true;
}

bool KpxMidiInput::getNoteExpressionValueByString (int16 channel, uint32 typeId, const char16* text,
                                                   double& normalized)
{
	tresult result = kResultFalse;
	if (Kpx::INoteExpressionController* plug = noteExpressionController (); plug && text)
		kpxGuard ([&] { result = plug->getNoteExpressionValueByString (busIndex, channel, typeId, text, normalized); },
		          "getNoteExpressionValueByString");
	return result == kResultOk;
}

// Types are known by ID but asked for by index, hence the walk from 0. info is overwritten on the
// way and means nothing after false; index may be null and is set only on success.
bool KpxMidiInput::findNoteExpressionInfo (int16 channel, uint32 typeId, Kpx::NoteExpressionTypeInfo& info,
                                           int32* index)
{
	const int32 count = getNoteExpressionCount (channel);
	for (int32 i = 0; i < count; i++)
	{
		if (!getNoteExpressionInfo (channel, i, info))
			return false;
		if (info.typeId == typeId)
		{
			if (index)
				*index = i;
			return true;
		}
	}
	return false;
}

int32 KpxMidiInput::getKeyswitchCount (int16 channel)
{
	int32 count = 0;
	if (Kpx::IKeyswitchController* plug = keyswitchController ())
		kpxGuard ([&] { count = plug->getKeyswitchCount (busIndex, channel); }, "getKeyswitchCount");
	return std::max (count, 0);
}

bool KpxMidiInput::getKeyswitchInfo (int16 channel, int32 index, Kpx::KeyswitchInfo& info)
{
	tresult result = kResultFalse;
	info = Kpx::KeyswitchInfo {};
	if (Kpx::IKeyswitchController* plug = keyswitchController ())
		kpxGuard ([&] { result = plug->getKeyswitchInfo (busIndex, channel, index, info); }, "getKeyswitchInfo");
	return result == kResultOk;
}

// The new object belongs to the caller. Null when the plug-in lists no such type for the channel.
KpxNoteExpressionValue* KpxMidiInput::createNoteExpressionValue (int16 channel, uint32 typeId)
{
	Kpx::NoteExpressionTypeInfo info;
	int32 index = -1;
	if (!findNoteExpressionInfo (channel, typeId, info, &index))
		return nullptr;
	auto* self = static_cast<INoteExpressionInfo*> (this);
	if (typeId == Kpx::NoteExpressionTypeInfo::kTuningTypeId)
		return new KpxNoteExpressionPitchValue (self, channel, index);
	return new KpxNoteExpressionValue (self, channel, index);
}

// Makes one value per channel and type and keeps it, so repeated calls get the same object. The
// map owns it: a caller that needs it beyond clearNoteExpressionValues has to hold a reference. A
// failed look-up is not remembered, so the next call asks the plug-in again.
KpxNoteExpressionValue* KpxMidiInput::getNoteExpressionValue (int16 channel, uint32 typeId)
{
	const auto key = std::make_pair (channel, typeId);
	if (auto found = noteExpressionValues.find (key); found != noteExpressionValues.end ())
		return found->second.get ();
	KpxNoteExpressionValue* made = createNoteExpressionValue (channel, typeId);
	if (!made)
		return nullptr;
	noteExpressionValues[key] = IPtr<KpxNoteExpressionValue>::adopt (made);
	return made;
}

// Detached before the map lets go, because a value with another holder lives on and must not reach
// back to this port.
void KpxMidiInput::clearNoteExpressionValues ()
{
	for (auto& [key, value] : noteExpressionValues)
		value->detachInfo ();
	noteExpressionValues.clear ();
}

//------------------------------------------------------------------------
// Solo of an instrument's channels
//------------------------------------------------------------------------

namespace {

/** The instrument slot of the mixer's rack that holds the device; null
 * when none does. */
ASynthSlot* synthSlotHolding (CmObject* device)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	ASlotFolder* rack = mixer ? mixer->getInstrumentRack () : nullptr;
	// Without a device or a rack n is 0, and the answer is null.
	for (int32 i = 0, n = device && rack ? rack->count () : 0; i < n; i++)
		if (auto* slot = FCast<ASynthSlot> (rack->getSlot (i));
		    slot && slot->getSlotDevice () && static_cast<CmObject*> (slot->getSlotDevice ()) == device)
			return slot;
	return nullptr;
}

} // namespace

// Looks only at the front, so an entry waits for those queued before it.
int32 KpxMidiInput::deliverDelayedEvents ()
{
	int32 delivered = 0;
	// The counter may wrap: for an event due at 0xFFFFFFF0 and a count of 5 now, the difference is
	// 21, so it is due although 5 is the smaller number.
	const uint32 now = UController::getTickCount ();
	// Due when the wrapped difference has gone past it.
	while (!delayedEvents.empty () && (int32)(now - delayedEvents.front ().first) >= 0)
	{
		// Taken off the list before delivery, so the list is in order should receiveEvent lead
		// back here; the local reference keeps the event alive.
		IPtr<CmObject> event = std::move (delayedEvents.front ().second);
		delayedEvents.erase (delayedEvents.begin ());
		static_cast<PEvent*> (event.get ())->setStart (-1); // now
		receiveEvent (static_cast<FObject*> (event.get ()));
		delivered++;
	}
	return delivered;
}

// SendEvent holds an event back for sendEventDelayMs, Idle delivers those that are due, and the
// solo messages act on the instrument's channels. Idle also goes on to the base class, like
// everything not handled here.
int32 KpxMidiInput::handleMessage (FMessage* message)
{
	if (message && message->hasId ("SendEvent"))
	{
		CmObject* event = message->getCmObject ("Event", "PEvent");
		if (!event)
			return PMultiInput::handleMessage (message);
		// Takes a reference, as the message may be gone by the time the event is due.
		delayedEvents.emplace_back (UController::getTickCount () + sendEventDelayMs, IPtr<CmObject>::share (event));
		return 1;
	}
	if (message && message->hasId ("Idle"))
	{
		deliverDelayedEvents ();
		return PMultiInput::handleMessage (message);
	}
	const bool on = message && message->hasId ("SoloOn");
	if (!message || (!on && !message->hasId ("SoloOff")))
		return PMultiInput::handleMessage (message);
	// Solo is handled here only for an effect found in the instrument rack; otherwise the base
	// class gets the message.
	ASynthSlot* slot = FCast<KpxCtrlEffect> (getOwner ()) ? synthSlotHolding (getOwner ()) : nullptr;
	if (!slot)
		return PMultiInput::handleMessage (message);
	if (!on)
	{
		// Each connected source still holding the solo counts itself in.
		auto count = adoptPtr (new FMessage ("SoloCount"));
		count->setInt ("Count", 0);
		sendMessage (count.get ());
		// A count of 2 or more leaves the channels soloed; 0 or 1 lets the solo go.
		if (count->getInt ("Count") > 1)
			return 1;
	}
	// Each output channel of the slot gets the same state. Without a solo manager n is 0, and the
	// message still counts as handled.
	PSoloManager* solo = PSoloManager::instance ();
	for (int32 i = 0, n = solo ? slot->countOutputs () : 0; i < n; i++)
		if (KPXChannel* channel = slot->getOutputChannel (i))
			solo->setSolo (channel, on);
	return 1;
}
