/*
 * Exercises a mixer's slot racks from outside: bypass with its per-slot memory, active state,
 * pre-fader separation, exclusive sends, stored forms, presets, clipboard and menus. Most tests
 * build a rack from a short pattern string, change it through direct calls, path-addressed values
 * or messages, and compare the slots' bypass flags as another string. Alerts are answered by a
 * scripted handler, and warnings are collected by a test application, so neither needs a user. The
 * clipboard and the preset pool are shared between racks, so tests that fill them clear or remove
 * what they added.
 */
#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/testsupport/drivenroot.h"
#include "mixer/testsupport/slottestdevice.h"

#include "components/applicationservices.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "ui/app/uapplication.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using EngineTest::SlotTestDevice;

namespace
{

/** An insert rack whose slots hold plug-ins where the pattern has 'p'. */
struct SlotRack
{
	// Slots are counted from 0 here, while names, paths and menu sections count from 1: getSlot
	// (1) is "slot2".
	ASlotFolder folder;
	// Holds a reference to each plug-in for as long as the rack lives, so a reset of the folder
	// does not take the last one away.
	std::vector<IPtr<KpxOpEffect>> plugins;

	// The length of held sets the slot count: "p.p" builds three slots with plug-ins in the first
	// and last. The 6 is the pre-fader count, which may exceed the number of slots.
	explicit SlotRack (const char* held, const char* name = "Inserts")
	: folder (name, static_cast<int32> (std::string (held).size ()), 6, ASlotFolder::kPluginSlots)
	{
		for (int32 i = 0; held[i]; i++)
			if (held[i] == 'p')
			{
				plugins.push_back (IPtr<KpxOpEffect>::adopt (new KpxOpEffect));
				// The slot gets its operator before it is switched on. Slots without 'p' are left
				// as the folder made them.
				folder.getSlot (i)->setEffectOperator (plugins.back ().get ());
				folder.getSlot (i)->setOn (true);
			}
	}
	/** 'b' bypassed, '-' not, one letter a slot. */
	std::string bypassed () const
	{
		std::string text;
		for (int32 i = 0; i < folder.count (); i++)
			text += folder.getSlot (i)->isBypassed () ? 'b' : '-';
		return text;
	}
	// Walks the pattern, not the folder, so the pattern must not be longer than the rack; slots
	// past its end keep their state. Empty slots are set too, which lets a test give an empty slot
	// a bypass of its own.
	void bypass (const char* pattern)
	{
		for (int32 i = 0; pattern[i]; i++)
			folder.getSlot (i)->setBypassed (pattern[i] == 'b');
	}
};

struct WarningApplication : UApplication
{
	// Collecting is switched on at construction, so a warning raised by a restore can be counted
	// and its text read back.
	WarningApplication () : UApplication (1, "Slot Test") { setCollectWarnings (true); }
};


/** Alerts answer from a script (0 when it runs out) and are counted. */
struct SlotAlerts
{
	// Static because the alert handler is a plain function with no object to keep its script in.
	// One script is therefore current at a time, and a newer SlotAlerts replaces it.
	static inline std::vector<int32> answers;
	static inline int32 asked = 0;
	static int32 answer (const char16*, const char16*, const char16*, const char16*, int32)
	{
		// Counted before the script is looked at, so an unexpected alert shows up in the count
		// even when no answer is left for it.
		asked++;
		if (answers.empty ())
			return 0;
		// Answers are used up from the front: with {2, 1} the first alert gets 2, the second 1,
		// and later ones 0.
		const int32 next = answers.front ();
		answers.erase (answers.begin ());
		return next;
	}
	// The member initialiser installs the handler and keeps the previous one. Nested objects are
	// destroyed in reverse order, so each puts back the handler it found.
	AlertHandler before = setAlertHandler (&SlotAlerts::answer);
	explicit SlotAlerts (std::vector<int32> script = {})
	{
		answers = std::move (script);
		asked = 0;
	}
	// Puts the earlier handler back at the end of the scope, even when a failed ASSERT leaves the
	// test early.
	~SlotAlerts () { setAlertHandler (before); }
};

/** An Edit action message ("Interpret" or "CanInterpret") for a section. */
int32 slotFolderAct (ASlotFolder& folder, const char8* id, const char8* name, const char8* section)
{
	// The smart pointer keeps the action alive until handleMessage has returned, as the message
	// refers to it by plain pointer.
	auto action = IPtr<GAction>::adopt (new GAction ("Edit", name));
	FMessage message (id);
	message.setInt ("InPlace", 1);
	message.setString8 ("sectionID", section);
	message.setObject ("Action", action.get (), false);
	return folder.handleMessage (&message);
}

/** The titles of a folder's context menu for a section. */
std::vector<std::string> slotFolderMenu (ASlotFolder& folder, const char8* section, std::string* enabled = nullptr)
{
	// The menu starts empty and the folder fills it while handling the message, so what is read
	// afterwards is the folder's own work.
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	FMessage context ("ContextMenu");
	context.setInt ("InPlace", 1);
	context.setString8 ("sectionID", section);
	context.setObject ("Menu", menu.get (), false);
	folder.handleMessage (&context);
	std::vector<std::string> titles;
	for (int32 i = 0; i < menu->countItems (); i++)
	{
		// Separators are listed as well, which is why a menu of four commands gives five titles.
		titles.push_back (String (menu->getItem (i)->getTitle ()).text8 ());
		// One sign is appended for each item and the string is not cleared first, so a caller that
		// reuses it must empty it between calls or the positions shift.
		if (enabled)
			*enabled += menu->getItem (i)->isEnabled () ? '+' : '-';
	}
	return titles;
}

} // namespace

// Each row sets the slots' own states, bypasses the rack and releases it again. In {"p.p", "-b-",
// "bbb"} the empty middle slot shows 'b' because it had it before; in {"p.p", "---", "b-b"} the
// rack bypass leaves that slot alone.
TEST (SlotRack, BypassRemembersAndRestoresEachSlot)
{
	// Slots holding plug-ins ('p') can be bypassed; an empty slot's own
	// bypass is remembered all the same.
	struct Case
	{
		const char* held;
		const char* before;
		const char* during;
	} cases[] = {
	    {"ppp", "---", "bbb"},
	    {"ppp", "-b-", "bbb"},
	    {"p.p", "-b-", "bbb"},
	    {"p.p", "---", "b-b"},
	    {"...", "-b-", "-b-"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.held) + " " + c.before);
		SlotRack rack (c.held);
		rack.bypass (c.before);
		rack.folder.setRackBypass (true);
		EXPECT_EQ (rack.bypassed (), c.during);
		// Holds for the rack without plug-ins too: the memory exists once the rack bypass is set,
		// even when no slot changed.
		EXPECT_TRUE (rack.folder.isBypassMemoryHeld ());
		rack.folder.setRackBypass (false);
		// The slots return to their recorded states instead of all being switched on: "-b-" comes
		// back as "-b-", not as "---".
		EXPECT_EQ (rack.bypassed (), c.before);
		EXPECT_FALSE (rack.folder.isBypassed ());
		EXPECT_FALSE (rack.folder.isBypassMemoryHeld ());
	}
}

