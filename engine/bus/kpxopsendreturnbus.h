// Send and return buses: two device-layer buses wired to the graph through
// ordinary speaker links of their operator instead of sender queues.
// KpxOpDispatcherBus sends what is linked to its input straight to device
// output ports (overwriting the device buffers); KpxOpReceiverBus offers
// device input ports as the output of an operator without copying. Both take
// their ports exclusively (a port connected to one of their pins keeps only
// that connection). They come into being through the class registry (an
// archive naming them, where a bus is read: inside a KpxBusReadingScope);
// nothing else builds them. Elsewhere the registry makes none, since their
// pins, connected as they are read, would take the device ports from the
// buses that hold them.
//
// Threads: shapes, pins and buffers on the main thread inside a graph edit;
// process on the audio thread, which allocates nothing, takes no lock and
// makes no system call.
#pragma once

#include "engine/bus/kpxoptiroxbus.h"

/** Opened by a reader around the buses it reads: while one is open the
 * class registry makes the send and return buses by name. Main thread;
 * scopes nest. */
class KpxBusReadingScope
{
public:
	KpxBusReadingScope ();
	~KpxBusReadingScope ();
	KpxBusReadingScope (const KpxBusReadingScope&) = delete;
	KpxBusReadingScope& operator= (const KpxBusReadingScope&) = delete;
	static bool isOpen ();
};

class KpxOpDispatcherBus : public KpxOpTiroxOutputBus
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpDispatcherBus, KpxOpTiroxOutputBus)

	/** The factory form: no name, no pins. */
	KpxOpDispatcherBus ();
	/** One pin per speaker of the arrangement, exclusive. */
	KpxOpDispatcherBus (const char* name, const ASpeakerArrangement& arrangement);
	KpxOpDispatcherBus* clone () const override;

	/** The operator's input links, then the device output pins' buffers. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** Every channel whose input is live and whose pin has a device buffer
	 * overwrites that buffer with its input (gain 1); true. Audio thread. */
	bool process () override;

private:
	KpxOpDispatcherBus (CopyTag tag, const KpxOpDispatcherBus& other) : KpxOpTiroxOutputBus (tag, other) {}
};

class KpxOpReceiverBus : public KpxOpTiroxInputBus
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpReceiverBus, KpxOpTiroxInputBus)

	/** The factory form: no name, no pins. */
	KpxOpReceiverBus ();
	/** One pin per speaker of the arrangement, exclusive. */
	KpxOpReceiverBus (const char* name, const ASpeakerArrangement& arrangement);
	KpxOpReceiverBus* clone () const override;

	/** Each output channel points at its pin's device buffer (silence
	 * without one), so the linked operator reads the device directly; a
	 * downstream write buffer, when one is offered, takes its place. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** Copies nothing; whether any pin has a device buffer. Audio thread. */
	bool process () override { return connected; }
	bool isOutputLive (int32 bus, int32 speaker) override;

private:
	KpxOpReceiverBus (CopyTag tag, const KpxOpReceiverBus& other) : KpxOpTiroxInputBus (tag, other) {}
};
