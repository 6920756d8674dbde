// The downmix presets with the test module's mix converter under its class
// ID: the default slots per input arrangement, the slots as processor
// states acting on the control room's samples, the features and names, the
// stored form and copies.
#include "controlroom/mixconvertcontroller.h"
#include "controlroom/testsupport/controlroomrig.h"

#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/hosting/plugintestsupport.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "engine/operators/kpxopeffect.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ControlRoomTest;

namespace
{

struct MixConvertTest : plugtest::ModuleTest
{
	void SetUp () override
	{
		plugtest::ModuleTest::SetUp ();
		ControlRoomSettingsScope::presets ();
		mixPresets ()->removeAll ();
	}
	void TearDown () override
	{
		mixPresets ()->removeAll ();
		plugtest::ModuleTest::TearDown ();
	}
	static FPresetList* mixPresets ()
	{
		return FPresetPool::instance ().getList (String (MixConvertController::kPresetList).text16 (), 1, nullptr);
	}
	/** A converter hosted on its own, its operator shaped to the type. */
	static IPtr<KpxCtrlInternalEffect> converter (int32 type)
	{
		auto effect = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect (nullptr));
		EXPECT_TRUE (effect->loadPlugin (Kpx::kMixConverterClassId, nullptr));
		ASpeakerArrangement shape;
		shape.setType (type);
		effect->getInstance ()->setBusArrangement (shape, shape);
		effect->getProcessOperator ()->applyArrangements (shape, shape);
		return effect;
	}
};

} // namespace

TEST_F (MixConvertTest, DefaultSlotsByTheInputArrangement)
{
	struct Case
	{
		int32 type;
		int32 storedAs;
		std::vector<int32> outputs;
		std::vector<bool> named;
	} cases[] = {
	    {ASpeakerArrangement::kMonoType, 0, {0, 0, 0, 0}, {true, false, false, false}},
	    {ASpeakerArrangement::kStereo, 1, {1, 0, 1, 1}, {true, true, false, false}},
	    {15, 15, {15, 1, 0, 15}, {true, true, true, false}},
	    {28, 15, {15, 1, 0, 15}, {true, true, true, false}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.type);
		auto effect = converter (c.type);
		auto controller = IPtr<MixConvertController>::adopt (new MixConvertController);
		controller->setEffect (effect.get ());
		controller->selectPresetsForType (c.type, true);
		for (int32 i = 0; i < MixConvertController::kSlots; i++)
		{
			EXPECT_EQ (controller->getSlotOutputType (i), c.outputs[static_cast<size_t> (i)]) << i;
			EXPECT_EQ (!controller->getPresetNameValue (i).getText ().isEmpty (), c.named[static_cast<size_t> (i)]) << i;
			EXPECT_GT (controller->getSlotState (i)->countAttributes (), 0) << i;
		}
		// Stored under the type (10.2 as 5.1), and found there again.
		const std::string name = std::to_string (c.storedAs);
		bool stored = false;
		for (int32 i = 0; i < mixPresets ()->countPresets (false); i++)
			stored = stored || String (mixPresets ()->getPresetName (i)) == String (name.c_str ());
		EXPECT_TRUE (stored);
		controller->setEffect (nullptr);
	}
	EXPECT_EQ (mixPresets ()->countPresets (false), 3);
}