TEST (SlotRack, SlotsReportingBackMidLoopKeepTheMemory)
{
	// The first slot's report back would find the others not bypassed yet;
	// the states recorded before it must survive.
	SlotRack rack ("pppp");
	// One slot in the middle differs, so a memory overwritten halfway through the loop would come
	// back as something other than "--b-".
	rack.bypass ("--b-");
	rack.folder.setRackBypass (true);
	EXPECT_TRUE (rack.folder.isBypassed ());
	rack.folder.setRackBypass (false);
	EXPECT_EQ (rack.bypassed (), "--b-");
}

// Once one slot is released by hand the rack no longer counts as bypassed and forgets the earlier
// states. Starting from "b--", the rack bypass gives "bbb" and releasing the second slot gives
// "b-b"; the third stays bypassed although it was not at the start, since nothing remembers that
// any more.
TEST (SlotRack, UnbypassingOneSlotDropsTheRackBypass)
{
	SlotRack rack ("ppp");
	rack.bypass ("b--");
	rack.folder.setRackBypass (true);
	// Goes through setBypass, the call after which the folder's own state is expected to follow,
	// and not through the setBypassed that the rack helper uses to prepare states.
	rack.folder.getSlot (1)->setBypass (false);
	EXPECT_FALSE (rack.folder.isBypassed ());
	EXPECT_FALSE (rack.folder.isBypassMemoryHeld ());
	EXPECT_EQ (rack.bypassed (), "b-b");
	// The rack is off already: switching it off changes no slot.
	rack.folder.setRackBypass (false);
	EXPECT_EQ (rack.bypassed (), "b-b");
	// Bypassing the last one by hand makes the rack bypassed.
	rack.folder.getSlot (1)->setBypass (true);
	EXPECT_TRUE (rack.folder.isBypassed ());
}

TEST (SlotRack, ResetAndActiveState)
{
	SlotRack rack ("p.p");
	// Passing false does not make a rack with loaded slots inactive; the slots in use outweigh the
	// argument.
	rack.folder.updateActiveState (false);
	EXPECT_TRUE (rack.folder.isActive ());
	rack.folder.setRackBypass (true);
	// Reset is called with the rack bypass on, so the bypass and its memory must go together with
	// the slots. A memory left behind could later put old states onto new contents.
	rack.folder.reset ();
	EXPECT_FALSE (rack.folder.isActive ());
	EXPECT_FALSE (rack.folder.isBypassed ());
	EXPECT_FALSE (rack.folder.isBypassMemoryHeld ());
	EXPECT_EQ (rack.bypassed (), "---");
	EXPECT_FALSE (rack.folder.hasLoadedSlot ());
	// With no slot in use the argument decides: true makes the empty rack active.
	rack.folder.updateActiveState (true);
	EXPECT_TRUE (rack.folder.isActive ());
}

// The kind is derived from the folder's name, with "unknown" for a name it has no kind for. A
// pre-fader slot has to belong to the folder asked and have an index below the separation.
TEST (SlotRack, KindNamesAndPreFaderSlots)
{
	const char* names[][2] = {{"Inserts", "inserts"},  {"Sends", "sends"},           {"Outputs", "outputs"},
	                          {"Foldbacks", "foldbacks"}, {"KPX Instruments", "synths"}, {"Other", "unknown"}};
	for (const auto& name : names)
		EXPECT_STREQ (ASlotFolder (name[0], 1).getKindName (), name[1]);

	ASlotFolder inserts ("Inserts", 8, 6, ASlotFolder::kPluginSlots);
	ASlotFolder sends ("Sends", 8, 6);
	ASlotFolder other ("Inserts", 8, 6, ASlotFolder::kPluginSlots);
	// With a separation of 6, index 5 is the last slot before the fader and index 6 the first
	// after it.
	EXPECT_TRUE (inserts.isPreFaderSlot (inserts.getSlot (5)));
	EXPECT_FALSE (inserts.isPreFaderSlot (inserts.getSlot (6)));
	// Same name, same size and an index below 6, but another folder's slot: ownership counts, not
	// the position alone.
	EXPECT_FALSE (inserts.isPreFaderSlot (other.getSlot (0)));
	// The separation of 6 does not apply to this folder of sends, so even its first slot is not
	// before the fader.
	EXPECT_FALSE (sends.isPreFaderSlot (sends.getSlot (0)));
}

// The other sends go off only when neither summing mode nor the shift argument is set; either one
// keeps them on. The slot passed in stays on in each case.
TEST (SlotRack, OneSendOnAtATimeWithoutSummingMode)
{
	struct Case
	{
		bool summing;
		bool shift;
		bool othersStayOn;
	} cases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
	for (const Case& c : cases)
	{
		ASlotFolder sends ("Sends", 3);
		// All three start on, so a send found off afterwards was switched off by the call under
		// test.
		for (int32 i = 0; i < 3; i++)
			sends.getSlot (i)->setOn (true);
		sends.setSummingMode (c.summing);
		sends.setOtherSlotsOn (sends.getSlot (1), false, c.shift);
		EXPECT_EQ (sends.getSlot (0)->isOn (), c.othersStayOn);
		EXPECT_EQ (sends.getSlot (2)->isOn (), c.othersStayOn);
		EXPECT_TRUE (sends.getSlot (1)->isOn ());
	}
}

