/*
 * Tests the arrangement menu through a real plug-in slot: which entries a channel offers, what
 * choosing one does to the plug-in's connections and the routing around it, and how the choice is
 * stored with the slot and restored. The fixture puts a patcher carrying the channel's speakers
 * before the slot's own patcher, which is where the value reads the channel from. The last test
 * uses slot devices made by an installed maker instead of the fixture's plain operator, because it
 * goes through storing and restoring.
 */
#include "mixer/kpxarrangementvalue.h"

#include "mixer/aslotfolder.h"
#include "engine/operators/kpxoppatcher.h"
#include "mixer/ikpxslotdevice.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/testsupport/enginetestoperators.h"
#include "mixer/testsupport/slottestdevice.h"

#include "storage/fattributes.h"

#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 L = SpeakerType::kLeft;
constexpr int32 R = SpeakerType::kRight;
constexpr int32 C = SpeakerType::kCenter;
constexpr int32 Lfe = SpeakerType::kLfe;
constexpr int32 Ls = SpeakerType::kLeftSurround;
constexpr int32 Rs = SpeakerType::kRightSurround;

/** Counts the slots the routing editor opens on while it lives. */
struct RoutingEditorOpened
{
	// The lambda below captures nothing, so the list it fills is static; the constructor empties
	// what an earlier instance recorded.
	static inline std::vector<APluginSlot*> slots;
	APluginSlot::RoutingEditorOpener before =
	    APluginSlot::setRoutingEditorOpener ([] (APluginSlot* slot) { slots.push_back (slot); });
	RoutingEditorOpened () { slots.clear (); }
	~RoutingEditorOpened () { APluginSlot::setRoutingEditorOpener (before); }
};

std::string utf8 (const String& text)
{
	std::string out;
	// Each 16-bit unit is narrowed to one char, which is exact for ASCII titles such as "Center".
	for (int32 i = 0; i < text.length (); i++)
		out += static_cast<char> (text.text16 ()[i]);
	return out;
}

/** The channel's patcher, then the slot's patcher hosting a plug-in that
 * takes whatever it is given. */
struct InputArrangementTest : OperatorFixture
{
	IPtr<APluginSlot> slot = IPtr<APluginSlot>::adopt (new APluginSlot);
	KpxOpPatcher* first = nullptr;
	ScaleInsert* plugin = nullptr;

	KPXArrangementValue* value ()
	{
		return static_cast<KPXArrangementValue*> (slot->getValueByPath ("inputArrangement"));
	}
	void build (const ASpeakerArrangement& channel)
	{
		KpxOpPatcher* mine = slot->getPatcher ();
		first = add (new KpxOpPatcher ("channel"));
		// Both directions are linked before the arrangement and the plug-in go in, because the
		// value finds the channel through the slot patcher's previous one when that patcher
		// reports a change.
		first->setNext (mine);
		mine->setPrevious (first);
		first->setArrangement (channel, true);
		plugin = own (new ScaleInsert (channel, channel, 1.f));
		mine->setInsert (plugin, false, true);
	}
	void TearDown () override
	{
		// The slot's patcher is connected to operators that the fixture keeps, so it lets go of
		// them before the fixture is torn down.
		slot->getPatcher ()->disconnectAll ();
		OperatorFixture::TearDown ();
	}
	std::vector<int32> tags ()
	{
		std::vector<int32> out;
		UMenu* menu = value ()->getMenu ();
		// Separators are reported as -2 whatever tag they carry, so an expected list shows their
		// place too.
		for (int32 i = 0; menu && i < menu->countItems (); i++)
			out.push_back (menu->getItem (i)->isSeparator () ? -2 : menu->getItem (i)->getTag ());
		return out;
	}
	std::string title (int32 tag)
	{
		UMenu* menu = value ()->getMenu ();
		for (int32 i = 0; menu && i < menu->countItems (); i++)
			if (!menu->getItem (i)->isSeparator () && menu->getItem (i)->getTag () == tag)
				return utf8 (menu->getItem (i)->getTitle ());
		// A text no entry has, so a missing entry fails the comparison with a readable message.
		return "(none)";
	}
};

} // namespace

