/*
 * Drives a hosted plug-in device through its edit menu, file menu, preset browsers, A/B comparison
 * and the conversion of old program lists into preset files. One fixture loads the test module's
 * gain effect and judges each step by the eight-byte state the processor stores. The other
 * registers a small effect and controller of its own, whose static members let a test choose the
 * program names beforehand and read afterwards what the plug-in received. Those statics and the
 * alert globals outlive a single test, so a test that changes the names puts the default four
 * back. Alerts raised by a conversion are answered by an observer that presses the chosen button.
 */
#include "plugins/hosting/kpxctrlinternaleffect.h"

#include "plugins/hosting/kpxlegacyprograms.h"
#include "plugins/hosting/kpxunitnode.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/hosting/plugintestsupport.h"
#include "plugins/hosting/presetfile.h"
#include "plugins/sdk/kpxcomponent.h"
#include "plugins/sdk/kpxeditcontroller.h"

#include "core/fmessage.h"
#include "core/fstring.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"
#include "framework/actions/gaction.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "ui/app/ualert.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int32 kMenuBlock = 64;

/** The test module's gain effect in a hosted processor; its state is the gain. */
struct PresetMenuTest : plugtest::ModuleTest
{
	// Created with the fixture, but it has no plug-in until SetUp loads one.
	IPtr<KpxCtrlInternalEffect> device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);

	void SetUp () override
	{
		plugtest::ModuleTest::SetUp ();
		ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
		ASSERT_TRUE (device->prepareProcessing (kMenuBlock, 48000.0));
	}
	void TearDown () override
	{
		// The device goes before the base tears down, the reverse of SetUp, so the plug-in is not
		// held while the module's fixture is taken apart.
		device = nullptr;
		plugtest::ModuleTest::TearDown ();
	}
	/** The gain edited as the user edits it. */
	void setGain (double normalized)
	{
		KpxParamValue* gain = device->findParameterValue (KpxCtrlEffect::kFirstPluginTag);
		gain->setNormalized ((float)normalized);
		// Changing the value is followed by telling the device, the step that stands for the
		// user's edit; gainState then reads the result from the processor's side, not from this
		// parameter value.
		device->hostChange (gain);
	}
	// Asks the component to store its state and reads the bytes as one double. Any size other than
	// 8 leaves -1, which lies outside the normalized range, so a wrong state fails the comparison
	// instead of passing as a gain.
	double gainState ()
	{
		FMemoryStream state;
		device->storeComponentState (&state);
		double gain = -1;
		if (state.getSize () == 8)
			std::memcpy (&gain, state.getData (), 8);
		return gain;
	}
	// Sends the action the way a menu or key command would, as an "Interpret" message, and returns
	// what the device answers; the tests expect 1 for a command it handled.
	int32 command (const char8* category, const char8* name)
	{
		// Declared before the message, so it is destroyed after it and the message does not
		// outlive the action it refers to.
		auto action = IPtr<GAction>::adopt (new GAction (category, name));
		FMessage message ("Interpret");
		message.setObject ("Action", action.get (), false);
		return device->handleMessage (&message);
	}
	// Builds a fresh menu at each call, so the titles show the state of that moment. The tests
	// rely on positions: 1 is Paste, 4 the A/B toggle, 5 the A/B copy.
	std::vector<std::string> editTitles ()
	{
		auto menu = IPtr<UMenu>::adopt (new UMenu);
		device->appendEditMenuItems (menu.get ());
		std::vector<std::string> titles;
		for (int32 i = 0; i < menu->countItems (); i++)
			titles.push_back (String (menu->getItem (i)->getTitle ()).text8 ());
		return titles;
	}
};

//------------------------------------------------------------------------
// A plug-in of the older generation's kind: a "KXPL" list of programs whose
// data its component gives (the fourth refuses), a controller with the
// extension that marks such wrappers.

constexpr FUID legacyTestEffectId {0x0B0B0B0B, 0x1, 0x2, 0x3};
constexpr FUID legacyTestControllerId {0x0B0B0B0B, 0x1, 0x2, 0x4};