// The rack answers the strips' slot names and features: sends 1 and 3 on
// (3 before the fader), 2 off.
TEST (SlotRack, SlotNamesAndFeaturesOfTheRack)
{
	ASlotFolder sends ("Sends", 3);
	sends.getSlot (0)->setOn (true);
	sends.getSlot (2)->setOn (true);
	// Moves the third send before the fader. That makes it the first used pre slot, while the
	// first send remains the first used post slot.
	sends.getSlot (2)->getValueByPath ("prePost")->setValue (1);
	struct Case
	{
		// The number in a "used" name counts matching slots, not positions: "usedPreSlot1" is the
		// slot at index 2. "freePreSlot" finds nothing because the one free slot, index 1, is
		// after the fader, and "slot9" lies past the end.
		const char8* name;
		ASlot* slot;
	} cases[] = {{"slot2", sends.getSlot (1)},         {"usedPostSlot1", sends.getSlot (0)},
	             {"usedPreSlot1", sends.getSlot (2)},  {"freeSlot", sends.getSlot (1)},
	             {"freePreSlot", nullptr},             {"slot9", nullptr}};
	for (const Case& c : cases)
		EXPECT_EQ (sends.getComponentByName (c.name), c.slot ? static_cast<IController*> (c.slot) : nullptr) << c.name;
	EXPECT_TRUE (sends.queryFeature ("hasUsedPreSlot1"));
	// One post-fader send is in use, so there is no second one to report.
	EXPECT_FALSE (sends.queryFeature ("hasUsedPostSlot2"));
}

// Stores a rack as attributes, loads it into a fresh folder, then does the same through a preset
// and finally by takeover. Separation and summing mode are changed from what the folder was built
// with, so a load that skipped them would be noticed.
TEST (SlotRack, StoredFormRoundTripsAndPresetsReplaceTheRack)
{
	SlotRack rack ("pp.");
	rack.bypass ("-b-");
	rack.folder.setPreFaderCount (2);
	rack.folder.setSummingMode (false);
	FAttributes set;
	ASSERT_TRUE (rack.folder.storeAttributes (set));
	// The empty third slot is written as well, so positions in the stored list match positions in
	// the rack.
	EXPECT_EQ (set.countList ("Slot"), 3);

	ASlotFolder copy ("Inserts", 3, 6, ASlotFolder::kPluginSlots);
	ASSERT_TRUE (copy.loadAttributes (set));
	EXPECT_EQ (copy.getPreFaderCount (), 2);
	EXPECT_FALSE (copy.isSummingMode ());
	EXPECT_TRUE (copy.getSlot (1)->isBypassed ());
	// The slots' on and bypass states are restored although the receiving folder was built without
	// any plug-ins.
	EXPECT_TRUE (copy.getSlot (0)->isOn ());
	EXPECT_FALSE (copy.getSlot (2)->isOn ());

	// A preset owns its entries and replaces the whole rack.
	auto preset = IPtr<FAttributes>::adopt (rack.folder.storePreset ());
	rack.folder.reset ();
	// The receiver's pattern "b-b" is the opposite of the stored "-b-" in each slot, so no slot
	// can pass by having been right already. The source rack was reset before this, so the states
	// can only come from the preset.
	SlotRack other ("ppp");
	other.bypass ("b-b");
	ASSERT_TRUE (other.folder.restorePreset (preset.get ()));
	EXPECT_EQ (other.bypassed (), "-b-");
	EXPECT_FALSE (other.folder.restorePreset (nullptr));

	// Taking a folder over by moving it empties the source.
	SlotRack source ("p");
	source.bypass ("b");
	ASlotFolder target ("Inserts", 1, 6, ASlotFolder::kPluginSlots);
	// The true argument empties the source after the takeover, so its slot loses its bypass. A
	// null source is refused with false.
	EXPECT_TRUE (target.takeOverFolder (&source.folder, true));
	EXPECT_TRUE (target.getSlot (0)->isBypassed ());
	EXPECT_FALSE (source.folder.getSlot (0)->isBypassed ());
	EXPECT_FALSE (target.takeOverFolder (nullptr, false));
}

// A rack restored to what it holds (an empty rack stored empty, most of a
// project's) is left alone: no slot is reset or told anything. Any difference
// between the rack and the stored one takes the whole restore, which gives
// the stored rack back.
TEST (SlotRack, ARackRestoredToWhatItHoldsIsLeftAlone)
{
	struct Heard : CmObject
	{
		// Counts notifications from the slots it is attached to, which reveals a restore that
		// touched a slot and left it with the same value.
		void updateFrom (CmObject*, int32) override { told++; }
		int32 told = 0;
	};
	using Setup = void (*) (SlotRack&);
	using Edit = void (*) (FAttributes&);
	// Rows share these named no-op pointers. The comparison with asIs further down depends on
	// that: a row with its own do-nothing lambda would not compare equal and would miss the
	// round-trip check.
	const Setup none = [] (SlotRack&) {};
	const Edit asIs = [] (FAttributes&) {};
	struct Case
	{
		const char* what;
		const char* held;   // the rack loaded ('p' a plug-in)
		Setup rack;         // the rack loaded, changed
		Setup stored;       // the rack stored (three empty slots), changed
		Edit edit;          // the stored set, changed
		bool unchanged;
	} cases[] = {
	    {"empty, stored empty", "...", none, none, asIs, true},
	    {"a slot stored on", "...", none, [] (SlotRack& r) { r.folder.getSlot (1)->setOn (true); }, asIs, false},
	    {"a slot stored bypassed", "...", none, [] (SlotRack& r) { r.bypass ("--b"); }, asIs, false},
	    {"a slot on now", "...", [] (SlotRack& r) { r.folder.getSlot (0)->setOn (true); }, none, asIs, false},
	    {"a slot bypassed now", "...", [] (SlotRack& r) { r.bypass ("b--"); }, none, asIs, false},
	    {"a plug-in now", "p..", none, none, asIs, false},
	    {"the rack stored bypassed", "...", none, [] (SlotRack& r) { r.folder.setBypassed (true); }, asIs, false},
	    {"another separation", "...", none, [] (SlotRack& r) { r.folder.setPreFaderCount (2); }, asIs, false},
	    {"another summing mode", "...", none, [] (SlotRack& r) { r.folder.setSummingMode (false); }, asIs, false},
	    {"a slot's set with more", "...", none, none,
	     [] (FAttributes& set) {
		     // Rewinds the list so that the next call yields the first stored slot. The edit made
		     // through that pointer changes the set itself.
		     set.resetList ("Slot");
		     IPtr<FAttributes> slot = adoptPtr (set.nextSubAttributes ("Slot"));
		     slot->setInt ("WasEnableBeforeFreeze", 1);
	     },
	     false},
	    {"more stored slots", "...", none, none, [] (FAttributes& set) { set.addSubAttributes ("Slot", new FAttributes); },
	     false},
	    {"a rack's set with more", "...", none, none, [] (FAttributes& set) { set.setInt ("Extra", 0); }, false},
	    {"a stored state of 1", "...", none, none,
	     [] (FAttributes& set) {
		     set.resetList ("Slot");
		     IPtr<FAttributes> slot = adoptPtr (set.nextSubAttributes ("Slot"));
		     slot->setInt ("State", 1);
	     },
	     false},
	};
	// Turns a set into bytes so that two sets can be compared whole, including entries no check
	// here names.
	const auto bytesOf = [] (FAttributes& set) {
		auto bytes = adoptPtr (new FMemoryStream);
		EXPECT_TRUE (FBinArchive::writeSetTo (bytes.get (), set));
		return std::vector<uint8> (bytes->getData (), bytes->getData () + bytes->getSize ());
	};
	for (const Case& c : cases)
	{
		SlotRack source ("...");
		// Changes the rack before it is stored, whereas c.edit below changes the stored set
		// afterwards and can add entries a rack does not write itself.
		c.stored (source);
		auto set = adoptPtr (new FAttributes);
		ASSERT_TRUE (source.folder.storeAttributes (*set)) << c.what;
		c.edit (*set);
		// Taken after the edit and before the restore, so the later comparison is with what the
		// rack was really given.
		const std::vector<uint8> stored = bytesOf (*set);

		SlotRack rack (c.held);
		c.rack (rack);
		Heard heard;
		for (int32 i = 0; i < rack.folder.count (); i++)
			rack.folder.getSlot (i)->addDependent (&heard);
		// Differences count in both directions: a slot switched on now against an empty stored
		// rack, and an empty rack against a stored slot that is on. An extra entry of value 0 is a
		// difference as well.
		EXPECT_EQ (rack.folder.restoresUnchanged (*set), c.unchanged) << c.what;
		// Stepping through the stored slots moves the set's read positions, so they go back to the
		// start before the restore reads the list.
		set->resetCursors ();
		ASSERT_TRUE (rack.folder.restoreAttributes (*set, false)) << c.what;
		if (c.unchanged)
			EXPECT_EQ (heard.told, 0) << c.what;
		else
			EXPECT_GT (heard.told, 0) << c.what;
		// The listener is declared after the rack and dies first, so it must be detached before
		// the end of the loop body or the slots would keep a pointer to a dead object.
		for (int32 i = 0; i < rack.folder.count (); i++)
			rack.folder.getSlot (i)->removeDependent (&heard);
		// What the rack holds now stores as what was stored (the sets that
		// carry more than a rack writes aside).
		if (c.edit == asIs)
		{
			auto again = adoptPtr (new FAttributes);
			// For the row with a plug-in held, equal bytes also mean that the restore of three
			// empty slots has removed the plug-in.
			ASSERT_TRUE (rack.folder.storeAttributes (*again)) << c.what;
			EXPECT_EQ (bytesOf (*again), stored) << c.what;
		}
	}
}