TEST_F (InputArrangementTest, AFiveOneChannelOffersItsPartsAndAMonoChannelOnlyTheWhole)
{
	// Six speakers: tag 1 is offered because mono counts as left, and tag 5 because left, right
	// and centre are three of the six.
	build (speakers ({L, R, C, Lfe, Ls, Rs}));
	ASSERT_NE (value (), nullptr);
	// No side speakers in 5.1: tag 6 is not offered.
	EXPECT_EQ (tags (), (std::vector<int32>{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, -2, 1000}));
	const std::string fiveOne = utf8 (String (speakers ({L, R, C, Lfe, Ls, Rs}).getTypeName ()));
	EXPECT_EQ (title (0), "Default (" + fiveOne + ")");
	EXPECT_EQ (title (2), "Center");
	EXPECT_EQ (title (3), "Lfe");
	EXPECT_EQ (title (1000), "Open Routing Editor...");
	// The plug-in runs on the whole channel: the default entry, its type's name.
	EXPECT_EQ (value ()->getValue (), 0);
	// The shown text is the bare type name, without the "Default (...)" of the menu entry.
	String shown;
	value ()->toString (shown);
	EXPECT_EQ (utf8 (shown), fiveOne);

	const struct
	{
		int32 tag;
		ASpeakerArrangement candidate;
	} cases[] = {
	    {5, speakers ({L, R, C})},         {7, speakers ({Ls, Rs})},        {8, speakers ({L, R, C, Ls, Rs})},
	    {9, speakers ({L, R, Ls, Rs})},    {10, speakers ({L, R, Lfe, Ls, Rs})}, {4, speakers ({L, R})},
	};
	// Each entry is checked both ways, from tag to speakers and from speakers back to tag; the
	// second also proves that no earlier entry has the same speakers.
	for (const auto& c : cases)
	{
		ASpeakerArrangement candidate;
		ASSERT_TRUE (value ()->getCandidate (c.tag, candidate)) << c.tag;
		EXPECT_TRUE (KPXArrangementValue::sameSpeakers (candidate, c.candidate)) << c.tag;
		EXPECT_EQ (value ()->findTagFor (c.candidate), c.tag);
	}

	// A mono channel: nothing smaller than one speaker.
	slot->getPatcher ()->disconnectAll ();
	// A fresh slot brings an unlinked patcher and an empty menu. The old slot was disconnected
	// first, as TearDown will only reach the new one.
	IPtr<APluginSlot> other = IPtr<APluginSlot>::adopt (new APluginSlot);
	slot = other;
	build (speakers ({SpeakerType::kMono}));
	// The mono entry would hold one speaker, which is not fewer than the channel's one, so only
	// the default entry, the separator and the editor remain.
	EXPECT_EQ (tags (), (std::vector<int32>{0, -2, 1000}));
}

