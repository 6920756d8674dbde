/*
 * Checks the slot queries against fake racks written as short strings, two characters for a
 * position. A channel built on PMixerChannel owns two such racks as child nodes, so a query that
 * starts at a folder can climb to its parent and be answered there. An injected value container
 * supplies the number of rows shown, which the filler questions depend on.
 */
#include "devices/mixer/pslotfilters.h"

#include "devices/mixer/islotfolder.h"
#include "devices/mixer/pmixerchannel.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/controllers/uvaluecontainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** A slot that is assigned or empty, before or after the fader. */
class FakeSlot : public FController, public ISlot
{
public:
	FakeSlot (bool assigned, bool preFader) : assigned (assigned), preFader (preFader) {}
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (ISlot::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<ISlot*> (this);
			return kResultOk;
		}
		return FController::queryInterface (_iid, obj);
	}
	// Both bases declare reference counting; forwarding here makes calls through either one use
	// the single count in FController.
	uint32 addRef () override { return FController::addRef (); }
	uint32 release () override { return FController::release (); }
	bool isAssigned () override { return assigned; }
	bool isPreFader (FUnknown*) override { return preFader; }

	bool assigned;
	bool preFader;
};

/** A rack of slots given as "A" (assigned) or "-" (empty), then "<" (pre)
 * or ">" (post), and holes ("  ") where a position has no slot. */
class FakeFolder : public PDeviceNode, public ISlotFolder
{
public:
	FakeFolder (const char8* name, const std::string& layout) : PDeviceNode (name)
	{
		// Steps by two characters: "A<-<  A>" gives four positions, the third of them null. The i
		// + 1 bound ignores an odd last character and yields no slots for an empty layout.
		for (size_t i = 0; i + 1 < layout.size (); i += 2)
			slots.push_back (layout[i] == ' ' ? nullptr
			                                  : adoptPtr (new FakeSlot (layout[i] == 'A', layout[i + 1] == '<')));
	}
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (ISlotFolder::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<ISlotFolder*> (this);
			return kResultOk;
		}
		return PDeviceNode::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return PDeviceNode::addRef (); }
	uint32 release () override { return PDeviceNode::release (); }
	const char8* getKindName () override { return "Inserts"; }
	const char8* getMediaType () override { return "audio"; }
	// The filters never ask this; they call isPreFader on the slot itself, so the layout string
	// alone decides the position.
	bool isPreFaderSlot (FUnknown*) override { return false; }
	int32 countSlots () override { return static_cast<int32> (slots.size ()); }
	ISlot* getSlotInterface (int32 index) override
	{
		// The index is not checked, so callers stay below countSlots. The added reference is
		// needed because the walks release or adopt what they get; a hole gives null.
		FakeSlot* slot = slots[size_t (index)].get ();
		if (slot)
			slot->addRef ();
		return slot;
	}
	// Going through FObject picks one definite path to FUnknown in a class that also inherits an
	// interface.
	FUnknown* face () { return static_cast<FObject*> (this); }

	std::vector<IPtr<FakeSlot>> slots;
};

/** A channel with an insert folder and a send folder, no foldbacks. */
class SlotChannel : public PMixerChannel
{
public:
	SlotChannel (const std::string& inserts, const std::string& sends) : PMixerChannel ("Channel")
	{
		insertFolder = new FakeFolder ("Inserts", inserts);
		sendFolder = new FakeFolder ("Sends", sends);
		addChild (insertFolder); // the children hold the references
		addChild (sendFolder);
	}
	FUnknown* getSlotFolder (const char8* name) override
	{
		if (std::string (name) == "insert-slots")
			return insertFolder->face ();
		if (std::string (name) == "send-slots")
			return sendFolder->face ();
		return nullptr;
	}
	// Plain pointers, valid only while the channel keeps these nodes as children.
	FakeFolder* insertFolder;
	FakeFolder* sendFolder;
};

/** The edition's main controller: how many slot rows the strips show. */
struct RowsInjector : IMixerChannelControllerInjector
{
	IPtr<UValueContainer> main = adoptPtr (new UValueContainer);
	// Only "inserts-pre" is registered; the post-fader filler case relies on the other name being
	// absent.
	RowsInjector () { main->addIntValue (0, 100, nullptr, 0, "inserts-pre"); }
	IController* getController (const char8* name, PMixerChannel*) override
	{
		// No reference is added for the receiver, so the injector must outlive the use of its
		// container.
		return std::string (name) == "main" ? main.get () : nullptr;
	}
	UValue* getValue (const char8*) override { return nullptr; }
	bool hasFeature (const char8*) override { return false; }
};

} // namespace

