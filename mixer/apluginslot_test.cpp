#include "mixer/aslotfolder.h"
#include "mixer/aslotview.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxchannel.h"
#include "mixer/testsupport/slottestdevice.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "objects/archivestring.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using EngineTest::SlotTestDevice;

namespace {

constexpr FUID kInsertClassA {0x11111111, 0x22222222, 0x33333333, 0x44444444};
constexpr FUID kInsertClassB {0x55555555, 0x66666666, 0x77777777, 0x88888888};

/** The plug-in library's seams, played by test devices, and the discard
 * question answered from a script; everything put back when it goes. */
struct InsertSlotScope
{
	static inline int32 asked = 0;
	static inline int32 answer = 1;
	static inline bool tick = false;
	static inline std::vector<std::string> identifiers;
	static inline bool missingDevices = false;
	static inline std::vector<std::string> placeholders;

	static PDeviceNode* makeClass (const FUID& id, int32, int32)
	{
		auto* device = new SlotTestDevice;
		device->classId = id;
		device->missing = missingDevices;
		return device;
	}
	static PDeviceNode* makeNamed (const char8* className)
	{
		SlotTestDevice probe;
		if (std::string (className) != probe.getClassName ())
			return nullptr;
		auto* device = new SlotTestDevice;
		device->classId = kInsertClassA;
		device->missing = missingDevices;
		return device;
	}
	static PDeviceNode* makeIdentified (const char8* identifier, int32, String& name)
	{
		identifiers.emplace_back (identifier);
		name.assign (identifier);
		if (std::find (placeholders.begin (), placeholders.end (), identifier) != placeholders.end ())
		{
			auto* device = static_cast<SlotTestDevice*> (makeClass (kInsertClassB, 0, 0));
			device->missing = true;
			return device;
		}
		return std::string (identifier).rfind ("51", 0) == 0 ? makeClass (kInsertClassB, 0, 0) : nullptr;
	}
	/** Identifiers "66 ..." name a class that is not installed. */
	static bool registerMissing (const char8* identifier, bool)
	{
		if (std::string (identifier).rfind ("66", 0) != 0)
			return false;
		placeholders.emplace_back (identifier);
		return true;
	}
	static int32 ask (const char16*, bool& notAgain)
	{
		asked++;
		notAgain = tick;
		return answer;
	}

	KpxSlotClassFactory classes = setKpxSlotClassFactory (&makeClass);
	KpxSlotDeviceMaker maker = setKpxSlotDeviceMaker (&makeNamed);
	KpxSlotPluginFactory plugins = setKpxSlotPluginFactory (&makeIdentified);
	KpxSlotMissingRegistrar registrar = setKpxSlotMissingRegistrar (&registerMissing);
	APluginSlot::DiscardQuestion question = APluginSlot::setDiscardQuestion (&ask);
	const bool warn = APluginSlot::warnDiscard ();
	const bool openEditor = APluginSlot::openEditorAfterLoading ();

	InsertSlotScope ()
	{
		asked = 0;
		answer = 1;
		tick = false;
		identifiers.clear ();
		missingDevices = false;
		placeholders.clear ();
	}
	~InsertSlotScope ()
	{
		setKpxSlotClassFactory (classes);
		setKpxSlotDeviceMaker (maker);
		setKpxSlotPluginFactory (plugins);
		setKpxSlotMissingRegistrar (registrar);
		APluginSlot::setDiscardQuestion (question);
		APluginSlot::warnDiscard () = warn;
		APluginSlot::openEditorAfterLoading () = openEditor;
	}
};

SlotTestDevice* heldTestDevice (APluginSlot& slot)
{
	return static_cast<SlotTestDevice*> (slot.getSlotDevice ());
}

} // namespace

