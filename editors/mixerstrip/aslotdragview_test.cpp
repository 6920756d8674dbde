#include "editors/mixerstrip/aslotdragview.h"

#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxarrangementvalue.h"
#include "mixer/kpxchannel.h"
#include "engine/testsupport/enginetestgraph.h"
#include "mixer/testsupport/slottestdevice.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "storage/fattributes.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/dnd/udragpack.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace
{

/** Plug-in classes named by a letter: the class ID's first long is it. */
PDeviceNode* slotDragTestDevice (const FUID& id, int32, int32)
{
	auto* device = new EngineTest::SlotTestDevice;
	device->classId = id;
	return device;
}

FUID letterClass (char letter)
{
	return FUID (uint32 (letter), 0x5107, 0xD4A6, 0x1234);
}

/** Racks of five inserts shown as letters ('-' an empty slot) in a window
 * of drag views, one column a rack; drags run in process. */
struct SlotDragRig
{
	uitest::HeadlessScope scope;
	UController controller {1};
	KpxSlotClassFactory factory = setKpxSlotClassFactory (&slotDragTestDevice);
	ASlotFolder::ReplaceQuestion question = ASlotFolder::setReplaceQuestion (&SlotDragRig::answerReplace);
	IPtr<uitest::TestWindow> window;
	IPtr<ASlotFolder> racks[2];
	ASlotDragView* views[2][5] = {};
	static inline int32 asked = 0;
	static inline bool replace = false;

	static bool answerReplace (const char16*)
	{
		asked++;
		return replace;
	}

	SlotDragRig ()
	{
		asked = 0;
		replace = false;
		window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Racks"));
		for (int32 r = 0; r < 2; r++)
		{
			racks[r] = IPtr<ASlotFolder>::adopt (new ASlotFolder ("Inserts", 5, 6, ASlotFolder::kPluginSlots));
			for (int32 i = 0; i < 5; i++)
			{
				views[r][i] = new ASlotDragView (URect (r * 150, i * 20, r * 150 + 100, i * 20 + 20), racks[r].get (),
				                                 racks[r]->getSlot (i));
				window->addView (views[r][i]);
			}
		}
		window->open ();
	}
	~SlotDragRig ()
	{
		if (window->isOpen ())
			window->doClose ();
		HeadlessServices::setDragsRunInProcess (false);
		setKpxSlotClassFactory (factory);
		ASlotFolder::setReplaceQuestion (question);
	}
	APluginSlot* slot (int32 rack, int32 index) const { return FCast<APluginSlot> (racks[rack]->getSlot (index)); }
	/** Loads a letter's class into every slot the pattern names; capitals
	 * are switched on. */
	void fill (int32 rack, const char* pattern)
	{
		for (int32 i = 0; pattern[i]; i++)
			if (pattern[i] != '-')
				slot (rack, i)->loadPluginClass (letterClass (char (std::toupper (pattern[i]))), std::isupper (pattern[i]) != 0,
				                                 false, true);
	}
	/** The rack as letters, capitals for plug-ins switched on. */
	std::string shown (int32 rack) const
	{
		std::string text;
		for (int32 i = 0; i < 5; i++)
		{
			FUID id;
			if (!racks[rack]->getPluginClassId (i, id))
				text += '-';
			else
				text += slot (rack, i)->isOn () ? char (id.getLong1 ()) : char (std::tolower (int (id.getLong1 ())));
		}
		return text;
	}
	/** A drag from one slot's view to another's, released there with the
	 * modifiers held, the posted message handled: the drop's result. */
	int32 drag (int32 fromRack, int32 from, int32 toRack, int32 to, int32 modifiers = 0)
	{
		HeadlessServices::setDragsRunInProcess (true);
		auto centre = [] (int32 rack, int32 index) { return Point (100 + rack * 150 + 50, 100 + index * 20 + 10); };
		const Point start = centre (fromRack, from);
		const Point end = centre (toRack, to);
		int32 at = 10;
		HeadlessEvent keys;
		keys.kind = HeadlessEvent::kModifiers;
		keys.key.state = ((modifiers & kOptionModifier) ? kNativeAlt : 0u) | ((modifiers & kCommandModifier) ? kNativeControl : 0u);
		scope.platform ().postEvent (keys, at);
		for (const Point& p : {Point (start.x + 4, start.y + 3), Point (end.x, end.y - 2), end})
		{
			HeadlessEvent e;
			e.kind = HeadlessEvent::kMouseMove;
			e.where = p;
			scope.platform ().postEvent (e, at += 10);
		}
		HeadlessEvent up;
		up.kind = HeadlessEvent::kMouseUp;
		up.where = end;
		scope.platform ().postEvent (up, at + 10);
		const int32 result = views[fromRack][from]->dragSlot ();
		FMessenger::instance ()->dispatchPending ();
		return result;
	}
};

} // namespace