// Slots by name over one rack: pre-fader assigned, pre-fader empty, a
// position without a slot, post-fader assigned.
TEST (SlotQueries, slotsAreFoundByNameAndFeaturesCountThem)
{
	// Index 0 is assigned and pre-fader, 1 empty and pre-fader, 2 a hole, 3 assigned and
	// post-fader. "usedPostSlot1" must therefore step over the hole to reach index 3, and
	// "freePostSlot" finds nothing.
	auto channel = adoptPtr (new SlotChannel ("A<-<  A>", ""));
	FakeFolder* folder = channel->insertFolder;
	auto slot = [&] (int32 i) -> IController* { return folder->slots[size_t (i)].get (); };
	struct Case
	{
		const char8* name;
		IController* expected;
	} finds[] = {
	    {"freeSlot", slot (1)},        {"freePreSlot", slot (1)},     {"freePostSlot", nullptr},
	    {"usedPostSlot1", slot (3)},   {"usedPreSlot1", slot (0)},    {"usedPreSlot0", nullptr},
	    {"usedPreSlot2", nullptr},     {"usedPreSlot", nullptr},      {"slot1", nullptr},
	};
	for (const Case& c : finds)
	{
		// Adopting gives back the reference the query returned; the check compares identity, not
		// just the kind of slot.
		IPtr<IController> found = IPtr<IController>::adopt (findSlotByName (folder->face (), c.name));
		EXPECT_EQ (found.get (), c.expected) << c.name;
	}
	struct Feature
	{
		// One assigned pre-fader slot exists, so N = 0 and N = 1 hold (1 >= 0, 1 >= 1) and N = 2
		// fails.
		const char8* name;
		bool expected;
	} features[] = {
	    {"hasUsedPreSlot0", true},  {"hasUsedPreSlot1", true},  {"hasUsedPreSlot2", false},
	    {"hasUsedPostSlot1", true}, {"hasUsedPostSlot2", false}, {"hasFreeSlot", true}, // the channel answers
	    {"anythingElse", false},
	};
	for (const Feature& f : features)
		EXPECT_EQ (querySlotFolderFeature (folder->face (), f.name), f.expected) << f.name;
	// The hole does not count as empty, so the result is 1 and not 2.
	EXPECT_EQ (countFilteredSlots (folder->face (), EmptySlotFilter ()), 1);
	EXPECT_EQ (getSlotFolderHostController (folder->face ()), static_cast<IController*> (channel.get ()));
	// A folder without a host channel answers false to the channel's names.
	auto loose = adoptPtr (new FakeFolder ("Loose", "A<"));
	// This folder has no parent node, so there is no host to pass the name to.
	EXPECT_FALSE (querySlotFolderFeature (loose->face (), "hasFreeSlot"));
}

// Filler rows keep the strips' slot rows aligned: the rows shown against
// the folder's assigned pre-fader slots (one here).
TEST (SlotQueries, fillerRowsMakeUpForTheShownRows)
{
	auto channel = adoptPtr (new SlotChannel ("A<-<A>", ""));
	RowsInjector injector;
	// The setting is static and points to a local object, so it must be cleared before the test
	// returns. The checks in between use EXPECT, which does not leave the function early.
	PMixerChannel::setControllerInjector (&injector);
	struct Case
	{
		// Expected fillers are the shown rows less the one assigned slot; the empty pre-fader slot
		// does not lower them. Three rows leave two fillers, so "hasFillerPreSlot2" is true, while
		// two rows leave one and it is false. Without a number the name asks for at least one
		// filler.
		int32 shown;
		const char8* name;
		bool expected;
	} cases[] = {
	    {1, "hasFillerPreSlot1", false}, {2, "hasFillerPreSlot1", true}, {2, "hasFillerPreSlot2", false},
	    {3, "hasFillerPreSlot2", true},  {2, "hasFillerPreSlot", true},  {1, "hasFillerPreSlot", false},
	    {0, "hasFillerPreSlot", false},  {5, "hasFillerPostSlot1", false}, // no "inserts-post" value
	};
	for (const Case& c : cases)
	{
		injector.main->setIntValueByName ("inserts-pre", c.shown);
		EXPECT_EQ (querySlotFolderFeature (channel->insertFolder->face (), c.name), c.expected)
		    << c.shown << " " << c.name;
	}
	PMixerChannel::setControllerInjector (nullptr);
	// Asks the channel directly; with no injector there is no row count, and the answer is false.
	EXPECT_FALSE (channel->querySlotFeature (channel->insertFolder->face (), "hasFillerPreSlot1"));
}

TEST (SlotQueries, slotCountsOfEveryFolderTheChannelHas)
{
	auto channel = adoptPtr (new SlotChannel ("A<A<-<A>", "A>-<"));
	FAttributes counts;
	channel->collectSlotCounts (counts);
	auto count = [&] (const char8* name) {
		// Starting at -1 lets a count that was never stored show up as different from a real 0,
		// which "sends-pre" expects.
		int32 value = -1;
		counts.getInt32 (name, value);
		return value;
	};
	EXPECT_EQ (count ("inserts-pre"), 2);
	EXPECT_EQ (count ("inserts-post"), 1);
	// The only pre-fader send is empty, and only assigned slots are counted. The count is still
	// stored as 0, unlike that of a folder the channel lacks, whose attribute is absent.
	EXPECT_EQ (count ("sends-pre"), 0);
	EXPECT_EQ (count ("sends-post"), 1);
	EXPECT_FALSE (counts.hasAttribute ("foldbacks-pre"));
}