TEST_F (MixConvertTest, FeaturesNamesAndTheStoredForm)
{
	auto effect = converter (ASpeakerArrangement::kStereo);
	auto controller = IPtr<MixConvertController>::adopt (new MixConvertController);
	controller->setEffect (effect.get ());
	for (auto [name, answer] : {std::pair<const char8*, bool> {"hasPreset#1", true},
	                            {"hasPreset#4", true},
	                            {"hasPreset#0", false},
	                            {"hasPreset#5", false},
	                            {"hasPresets", false}})
		EXPECT_EQ (controller->queryFeature (name), answer) << name;
	// The speaker-solo names reach the processor's parameters by their index.
	for (auto [name, index] : {std::pair<const char8*, int32> {"solo:front", 2},
	                           {"speaker:front:left", 6},
	                           {"speaker:side:right", 16},
	                           {"outputArrangement", 17}})
	{
		UValue* value = controller->findValue (name);
		EXPECT_NE (value, nullptr) << name;
		EXPECT_EQ (value, effect->getParameterValue (4201 + index)) << name;
	}
	EXPECT_NE (controller->findValue ("presetName3"), nullptr);

	controller->selectPresetsForType (ASpeakerArrangement::kStereo, true);
	EXPECT_EQ (controller->countNamedSlots (), 2);
	FAttributes stored;
	ASSERT_TRUE (controller->storeAttributes (stored));
	int32 count = 0;
	stored.getInt32 ("Preset Count", count);
	EXPECT_EQ (count, 4);
	EXPECT_EQ (stored.countList ("Preset Name"), 4);
	EXPECT_EQ (stored.countList ("Preset Attributes"), 4);
	// An empty name is stored as one space and counts as unnamed.
	String third;
	stored.resetCursors ();
	for (int32 i = 0; i < 3; i++)
		stored.nextString ("Preset Name", third);
	EXPECT_EQ (third, String (" "));

	// Read back for the same input arrangement: the slots and names come back.
	auto reader = IPtr<MixConvertController>::adopt (new MixConvertController);
	reader->setEffect (effect.get ());
	reader->setReferenceArrangement (controller->getInputArrangement ());
	ASSERT_TRUE (reader->loadAttributes (stored));
	EXPECT_EQ (reader->countNamedSlots (), 2);
	EXPECT_EQ (reader->getPresetSelectValue ().getValue (), 0);
	// A copy owns its slot states.
	auto copy = IPtr<MixConvertController>::adopt (static_cast<MixConvertController*> (reader->clone ()));
	EXPECT_NE (copy->getSlotState (0), reader->getSlotState (0));
	EXPECT_EQ (copy->getSlotState (0)->countAttributes (), reader->getSlotState (0)->countAttributes ());
	// A menu value naming no slot of the controller selects and names nothing.
	UValue* arrangement = reader->findValue ("outputArrangement");
	ASSERT_NE (arrangement, nullptr);
	const int32 before = arrangement->getValue ();
	for (int32 stale : {-1, MixConvertController::kSlots, 1000})
	{
		OutputArrangementValue menu (reader.get (), stale);
		EXPECT_FALSE (menu.hasSlot ()) << stale;
		menu.beforePopup ();
		menu.setValueAndNotify (1);
		EXPECT_EQ (reader->getPresetSelectValue ().getValue (), 0) << stale;
		EXPECT_EQ (arrangement->getValue (), before) << stale;
	}
	reader->setEffect (nullptr);
	copy->setEffect (nullptr);
	controller->setEffect (nullptr);
	// Without an effect nothing is read.
	EXPECT_FALSE (reader->loadAttributes (stored));
}

TEST_F (MixConvertTest, DownmixPresetsActOnTheSamples)
{
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	KpxControlRoomChannel& room = *r.room ();
	ASSERT_NE (room.getMixConverter (), nullptr);
	MixConvertController* controller = device.getMixConvertController ();
	ASSERT_EQ (controller->getEffect (), room.getMixConverter ());
	// The mono control room's slots: all mono.
	EXPECT_EQ (controller->getSlotOutputType (0), ASpeakerArrangement::kMonoType);
	r.settle ();
	EXPECT_NEAR (r.ratio (), 1.0, 1e-4);

	// Slot 2 solos the left speaker, which a mono monitor does not have.
	controller->getPresetSelectValue ().setValueAndNotify (1);
	UValue* left = device.getValueByPath ("speakersolo:speaker:front:left");
	ASSERT_NE (left, nullptr);
	left->setValueAndNotify (1);
	r.settle ();
	EXPECT_NEAR (r.ratio (), 0.0, 1e-6);
	// Slot 1 comes back as it was kept, and slot 2 again.
	controller->getPresetSelectValue ().setValueAndNotify (0);
	r.settle ();
	EXPECT_NEAR (r.ratio (), 1.0, 1e-4);
	EXPECT_EQ (left->getValue (), 0);
	device.runCommand ("Speaker Solo: Center");
	r.settle ();
	EXPECT_NEAR (r.ratio (), 1.0, 1e-4) << "the centre is the mono speaker";
	controller->getPresetSelectValue ().setValueAndNotify (1);
	r.settle ();
	EXPECT_NEAR (r.ratio (), 0.0, 1e-6);
	// "folddownIncrem" steps through the named slots (one here: back to 0).
	device.getParameterValue (KpxControlRoomDevice::kFolddownIncremTag)->setValueAndNotify (1);
	EXPECT_EQ (controller->getPresetSelectValue ().getValue (), 0);

	// The slots travel with the device's attribute form ("InsertFolder").
	FAttributes stored;
	device.storeAttributes (stored);
	ASSERT_NE (stored.getSubAttributes ("InsertFolder"), nullptr);
}