// The folder's cases as the slots show them: moves in a rack insert before
// the target and shift towards the nearest empty slot (upward first), a
// move out of another rack re-creates the plug-in and empties the source,
// a copy leaves it; every plug-in keeps its on switch.
TEST (SlotDrag, DropsMoveCopyAndInsertWithShifting)
{
	struct Case
	{
		const char* name;
		const char* rack0;
		const char* rack1;
		int32 fromRack, from, toRack, to;
		int32 modifiers;
		const char* after0;
		const char* after1;
	} cases[] = {
	    {"D onto B", "ABCD-", "", 0, 3, 0, 1, 0, "ADBC-", "-----"},
	    {"A onto C, the nearest empty slot above", "ABCD-", "", 0, 0, 0, 2, 0, "-BACD", "-----"},
	    {"onto an empty slot", "AbC--", "", 0, 1, 0, 4, 0, "A-C-b", "-----"},
	    {"to another rack", "Ab---", "-----", 0, 1, 1, 2, 0, "A----", "--b--"},
	    {"a copy to another rack", "Ab---", "-----", 0, 1, 1, 2, kOptionModifier, "Ab---", "--b--"},
	    {"a copy in the rack", "AB---", "", 0, 0, 0, 3, kOptionModifier, "AB-A-", "-----"},
	    {"onto an occupied slot of another rack", "A----", "BCD--", 0, 0, 1, 1, 0, "-----", "BACD-"},
	    {"a full rack takes no plug-in from another", "A----", "BCDEB", 0, 0, 1, 1, 0, "A----", "BCDEB"},
	    {"a full rack shifts through the freed source", "ABCDE", "", 0, 4, 0, 0, 0, "EABCD", "-----"},
	};
	for (const Case& c : cases)
	{
		SlotDragRig rig;
		rig.fill (0, c.rack0);
		rig.fill (1, c.rack1);
		PDeviceNode* dragged = rig.slot (c.fromRack, c.from)->getSlotDevice ();
		EXPECT_EQ (rig.drag (c.fromRack, c.from, c.toRack, c.to, c.modifiers), 2) << c.name;
		EXPECT_EQ (rig.shown (0), c.after0) << c.name;
		EXPECT_EQ (rig.shown (1), c.after1) << c.name;
		if (c.fromRack == c.toRack && c.modifiers == 0 && std::string (c.after0) != c.rack0)
		{
			bool kept = false;
			for (int32 i = 0; i < 5; i++)
				kept = kept || rig.slot (c.toRack, i)->getSlotDevice () == dragged;
			EXPECT_TRUE (kept) << c.name << ": a move in the rack keeps the device itself";
		}
		EXPECT_EQ (rig.views[c.fromRack][c.from]->getState (), ASlotDragView::kIdle) << c.name;
	}
	// The drag shows the plug-in's name on a black box held below its middle.
	SlotDragRig rig;
	rig.fill (0, "AB---");
	rig.drag (0, 0, 0, 3);
	const auto& drags = HeadlessServices::getDrags ();
	ASSERT_FALSE (drags.empty ());
	EXPECT_TRUE (drags.back ().hasImage);
	EXPECT_GT (drags.back ().imageSize.x, 20);
	EXPECT_EQ (drags.back ().offset.x, drags.back ().imageSize.x / 2);
	EXPECT_EQ (drags.back ().offset.y, drags.back ().imageSize.y * 2 / 3);
	EXPECT_EQ (drags.back ().imagePixel (drags.back ().imageSize.x / 2, 1) >> 24, 0xFFu) << "the box is opaque";
}