// Ten stored slots go into a folder of eight. Dropping the last two is reported only if one of
// them was in use, and not at all when the set comes from the clipboard. The text names the
// channel if there is one and otherwise speaks of the project file.
TEST (SlotRack, SurplusStoredSlotsWarnOnlyWhenUsed)
{
	// Created ahead of the cases and shared by them, which is why the collected warnings are
	// cleared at the start of each one.
	auto application = IPtr<WarningApplication>::adopt (new WarningApplication);
	struct Case
	{
		const char* folderName;
		const char* channel;
		bool surplusUsed;
		bool fromClipboard;
		const char16* warning;
	} cases[] = {
	    {"Inserts", "Bass", true, false,
	     u"Channel 'Bass' contains more insert slots than supported by this program version. The slots are being "
	     u"discarded."},
	    {"Inserts", "", true, false,
	     u"The project file contains more insert slots than supported by this program version. The slots are being "
	     u"discarded."},
	    {"Sends", "Bass", true, false,
	     u"Channel 'Bass' contains more send slots than supported by this program version. The slots are being "
	     u"discarded."},
	    {"Inserts", "Bass", false, false, nullptr},
	    {"Sends", "Bass", false, false, nullptr},
	    {"Inserts", "Bass", true, true, nullptr},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.folderName) + (c.surplusUsed ? " used" : " empty"));
		application->clearWarnings ();
		const bool sends = std::string (c.folderName) == "Sends";
		// Ten stored slots, the ninth used when asked, into eight.
		FAttributes set;
		for (int32 i = 0; i < 10; i++)
		{
			auto* slotSet = new FAttributes;
			// Index 8 is the first slot that does not fit, so a use there is exactly what gets
			// lost.
			const bool used = c.surplusUsed && i == 8;
			if (sends)
			{
				// A send counts as used through its switch together with an output, an insert
				// through its state, so the two kinds are filled with different keys.
				slotSet->setInt ("On", used ? 1 : 0);
				slotSet->setInt ("Output", used ? 7 : 0);
			}
			else
				slotSet->setInt ("State", used ? 1 : 0);
			set.addSubAttributes ("Slot", slotSet);
		}
		ASlotFolder folder (c.folderName, 8, 6, sends ? ASlotFolder::kSendSlots : ASlotFolder::kPluginSlots);
		folder.setChannelName (String (c.channel));
		folder.restoreAttributes (set, c.fromClipboard);
		if (!c.warning)
		{
			EXPECT_EQ (application->countWarnings (), 0);
			continue;
		}
		// Two slots are dropped but one warning is expected for the whole rack.
		ASSERT_EQ (application->countWarnings (), 1);
		EXPECT_EQ (ConstString (application->getWarning (0)).compare (ConstString (c.warning)), 0);
	}
}

// A stored send is assigned when it is on and has an output: a number other than 0 or a text that
// is not empty. On with output 7 is assigned; on with 0, with an empty text or with no output
// entry is not, nor is output 7 while switched off.
TEST (SlotRack, StoredSendAssignment)
{
	struct Case
	{
		int on;
		const char* output;
		bool assigned;
	} cases[] = {{1, "7", true}, {1, "0", false}, {0, "7", false}, {1, nullptr, false}, {1, "", false}, {1, "Bus", true}};
	for (const Case& c : cases)
	{
		FAttributes set;
		set.setInt ("On", c.on);
		// The texts "7" and "0" stand for numeric entries and are stored as integers; other texts
		// are stored as strings, and nullptr leaves the entry out.
		if (c.output && std::string (c.output) == "7")
			set.setInt ("Output", 7);
		else if (c.output && std::string (c.output) == "0")
			set.setInt ("Output", 0);
		else if (c.output)
			set.setString ("Output", ConstString (c.output));
		EXPECT_EQ (ASendSlot::storedSlotIsAssigned (set), c.assigned) << (c.output ? c.output : "none");
	}
}