TEST_F (MixConvertTest, ConverterMenusFillAndChooseAndTheOpenCloseStateRebuildsTheSlots)
{
	// The event state is the user-interface controller's: one for the test
	// when none runs.
	std::unique_ptr<UController> own;
	if (!UController::instance ())
		own = std::make_unique<UController> (1);
	UController* ui = UController::instance ();
	auto effect = converter (15);
	auto controller = IPtr<MixConvertController>::adopt (new MixConvertController);
	controller->setEffect (effect.get ());
	controller->selectPresetsForType (15, true);
	UValue* parameter = controller->findValue ("outputArrangement");
	ASSERT_NE (parameter, nullptr);
	UMenuValue* menu = asMenuValue (controller->findValue ("outArrSelect2"));
	ASSERT_NE (menu, nullptr);
	EXPECT_EQ (menu->getMenu ()->countItems (), 0) << "filled only for its popup";

	// Before the popup: slot 2 is selected, every value of the parameter is
	// an item titled by its text and tagged value + 1, the current checked.
	ui->setEventStateValue (2);
	const int32 current = parameter->getValue ();
	menu->beforePopup ();
	EXPECT_EQ (ui->getEventStateValue (), 0) << "a plain selection";
	EXPECT_EQ (controller->getPresetSelectValue ().getValue (), 1);
	EXPECT_EQ (controller->getActiveSlot (), 1);
	const int32 low = parameter->getMin (), high = parameter->getMax ();
	ASSERT_GT (high, low);
	ASSERT_EQ (menu->getMenu ()->countItems (), high - low + 1);
	int32 stereo = -1;
	for (int32 v = low; v <= high; v++)
	{
		UMenuItem* item = menu->getMenu ()->getItem (v - low);
		ASSERT_NE (item, nullptr);
		String title;
		parameter->formatValue (v, title);
		EXPECT_EQ (item->getTitle (), title) << v;
		EXPECT_EQ (item->getTag (), v + 1) << v;
		EXPECT_EQ (item->isChecked (), v == parameter->getValue ()) << v;
		if (title == String (speakerArrangementName (ASpeakerArrangement::kStereo, false)))
			stereo = v;
	}
	EXPECT_EQ (parameter->getValue (), current) << "the walk puts the value back";
	EXPECT_EQ (menu->getMin (), low);
	EXPECT_EQ (menu->getMax (), high);
	EXPECT_EQ (menu->getValue (), parameter->getValue ());
	menu->afterPopup ();
	EXPECT_EQ (menu->getMenu ()->countItems (), 0);

	// The choice sets the parameter and names the slot after its text (the
	// stand-in's values are the arrangement types, shown as numbers).
	if (stereo < 0)
		stereo = ASpeakerArrangement::kStereo;
	menu->setValueAndNotify (stereo);
	EXPECT_EQ (parameter->getValue (), stereo);
	String chosen;
	parameter->toString (chosen);
	EXPECT_EQ (controller->getPresetNameValue (1).getText (), chosen);

	// Inside the mixer's open/close pass (the event state reads 2) a
	// selection rebuilds the default slots for the input instead.
	controller->getPresetNameValue (0).setText (String ("Mine"));
	ui->setEventStateValue (MixConvertController::kOpenCloseEventState);
	controller->getPresetSelectValue ().setValueAndNotify (2);
	EXPECT_EQ (ui->getEventStateValue (), 0);
	EXPECT_EQ (controller->getPresetNameValue (0).getText (),
	           String (speakerArrangementName (15, false)))
	    << "the defaults again";
	EXPECT_EQ (controller->getActiveSlot (), 2);
	controller->setEffect (nullptr);
}