TEST_F (InputArrangementTest, ChoosingStereoRunsThePluginOnTheFrontPairAndTheRestAroundIt)
{
	build (speakers ({L, R, C, Lfe, Ls, Rs}));
	KpxOpPatcher* mine = slot->getPatcher ();
	// Tag 4 is stereo. The notification makes the slot apply the choice, so the connections
	// checked below have already changed.
	value ()->setValueAndNotify (4);
	ASSERT_NE (plugin->getInputConnection (0), nullptr);
	EXPECT_TRUE (KPXArrangementValue::sameSpeakers (*plugin->getInputConnection (0), speakers ({L, R})));
	EXPECT_TRUE (KPXArrangementValue::sameSpeakers (*plugin->getOutputConnection (0), speakers ({L, R})));
	EXPECT_TRUE (mine->isRoutedThroughInsert (L));
	EXPECT_TRUE (mine->isRoutedThroughInsert (R));
	// The four speakers outside the chosen pair go past the plug-in instead of through it.
	for (int32 around : {C, Lfe, Ls, Rs})
		EXPECT_TRUE (mine->isDirect (around)) << around;
	// The channel itself keeps its speakers; the menu shows the choice.
	EXPECT_EQ (mine->getArrangement ().countSpeakers (), 6);
	EXPECT_EQ (value ()->getValue (), 4);

	// The routing editor's entry opens the installed editor on the slot
	// and leaves the plug-in as it is; without an editor it does nothing.
	{
		// The block ends the opener's life, which puts the previous opener back before the next
		// step removes and later restores it.
		RoutingEditorOpened opener;
		value ()->setValueAndNotify (KPXArrangementValue::kRoutingEditorTag);
		EXPECT_EQ (RoutingEditorOpened::slots, (std::vector<APluginSlot*> {slot.get ()}));
	}
	APluginSlot::RoutingEditorOpener installed = APluginSlot::setRoutingEditorOpener (nullptr);
	value ()->setValueAndNotify (KPXArrangementValue::kRoutingEditorTag);
	APluginSlot::setRoutingEditorOpener (installed);
	// The editor's tag does not stay selected: the value is back on the entry the plug-in really
	// runs on.
	EXPECT_EQ (value ()->getValue (), 4) << "nothing opened";
	EXPECT_EQ (value ()->getValue (), 4);
	EXPECT_EQ (plugin->getInputConnection (0)->countSpeakers (), 2);

	// Back to the whole channel.
	value ()->setValueAndNotify (0);
	EXPECT_EQ (plugin->getInputConnection (0)->countSpeakers (), 6);
	// The centre goes through the plug-in again, so it is no longer passed around it.
	EXPECT_FALSE (mine->isDirect (C));
	EXPECT_EQ (value ()->getValue (), 0);
}

TEST (InputArrangementValue, WithoutAPatcherOnlyTheDefaultAndTheEditorAndNothingChosen)
{
	KPXArrangementValue value;
	value.buildMenu ();
	// Without a patcher the channel is empty, so buildMenu adds just the default entry, the
	// separator and the editor.
	EXPECT_EQ (value.getMenu ()->countItems (), 3);
	EXPECT_EQ (value.getValue (), -1);
	ASpeakerArrangement chosen;
	EXPECT_EQ (value.getChosenArrangement (chosen), -1);
	// There is no hosted plug-in to match, so even a forced search leaves nothing chosen.
	value.syncSelection (true);
	EXPECT_EQ (value.getValue (), -1);
}

namespace {
constexpr FUID kArrangedClass {0x3C3C3C3C, 0x4D4D4D4D, 0x5E5E5E5E, 0x6F6F6F6F};

PDeviceNode* makeArrangedDevice (const char8* className)
{
	// The probe exists only to ask the test device for its class name; another name gets null, as
	// the maker's contract wants. The new device's reference goes to the caller.
	EngineTest::SlotTestDevice probe;
	if (std::string (className) != probe.getClassName ())
		return nullptr;
	auto* device = new EngineTest::SlotTestDevice;
	device->classId = kArrangedClass;
	return device;
}

/** Links the slot's patcher behind a patcher carrying the channel's
 * speakers and its plug-in into it, as the channel does on 1006. */
KpxOpPatcher* linkAsTheChannelDoes (OperatorFixture& rig, APluginSlot& slot, const ASpeakerArrangement& channel)
{
	KpxOpPatcher* mine = slot.getPatcher ();
	auto* before = rig.add (new KpxOpPatcher ("channel"));
	before->setNext (mine);
	mine->setPrevious (before);
	before->setArrangement (channel, true);
	// The slot's requested speakers are handed over before the plug-in is inserted, so that it is
	// linked with them and not with the whole channel.
	slot.applyRequestedArrangements ();
	mine->setInsert (slot.getEffectOperator (), false, true);
	return mine;
}
} // namespace

