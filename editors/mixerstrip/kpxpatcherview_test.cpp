// The patcher view over an insert slot whose plug-in carries the channel's
// speakers: its pins, the clicks that turn and reset the routing, the lock
// and the editor's row buttons with and without "Link".
#include "editors/mixerstrip/kpxpatcherview.h"

#include "mixer/aslotfolder.h"
#include "engine/operators/kpxoppatcher.h"
#include "engine/testsupport/enginetestoperators.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kPvL = SpeakerType::kLeft;
constexpr int32 kPvR = SpeakerType::kRight;
constexpr int32 kPvC = SpeakerType::kCenter;

/** The channel's patcher, then the slot's patcher hosting a plug-in of the
 * shape given (in and out); a pin strip of 10 frames of 12 x 12. */
struct PatcherViewTest : OperatorFixture
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<APluginSlot> slot = IPtr<APluginSlot>::adopt (new APluginSlot);
	IPtr<UBitmap> pins = IPtr<UBitmap>::adopt (new UBitmap (UPoint (12, 120), 0));
	KpxOpPatcher* first = nullptr;

	void build (const ASpeakerArrangement& channel, const ASpeakerArrangement& output)
	{
		KpxOpPatcher* mine = slot->getPatcher ();
		first = add (new KpxOpPatcher ("channel"));
		first->setNext (mine);
		mine->setPrevious (first);
		first->setArrangement (channel, true);
		auto* plugin = own (new ScaleInsert (output, output, 1.f));
		plugin->fixedShape = true;
		mine->setInsert (plugin, false, true);
	}
	void TearDown () override
	{
		slot->getPatcher ()->disconnectAll ();
		OperatorFixture::TearDown ();
	}
	/** Which plug-in output (by its type) feeds the channel's speaker. */
	int32 feedOf (int32 speaker)
	{
		CmLinkedList* list = slot->getPatcher ()->getSources (speaker);
		for (int32 i = 0; list && i < list->size (); i++)
		{
			auto* link = static_cast<KpxSpeakerConnection*> (list->at (i));
			if (link->peer == slot->getPatcher ()->getInsert ())
				return link->peerSpeaker;
		}
		return -1;
	}
	std::vector<int32> states (KPXPatcherView& view)
	{
		std::vector<int32> out;
		for (int32 i = 0; i < view.countColumns (); i++)
		{
			out.push_back (view.getTopState (i));
			out.push_back (view.getBottomState (i));
		}
		return out;
	}
};

} // namespace

// Columns: the larger side; a plug-in with fewer outputs shows "no such
// channel" on top and leaves the channel's other speakers fed directly.
TEST_F (PatcherViewTest, PinsShowWhatThePluginFeedsAndASideWithoutSpeakersDrawsNothing)
{
	{
		KPXPatcherView empty (URect (0, 0, 120, 40), nullptr, pins.get (), slot.get (), false);
		EXPECT_EQ (empty.countColumns (), 0) << "no plug-in, no columns";
	}
	build (speakers ({kPvL, kPvR, kPvC}), speakers ({kPvL, kPvR}));
	KPXPatcherView view (URect (0, 0, 120, 40), nullptr, pins.get (), slot.get (), false);
	EXPECT_EQ (view.countColumns (), 3);
	EXPECT_EQ (states (view), (std::vector<int32> {2, 7, 2, 7, 4, 5}));
}