class LegacyTestEffect : public Kpx::AudioEffect, public Kpx::IProgramDataAccess
{
public:
	// Static, because the registry's factory makes the instance and the tests hold no pointer to
	// it. The values last from one test to the next.
	static inline std::string lastProgram;
	// Starts at -2 so that the -1 expected after a program import cannot be mistaken for a value
	// nobody set.
	static inline int32 lastIndex = -2;
	static inline std::string lastState;
	// Names the second registered class as this effect's controller; both ids must be registered
	// before the device loads the effect.
	LegacyTestEffect () { setControllerClass (legacyTestControllerId); }
	// The program data interface is answered here because the base class does not know of it;
	// everything else goes on to AudioEffect.
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IProgramDataAccess> (this, iid, obj))
			return kResultOk;
		return AudioEffect::queryInterface (iid, obj);
	}
	KPX_FOBJECT_FUNKNOWN
	tresult programDataSupported (int32 listId) override { return listId == kLegacyProgramListId ? kResultOk : kResultFalse; }
	tresult getProgramData (int32, int32 index, IBStream* stream) override
	{
		// Index 3 is the fourth program, "D" in the default list. Its refusal lets the conversion
		// tests check that a program without data leaves no file.
		if (index == 3)
			return kResultFalse;
		// The text carries the index, so a test can tell whose data landed in a file: the program
		// at index 1 gives "program 1".
		std::string data = "program " + std::to_string (index);
		int32 done = 0;
		return stream->write (data.data (), (int32)data.size (), &done);
	}
	tresult setProgramData (int32, int32 index, IBStream* stream) override
	{
		lastProgram = readAll (stream);
		lastIndex = index;
		return kResultOk;
	}
	tresult setState (IBStream* stream) override
	{
		lastState = readAll (stream);
		return kResultOk;
	}
	tresult getState (IBStream*) override { return kResultOk; }
	tresult initialize (FUnknown* context) override
	{
		addAudioInput (u"In", 0x3);
		addAudioOutput (u"Out", 0x3);
		return AudioEffect::initialize (context);
	}
	// Reads once, at most 255 bytes, which is ample for the 14 bytes the import test sends. The
	// string is built from the count read, not up to a terminator, so zero bytes inside the data
	// survive; a negative count becomes an empty string.
	static std::string readAll (IBStream* stream)
	{
		char buffer[256] {};
		int32 got = 0;
		stream->read (buffer, 255, &got);
		return std::string (buffer, (size_t)std::max (0, got));
	}
};

class LegacyTestController : public Kpx::EditControllerEx1, public Kpx::IControllerExtensionA
{
public:
	// Read at each initialize, so a change shows only after the plug-in is reloaded. The vector
	// holds bare pointers: text that is not a literal must live until the names are replaced.
	static inline std::vector<const char16*> names = {u"A", u"B/C", u"A", u"D"};
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IControllerExtensionA> (this, iid, obj))
			return kResultOk;
		return EditControllerEx1::queryInterface (iid, obj);
	}
	// Both bases declare reference counting; these overrides send it to the one count kept by
	// EditControllerEx1.
	uint32 addRef () override { return EditControllerEx1::addRef (); }
	uint32 release () override { return EditControllerEx1::release (); }
	tresult reservedA () override { return kResultOk; }
	tresult initialize (FUnknown* context) override
	{
		// The root unit and the list below share kLegacyProgramListId, the same id for which the
		// effect says it supports program data.
		addUnit (new Kpx::Unit (u"Root", 0, -1, kLegacyProgramListId));
		auto* list = new Kpx::ProgramList (u"Programs", kLegacyProgramListId, 0);
		for (const char16* name : names)
			list->addProgram (name);
		addProgramList (list);
		parameters.addParameter (new Kpx::Parameter (u"Level", 0, nullptr, 0.5, 0, Kpx::ParameterInfo::kCanAutomate, 0));
		return EditControllerEx1::initialize (context);
	}
};

struct LegacyProgramTest : ::testing::Test
{
	// Declared first and so destroyed last, after the controller and the device. Its root folder
	// receives the files the tests write.
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<KpxCtrlInternalEffect> device;