/** Copy and paste through the mixer's clipboard. */
struct SlotRackClipboardTest : ::testing::Test, EngineTest::DrivenRoot
{
	// The base classes are constructed before this member, so root is there when the mixer is
	// created on it.
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	void TearDown () override
	{
		// The mixer is released before the root it was built on is stopped.
		mixer->release ();
		stop ();
	}
};

// The flag given to canPaste has to match what was copied, and the folder kind has to match as
// well. An insert rack copied with false can be pasted into inserts with false, but not with true
// and not into sends.
TEST_F (SlotRackClipboardTest, CopyAndPasteRacks)
{
	SlotRack source ("pp");
	source.bypass ("b-");
	ASSERT_TRUE (source.folder.copyToClipboard (false));
	EXPECT_EQ (KpxMixerClipboard::instance ()->getKind (), 2);

	SlotRack target ("pp");
	EXPECT_TRUE (target.folder.canPaste (false));
	EXPECT_FALSE (target.folder.canPaste (true));
	ASSERT_TRUE (target.folder.paste ());
	EXPECT_EQ (target.bypassed (), "b-");

	ASlotFolder sends ("Sends", 2);
	ASlotFolder outputs ("Outputs", 2);
	EXPECT_FALSE (sends.canPaste (false));
	// Replaces the inserts on the clipboard with the sends' copy made with true, and the reported
	// kind goes from 2 to 5. A folder of outputs accepts neither flag.
	ASSERT_TRUE (sends.copyToClipboard (true));
	EXPECT_EQ (KpxMixerClipboard::instance ()->getKind (), 5);
	EXPECT_TRUE (sends.canPaste (true));
	EXPECT_FALSE (outputs.canPaste (true));
	EXPECT_FALSE (outputs.canPaste (false));

	KpxMixerClipboard::instance ()->clear ();
	// An empty clipboard makes paste report false.
	EXPECT_FALSE (target.folder.paste ());
}

// Checks the rack as a tree of nodes: slots are its children, named from "1", and their values are
// reached by a "slot<n>:" prefix. Index 2 is therefore "3" by name and "slot3:" in a path.
TEST (SlotNodes, SlotsAreNumberedChildNodesReachedByPath)
{
	ASlotFolder inserts ("Inserts", 3, 2, ASlotFolder::kPluginSlots);
	ASSERT_EQ (inserts.countChildren (), 3);
	EXPECT_EQ (inserts.getChild (0), inserts.getSlot (0));
	EXPECT_STREQ (inserts.getSlot (2)->getName (), "3");
	EXPECT_EQ (inserts.getSlot (2)->getParent (), &inserts);

	// "slot<n>:" reaches slot n's own values; other numbers reach nothing.
	EXPECT_EQ (inserts.getValueByPath ("slot3:on"), inserts.getSlot (2)->getValueByPath ("on"));
	EXPECT_NE (inserts.getValueByPath ("slot3:on"), nullptr);
	EXPECT_EQ (inserts.getValueByPath ("slot3:hasDevice"), &inserts.getSlot (2)->getHasDeviceValue ());
	for (const char8* path : {"slot4:on", "slot0:on", "slotx:on", "slot1:nothing", "nothing"})
		EXPECT_EQ (inserts.getValueByPath (path), nullptr) << path;
	EXPECT_EQ (inserts.findSubController ("slot2"), static_cast<IController*> (inserts.getSlot (1)));
	EXPECT_EQ (inserts.findSubController ("slot4"), nullptr);

	// The folder's values by key and tag, bound to it.
	std::vector<int32> tags;
	for (int32 i = 0; i < inserts.countParameters (); i++)
		tags.push_back (inserts.getParameterTag (i));
	// The order is part of the check: 4104 stands between 4100 and 4101. Tags 4102 and 4103 are
	// not in this list; they appear below on the presets menu and its reset item.
	EXPECT_EQ (tags, (std::vector<int32> {4096, 4097, 4098, 4099, 4100, 4104, 4101}));
	UValue* bypass = inserts.getValueByPath ("bypass");
	ASSERT_NE (bypass, nullptr);
	EXPECT_EQ (bypass->getTag (), 4096);
	EXPECT_EQ (bypass->getTargetObject (), &inserts);
	EXPECT_EQ (inserts.getParameterValue (4097)->getTag (), 4097);
	EXPECT_EQ (inserts.getValueByPath ("summingMode")->getValue (), 1);

	// The menu of rack presets exists once the preset value was asked for.
	EXPECT_EQ (inserts.getValueByPath ("presets"), nullptr);
	EXPECT_NE (inserts.getValueByPath ("preset"), nullptr);
	// Works only after the line before has asked for "preset"; the lookup of "presets" ahead of it
	// found nothing.
	auto* presets = FCast<UMenuValue> (inserts.getValueByPath ("presets"));
	ASSERT_NE (presets, nullptr);
	EXPECT_EQ (presets->getTag (), 4102);
	UMenu* menu = presets->getMenu ();
	ASSERT_TRUE (menu && menu->countItems () > 0);
	UMenuItem* last = menu->getItem (menu->countItems () - 1);
	EXPECT_EQ (String (last->getTitle ()), String ("Reset Inserts"));
	EXPECT_EQ (last->getTag (), 4103);
	EXPECT_TRUE (last->updateEnabled ()) << "it can be chosen";

	// The generic faces.
	ISlotFolder* rack = nullptr;
	// The interface comes back with a reference that is given up by the release at the end, as
	// with each slot interface fetched in the loop.
	ASSERT_EQ (inserts.queryInterface (ISlotFolder::iid, reinterpret_cast<void**> (&rack)), kResultOk);
	EXPECT_EQ (rack->countSlots (), 3);
	EXPECT_STREQ (rack->getKindName (), "inserts");
	EXPECT_STREQ (rack->getMediaType (), "audio");
	for (int32 i = 0; i < 3; i++)
	{
		ISlot* slot = rack->getSlotInterface (i);
		ASSERT_NE (slot, nullptr);
		// The question is put from both sides, slot to rack and rack to slot. With a separation of
		// 2, indices 0 and 1 are before the fader and index 2 is after it.
		EXPECT_EQ (slot->isPreFader (rack), i < 2) << i;
		EXPECT_EQ (rack->isPreFaderSlot (slot), i < 2) << i;
		slot->release ();
	}
	EXPECT_EQ (rack->getSlotInterface (3), nullptr);
	rack->release ();
}

