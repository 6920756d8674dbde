/*
 * Checks a mixer slot folder through small racks spelled as strings, one letter a slot, so that a
 * whole rack's bypass state compares as one text. The table-driven tests build fresh folders for
 * each row, so no row inherits slot state from the one before. Racks are changed as a whole, slot
 * by slot, and through stored attributes, presets and the clipboard. Only the clipboard test sets
 * up a mixer device on a driven root, and only the surplus-slot test creates an application, to
 * count its warnings.
 */
#include "engine/mixer/aslotfolder.h"
#include "engine/mixer/kpxmixerdevice.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/testsupport/drivenroot.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/app/uapplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** An insert rack whose slots hold plug-ins where the pattern has 'p'. */
struct SlotRack
{
	ASlotFolder folder;
	// The rack's own references, in slot order but without gaps: for "p.p", plugins[1] belongs to
	// slot 2.
	std::vector<IPtr<KpxOpEffect>> plugins;

	// The length of held is also the slot count: "p.p" makes three slots and fills 0 and 2. The
	// name matters, as the folder derives its kind from it.
	explicit SlotRack (const char* held, const char* name = "Inserts")
	: folder (name, static_cast<int32> (std::string (held).size ()), 6, ASlotFolder::kPluginSlots)
	{
		for (int32 i = 0; held[i]; i++)
			if (held[i] == 'p')
			{
				plugins.push_back (IPtr<KpxOpEffect>::adopt (new KpxOpEffect));
				folder.getSlot (i)->setPlugin (plugins.back ().get ());
				// Filled slots are also switched on, empty ones are not; the round-trip test
				// relies on this difference.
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
	// The pattern must not be longer than the rack, since each letter addresses a slot; a shorter
	// one leaves the remaining slots as they are.
	void bypass (const char* pattern)
	{
		for (int32 i = 0; pattern[i]; i++)
			folder.getSlot (i)->setBypassed (pattern[i] == 'b');
	}
};

struct WarningApplication : UApplication
{
	// The folder is never handed this object; its warnings arrive here because it is the running
	// application.
	WarningApplication () : UApplication (1, "Slot Test") { setCollectWarnings (true); }
};

} // namespace

TEST (SlotRack, BypassRemembersAndRestoresEachSlot)
{
	// Slots holding plug-ins ('p') can be bypassed; an empty slot's own
	// bypass is remembered all the same.
	struct Case
	{
		const char* held;
		const char* before;
		// Expected while the rack is bypassed. For "p.p" with "-b-", slots 0 and 2 are bypassed by
		// the rack and slot 1 keeps its own bypass, giving "bbb"; with "---" the empty slot stays
		// out, giving "b-b".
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
		// Holds for the "..." row too, where no slot changed: the memory goes with the rack's
		// bypass, not with an altered slot.
		EXPECT_TRUE (rack.folder.isBypassMemoryHeld ());
		rack.folder.setRackBypass (false);
		// Clearing every slot would not be enough here: "-b-" must come back with slot 1 still
		// bypassed.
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
	// A single bypassed slot in the middle makes a lost or re-recorded memory visible, as neither
	// "----" nor "bbbb" would match at the end.
	rack.bypass ("--b-");
	rack.folder.setRackBypass (true);
	EXPECT_TRUE (rack.folder.isBypassed ());
	rack.folder.setRackBypass (false);
	EXPECT_EQ (rack.bypassed (), "--b-");
}

TEST (SlotRack, UnbypassingOneSlotDropsTheRackBypass)
{
	SlotRack rack ("ppp");
	rack.bypass ("b--");
	rack.folder.setRackBypass (true);
	// Slot 1 is released by hand while all three are bypassed. The memory is dropped, not
	// restored, so the result is "b-b" and not the earlier "b--".
	rack.folder.getSlot (1)->setBypass (false);
	EXPECT_FALSE (rack.folder.isBypassed ());
	EXPECT_FALSE (rack.folder.isBypassMemoryHeld ());
	EXPECT_EQ (rack.bypassed (), "b-b");
	// The rack is off already: switching it off changes no slot.
	rack.folder.setRackBypass (false);
	EXPECT_EQ (rack.bypassed (), "b-b");
	// Bypassing the last one by hand makes the rack bypassed.
	rack.folder.getSlot (1)->setBypass (true);
	// The slots read "bbb" again without another setRackBypass (true), so the rack's state follows
	// from its slots.
	EXPECT_TRUE (rack.folder.isBypassed ());
}

TEST (SlotRack, ResetAndActiveState)
{
	SlotRack rack ("p.p");
	// A loaded rack is active even with false passed; at the end of the test an empty one is
	// active with true passed.
	rack.folder.updateActiveState (false);
	EXPECT_TRUE (rack.folder.isActive ());
	rack.folder.setRackBypass (true);
	// Reset comes while the memory is held: it must discard it along with the slots' bypass and
	// plug-ins. The plug-in objects live on through the references in rack.plugins.
	rack.folder.reset ();
	EXPECT_FALSE (rack.folder.isActive ());
	EXPECT_FALSE (rack.folder.isBypassed ());
	EXPECT_FALSE (rack.folder.isBypassMemoryHeld ());
	EXPECT_EQ (rack.bypassed (), "---");
	EXPECT_FALSE (rack.folder.hasLoadedSlot ());
	rack.folder.updateActiveState (true);
	EXPECT_TRUE (rack.folder.isActive ());
}

TEST (SlotRack, KindNamesAndPreFaderSlots)
{
	const char* names[][2] = {{"Inserts", "inserts"},  {"Sends", "sends"},           {"Outputs", "outputs"},
	                          {"Foldbacks", "foldbacks"}, {"KPX Instruments", "synths"}, {"Other", "unknown"}};
	for (const auto& name : names)
		EXPECT_STREQ (ASlotFolder (name[0], 1).getKindName (), name[1]);

	ASlotFolder inserts ("Inserts", 8, 6, ASlotFolder::kPluginSlots);
	ASlotFolder sends ("Sends", 8, 6);
	ASlotFolder other ("Inserts", 8, 6, ASlotFolder::kPluginSlots);
	// With a pre-fader count of 6, slots 0 to 5 lie before the fader and slot 6 is the first
	// behind it.
	EXPECT_TRUE (inserts.isPreFaderSlot (inserts.getSlot (5)));
	EXPECT_FALSE (inserts.isPreFaderSlot (inserts.getSlot (6)));
	// Index 0 would qualify, but the slot belongs to another folder of the same name and size, so
	// membership counts as well as position.
	EXPECT_FALSE (inserts.isPreFaderSlot (other.getSlot (0)));
	EXPECT_FALSE (sends.isPreFaderSlot (sends.getSlot (0)));
}

TEST (SlotRack, OneSendOnAtATimeWithoutSummingMode)
{
	struct Case
	{
		bool summing;
		bool shift;
		// Whether slots 0 and 2 stay on when slot 1 is the one to keep. Either shift or summing
		// mode is enough for that; with neither, both go off.
		bool othersStayOn;
	} cases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
	for (const Case& c : cases)
	{
		ASlotFolder sends ("Sends", 3);
		for (int32 i = 0; i < 3; i++)
			sends.getSlot (i)->setOn (true);
		sends.setSummingMode (c.summing);
		sends.setOtherSlotsOn (sends.getSlot (1), false, c.shift);
		EXPECT_EQ (sends.getSlot (0)->isOn (), c.othersStayOn);
		EXPECT_EQ (sends.getSlot (2)->isOn (), c.othersStayOn);
		EXPECT_TRUE (sends.getSlot (1)->isOn ());
	}
}

TEST (SlotRack, StoredFormRoundTripsAndPresetsReplaceTheRack)
{
	SlotRack rack ("pp.");
	rack.bypass ("-b-");
	rack.folder.setPreFaderCount (2);
	rack.folder.setSummingMode (false);
	FAttributes set;
	ASSERT_TRUE (rack.folder.storeAttributes (set));
	// The empty third slot is stored as well, so each entry's position still gives its slot
	// number.
	EXPECT_EQ (set.countList ("Slot"), 3);

	// Built with a pre-fader count of 6, so the 2 found after loading can only come from the
	// stored set.
	ASlotFolder copy ("Inserts", 3, 6, ASlotFolder::kPluginSlots);
	ASSERT_TRUE (copy.loadAttributes (set));
	EXPECT_EQ (copy.getPreFaderCount (), 2);
	EXPECT_FALSE (copy.isSummingMode ());
	EXPECT_TRUE (copy.getSlot (1)->isBypassed ());
	EXPECT_TRUE (copy.getSlot (0)->isOn ());
	EXPECT_FALSE (copy.getSlot (2)->isOn ());

	// A preset owns its entries and replaces the whole rack.
	auto preset = IPtr<FAttributes>::adopt (rack.folder.storePreset ());
	// Emptying the source rack first shows that the preset does not depend on it.
	rack.folder.reset ();
	SlotRack other ("ppp");
	// The exact opposite of the stored "-b-", so every slot has to change for the check to pass.
	other.bypass ("b-b");
	ASSERT_TRUE (other.folder.restorePreset (preset.get ()));
	EXPECT_EQ (other.bypassed (), "-b-");
	EXPECT_FALSE (other.folder.restorePreset (nullptr));

	// Taking a folder over by moving it empties the source.
	SlotRack source ("p");
	source.bypass ("b");
	ASlotFolder target ("Inserts", 1, 6, ASlotFolder::kPluginSlots);
	// Passing true moves the content: the bypass appears in the target and is gone from the source
	// slot.
	EXPECT_TRUE (target.takeOverFolder (&source.folder, true));
	EXPECT_TRUE (target.getSlot (0)->isBypassed ());
	EXPECT_FALSE (source.folder.getSlot (0)->isBypassed ());
	EXPECT_FALSE (target.takeOverFolder (nullptr, false));
}

TEST (SlotRack, SurplusStoredSlotsWarnOnlyWhenUsed)
{
	auto application = IPtr<WarningApplication>::adopt (new WarningApplication);
	struct Case
	{
		const char* folderName;
		const char* channel;
		bool surplusUsed;
		bool fromClipboard;
		// The exact text expected, or null when the surplus must be dropped silently. An empty
		// channel name selects the wording about the project file.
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
		// One application serves all rows, so warnings left from the previous row would spoil the
		// count.
		application->clearWarnings ();
		const bool sends = std::string (c.folderName) == "Sends";
		// Ten stored slots, the ninth used when asked, into eight.
		FAttributes set;
		for (int32 i = 0; i < 10; i++)
		{
			auto* slotSet = new FAttributes;
			// Index 8 is the first slot that no longer fits into a folder of eight; slots 0 to 7
			// stay unused in every row.
			const bool used = c.surplusUsed && i == 8;
			if (sends)
			{
				// A send counts as used through On together with an Output, an insert through
				// State, so each kind needs its own attributes.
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
		// Two slots are surplus (8 and 9), yet one warning covers them all.
		ASSERT_EQ (application->countWarnings (), 1);
		EXPECT_EQ (ConstString (application->getWarning (0)).compare (ConstString (c.warning)), 0);
	}
}

TEST (SlotRack, StoredSendAssignment)
{
	struct Case
	{
		int on;
		const char* output;
		bool assigned;
	} cases[] = {{1, "7", true}, {1, "0", false}, {0, "7", false}, {1, nullptr, false}, {1, "", false}, {1, "Bus", true}};
	// "7" and "0" are written as integers, other text as a string, and null leaves Output out. A
	// send is assigned only when On is set and Output is neither missing, 0 nor empty.
	for (const Case& c : cases)
	{
		FAttributes set;
		set.setInt ("On", c.on);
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
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	void TearDown () override
	{
		// The mixer is released before stop, since it was created on the root.
		mixer->release ();
		stop ();
	}
};

TEST_F (SlotRackClipboardTest, CopyAndPasteRacks)
{
	SlotRack source ("pp");
	source.bypass ("b-");
	ASSERT_TRUE (source.folder.copyToClipboard (false));
	EXPECT_EQ (KpxMixerClipboard::instance ()->getKind (), 2);

	SlotRack target ("pp");
	EXPECT_TRUE (target.folder.canPaste (false));
	// The flag must match the one used for copying: this rack was copied with false, so asking
	// with true is refused.
	EXPECT_FALSE (target.folder.canPaste (true));
	ASSERT_TRUE (target.folder.paste ());
	EXPECT_EQ (target.bypassed (), "b-");

	ASlotFolder sends ("Sends", 2);
	ASlotFolder outputs ("Outputs", 2);
	// The clipboard still holds the insert rack here, which a send folder does not accept.
	EXPECT_FALSE (sends.canPaste (false));
	ASSERT_TRUE (sends.copyToClipboard (true));
	EXPECT_EQ (KpxMixerClipboard::instance ()->getKind (), 5);
	EXPECT_TRUE (sends.canPaste (true));
	// Two slots on both sides are not enough: outputs refuse a copied send rack under either flag.
	EXPECT_FALSE (outputs.canPaste (true));
	EXPECT_FALSE (outputs.canPaste (false));

	KpxMixerClipboard::instance ()->clear ();
	EXPECT_FALSE (target.folder.paste ());
}
