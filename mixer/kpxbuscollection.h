// The mixer's register of bus operators: every top-level bus a channel or
// the audio system makes is added here, so that routing menus, the bus
// configuration, export and the mixer can list the buses of a set of kinds
// (a mask with bit k for kind k), find a bus by ID (child buses included)
// or by name, keep the user's order of the device buses (kinds 10 and 11),
// and ask the user before a bus that is still in use goes.
//
// Ownership: one reference to each top-level bus; the kind lists of the
// device buses borrow. Child buses are reached through their parents and
// are never in the collection themselves. The collection never makes or
// destroys a bus.
//
// Main thread; no lock. Graph edits around bus changes are the callers'.
#pragma once

#include "objects/cmobject.h"

#include <memory>
#include <vector>

class KpxOpBus;
class String;

class KPXBusCollection : public CmObject
{
public:
	DECLARE_CMCLASS (KPXBusCollection, CmObject)

	/** Kind masks answered from the device-bus lists. */
	static constexpr int32 kDeviceInputMask = 1 << 10;
	static constexpr int32 kDeviceOutputMask = 1 << 11;

	/** Usage flags (getBusUsage). */
	enum Usage : int32
	{
		kRecorded = 1,    ///< an audio channel records from the bus
		kConnected = 2,   ///< something sends into the bus
		kHasSettings = 4, ///< the channel reading the bus has plug-ins loaded
	};

	KPXBusCollection () = default;
	/** The same buses, each with a reference of the copy. */
	KPXBusCollection (const KPXBusCollection& other);
	~KPXBusCollection () override;

	/** Appends a bus (with a reference; once), device buses also to their
	 * kind's list; the mixer window is redrawn. Null is ignored. */
	void addBus (KpxOpBus* bus);
	/** Detaches the channels' routings into the bus, then takes it out of
	 * its lists and releases it; the mixer window is redrawn. */
	void removeBus (KpxOpBus* bus);
	void removeBusById (int32 id);
	void removeAll ();

	/** Walks the device input (or output) buses in the user's order. */
	class Iterator
	{
	public:
		explicit Iterator (const std::vector<KpxOpBus*>& list) : list (list) {}
		/** Null after the last. */
		KpxOpBus* next () { return position < list.size () ? list[position++] : nullptr; }

	private:
		std::vector<KpxOpBus*> list;
		size_t position = 0;
	};
	std::unique_ptr<Iterator> newInputBusIterator () const { return std::make_unique<Iterator> (inputBuses); }
	std::unique_ptr<Iterator> newOutputBusIterator () const { return std::make_unique<Iterator> (outputBuses); }

	/** Top-level buses whose kind is in the mask (1024 and 2048 from the
	 * device-bus lists). */
	int32 countBuses (int32 kindMask) const;
	/** The ID of the n-th top-level bus of the mask in collection order; 0
	 * when there are fewer. */
	int32 getBusIdAt (int32 kindMask, int32 n) const;
	/** The n-th top-level bus of the mask in collection order; null when
	 * there are fewer. */
	KpxOpBus* getBusOfKindAt (int32 kindMask, int32 n) const;
	/** The top-level bus or child bus with the ID; null when none. The
	 * top-level buses are looked at first: a device input bus answers its
	 * children through the channel it feeds, a walk of the graph per bus. */
	KpxOpBus* findBus (int32 id) const;
	/** The first top-level bus of the mask whose name is the text (exact). */
	KpxOpBus* findBusByName (int32 kindMask, const char8* name) const;
	/** Device buses: the place in their list (-1 absent); other kinds: the
	 * number of buses of the same kind before it; 0 for null. */
	int32 indexOfBus (KpxOpBus* bus) const;
	/** Moves a device bus within its list (out of range: to the end); false
	 * for other buses. */
	bool moveBus (KpxOpBus* bus, int32 position);
	/** The name of the bus with the ID into the string; null when none. */
	String* getBusName (int32 id, String& name) const;
	/** The flags above, from the bus's place in the graph. */
	static int32 getBusUsage (KpxOpBus* bus);
	/** Whether the caller may delete the bus: asks the user (Yes, No and,
	 * with yesToAll, "Yes to All", which sets it) when the bus is in use. */
	static bool confirmBusRemoval (KpxOpBus* bus, bool* yesToAll = nullptr);

	int32 countAll () const { return static_cast<int32> (buses.size ()); }
	KpxOpBus* getBusAt (int32 index) const;

private:
	std::vector<KpxOpBus*> buses;       ///< counted
	std::vector<KpxOpBus*> inputBuses;  ///< kind 10, borrowed
	std::vector<KpxOpBus*> outputBuses; ///< kind 11, borrowed

	static void redrawMixerWindow ();
	const std::vector<KpxOpBus*>* deviceList (int32 kindMask) const;
	std::vector<KpxOpBus*>* deviceListOf (KpxOpBus* bus);
};