// Follows a device through a slot's life: put in, put in again, taken out alive, moved to another
// slot and destroyed by a reset. The destroyed flag and the shutdown count show at which step the
// device ends.
TEST (SlotNodes, SlotsHoldDevices)
{
	// An inactive slot switches a new device's automation off; an active
	// one leaves it alone.
	for (bool active : {true, false})
	{
		ASlotFolder inserts ("Inserts", 2, 0, ASlotFolder::kPluginSlots);
		ASlot* slot = inserts.getSlot (0);
		// Set before the device goes in, because the automation switches are expected to change at
		// the moment of insertion.
		slot->setActive (active);
		EXPECT_EQ ((slot->getNodeFlags () & ASlot::kInactiveNode) != 0, !active);
		auto* device = new SlotTestDevice;
		device->getValueByPath ("readEnable")->setValue (1);
		device->getValueByPath ("writeEnable")->setValue (1);
		slot->setDevice (device, true);
		// Drops the test's own reference. The device is still read below, kept alive by the slot.
		device->release ();
		EXPECT_EQ (device->getValueByPath ("readEnable")->getValue (), active ? 1 : 0) << active;
		EXPECT_EQ (device->getValueByPath ("writeEnable")->getValue (), active ? 1 : 0) << active;
	}

	ASlotFolder inserts ("Inserts", 3, 0, ASlotFolder::kPluginSlots);
	ASlot* slot = inserts.getSlot (1);
	EXPECT_EQ (slot->findNode ("anything"), nullptr) << "an empty slot";
	EXPECT_FALSE (slot->queryFeature ("hasOperator"));
	bool destroyed = false;
	auto* device = new SlotTestDevice;
	device->destroyed = &destroyed;
	slot->setDevice (device, true);
	device->release ();
	// Putting the held device in again changes nothing: it is neither
	// destroyed (and then held dangling) nor added twice.
	slot->setDevice (device, true);
	EXPECT_FALSE (destroyed);
	EXPECT_EQ (device->shutDowns, 0);
	EXPECT_EQ (slot->countChildren (), 1) << "the same device once";
	EXPECT_TRUE (device->inSlot);
	EXPECT_EQ (slot->getHasDeviceValue ().getValue (), 1);
	EXPECT_EQ (slot->getEffectOperator (), device->op.get ());
	EXPECT_TRUE (slot->canBypass ());
	// A filled slot answers a name it has no child for with its device, whereas the empty slot
	// above answered the same kind of question with nullptr.
	EXPECT_EQ (slot->findNode ("no such child"), device);
	EXPECT_EQ (slot->findDeviceController ("fxdevice"), static_cast<IController*> (device));
	EXPECT_EQ (slot->findDeviceController ("other"), nullptr);
	// Only the slot's four features pass the device's answer on.
	EXPECT_TRUE (slot->queryFeature ("hasOperator"));
	EXPECT_TRUE (slot->queryFeature ("hasProgram"));
	EXPECT_FALSE (slot->queryFeature ("HasPresetValue"));
	EXPECT_FALSE (slot->queryFeature ("freeze"));
	EXPECT_FALSE (inserts.isEmpty ());

	// The slot's edit switch opens the device's editor.
	slot->getValueByPath ("edit")->setValueAndNotify (1);
	EXPECT_EQ (device->editValue.getValue (), 1);

	// A channel panner switches with its slot.
	device->panner = true;
	slot->setActive (false);
	EXPECT_FALSE (device->pannerOn);
	slot->setActive (true);
	EXPECT_TRUE (device->pannerOn);

	// Taken out without destroying: the device survives for another slot,
	// its reference handed to the caller.
	slot->setDevice (nullptr, false);
	EXPECT_FALSE (destroyed);
	// The device has lost its parent but was not shut down, so it is still fit for the next slot.
	EXPECT_EQ (device->getParent (), nullptr);
	EXPECT_EQ (device->shutDowns, 0);
	EXPECT_EQ (slot->getHasDeviceValue ().getValue (), 0);
	ASlot* other = inserts.getSlot (2);
	other->setDevice (device, true);
	// Gives up the reference received from the first slot. If it were kept, the reset below could
	// not destroy the device and the flag would stay false.
	device->release ();
	// Destroyed with its slot's reset: shut down and released.
	other->reset ();
	EXPECT_TRUE (destroyed);
	EXPECT_TRUE (inserts.isEmpty ());
}

// The slot at index 2 shows "3", matching its node name. The view from createSubView belongs to
// the caller, who releases it.
TEST (SlotNodes, IndexLabelShowsTheNumberFromOne)
{
	ASlotFolder inserts ("Inserts", 3, 0, ASlotFolder::kPluginSlots);
	auto name = IPtr<CmString>::adopt (new CmString ("index"));
	auto* view = FCast<UView> (inserts.getSlot (2)->createSubView (name.get (), nullptr));
	ASSERT_NE (view, nullptr);
	EXPECT_EQ (view->getName (), String ("3"));
	view->release ();
}