TEST_F (MixConvertTest, TheArrangementTextShowsTheConversion)
{
	ControlRoomRig r;
	KpxControlRoomChannel& room = *r.room ();
	ASSERT_NE (room.getMixConverter (), nullptr);
	KpxSpeakerArrStringValue* text = room.getSpeakerArrangementValue ();
	ASSERT_NE (text, nullptr);
	const String mono (speakerArrangementName (ASpeakerArrangement::kMonoType, false));
	EXPECT_EQ (text->getText (), mono) << "nothing converted";
	// A stereo control room whose converter reconfigures its buses to put
	// out mono (it announces 1027 before and 1028 after).
	room.setInputArrangementType (ASpeakerArrangement::kStereo);
	KpxCtrlInternalEffect* converter = room.getMixConverter ();
	auto reshape = [&] (int32 outputType) {
		converter->notifyChanged (1027);
		ASpeakerArrangement input, output;
		input.setType (ASpeakerArrangement::kStereo);
		output.setType (outputType);
		converter->getInstance ()->setBusArrangement (input, output);
		converter->getProcessOperator ()->applyArrangements (input, output);
		converter->notifyChanged (1028);
		r.settle ();
	};
	const String stereo (speakerArrangementName (ASpeakerArrangement::kStereo, false));
	EXPECT_EQ (text->getText (), stereo);
	reshape (ASpeakerArrangement::kMonoType);
	String converted (stereo);
	converted.append ("->");
	converted.append (mono);
	EXPECT_EQ (text->getText (), converted);
	EXPECT_EQ (text->getArrangementType (), ASpeakerArrangement::kMonoType);
	// Back to passing the input on.
	reshape (ASpeakerArrangement::kStereo);
	EXPECT_EQ (text->getText (), stereo);
}

namespace
{
/** A converter whose editor builds one view of its own by name. */
class ViewConverter : public KpxCtrlInternalEffect
{
public:
	ViewConverter () : KpxCtrlInternalEffect (nullptr) {}
	CmObject* createSubView (CmObject* element, CmObject* description) override
	{
		auto* name = FCast<CmString> (element);
		asked.push_back (name && name->text8 () ? name->text8 () : "");
		return name && std::string (name->text8 ()) == "MixConvertCRSolo" ? new CmString ("made") : nullptr;
	}
	std::vector<std::string> asked;
};
} // namespace

TEST_F (MixConvertTest, TheConvertersOwnViewsComeFromItsEditor)
{
	auto effect = IPtr<ViewConverter>::adopt (new ViewConverter);
	auto controller = IPtr<MixConvertController>::adopt (new MixConvertController);
	auto solo = IPtr<CmString>::adopt (new CmString ("MixConvertCRSolo"));
	auto other = IPtr<CmString>::adopt (new CmString ("SpeakerPanel"));
	EXPECT_EQ (controller->createView (solo.get (), nullptr), nullptr) << "no converter";
	controller->setEffect (effect.get ());
	auto made = IPtr<CmObject>::adopt (controller->createView (solo.get (), nullptr));
	EXPECT_NE (made, nullptr);
	EXPECT_EQ (controller->createView (other.get (), nullptr), nullptr);
	EXPECT_EQ (effect->asked, (std::vector<std::string>{"MixConvertCRSolo"})) << "only its own names reach it";
	controller->setEffect (nullptr);
}