// The states a hovering drag shows, and the refusals: an empty slot or a
// deactivated insert is not dragged, a slot onto itself or onto another
// kind of rack is not dropped.
TEST (SlotDrag, StatesAndRefusals)
{
	SlotDragRig rig;
	rig.fill (0, "ABC--");
	rig.fill (1, "ABCDE");
	ASlotDragView* source = rig.views[0][0];
	EXPECT_EQ (rig.views[0][0]->stateFor (source), ASlotDragView::kSource);
	EXPECT_EQ (rig.views[0][1]->stateFor (source), ASlotDragView::kInsert) << "empty slots follow";
	EXPECT_EQ (rig.views[0][4]->stateFor (source), ASlotDragView::kEmptyTarget);
	EXPECT_EQ (rig.views[1][1]->stateFor (source), ASlotDragView::kInsertShiftUp) << "nothing free below";
	EXPECT_EQ (rig.views[1][1]->stateFor (rig.views[1][3]), ASlotDragView::kInsert) << "the source lies below";

	// Constraint keys (Command without an edit-modifier set) turn an insert into a replace.
	auto pack = IPtr<UDragPack>::adopt (new UDragPack (static_cast<CmObject*> (source), source, UDragPack::kOptionCopyByModifier));
	ASlotDragView* target = rig.views[1][1];
	ASSERT_TRUE (target->onDragEnter (UPoint (), pack.get ()));
	EXPECT_EQ (target->getState (), ASlotDragView::kInsertShiftUp);
	rig.controller.setModifiers (kCommandModifier);
	target->onDragOver (UPoint (), pack.get ());
	EXPECT_EQ (target->getState (), ASlotDragView::kReplace);
	rig.controller.setModifiers (0);
	target->onDragOver (UPoint (), pack.get ());
	EXPECT_EQ (target->getState (), ASlotDragView::kInsert);
	target->onDragLeave (UPoint (), pack.get ());
	EXPECT_EQ (target->getState (), ASlotDragView::kIdle);

	EXPECT_FALSE (source->onDragEnter (UPoint (), pack.get ())) << "the view the drag started in";
	auto sends = IPtr<ASlotFolder>::adopt (new ASlotFolder ("Sends", 2, 0, ASlotFolder::kSendSlots));
	ASlotDragView sendView (URect (0, 0, 10, 10), sends.get (), sends->getSlot (0));
	EXPECT_FALSE (sendView.onDragEnter (UPoint (), pack.get ())) << "another kind of rack";
	EXPECT_EQ (rig.views[0][1]->makeDropMessage (rig.views[0][1], false), nullptr);

	EXPECT_EQ (rig.views[0][3]->dragSlot (), 0) << "an empty slot";
	rig.slot (0, 1)->setDeactivated (true, false, false);
	EXPECT_FALSE (rig.views[0][1]->canDrag ()) << "a deactivated insert";
	EXPECT_TRUE (rig.views[0][2]->canDrag ());
	EXPECT_TRUE (HeadlessServices::getDrags ().empty ());
}

// Replacing asks first: declined, both racks stay; accepted, the plug-in
// there goes and the dragged one takes its place. A plug-in class dropped on
// a full rack needs room unless it replaces.
TEST (SlotDrag, ReplaceAsksAndAFullRackTakesAClassOnlyByReplacing)
{
	SlotDragRig rig;
	rig.fill (0, "ABCDE");
	rig.fill (1, "F----");
	EXPECT_EQ (rig.drag (1, 0, 0, 2, kCommandModifier), 2);
	EXPECT_EQ (SlotDragRig::asked, 1);
	EXPECT_EQ (rig.shown (0), "ABCDE") << "declined";
	EXPECT_EQ (rig.shown (1), "F----");
	SlotDragRig::replace = true;
	EXPECT_EQ (rig.drag (1, 0, 0, 2, kCommandModifier), 2);
	EXPECT_EQ (rig.shown (0), "ABFDE");
	EXPECT_EQ (rig.shown (1), "-----");

	char text[FUID::kStringSize];
	letterClass ('G').toString (text);
	EXPECT_FALSE (rig.racks[0]->dropSlot (nullptr, nullptr, rig.slot (0, 1), false, false, text)) << "no room";
	EXPECT_EQ (rig.shown (0), "ABFDE");
	EXPECT_TRUE (rig.racks[0]->dropSlot (nullptr, nullptr, rig.slot (0, 1), false, true, text));
	EXPECT_EQ (rig.shown (0), "AGFDE") << "the slot keeps its switch";
	EXPECT_FALSE (rig.racks[1]->dropSlot (nullptr, nullptr, rig.slot (0, 1), false, true, text)) << "another rack's slot";
}