	void SetUp () override
	{
		// The classes are registered by hand instead of coming from a module, and before
		// loadPlugin, which looks the effect up by its id.
		FComponentRegistry* registry = FComponentRegistry::instance ();
		registry->registerClass (
		    "Audio Module Class", "Legacy Test", 0x7fffffff,
		    [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new LegacyTestEffect); },
		    legacyTestEffectId.toTUID ());
		registry->registerClass (
		    "Component Controller Class", "Legacy Test Controller", 0x7fffffff,
		    [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new LegacyTestController); },
		    legacyTestControllerId.toTUID ());
		device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
		ASSERT_TRUE (device->loadPlugin (legacyTestEffectId, nullptr));
	}
	void TearDown () override
	{
		// The device lets its plug-in go before the two classes leave the registry.
		device = nullptr;
		FComponentRegistry::instance ()->removeById (legacyTestEffectId.toTUID ());
		FComponentRegistry::instance ()->removeById (legacyTestControllerId.toTUID ());
	}
	// Fetches the value by its path each time, so a reload is reflected. If the value is absent or
	// no string list, the result is empty and the comparison fails without a crash.
	std::vector<std::string> fileMenu ()
	{
		std::vector<std::string> entries;
		if (auto* menu = FCast<UStringListValue> (device->getValueByPath ("KpxFileMenu")))
			for (int32 i = 0; i < menu->count (); i++)
				entries.push_back (String (menu->getStringAt (i)).text8 ());
		return entries;
	}
};

/** Presses the alert's button of that title. */
const char16* gAlertPress = nullptr;
int32 gAlertsSeen = 0;
// Counts every alert, then clicks the child whose name equals gAlertPress. With gAlertPress null
// the loop does not run and the alert is only counted.
void legacyAlertAnswer (UWindow* window)
{
	gAlertsSeen++;
	for (int32 i = 0; gAlertPress && i < window->countChildren (); i++)
		if (String (window->getChildAt (i)->getName ()) == String (gAlertPress))
			window->getChildAt (i)->onMouseDown (UPoint (1, 1));
}

} // namespace

TEST_F (PresetMenuTest, ABComparisonSwapsAndCopiesTheSetting)
{
	setGain (0.875);
	// The first toggle holds the current setting and changes nothing.
	EXPECT_EQ (command ("Edit", "Toggle A/B Setting"), 1);
	EXPECT_EQ (device->getABToggleValue ().getValue (), 1);
	EXPECT_DOUBLE_EQ (gainState (), 0.875);
	ASSERT_NE (device->getABSettings (), nullptr);
	EXPECT_EQ (editTitles ()[4], "Toggle to A");
	EXPECT_EQ (editTitles ()[5], "Copy B to A");
	// After a change the earlier setting returns, and the change is held.
	setGain (0.125);
	// The first toggle held 0.875, so this one brings it back and holds 0.125; the next one swaps
	// them again.
	command ("Edit", "Toggle A/B Setting");
	EXPECT_DOUBLE_EQ (gainState (), 0.875);
	command ("Edit", "Toggle A/B Setting");
	EXPECT_DOUBLE_EQ (gainState (), 0.125);
	// Copy A<->B, then toggle: unchanged.
	EXPECT_EQ (command ("Edit", "Copy A<->B Setting"), 1);
	EXPECT_EQ (device->getValueByPath ("ABSettingsCopy")->getValue (), 0);
	// The copy made both sides 0.125, so a swap cannot be seen in the gain.
	command ("Edit", "Toggle A/B Setting");
	EXPECT_DOUBLE_EQ (gainState (), 0.125);
	// The held setting and the toggle travel with the stored state.
	FAttributes stored;
	ASSERT_TRUE (device->storeAttributes (stored));
	EXPECT_TRUE (stored.hasAttribute ("ABSettings"));
	EXPECT_EQ (stored.getInt64Value ("ABSettingsToggle"), device->getABToggleValue ().getValue ());
}