TEST_F (InputArrangementTest, TheChosenSpeakersAreStoredWithTheSlotAndAskedOfThePlugInAsItIsLinked)
{
	// The stereo pair chosen on a 5.1 channel is stored with the slot; the
	// plug-in restored from it runs on that pair once linked, the rest
	// around it. Without the stored arrangements it runs on the whole
	// channel; a new plug-in asks nothing.
	KpxSlotDeviceMaker maker = setKpxSlotDeviceMaker (&makeArrangedDevice);
	// All slots in this test are linked to the same six-speaker channel, so a count of 2 or 6
	// tells whether the stored pair was used.
	const ASpeakerArrangement fiveOne = speakers ({L, R, C, Lfe, Ls, Rs});
	IPtr<PDeviceNode> device = IPtr<PDeviceNode>::adopt (makeArrangedDevice ("PDeviceNode"));
	ASSERT_TRUE (device && slot->installPlugin (device.get ()));
	KpxOpPatcher* mine = linkAsTheChannelDoes (*this, *slot, fiveOne);
	KpxOpEffect* hosted = slot->getEffectOperator ();
	ASSERT_EQ (mine->getInsert (), hosted);
	// Nothing has been requested yet, so the plug-in starts on all six speakers.
	EXPECT_EQ (hosted->getInputConnection (0)->countSpeakers (), 6);
	value ()->setValueAndNotify (4);
	// The choice must reach both places: the slot's request, which is what gets stored, and the
	// plug-in's live input.
	EXPECT_TRUE (KPXArrangementValue::sameSpeakers (slot->getRequestedInput (), speakers ({L, R})));
	EXPECT_TRUE (KPXArrangementValue::sameSpeakers (*hosted->getInputConnection (0), speakers ({L, R})));
	FAttributes set;
	ASSERT_TRUE (slot->storeAttributes (set));
	ASSERT_TRUE (set.getSubAttributes ("Requested Plugin Input Arrangement"));
	ASSERT_TRUE (set.getSubAttributes ("Requested Plugin Output Arrangement"));

	// The order matters: both passes use the same set, and the second removes the two arrangements
	// from it.
	for (const bool withSpeakers : {true, false})
	{
		SCOPED_TRACE (withSpeakers);
		if (!withSpeakers)
		{
			set.removeAttribute ("Requested Plugin Input Arrangement");
			set.removeAttribute ("Requested Plugin Output Arrangement");
		}
		IPtr<APluginSlot> back = IPtr<APluginSlot>::adopt (new APluginSlot);
		// The set is read once in each pass, so its cursors go back to the start before the slot
		// reads it.
		set.resetCursors ();
		ASSERT_TRUE (back->restoreAttributes (set, false));
		EXPECT_EQ (back->getRequestedInput ().countSpeakers (), withSpeakers ? 2 : 0);
		KpxOpPatcher* theirs = linkAsTheChannelDoes (*this, *back, fiveOne);
		KpxOpEffect* restored = back->getEffectOperator ();
		ASSERT_TRUE (restored && restored->getInputConnection (0));
		EXPECT_EQ (restored->getInputConnection (0)->countSpeakers (), withSpeakers ? 2 : 6);
		EXPECT_EQ (theirs->isRoutedThroughInsert (L), true);
		// The centre is passed around the plug-in only when the stereo pair was restored; on the
		// whole channel it runs through it. Left goes through the plug-in in both passes.
		EXPECT_EQ (theirs->isDirect (C), withSpeakers);
		// The restored slot ends with this pass, so its patcher is disconnected first.
		theirs->disconnectAll ();
	}
	// Another plug-in in the slot asks nothing of its own.
	slot->getPatcher ()->setInsert (nullptr, false, false);
	slot->removePlugin ();
	IPtr<PDeviceNode> other = IPtr<PDeviceNode>::adopt (makeArrangedDevice ("PDeviceNode"));
	ASSERT_TRUE (slot->installPlugin (other.get ()));
	// The slot had two requested speakers before; none may carry over to the newly installed
	// device.
	EXPECT_EQ (slot->getRequestedInput ().countSpeakers (), 0);
	setKpxSlotDeviceMaker (maker);
}