// The speakers a plug-in was asked for (the slot's input-arrangement choice)
// go with it wherever a drop puts it: moved in the rack or to another one,
// copied, or shifted aside by an insertion; a copy leaves the source's own.
// They are stored with the slot that now holds it.
TEST (SlotDrag, AMovedOrCopiedPlugInKeepsTheSpeakersItWasAskedFor)
{
	const ASpeakerArrangement pair = EngineTest::speakers ({SpeakerType::kLeft, SpeakerType::kRight});
	const ASpeakerArrangement centre = EngineTest::speakers ({SpeakerType::kCenter});
	struct Case
	{
		const char* name;
		const char* rack0;
		int32 fromRack, from, toRack, to;
		int32 modifiers;
		int32 landsRack, landsAt; // where the dragged plug-in ends up
		int32 shiftedAt;          // where the shifted plug-in of slot 1 ends up (-1: none)
	} cases[] = {
	    {"onto an empty slot", "AB---", 0, 0, 0, 3, 0, 0, 3, -1},
	    {"to another rack", "AB---", 0, 0, 1, 2, 0, 1, 2, -1},
	    {"a copy in the rack", "AB---", 0, 0, 0, 3, kOptionModifier, 0, 3, -1},
	    {"a copy to another rack", "AB---", 0, 0, 1, 2, kOptionModifier, 1, 2, -1},
	    {"before B, which shifts", "AB-C-", 0, 3, 0, 1, 0, 0, 1, 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		SlotDragRig rig;
		rig.fill (0, c.rack0);
		rig.slot (c.fromRack, c.from)->setRequestedArrangements (pair, pair);
		rig.slot (0, 1)->setRequestedArrangements (centre, centre);
		ASSERT_EQ (rig.drag (c.fromRack, c.from, c.toRack, c.to, c.modifiers), 2);
		APluginSlot* landed = rig.slot (c.landsRack, c.landsAt);
		ASSERT_TRUE (landed->getSlotDevice ());
		EXPECT_TRUE (KPXArrangementValue::sameSpeakers (landed->getRequestedInput (), pair));
		EXPECT_TRUE (KPXArrangementValue::sameSpeakers (landed->getRequestedOutput (), pair));
		FAttributes stored;
		ASSERT_TRUE (landed->storeAttributes (stored));
		EXPECT_TRUE (stored.getSubAttributes ("Requested Plugin Input Arrangement"));
		EXPECT_TRUE (stored.getSubAttributes ("Requested Plugin Output Arrangement"));
		if (c.modifiers == kOptionModifier)
			EXPECT_TRUE (KPXArrangementValue::sameSpeakers (rig.slot (c.fromRack, c.from)->getRequestedInput (), pair))
			    << "the source keeps its own";
		else
			EXPECT_EQ (rig.slot (c.fromRack, c.from)->getRequestedInput ().countSpeakers (), 0) << "the emptied source asks nothing";
		if (c.shiftedAt >= 0)
		{
			EXPECT_TRUE (KPXArrangementValue::sameSpeakers (rig.slot (0, c.shiftedAt)->getRequestedInput (), centre));
		}
	}
}

// The program's start-up hook gives the channel strips' "SlotDragView"
// elements their drag views: one over the frame, on the folder and slot.
TEST (SlotDrag, TheProgramsHookMakesTheStripsDragViews)
{
	KPXChannel::SlotDragViewMaker before = KPXChannel::setSlotDragViewMaker (nullptr);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "ASlotDragView", 50));
	KPXChannel::SlotDragViewMaker maker = KPXChannel::setSlotDragViewMaker (before);
	ASSERT_NE (maker, nullptr);
	uitest::HeadlessScope scope;
	auto rack = IPtr<ASlotFolder>::adopt (new ASlotFolder ("Inserts", 5, 6, ASlotFolder::kPluginSlots));
	auto made = IPtr<CmObject>::adopt (maker (URect (6, 20, 114, 40), rack.get (), rack->getSlot (1)));
	auto* view = FCast<ASlotDragView> (made.get ());
	ASSERT_NE (view, nullptr);
	EXPECT_EQ (view->getFolder (), rack.get ());
	EXPECT_EQ (view->getSlot (), rack->getSlot (1));
	EXPECT_TRUE (view->getFrame () == URect (6, 20, 114, 40));
}

// The drag view lies over its slot's field, so its tip is the one that
// shows: the field's tip (a plug-in's name the field shortens, whole)
// comes first, then the drag view's own; a field elsewhere, or one with
// no tip, adds nothing.
TEST (SlotDrag, TheTipOverAShortenedNameShowsTheNameWhole)
{
	struct Case
	{
		const char16* fieldTip;
		URect fieldFrame;
		const char16* shown;
	};
	const URect slot (6, 20, 114, 40);
	const Case cases[] = {
	    {u"Channel Compressor", slot, u"Channel Compressor - Drag to another insert"},
	    {u"", slot, u"Drag to another insert"},
	    {u"Channel Compressor", URect (6, 42, 114, 62), u"Drag to another insert"},
	};
	for (const Case& c : cases)
	{
		auto strip = adoptPtr (new UView (URect (0, 0, 120, 108)));
		auto* field = new UControl (c.fieldFrame, u"effectType", nullptr, 0);
		field->setTooltip (c.fieldTip);
		strip->addView (field);
		auto* drag = new ASlotDragView (slot);
		drag->setTooltip (u"Drag to another insert");
		strip->addView (drag);
		String text;
		drag->getTooltip (text);
		EXPECT_EQ (text, String (c.shown));
	}
}