TEST_F (PresetMenuTest, EditItemsFileMenuAndBrowserValues)
{
	std::vector<std::string> titles = editTitles ();
	const std::vector<std::string> expected = {"Copy Test Gain Preset",   "Paste Test Gain Preset", "Reset to Default Preset",
	                                           "~-~",                     "Toggle to B",            "Copy A to B"};
	EXPECT_EQ (titles, expected);
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	device->appendEditMenuItems (menu.get ());
	EXPECT_FALSE (menu->getItem (1)->isEnabled ()); // nothing to paste
	// As the menu shows them (it asks the plug-in itself): all but Paste can
	// be chosen.
	for (int32 i : {0, 2, 4, 5})
		EXPECT_TRUE (menu->getItem (i)->updateEnabled ()) << titles[size_t (i)];
	EXPECT_FALSE (menu->getItem (1)->updateEnabled ());
	EXPECT_FALSE (device->appendEditMenuItems (nullptr));

	// Without the older generation's controller: the three preset entries.
	auto* file = FCast<UStringListValue> (device->getValueByPath ("KpxFileMenu"));
	ASSERT_NE (file, nullptr);
	EXPECT_EQ (file->count (), 3);
	file->fromString (u"Load Preset...");
	// This test sets no gain, so 1.0 is the value the effect was loaded with.
	EXPECT_DOUBLE_EQ (gainState (), 1.0); // nothing happens in the processor

	// The load browser springs back to 1, the save browser to 0.
	UValue* load = device->getValueByPath ("presetLoadBrowser");
	load->setValueAndNotify (0);
	EXPECT_EQ (load->getValue (), 1);
	UValue* save = device->getValueByPath ("presetSaveBrowser");
	save->setValueAndNotify (1);
	EXPECT_EQ (save->getValue (), 0);
	EXPECT_EQ (command ("Preset", "Open Browser"), 1);
	EXPECT_EQ (load->getValue (), 1);
}

TEST_F (PresetMenuTest, PasteIsOfferedForASettingOfTheSameClass)
{
	EngineTest::DrivenRoot root;
	auto mixer = IPtr<KPXMixerDevice>::adopt (new KPXMixerDevice (root.root));
	setGain (0.25);
	EXPECT_EQ (command ("Edit", "Copy"), 1);
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	device->appendEditMenuItems (menu.get ());
	EXPECT_TRUE (menu->getItem (1)->isEnabled ());
	EXPECT_TRUE (menu->getItem (1)->updateEnabled ());
	// Moves away from the copied 0.25, so a paste that did nothing would leave 0.75 and fail.
	setGain (0.75);
	EXPECT_EQ (command ("Edit", "Paste"), 1);
	EXPECT_DOUBLE_EQ (gainState (), 0.25);
	// Chosen from the menu, the item pastes into this plug-in.
	setGain (0.75);
	menu->getItem (1)->select ();
	EXPECT_DOUBLE_EQ (gainState (), 0.25);

	// Another class's setting is not offered.
	auto other = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (other->loadPlugin (vdtestfx::synthId, nullptr));
	auto copy = IPtr<GAction>::adopt (new GAction ("Edit", "Copy"));
	FMessage message ("Interpret");
	message.setObject ("Action", copy.get (), false);
	// Sent directly because the command helper speaks only to the fixture's device. The synth's
	// setting replaces the gain's as the one copied last.
	other->handleMessage (&message);
	auto again = IPtr<UMenu>::adopt (new UMenu);
	device->appendEditMenuItems (again.get ());
	EXPECT_FALSE (again->getItem (1)->isEnabled ());
	EXPECT_FALSE (again->getItem (1)->updateEnabled ());
	other = nullptr;
	// The mixer was built on the root and is released before the root stops.
	mixer = nullptr;
	root.stop ();
}