TEST (InsertSlot, ItsViewsAndTheHeldDevicesPathsComeThroughTheSlot)
{
	InsertSlotScope scope;
	APluginSlot slot;
	EXPECT_EQ (slot.getValueByPath ("gain"), nullptr);
	auto presets = IPtr<CmString>::adopt (new CmString ("Presets"));
	EXPECT_EQ (slot.createSubView (presets.get (), nullptr), nullptr) << "no device: no presets";
	ASSERT_NE (slot.loadPluginClass (kInsertClassA, true, false, true), nullptr);
	// The slot's own paths first ("edit" is the slot's), then the device's.
	EXPECT_EQ (slot.getValueByPath ("gain"), &heldTestDevice (slot)->gainValue);
	EXPECT_NE (slot.getValueByPath ("edit"), &heldTestDevice (slot)->editValue);
	EXPECT_EQ (slot.getValueByPath ("nothing"), nullptr);
	// The preset view is a view of the slot.
	auto name = IPtr<CmString>::adopt (new CmString ("KpxFxPresetView"));
	auto* view = FCast<ASlotView> (slot.createSubView (name.get (), nullptr));
	ASSERT_NE (view, nullptr);
	EXPECT_EQ (view->getSlot (), &slot);
	view->release ();
}

TEST (InsertSlot, TheDeviceLearnsItsChannelsKindAndFaderSide)
{
	const struct
	{
		int32 kind, code;
	} kinds[] = {{0, -1}, {1, 3}, {2, 4}, {6, 4}, {3, 6}, {4, 6}, {5, 5}, {7, 1}, {10, 1}, {8, 2},
	             {9, 10}, {11, -1}, {12, 12}, {13, -1}, {14, 9}, {15, 11}, {16, 13}, {17, -1}, {-1, -1}};
	for (const auto& k : kinds)
		EXPECT_EQ (APluginSlot::hostContextOfChannelKind (k.kind), k.code) << k.kind;

	InsertSlotScope scope;
	auto channel = IPtr<KPXChannel>::adopt (
	    KPXChannel::create (KPXChannel::kAudioChannel, "Audio 1", KPXChannelConfig::forKind (KPXChannel::kAudioChannel)));
	ASlotFolder* inserts = channel->getInsertFolder ();
	ASSERT_NE (inserts, nullptr);
	ASSERT_GE (inserts->count (), 2);
	inserts->setPreFaderCount (1);
	for (int32 index : {0, 1})
	{
		auto* slot = FCast<APluginSlot> (static_cast<FObject*> (inserts->getSlot (index)));
		ASSERT_NE (slot, nullptr);
		ASSERT_NE (slot->loadPluginClass (kInsertClassA, true, false, true), nullptr);
		EXPECT_EQ (heldTestDevice (*slot)->hostContext, 3);
		EXPECT_EQ (heldTestDevice (*slot)->hostPostFader, index >= 1);
		// The owner text titles the editor and the ports; the plug-in keeps
		// its name (the inserts' list, the discard question and the stored
		// "Plugin Name" show it).
		inserts->setOwnerName (String ("Lead"));
		EXPECT_EQ (heldTestDevice (*slot)->ownerTitle, String (index == 0 ? "Lead: Ins. 1" : "Lead: Ins. 2"));
		// A name the 8-bit code page cannot hold titles them as well.
		inserts->setOwnerName (String (u"\u5408\u5531 \U0001F3A4"));
		EXPECT_EQ (std::u16string (heldTestDevice (*slot)->ownerTitle.text16 ()),
		           index == 0 ? u"\u5408\u5531 \U0001F3A4: Ins. 1" : u"\u5408\u5531 \U0001F3A4: Ins. 2");
		EXPECT_EQ (slot->getSlotDevice ()->getDisplayName (), String ("Test Device"));
		slot->loadPluginClass (FUID (), false, false, true);
	}
	// A slot in no channel tells nothing.
	APluginSlot loose;
	ASSERT_NE (loose.loadPluginClass (kInsertClassA, true, false, true), nullptr);
	EXPECT_EQ (heldTestDevice (loose)->hostContext, -1);
}