// Drives the racks through setValueAndNotify, so the folder has to react to its values being
// changed instead of being called directly.
TEST (SlotNodes, UserEditsOfTheSwitches)
{
	// Without summing mode, the user switching a send on switches the
	// other sends off.
	ASlotFolder sends ("Sends", 3);
	sends.setSummingMode (false);
	sends.getSlot (0)->setOn (true);
	sends.getSlot (2)->setOn (true);
	sends.getValueByPath ("slot2:on")->setValueAndNotify (1);
	EXPECT_FALSE (sends.getSlot (0)->isOn ());
	EXPECT_TRUE (sends.getSlot (1)->isOn ());
	EXPECT_FALSE (sends.getSlot (2)->isOn ());
	EXPECT_TRUE (sends.isActive ());

	// The rack's bypass value acts on the slots; reset empties the rack.
	SlotRack rack ("pp.");
	rack.folder.getValueByPath ("bypass")->setValueAndNotify (1);
	// The empty third slot is not bypassed, and it does not count further down either: bypassing
	// the two filled slots one by one is enough for the rack to be bypassed.
	EXPECT_EQ (rack.bypassed (), "bb-");
	EXPECT_TRUE (rack.folder.isBypassMemoryHeld ());
	rack.folder.getValueByPath ("bypass")->setValueAndNotify (0);
	EXPECT_EQ (rack.bypassed (), "---");
	rack.folder.getValueByPath ("slot1:bypass")->setValueAndNotify (1);
	EXPECT_FALSE (rack.folder.isBypassed ()) << "one of two bypassed";
	rack.folder.getValueByPath ("slot2:bypass")->setValueAndNotify (1);
	EXPECT_TRUE (rack.folder.isBypassed ());

	// The reset with warning resets only on "Reset".
	{
		// The first answer, 2, leaves the rack as it is, and the second, 1, resets it.
		SlotAlerts alerts ({2, 1});
		UValue* resetWarn = rack.folder.getValueByPath ("resetWarn");
		resetWarn->setValueAndNotify (1);
		EXPECT_EQ (SlotAlerts::asked, 1);
		// The value falls back to 0 by itself even though the reset was declined, so setting it to
		// 1 again is a new request.
		EXPECT_EQ (resetWarn->getValue (), 0);
		EXPECT_TRUE (rack.folder.hasLoadedSlot ()) << "No";
		resetWarn->setValueAndNotify (1);
		EXPECT_EQ (rack.bypassed (), "---") << "Reset";
		EXPECT_FALSE (rack.folder.isBypassed ());
	}
	SlotRack again ("pp");
	// The plain reset value empties the rack without asking and returns to 0 like the one with the
	// warning.
	again.folder.getValueByPath ("reset")->setValueAndNotify (1);
	EXPECT_EQ (again.folder.getValueByPath ("reset")->getValue (), 0);
	EXPECT_FALSE (again.folder.getSlot (0)->isOn ());
}