TEST_F (LegacyProgramTest, FileMenuAndRandomizerOfAnOlderGenerationPlugin)
{
	const std::vector<std::string> expected = {"Load Preset...",   "Save Preset...",    "Save as Default Preset", "~-~",
	                                           "Import KXP/KXB...", "Convert Program List To KPX Presets"};
	EXPECT_EQ (fileMenu (), expected);
	// With shift, option and command held at set-up, the two XML entries follow.
	controller.setModifiers (7);
	// The modifiers count when the menu is set up, so the plug-in has to be reloaded for a change
	// to show.
	ASSERT_TRUE (device->reloadPlugin (-1));
	std::vector<std::string> entries = fileMenu ();
	ASSERT_EQ (entries.size (), expected.size () + 3);
	EXPECT_EQ (entries.back (), "Load Reedwick XML File");
	// 15 is 7 with one more bit set. The extra entries vanish again, so the modifiers must match
	// exactly; containing the three is not enough.
	controller.setModifiers (15);
	ASSERT_TRUE (device->reloadPlugin (-1));
	EXPECT_EQ (fileMenu ().size (), expected.size ());
	controller.setModifiers (0);

	// A single program in the list offers no conversion.
	LegacyTestController::names = {u"Only"};
	ASSERT_TRUE (device->reloadPlugin (-1));
	EXPECT_EQ (fileMenu ().size (), expected.size () - 1);
	LegacyTestController::names = {u"A", u"B/C", u"A", u"D"};

	// The randomizer moves a continuous parameter by at most 0.05.
	KpxParamValue* level = device->findParameterValue (KpxCtrlEffect::kFirstPluginTag);
	for (int32 i = 0; i < 20; i++)
	{
		// Taken anew in each round, so the limit applies to a single step and not to the drift
		// over twenty. The bound leaves a little room for float rounding.
		float before = level->getNormalized ();
		EXPECT_TRUE (device->randomizeParameters (false));
		EXPECT_LE (std::abs (level->getNormalized () - before), 0.0500001f);
	}
}

// Programs named nothing, with a leading dot, or longer than a file name
// takes still become presets the list shows, and a name beyond ASCII is
// one name for the clash test and the file: converting twice asks.
TEST_F (LegacyProgramTest, EveryNamedOrUnnamedProgramBecomesAVisiblePreset)
{
	// 120 characters of three bytes make 360 bytes, beyond the 255 checked below. The names list
	// points into this string, so it must live until the list is reset at the end.
	std::u16string longName;
	for (int i = 0; i < 120; i++)
		longName += u"\u97F3"; // three bytes each in UTF-8
	LegacyTestController::names = {u"", u".Init", longName.c_str (), u"D", u"B\u00E4ss"};
	ASSERT_TRUE (device->reloadPlugin (-1));
	FComponentDescription* description = FComponentRegistry::instance ()->findById (legacyTestEffectId.toTUID ());
	ASSERT_TRUE (description);
	description->setName ("Legacy T\xC3\xA4st"); // UTF-8
	auto folder = (scope.root () / "named").string ();
	// Five programs, but "D" stands at index 3 and gives no data, so four files remain.
	EXPECT_EQ (device->convertProgramsToPresets (0, folder.c_str ()), 4);
	std::vector<std::string> files;
	for (const auto& entry : std::filesystem::directory_iterator (folder))
		files.push_back (entry.path ().filename ().string ());
	// A directory is listed in no set order. Sorted by bytes, "B" comes before "P", then "_", then
	// the long name, whose first UTF-8 byte is above ASCII.
	std::sort (files.begin (), files.end ());
	ASSERT_EQ (files.size (), 4u);
	EXPECT_EQ (files[0], "B\xC3\xA4ss.kpxpreset");
	// The empty name at index 0 is replaced by a number counted from 1.
	EXPECT_EQ (files[1], "Program 1.kpxpreset");
	EXPECT_EQ (files[2], "_Init.kpxpreset");
	EXPECT_LE (files[3].size (), 255u);
	// 198 bytes are 66 whole characters of three bytes; with the ten bytes of the extension the
	// name has 208, within the limit.
	EXPECT_EQ (files[3].size (), std::string (".kpxpreset").size () + 198) << "cut at a whole character";
	// The plug-in's name in the meta information is UTF-8, as every preset's.
	std::ifstream read (folder + "/" + files[1], std::ios::binary);
	const std::string content ((std::istreambuf_iterator<char> (read)), std::istreambuf_iterator<char> ());
	EXPECT_NE (content.find ("Legacy T\xC3\xA4st"), std::string::npos);
	// Again: every name is taken now, so each asks; "Don't convert" writes nothing.
	gAlertPress = u"Don't convert";
	gAlertsSeen = 0;
	setAlertObserver (legacyAlertAnswer);
	EXPECT_EQ (device->convertProgramsToPresets (0, folder.c_str ()), 0);
	setAlertObserver (nullptr);
	// One alert for each of the four existing files; "D" raises none.
	EXPECT_EQ (gAlertsSeen, 4);
	LegacyTestController::names = {u"A", u"B/C", u"A", u"D"};
}