TEST (InsertSlot, ReplacingATouchedPlugInAsksUnlessDeactivatedOrForced)
{
	const struct
	{
		const char* what;
		bool warn, touched, deactivated, force;
		int32 answer;
		bool tick;
		int32 asked;
		bool replaced, warnAfter;
	} cases[] = {
	    {"discard", true, true, false, false, 1, false, 1, true, true},
	    {"keep", true, true, false, false, 2, false, 1, false, true},
	    {"closed unanswered keeps", true, true, false, false, 0, true, 1, false, true},
	    {"discard, not again", true, true, false, false, 1, true, 1, true, false},
	    {"untouched", true, false, false, false, 2, false, 0, true, true},
	    {"warning off", false, true, false, false, 2, false, 0, true, false},
	    {"forced", true, true, false, true, 2, false, 0, true, true},
	    {"deactivated refuses without asking", true, true, true, false, 1, false, 0, false, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		InsertSlotScope scope;
		APluginSlot::warnDiscard () = c.warn;
		APluginSlot::openEditorAfterLoading () = false;
		APluginSlot slot;
		ASSERT_NE (slot.loadPluginClass (kInsertClassA, true, false, false), nullptr);
		EXPECT_TRUE (slot.isOn ());
		EXPECT_EQ (heldTestDevice (slot)->resets, 1) << "the default program";
		slot.getSlotDevice ()->clearTouched ();
		if (c.touched)
			slot.getSlotDevice ()->setTouched ();
		if (c.deactivated)
			slot.setDeactivated (true, false, false);
		InsertSlotScope::answer = c.answer;
		InsertSlotScope::tick = c.tick;
		PDeviceNode* result = slot.loadPluginClass (kInsertClassB, false, false, c.force);
		EXPECT_EQ (InsertSlotScope::asked, c.asked);
		EXPECT_EQ (result != nullptr, c.replaced);
		EXPECT_EQ (slot.getLastClassId () == kInsertClassB, c.replaced);
		ASSERT_NE (slot.getSlotDevice (), nullptr);
		EXPECT_EQ (heldTestDevice (slot)->classId == kInsertClassB, c.replaced);
		EXPECT_EQ (bool (APluginSlot::warnDiscard ()), c.warnAfter);
	}
	// The class ID of nothing empties the slot.
	InsertSlotScope scope;
	APluginSlot::warnDiscard () = false;
	APluginSlot slot;
	slot.loadPluginClass (kInsertClassA, false, false, false);
	EXPECT_EQ (slot.loadPluginClass (FUID (), false, false, false), nullptr);
	EXPECT_TRUE (slot.isEmpty ());
	EXPECT_FALSE (slot.getLastClassId ().isValid ());
}

TEST (InsertSlot, DeactivationUnloadsAndDisablesTheSwitchesActivationBringsThemBack)
{
	InsertSlotScope scope;
	APluginSlot slot;
	slot.loadPluginClass (kInsertClassA, true, false, true);
	SlotTestDevice* device = heldTestDevice (slot);
	UValue* onValue = slot.getValueByPath ("on");
	UValue* editValue = slot.getValueByPath ("edit");
	UValue* mark = slot.getValueByPath ("tempDisabled");
	ASSERT_TRUE (onValue && editValue && mark);
	EXPECT_TRUE (onValue->isEnabled ());
	EXPECT_EQ (mark->getValue (), 0);

	slot.setDeactivated (true, true, false);
	EXPECT_TRUE (slot.isDeactivated ());
	EXPECT_TRUE (slot.isUnloaded ());
	EXPECT_TRUE (device->unloaded);
	EXPECT_TRUE (device->deviceDisabled);
	EXPECT_FALSE (slot.isOn ());
	EXPECT_FALSE (onValue->isEnabled ());
	EXPECT_FALSE (editValue->isEnabled ());
	EXPECT_EQ (mark->getValue (), 1) << "shows that the slot is disabled";
	slot.setDeactivated (true, false, false); // again: nothing

	slot.setDeactivated (false, false, false);
	EXPECT_FALSE (slot.isDeactivated ());
	EXPECT_FALSE (slot.isUnloaded ());
	EXPECT_FALSE (device->unloaded) << "reloaded";
	EXPECT_FALSE (device->deviceDisabled);
	EXPECT_TRUE (slot.isOn ()) << "on again: it was on";
	EXPECT_TRUE (onValue->isEnabled ());
	EXPECT_EQ (mark->getValue (), 0);

	// A slot that was off stays off; the mark switches off and on again.
	onValue->setValue (0);
	slot.setDeactivated (true, false, false);
	slot.setDeactivated (false, false, false);
	EXPECT_FALSE (slot.isOn ());
	onValue->setValue (1);
	slot.setTemporarilyDisabled (true);
	EXPECT_FALSE (slot.isOn ());
	EXPECT_FALSE (onValue->isEnabled ());
	slot.setTemporarilyDisabled (false);
	EXPECT_TRUE (slot.isOn ());
	EXPECT_TRUE (onValue->isEnabled ());
	// A missing plug-in's slot disables its switches, its bypass too.
	InsertSlotScope::missingDevices = true;
	slot.loadPluginClass (kInsertClassB, false, false, true);
	EXPECT_TRUE (slot.isMissing ());
	EXPECT_FALSE (onValue->isEnabled ());
	EXPECT_FALSE (slot.getValueByPath ("bypass")->isEnabled ());
}

TEST (InsertSlot, StoredStatesRoundTripAndOnlySlotDevicesAreMade)
{
	const struct
	{
		int32 state;
		bool wasOnStored, deactivated, unloaded, wasOn;
	} cases[] = {
	    {APluginSlot::kStoredActive, true, false, false, false},
	    {APluginSlot::kStoredDeactivated, false, true, false, true},
	    {APluginSlot::kStoredUnloaded, true, true, true, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.state);
		InsertSlotScope scope;
		APluginSlot source;
		source.loadPluginClass (kInsertClassA, true, false, true);
		if (c.deactivated)
			source.setDeactivated (true, c.unloaded, false);
		FAttributes set;
		ASSERT_TRUE (source.storeAttributes (set));
		int64 state = -1;
		EXPECT_TRUE (set.getInt64 ("State", state));
		EXPECT_EQ (state, c.state);
		String className;
		EXPECT_TRUE (set.getString ("Plugin isA", className));
		EXPECT_TRUE (APluginSlot::hasStoredPlugin (set));
		if (!c.wasOnStored)
			set.removeAttribute ("WasEnableBeforeFreeze");

		APluginSlot back;
		InsertSlotScope::missingDevices = false;
		set.resetCursors ();
		ASSERT_TRUE (back.restoreAttributes (set, false));
		ASSERT_FALSE (back.isEmpty ());
		EXPECT_EQ (heldTestDevice (back)->restoredModes, std::vector<int32> {0});
		EXPECT_EQ (back.isDeactivated (), c.deactivated);
		EXPECT_EQ (back.getLastClassId () == kInsertClassA, true);
		EXPECT_EQ (back.getValueByPath ("on")->isEnabled (), !c.deactivated);
		EXPECT_EQ ((back.getStateFlags () & APluginSlot::kWasOnFlag) != 0, c.wasOn) << "absent counts as on";
	}

	InsertSlotScope scope;
	FAttributes empty;
	APluginSlot slot;
	EXPECT_FALSE (slot.restoreAttributes (empty, false)) << "without State";
	empty.setInt ("State", 0);
	EXPECT_TRUE (slot.restoreAttributes (empty, false));
	EXPECT_TRUE (slot.isEmpty ());
	// A file naming another class makes nothing of it.
	for (const char* name : {"ASlotFolder", "FAttributes", "", "NoSuchClass"})
	{
		FAttributes other;
		other.setInt ("State", 1);
		other.setString ("Plugin isA", name);
		other.setObject ("Plugin", new FAttributes, true);
		EXPECT_FALSE (slot.restoreAttributes (other, false)) << name;
		EXPECT_TRUE (slot.isEmpty ()) << name;
	}
	// A device that refuses its stored set leaves the slot empty.
	FAttributes refused;
	APluginSlot source;
	source.loadPluginClass (kInsertClassA, false, false, true);
	source.storeAttributes (refused);
	heldTestDevice (source)->restoreRefused = true;
	refused.resetCursors ();
	EXPECT_FALSE (source.restoreAttributes (refused, false)) << "the held device reused";
	EXPECT_TRUE (source.isEmpty ());
}

TEST (InsertSlot, OlderBinaryFormReadsInsideItsBlock)
{
	// version, size, then: has-plug-in, identifier, on, bypass, state kind,
	// state size, state bytes, two arrangements, has-patcher (0), and for
	// version 3 a string and three int16.
	auto record = [] (const char* identifier, int32 stateSize, int32 stateBytes, int32 sizeDelta) {
		FMemoryStream body;
		FSimpleArchive bodyArchive (&body, true);
		body.writeInt16 (1);
		writeStringToArchive (String (identifier), bodyArchive);
		body.writeInt32 (1);
		body.writeInt32 (1);
		body.writeInt32 (7);
		body.writeInt32 (stateSize);
		for (int32 i = 0; i < stateBytes; ++i)
			body.writeInt8 (int8 (i + 1));
		for (int32 i = 0; i < 2; ++i)
			body.writeInt32 (0);
		body.writeInt16 (0);
		writeStringToArchive (String ("unused"), bodyArchive);
		body.writeInt16 (0);
		body.writeInt16 (0);
		body.writeInt16 (1);
		auto* out = new FMemoryStream;
		out->writeInt32 (3);
		out->writeInt32 (int32 (body.getSize ()) + sizeDelta);
		out->write (body.getData (), int32 (body.getSize ()), nullptr);
		out->writeInt32 (0x7EADBEEF);
		out->seek (0, 0);
		return IPtr<FMemoryStream>::adopt (out);
	};
	const struct
	{
		const char* what;
		const char* identifier;
		int32 stateSize, stateBytes, sizeDelta;
		bool held;
		int32 stateRead;
		bool missing = false;
	} cases[] = {
	    {"a plug-in with its state", "51 Test SMPTE Generator", 3, 3, 0, true, 3},
	    {"an unknown plug-in", "77 Nothing", 0, 0, 0, false, 0},
	    {"a plug-in not installed: its placeholder keeps the state", "66 Gone", 3, 3, 0, true, 3, true},
	    {"a state beyond the block", "51 Test", 0x7FFFFFF0, 0, 0, true, 0},
	    {"a negative state size", "51 Test", -5, 0, 0, true, 0},
	    {"a block shorter than its record", "51 Test", 3, 3, -8, true, 3},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		InsertSlotScope scope;
		auto stream = record (c.identifier, c.stateSize, c.stateBytes, c.sizeDelta);
		APluginSlot slot;
		FSimpleArchive archive (stream.get (), false);
		slot.load (archive);
		EXPECT_EQ (stream->tell (), stream->getSize () - 4 + c.sizeDelta) << "the block's end";
		EXPECT_EQ (!slot.isEmpty (), c.held);
		if (!slot.isEmpty ())
		{
			EXPECT_EQ (int32 (heldTestDevice (slot)->state.size ()), c.stateRead);
		}
		EXPECT_EQ ((slot.getStateFlags () & APluginSlot::kMissingFlag) != 0, c.missing);
		ASSERT_FALSE (InsertSlotScope::identifiers.empty ());
	}
	// Older names of plug-ins are read as today's.
	InsertSlotScope scope;
	auto stream = record ("51 SMPTE Generator", 0, 0, 0);
	APluginSlot slot;
	FSimpleArchive archive (stream.get (), false);
	EXPECT_TRUE (slot.load (archive));
	ASSERT_EQ (InsertSlotScope::identifiers.size (), 1u);
	EXPECT_EQ (InsertSlotScope::identifiers[0], "51 SMPTEGenerator");
	EXPECT_TRUE (slot.isOn ());
	EXPECT_TRUE (slot.isBypassed ());
	EXPECT_TRUE ((slot.getStateFlags () & APluginSlot::kLegacyUnloadMark) != 0);
}

// The slot's edit follows the held device's own edit switch both ways: the
// user's edit opens the device's editor, an editor closed from its window
// clears the slot's switch (without telling the device again); a new device
// binds afresh, an empty slot binds nothing.
TEST (InsertSlot, ItsEditSwitchFollowsTheHeldDevicesOwn)
{
	InsertSlotScope scope;
	{
		// A slot nothing has asked for its edit switch yet (a strip shows
		// none) opens the editor of the plug-in it loads.
		APluginSlot::openEditorAfterLoading () = true;
		APluginSlot fresh;
		fresh.loadPluginClass (kInsertClassA, true, true, true);
		ASSERT_NE (heldTestDevice (fresh), nullptr);
		EXPECT_EQ (heldTestDevice (fresh)->editValue.getValue (), 1);
	}
	APluginSlot slot;
	EXPECT_EQ (slot.getBoundEditValue (), nullptr);
	EXPECT_EQ (slot.getValueByPath ("inputSignal"), nullptr);
	slot.loadPluginClass (kInsertClassA, true, false, true);
	SlotTestDevice* device = heldTestDevice (slot);
	UValue* editValue = slot.getValueByPath ("edit");
	ASSERT_TRUE (device && editValue);
	EXPECT_EQ (slot.getBoundEditValue (), &device->editValue);

	editValue->setValueAndNotify (1);
	EXPECT_EQ (device->editValue.getValue (), 1) << "the user's edit opens the editor";
	// The device's values tell their dependents through the update
	// handler's deferred changes, as in the program.
	device->editValue.setValue (0);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (editValue->getValue (), 0) << "closed from its window";
	device->editValue.setValue (1);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (editValue->getValue (), 1);

	// The first device is held here so that the next one cannot be made in
	// its memory (the optimised build's small-object pool recycles it).
	auto first = IPtr<SlotTestDevice>::share (device);
	slot.loadPluginClass (kInsertClassB, true, false, true);
	SlotTestDevice* next = heldTestDevice (slot);
	ASSERT_NE (next, device);
	EXPECT_EQ (slot.getBoundEditValue (), &next->editValue);
	EXPECT_EQ (editValue->getValue (), next->editValue.getValue ()) << "the new device's state";
	slot.removePlugin ();
	EXPECT_EQ (slot.getBoundEditValue (), nullptr);
}

TEST (InsertSlot, EmptyingLiftsTheBypassThePlugInHad)
{
	// Each way a slot of a rack loses its bypassed plug-in: the menu's
	// "No Effect", the rack's removal, a move to another slot. The empty
	// slot shows no bypass, the rack's bypass follows, and a plug-in put in
	// afterwards does not start bypassed.
	const struct
	{
		const char* what;
		void (*empty) (ASlotFolder& rack);
	} ways[] = {
	    {"no effect chosen", [] (ASlotFolder& rack) { FCast<APluginSlot> (rack.getSlot (0))->loadPluginClass (FUID (), false, false, true); }},
	    {"removed", [] (ASlotFolder& rack) { FCast<APluginSlot> (rack.getSlot (0))->removePlugin (); }},
	    {"moved away", [] (ASlotFolder& rack) { rack.movePlugin (rack.getSlot (0), rack.getSlot (2)); }},
	};
	for (const auto& way : ways)
	{
		SCOPED_TRACE (way.what);
		InsertSlotScope scope;
		APluginSlot::warnDiscard () = false;
		APluginSlot::openEditorAfterLoading () = false;
		ASlotFolder rack ("Inserts", 3, 0, ASlotFolder::kPluginSlots);
		auto* slot = FCast<APluginSlot> (rack.getSlot (0));
		auto* other = FCast<APluginSlot> (rack.getSlot (1));
		ASSERT_TRUE (slot && other);
		ASSERT_NE (slot->loadPluginClass (kInsertClassA, true, false, true), nullptr);
		ASSERT_NE (other->loadPluginClass (kInsertClassB, true, false, true), nullptr);
		UValue* shown = slot->getValueByPath ("bypass");
		ASSERT_NE (shown, nullptr);
		shown->setValueAndNotify (1);
		other->setBypass (true);
		EXPECT_TRUE (rack.isBypassed ()) << "every plug-in bypassed";

		way.empty (rack);
		EXPECT_TRUE (slot->isEmpty ());
		EXPECT_FALSE (slot->isBypassed ());
		EXPECT_EQ (shown->getValue (), 0) << "the strip's bypass button";
		EXPECT_TRUE (rack.isBypassed ()) << "the plug-ins left are all bypassed";
		if (rack.getSlot (2)->getSlotDevice ())
		{
			EXPECT_TRUE (rack.getSlot (2)->isBypassed ()) << "the moved plug-in keeps its own";
		}

		ASSERT_NE (slot->loadPluginClass (kInsertClassB, true, false, true), nullptr);
		EXPECT_FALSE (slot->isBypassed ()) << "a plug-in put in later";
		EXPECT_FALSE (rack.isBypassed ()) << "one plug-in runs";
	}
}

// The rack's bypass remembers each plug-in's own bypass, and lifting it
// brings each back to it: also after plug-ins were moved meanwhile (one put
// in before another, shifting it on; one moved into the slot emptied). The
// memory goes with the plug-in, not with the slot it was in.
TEST (InsertSlot, TheRackBypassRemembersEachPlugInsOwnAcrossMoves)
{
	InsertSlotScope scope;
	APluginSlot::warnDiscard () = false;
	APluginSlot::openEditorAfterLoading () = false;
	ASlotFolder rack ("Inserts", 4, 0, ASlotFolder::kPluginSlots);
	for (int32 i = 0; i < 3; i++)
		ASSERT_NE (FCast<APluginSlot> (rack.getSlot (i))->loadPluginClass (i == 1 ? kInsertClassB : kInsertClassA, true,
		                                                                   false, true),
		           nullptr);
	PDeviceNode* bypassedByHand = rack.getSlot (0)->getSlotDevice ();
	PDeviceNode* second = rack.getSlot (1)->getSlotDevice ();
	PDeviceNode* third = rack.getSlot (2)->getSlotDevice ();
	rack.getSlot (0)->setBypass (true);
	rack.setRackBypass (true);
	ASSERT_TRUE (rack.isBypassMemoryHeld ());

	// The first plug-in put in before the third (which moves on to the
	// last slot), then the second moved into the emptied first slot.
	ASSERT_TRUE (rack.dropSlot (&rack, rack.getSlot (0), rack.getSlot (2), false, false, nullptr));
	ASSERT_TRUE (rack.movePlugin (rack.getSlot (1), rack.getSlot (0)));
	ASSERT_EQ (rack.getSlot (0)->getSlotDevice (), second);
	ASSERT_EQ (rack.getSlot (1)->getSlotDevice (), nullptr);
	ASSERT_EQ (rack.getSlot (2)->getSlotDevice (), bypassedByHand);
	ASSERT_EQ (rack.getSlot (3)->getSlotDevice (), third);
	EXPECT_TRUE (rack.isBypassed ()) << "every plug-in still bypassed";

	rack.setRackBypass (false);
	EXPECT_FALSE (rack.getSlot (0)->isBypassed ()) << "the second plug-in runs again";
	EXPECT_FALSE (rack.getSlot (1)->isBypassed ());
	EXPECT_TRUE (rack.getSlot (2)->isBypassed ()) << "the one bypassed by hand stays bypassed";
	EXPECT_FALSE (rack.getSlot (3)->isBypassed ()) << "the third plug-in runs again";
	EXPECT_FALSE (rack.isBypassed ());
}