// Loads hand-made blocks and then reads one more word from the stream. Finding the trailer there
// proves that the load stopped exactly at the end of its block, whatever it made of the contents.
TEST (SlotNodes, BinaryFormIsReadOnlyWithinItsBlock)
{
	// A block: version, size, bypass, separation, slot count, slot bodies
	// (each an insert slot's older form of an empty slot: version, size,
	// no plug-in); a trailer word after it.
	auto block = [] (int32 version, int32 bypass, int32 separation, int32 slots, int32 sizeDelta) {
		FMemoryStream body;
		body.writeInt32 (bypass);
		body.writeInt32 (separation);
		body.writeInt32 (slots);
		for (int32 i = 0; i < slots; i++)
		{
			// Each slot body takes 10 bytes: two 4-byte words and the 2-byte value that the stored
			// size of 2 covers. With the three leading words a block of two slots has a body of 12
			// + 20 = 32 bytes.
			body.writeInt32 (1);
			body.writeInt32 (2);
			body.writeInt16 (0);
		}
		auto* out = new FMemoryStream;
		out->writeInt32 (version);
		// The size is written with sizeDelta added, so a block can claim more than it holds. With
		// 4 extra it claims the 4-byte trailer too.
		out->writeInt32 (static_cast<int32> (body.getSize ()) + sizeDelta);
		out->write (body.getData (), static_cast<int32> (body.getSize ()), nullptr);
		out->writeInt32 (0x7EADBEEF);
		// Rewinds the stream so that loading starts at the version word.
		out->seek (0, 0);
		return IPtr<FMemoryStream>::adopt (out);
	};
	struct Case
	{
		const char* what;
		// Version 1001 is refused and the block is not skipped. Three slots for a folder of two
		// are refused as well, but the stream still ends up behind the block. The overlong block
		// loads and swallows the trailer.
		int32 version, slots, sizeDelta;
		bool loads;
		bool trailerNext;
	} cases[] = {
	    {"fits", 1, 2, 0, true, true},
	    {"later version", 1001, 2, 0, false, false},
	    {"more slots than the folder", 1, 3, 0, false, true},
	    {"block longer than its data", 1, 1, 4, true, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto stream = block (c.version, 1, 1, c.slots, c.sizeDelta);
		ASlotFolder inserts ("Inserts", 2, 0, ASlotFolder::kPluginSlots);
		FSimpleArchive archive (stream.get (), false);
		EXPECT_EQ (inserts.load (archive), c.loads);
		// Starts at 0 so that a read past the end, as after the overlong block, is not mistaken
		// for the trailer.
		int32 trailer = 0;
		stream->readInt32 (trailer);
		EXPECT_EQ (trailer == 0x7EADBEEF, c.trailerNext);
		if (c.version <= 1000)
		{
			// Holds for the block with too many slots too: its separation is taken over although
			// the load reports false.
			EXPECT_EQ (inserts.getPreFaderCount (), 1);
			// The stored bypass is recomputed: no slot can be bypassed.
			EXPECT_FALSE (inserts.isBypassed ());
		}
	}
	// A block whose size runs past the stream ends at the stream's end.
	auto cut = block (1, 0, 0, 2, 1000);
	ASlotFolder inserts ("Inserts", 2, 0, ASlotFolder::kPluginSlots);
	FSimpleArchive archive (cut.get (), false);
	// The size claims 32 + 1000 bytes while the whole stream has 44, so the load must limit itself
	// to what is there.
	EXPECT_TRUE (inserts.load (archive));
	EXPECT_EQ (cut->tell (), cut->getSize ());
	FMemoryStream empty;
	FSimpleArchive none (&empty, false);
	// Without even a version word to read, the load fails.
	EXPECT_FALSE (inserts.load (none));
}

// Stores, recalls, lists and removes a rack preset through the folder's "preset" value. The list
// comes from a shared pool that may already hold entries, so counts are compared with the one
// taken at the start.
TEST (SlotNodes, RackPresetsThroughThePresetValue)
{
	FPresetList* list = FPresetPool::instance ().getList (u"InsertsFolderPresets", 1, nullptr);
	ASSERT_NE (list, nullptr);
	const int32 before = list->countPresets (false);
	{
		SlotRack rack ("pp");
		rack.bypass ("b-");
		auto* presets = FCast<UPresetListValue> (rack.folder.getValueByPath ("preset"));
		ASSERT_NE (presets, nullptr);
		ASSERT_TRUE (presets->storePreset (nullptr, u"Slot Test Rack"));
		const int32 stored = presets->getValue ();
		// A new preset goes to the end of the list, so its index equals the earlier count: with 3
		// presets before, it is number 3, counted from 0.
		EXPECT_EQ (stored, before);
		String shown;
		presets->toString (shown);
		EXPECT_EQ (shown, String ("Slot Test Rack"));

		// Choosing it brings the rack back.
		rack.bypass ("-b");
		// Setting the value to a preset's index is what applies it; the rack goes from "-b" back
		// to the stored "b-".
		presets->setValue (stored);
		EXPECT_EQ (rack.bypassed (), "b-");

		// The folder's menu lists it, then the hooks, then "Reset Inserts".
		FMessage popup ("MenuValueBeforePopup");
		popup.setObject ("Value", rack.folder.getPresetsMenuValue (), false);
		// The folder brings its menu up to date in response to this message, so it has to be sent
		// before the titles are read.
		rack.folder.handleMessage (&popup);
		UMenu* menu = rack.folder.getPresetsMenuValue ()->getMenu ();
		std::vector<std::string> titles;
		for (int32 i = 0; i < menu->countItems (); i++)
			if (!menu->getItem (i)->isHidden ())
				titles.push_back (String (menu->getItem (i)->getTitle ()).text8 ());
		// One preset and the four fixed entries are the least there can be. The check also guards
		// the step back of four from the end below.
		ASSERT_GE (titles.size (), 5u);
		// The presets come first in the menu, so a preset's value is also its position there.
		EXPECT_EQ (titles[static_cast<size_t> (stored)], "Slot Test Rack");
		EXPECT_EQ (std::vector<std::string> (titles.end () - 4, titles.end ()),
		           (std::vector<std::string> {"Save Preset...", "Remove Preset", "Rename Preset", "Reset Inserts"}));

		// "Reset Inserts" asks first.
		SlotAlerts alerts ({1});
		FMessage select ("MenuSelect");
		select.setInt ("Tag", 4103);
		// The result 1 tells that the folder has taken the message; the scripted answer 1 then
		// lets the reset go ahead.
		EXPECT_EQ (rack.folder.handleMessage (&select), 1);
		EXPECT_EQ (SlotAlerts::asked, 1);
		EXPECT_FALSE (rack.folder.hasLoadedSlot ());

		// An equal name asks to overwrite; "Cancel" stores nothing.
		SlotAlerts cancel ({2});
		// The second alert object has replaced the script, so this question is answered with 2 and
		// the existing preset remains the only one of that name.
		EXPECT_FALSE (presets->storePreset (nullptr, u"Slot Test Rack"));
		EXPECT_EQ (list->countPresets (false), before + 1);
		// Takes the test's preset out of the shared pool again, which the count after the block
		// confirms.
		EXPECT_TRUE (presets->removePreset ());
	}
	EXPECT_EQ (list->countPresets (false), before);
}

// Sends the messages a section of the mixer's view would send and checks what the folder does with
// the section name. Sections count slots from 1; an empty name, "0" or a number past the last slot
// means the whole rack.
TEST_F (SlotRackClipboardTest, ContextMenusAndEditCommands)
{
	SlotRack rack ("ppp");
	struct Case
	{
		const char8* section;
		const char8* firstTitle;
	} sections[] = {{"", "Bypass"}, {"0", "Bypass"}, {"4", "Bypass"}, {"2", "Bypass Slot"}};
	for (const Case& c : sections)
	{
		std::vector<std::string> titles = slotFolderMenu (rack.folder, c.section);
		ASSERT_EQ (titles.size (), 5u) << c.section;
		EXPECT_EQ (titles[0], c.firstTitle) << c.section;
	}
	EXPECT_EQ (slotFolderMenu (rack.folder, "2"),
	           (std::vector<std::string> {"Bypass Slot", "~-~", "Copy Slot", "Paste Slot", "Clear Slot"}));

	// Paste is enabled only for the clipboard's matching kind.
	std::string enabled;
	ASSERT_EQ (slotFolderAct (rack.folder, "Interpret", "Copy", "2"), 1);
	EXPECT_EQ (KpxMixerClipboard::instance ()->getKind (), 3);
	slotFolderMenu (rack.folder, "2", &enabled);
	// Position 3 is the paste entry, after the bypass entry, the separator and the copy entry.
	EXPECT_EQ (enabled[3], '+');
	enabled.clear ();
	slotFolderMenu (rack.folder, "", &enabled);
	// The clipboard holds a single slot, which fits the slot section but not the section for the
	// whole rack.
	EXPECT_EQ (enabled[3], '-');
	ASlotFolder outputs ("Outputs", 2);
	enabled.clear ();
	slotFolderMenu (outputs, "1", &enabled);
	EXPECT_EQ (enabled[3], '-') << "never in an output folder";

	// Bypass toggles the rack; Delete in a slot section clears that slot.
	EXPECT_EQ (slotFolderAct (rack.folder, "CanInterpret", "Activate/Deactivate", "1"), 1);
	EXPECT_FALSE (rack.folder.isBypassed ()) << "only asked";
	EXPECT_EQ (slotFolderAct (rack.folder, "Interpret", "Activate/Deactivate", "1"), 1);
	// The command was given for slot 1 but switches all three slots, as this action works on the
	// rack whatever the section.
	EXPECT_EQ (rack.bypassed (), "bbb");
	EXPECT_EQ (slotFolderAct (rack.folder, "Interpret", "Delete", "2"), 1);
	EXPECT_FALSE (rack.folder.getSlot (0)->isEmpty ());
	EXPECT_TRUE (rack.folder.getSlot (1)->isEmpty ());
	// An action the folder does not know gives 0, leaving the message unhandled.
	EXPECT_EQ (slotFolderAct (rack.folder, "Interpret", "Undo", "2"), 0);

	// Delete in the rack section asks, then resets the rack.
	{
		SlotAlerts alerts ({1});
		// With an empty section the same action concerns the whole rack and asks before it acts;
		// clearing the single slot above needed no answer.
		EXPECT_EQ (slotFolderAct (rack.folder, "Interpret", "Delete", ""), 1);
		EXPECT_EQ (SlotAlerts::asked, 1);
		EXPECT_FALSE (rack.folder.hasLoadedSlot ());
	}

	// A rack dropped on another moves there unless duplicated.
	SlotRack source ("pp");
	source.bypass ("-b");
	SlotRack target ("pp");
	FMessage drop ("Section Drop");
	drop.setObject ("sourceDevice", &source.folder, false);
	// The message carries nothing but the source folder, so this is a move: the target takes over
	// "-b" and the source is emptied.
	EXPECT_EQ (target.folder.handleMessage (&drop), 1);
	EXPECT_EQ (target.bypassed (), "-b");
	EXPECT_EQ (source.bypassed (), "--") << "moved";
	KpxMixerClipboard::instance ()->clear ();
}