// Shift+Option turns both sides on one, Shift+Command back one, Option+
// Command resets; a plain click changes nothing; nothing while the slot is
// temporarily disabled.
TEST_F (PatcherViewTest, ClicksTurnAndResetTheRoutingUnlessTheSlotIsLocked)
{
	build (speakers ({kPvL, kPvR, kPvC}), speakers ({kPvL, kPvR, kPvC}));
	KPXPatcherView view (URect (0, 0, 120, 40), nullptr, pins.get (), slot.get (), false);
	view.setEditorAllowed (false);
	struct Case
	{
		int32 modifiers;
		std::vector<int32> feeds; ///< what feeds L, R and C afterwards
	};
	// Both sides turned by one: speaker k takes the plug-in's output k + 1
	// (which returns input k + 1, fed by speaker k).
	for (const Case& c : {Case {3, {kPvR, kPvC, kPvL}}, Case {0, {kPvR, kPvC, kPvL}}, Case {5, {kPvL, kPvR, kPvC}}})
	{
		controller.setModifiers (c.modifiers);
		EXPECT_TRUE (view.onMouseDown (UPoint (5, 5)));
		EXPECT_EQ ((std::vector<int32> {feedOf (kPvL), feedOf (kPvR), feedOf (kPvC)}), c.feeds) << c.modifiers;
	}
	// The output side alone (the editor's bottom row without Link).
	ASSERT_TRUE (view.rotate (0, 1));
	EXPECT_EQ ((std::vector<int32> {feedOf (kPvL), feedOf (kPvR), feedOf (kPvC)}), (std::vector<int32> {kPvR, kPvC, kPvL}));
	slot->setTemporarilyDisabled (true);
	controller.setModifiers (6);
	view.onMouseDown (UPoint (5, 5));
	EXPECT_EQ (feedOf (kPvL), kPvR) << "locked";
	EXPECT_FALSE (view.rotate (1, 0));
	slot->setTemporarilyDisabled (false);
	view.onMouseDown (UPoint (5, 5));
	EXPECT_EQ ((std::vector<int32> {feedOf (kPvL), feedOf (kPvR), feedOf (kPvC)}), (std::vector<int32> {kPvL, kPvR, kPvC}));
	controller.setModifiers (0);
}

// The editor's row buttons: with "Link" off the top row turns the input
// side alone and the bottom row the output side alone; with it on both.
TEST (PatcherEditor, RowButtonsTurnOneSideOrBothWithLink)
{
	struct Case
	{
		int32 tag;
		bool link;
		int32 in, out;
	};
	for (const Case& c : {Case {KPXPatcherEditor::kTopLeftTag, false, -1, 0}, Case {KPXPatcherEditor::kTopRightTag, false, 1, 0},
	                      Case {KPXPatcherEditor::kBottomLeftTag, false, 0, -1}, Case {KPXPatcherEditor::kBottomRightTag, false, 0, 1},
	                      Case {KPXPatcherEditor::kTopRightTag, true, 1, 1}, Case {KPXPatcherEditor::kBottomLeftTag, true, -1, -1}})
	{
		int32 in = 9, out = 9;
		ASSERT_TRUE (KPXPatcherEditor::stepsOf (c.tag, c.link, in, out)) << c.tag;
		EXPECT_EQ (in, c.in) << c.tag << " " << c.link;
		EXPECT_EQ (out, c.out) << c.tag << " " << c.link;
	}
	int32 in = 0, out = 0;
	EXPECT_FALSE (KPXPatcherEditor::stepsOf (KPXPatcherEditor::kResetTag, true, in, out));
}

TEST_F (PatcherViewTest, TheWheelNeverChangesAPin)
{
	auto value = IPtr<UValue>::adopt (new UValue);
	UPinDisplay pin (URect (0, 0, 12, 12), value.get (), pins.get ());
	FMessage wheel ("Wheel");
	EXPECT_EQ (pin.handleMessage (&wheel), 1);
	EXPECT_EQ (value->getValue (), 0);
}

// The program's start-up hook installs the editor behind the insert slot's
// "Open Routing Editor...".
TEST (PatcherEditor, TheProgramsHookOpensItFromTheSlot)
{
	APluginSlot::RoutingEditorOpener before = APluginSlot::setRoutingEditorOpener (nullptr);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "KPXPatcherEditor", 50));
	EXPECT_NE (APluginSlot::setRoutingEditorOpener (before), nullptr);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (false, "KPXPatcherEditor", 50));
	EXPECT_EQ (APluginSlot::setRoutingEditorOpener (before), nullptr) << "the shutdown hook takes it away";
}