TEST_F (LegacyProgramTest, ProgramAndBankFilesGoWholeToThePlugin)
{
	auto folder = scope.root () / "older";
	std::filesystem::create_directories (folder);
	// The length is given because the data contains a zero byte, at which a plain literal would
	// end: 2 bytes, 10 of text and 2 more make 14.
	const std::string bytes ("\x01\x02older bank\x00\xff", 14);
	for (const char* name : {"one.kxp", "all.kxb"})
		std::ofstream (folder / name, std::ios::binary).write (bytes.data (), (std::streamsize)bytes.size ());
	ASSERT_TRUE (device->importProgramFile ((folder / "one.kxp").string ().c_str ()));
	EXPECT_EQ (LegacyTestEffect::lastProgram, bytes);
	// A .kxp file arrives through setProgramData with index -1, no place in the list; a .kxb file
	// arrives through setState.
	EXPECT_EQ (LegacyTestEffect::lastIndex, -1);
	// Emptied first, so that the comparison cannot pass on a state received earlier.
	LegacyTestEffect::lastState.clear ();
	ASSERT_TRUE (device->importProgramFile ((folder / "all.kxb").string ().c_str ()));
	EXPECT_EQ (LegacyTestEffect::lastState, bytes);
	EXPECT_FALSE (device->importProgramFile ((folder / "missing.kxp").string ().c_str ()));
	EXPECT_FALSE (device->importProgramFile (nullptr));
}

TEST_F (LegacyProgramTest, ProgramListBecomesPresetFiles)
{
	auto folder = (scope.root () / "presets").string ();
	// Programs A, B/C, A, D: the second A clashes (a unique name is made),
	// D gives no data and leaves no file.
	gAlertPress = u"Make unique name";
	setAlertObserver (legacyAlertAnswer);
	EXPECT_EQ (device->convertProgramsToPresets (0, folder.c_str ()), 3);
	setAlertObserver (nullptr);
	std::vector<std::string> files;
	for (const auto& entry : std::filesystem::directory_iterator (folder))
		files.push_back (entry.path ().filename ().string ());
	std::sort (files.begin (), files.end ());
	// "A 2" sorts before "A." because a space is lower than a dot. The slash in "B/C" cannot stand
	// in a file name and becomes an underscore.
	const std::vector<std::string> expected = {"A 2.kpxpreset", "A.kpxpreset", "B_C.kpxpreset"};
	EXPECT_EQ (files, expected);

	// Each file: header, one "Prog" chunk of list KXPL with the data, the meta information.
	std::ifstream read (folder + "/B_C.kpxpreset", std::ios::binary);
	std::string content ((std::istreambuf_iterator<char> (read)), std::istreambuf_iterator<char> ());
	FMemoryStream stream;
	stream.writeRaw (content.data (), (int64)content.size ());
	// Writing leaves the stream at its end; the preset reader has to start at the header.
	stream.rewind ();
	PresetFile file (&stream);
	// The entry list is read before the class id and the entries are asked for.
	ASSERT_TRUE (file.readEntryList ());
	EXPECT_EQ (file.getClassId (), legacyTestEffectId);
	const PresetFile::Entry* program = file.findEntry (PresetFile::kProgramData);
	ASSERT_NE (program, nullptr);
	EXPECT_NE (content.find ("program 1"), std::string::npos);
	EXPECT_NE (content.find ("PlugInName"), std::string::npos);
	EXPECT_NE (content.find ("Legacy Test"), std::string::npos);

	// Without the older generation's controller nothing is converted.
	EXPECT_EQ (KpxLegacyProgramConverter::legalFileName (String ("a/b\\c*d?e")), "a_b_c_d_e");
	// No plug-in is loaded into this device, so there is no program list to convert and the answer
	// is 0.
	auto plain = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	EXPECT_EQ (plain->convertProgramsToPresets (0, folder.c_str ()), 0);
}
