/*
 * Tests the unit tree in two ways: through a small plug-in made here, registered as an effect and
 * a controller and loaded into a hosted device, and through bare nodes built by hand with a null
 * processor. The device creates its plug-in objects itself through the registry, so the plug-in
 * classes leave what they received, and the current controller, in static members for the tests to
 * read. These statics outlive a single test, which is why a hook set by one has to be cleared
 * again.
 */
#include "plugins/hosting/kpxunitnode.h"

#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxcomponent.h"
#include "plugins/hosting/presetfile.h"
#include "plugins/sdk/kpxeditcontroller.h"

#include "components/fcomponentregistry.h"
#include "storage/fmemorystream.h"
#include "ui/app/uitestsupport.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr FUID unitTestEffectId {0x0A11CE00, 0x1, 0x2, 0x3};
constexpr FUID unitTestControllerId {0x0A11CE00, 0x1, 0x2, 0x4};

class UnitTestEffect : public Kpx::AudioEffect, public Kpx::IProgramDataAccess
{
public:
	// Static because the receiving instance is the device's own, which a test cannot reach
	// directly.
	static inline std::string lastProgram;
	// Starts at a value no test passes as an index, so it cannot be mistaken for a received one.
	static inline int32 lastIndex = -2;
	// The same ID under which SetUp registers the controller; it ties the two classes together.
	UnitTestEffect () { setControllerClass (unitTestControllerId); }
	tresult queryInterface (const TUID iid, void** obj) override
	{
		// The added interface is tried first, everything else is left to the base class.
		if (Kpx::answerInterface<Kpx::IProgramDataAccess> (this, iid, obj))
			return kResultOk;
		return AudioEffect::queryInterface (iid, obj);
	}
	// Only list 3 is accepted, which lets a test provoke a refusal with another list ID.
	KPX_FOBJECT_FUNKNOWN
	tresult programDataSupported (int32 listId) override { return listId == 3 ? kResultOk : kResultFalse; }
	tresult getProgramData (int32, int32, IBStream* stream) override
	{
		int32 done = 0;
		// Twelve characters without a terminator; setProgramData rebuilds the text from the number
		// of bytes read.
		return stream->write ("bass program", 12, &done);
	}
	tresult setProgramData (int32, int32 index, IBStream* stream) override
	{
		char buffer[64] {};
		int32 got = 0;
		stream->read (buffer, 63, &got);
		// A negative count is raised to 0 before the cast, where it would otherwise become a huge
		// length. At most 63 bytes are taken.
		lastProgram.assign (buffer, (size_t)std::max (0, got));
		lastIndex = index;
		return kResultOk;
	}
	// Gives the state some bytes to carry; their content plays no part, as setState accepts a
	// stream without reading it.
	tresult getState (IBStream* stream) override
	{
		int32 done = 0;
		return stream->write ("unit", 4, &done);
	}
	tresult setState (IBStream*) override { return kResultOk; }
	tresult initialize (FUnknown* context) override
	{
		addAudioInput (u"In", 0x3);
		addAudioOutput (u"Out", 0x3);
		return AudioEffect::initialize (context);
	}
};

/** Units 7 (parent 5, reported first), 5 and 2 (parents 0); units 2 and 5
 * share program list 3 of four programs; parameter 0 in unit 5, 1 in unit
 * 7, 2 at the root, 3 the program change of unit 5. */
class UnitTestController : public Kpx::EditControllerEx1, public Kpx::IProgramListQuery
{
public:
	// The controller initialized last, or null once that one has terminated. It holds no
	// reference.
	static inline UnitTestController* last = nullptr;
	// The arguments in the order received: list ID, second, first.
	static inline int32 asked[3] = {};
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IProgramListQuery> (this, iid, obj))
			return kResultOk;
		return EditControllerEx1::queryInterface (iid, obj);
	}
	KPX_FOBJECT_FUNKNOWN
	/** Set by a test: what a component state changes of the parameters'
	 * and units' information (a plug-in whose titles follow its state). */
	static inline std::function<void (UnitTestController&)> onComponentState;
	tresult setComponentState (IBStream*) override
	{
		// A case without a change leaves the hook empty, and calling an empty std::function would
		// throw.
		if (onComponentState)
			onComponentState (*this);
		return kResultOk;
	}
	// Kept so that a case can rename unit 5 while the plug-in is loaded.
	Kpx::Unit* filterUnit = nullptr;
	tresult queryProgramList (int32 listId, int32 second, int32 first) override
	{
		asked[0] = listId, asked[1] = second, asked[2] = first;
		// Success depends on the last argument alone, so a test gets either answer by choosing it.
		return first == 7 ? kResultOk : kResultFalse;
	}
	tresult initialize (FUnknown* context) override
	{
		last = this;
		addUnit (new Kpx::Unit (u"Root", 0, -1));
		// Names a parent that has not been added yet, so the tree cannot be built by simply
		// appending each unit as it is reported.
		addUnit (new Kpx::Unit (u"Filter Env", 7, 5));
		// The arguments after the name are unit ID, parent ID and program list ID; the units above
		// leave the last one out and have no list.
		filterUnit = new Kpx::Unit (u"Filter", 5, 0, 3);
		addUnit (filterUnit);
		addUnit (new Kpx::Unit (u"Amp", 2, 0, 3));
		// List 3 is made for unit 5, yet unit 2 names it too, which gives the shared list.
		auto* list = new Kpx::ProgramList (u"Programs", 3, 5);
		for (const char16* name : {u"Init", u"Bass", u"Lead", u"Pad"})
			list->addProgram (name);
		addProgramList (list);
		parameters.addParameter (new Kpx::Parameter (u"Cutoff", 0, nullptr, 0.5, 0, Kpx::ParameterInfo::kCanAutomate, 5));
		parameters.addParameter (new Kpx::Parameter (u"Attack", 1, nullptr, 0.1, 0, Kpx::ParameterInfo::kCanAutomate, 7));
		parameters.addParameter (new Kpx::Parameter (u"Level", 2, nullptr, 0.8, 0, Kpx::ParameterInfo::kCanAutomate, 0));
		// Three steps make four positions, 0 to 3, one for each program of the list.
		parameters.addParameter (
		    new Kpx::Parameter (u"Program", 3, nullptr, 0., 3, Kpx::ParameterInfo::kIsProgramChange, 5));
		return EditControllerEx1::initialize (context);
	}
	tresult terminate () override
	{
		// A newer instance may have taken the place already; its pointer must survive the end of
		// an older one.
		if (last == this)
			last = nullptr;
		return EditControllerEx1::terminate ();
	}
};


struct UnitTreeTest : ::testing::Test
{
	// Declared before the device, so it is destroyed after it.
	uitest::HeadlessScope scope;
	IPtr<KpxCtrlInternalEffect> device;

	void SetUp () override
	{
		FComponentRegistry* registry = FComponentRegistry::instance ();
		// Both classes have to be registered before loadPlugin, which creates them by their IDs.
		registry->registerClass ("Audio Module Class", "Unit Test", 0x7fffffff,
		                         [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new UnitTestEffect); },
		                         unitTestEffectId.toTUID ());
		registry->registerClass (
		    "Component Controller Class", "Unit Test Controller", 0x7fffffff,
		    [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new UnitTestController); },
		    unitTestControllerId.toTUID ());
		device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
		// A fatal failure here keeps the test body from running, so the tests can use the device
		// without checking it.
		ASSERT_TRUE (device->loadPlugin (unitTestEffectId, nullptr));
	}
	void TearDown () override
	{
		// The device goes first, while the classes it was loaded from are still registered.
		device = nullptr;
		FComponentRegistry::instance ()->removeById (unitTestEffectId.toTUID ());
		FComponentRegistry::instance ()->removeById (unitTestControllerId.toTUID ());
	}
	// Writes a subtree as node names with the children in brackets; a node without children is its
	// bare name. A root 0 with child 5 and below that 7 gives 0[5[7]].
	static std::string shape (FNode& node)
	{
		std::string out = node.getName ();
		if (node.countChildren () > 0)
		{
			out += "[";
			for (int32 i = 0; i < node.countChildren (); i++)
				out += (i ? "," : "") + shape (*node.getChild (i));
			out += "]";
		}
		return out;
	}
};

class UnitTestListener : public FObject
{
public:
	// Keeps the message numbers in order of arrival; the sender is not recorded.
	void update (FUnknown*, int32 message) override { heard.push_back (message); }
	std::vector<int32> heard;
};

} // namespace

TEST_F (UnitTreeTest, UnitsProgramsAndParametersAppearAsNodes)
{
	KpxUnitNode* root = device->getRootUnit ();
	ASSERT_NE (root, nullptr);
	// Unit 2 stands before unit 5 although it is reported after it, so the children do not follow
	// the order of the report.
	EXPECT_EQ (shape (*root), "0[2,5[7]]");
	EXPECT_EQ (String (root->getDisplayName ()), String ("Root"));
	KpxUnitNode* filter = root->findUnitNodeByKey ("5", false);
	KpxUnitNode* envelope = root->findUnitNodeByKey ("7", true);
	KpxUnitNode* amp = root->findUnitNodeById (2);
	ASSERT_TRUE (filter && envelope && amp);
	EXPECT_EQ (String (envelope->getDisplayName ()), String ("Filter Env"));
	EXPECT_EQ (String (filter->getDisplayName ()), String ("Filter")); // made first as the parent, once
	// Unit 7 is a grandchild of the root, out of reach for a search that is not deep.
	EXPECT_EQ (root->findUnitNodeByKey ("7", false), nullptr);

	// Parameters in their units; the running index counts own values first.
	EXPECT_EQ (root->countParameters (), 1);
	// Cutoff and the program change: the latter counts in its unit although the device does not
	// offer it as a parameter.
	EXPECT_EQ (filter->countParameters (), 2);
	// One at the root, none in unit 2, two in unit 5 and one in unit 7.
	EXPECT_EQ (root->countParametersDeep (), 4);
	// A tag is 4201 plus the parameter's ID; the root's only value is parameter 2.
	EXPECT_EQ (root->getParameterValueAt (0)->getParameterTag (), 4201 + 2);
	EXPECT_EQ (root->findUnitNodeOfTag (4201 + 1), envelope);
	EXPECT_EQ (device->getParameterByFlatIndex (2), device->getParameterByFlatIndex (2));

	// Program lists: shared, named by the controller, selected through the
	// program-change parameter.
	ASSERT_NE (filter->getProgramList (), nullptr);
	// The same object, not an equal one: a change of the program count is seen by both units.
	EXPECT_EQ (filter->getProgramList (), amp->getProgramList ());
	EXPECT_EQ (envelope->hasPresetBank (), 0);
	EXPECT_EQ (filter->getProgramList ()->countPresets (), 4);
	String name;
	filter->getProgramList ()->getPresetName (2, name);
	EXPECT_EQ (name, String ("Lead"));
	ASSERT_NE (filter->getProgramValue (), nullptr);
	// recall leads through selectPreset to the program value, and the next line reads the index
	// back from that value.
	EXPECT_TRUE (filter->getProgramList ()->recall (3, filter));
	EXPECT_EQ (filter->getProgramList ()->getCurrentIndex (filter), 3);
	int32 unit = 0, parameter = 0, steps = 0;
	// Gives the plug-in's own parameter ID, 3, not the tag 4204.
	ASSERT_TRUE (device->getProgramChangeInfo (0, unit, parameter, steps));
	EXPECT_EQ (unit, 5);
	EXPECT_EQ (parameter, 3);
	EXPECT_EQ (steps, 3);
	EXPECT_FALSE (device->getProgramChangeInfo (1, unit, parameter, steps));
	EXPECT_FALSE (device->isPluginParameterTag (4201 + 3)); // the program change is not offered as a parameter
	EXPECT_EQ (envelope->getPresetBankCount (), 0);
	EXPECT_EQ (filter->getPresetBankCount (), 1);
	// The device is no unit node, so the selection is refused before anything is moved.
	EXPECT_FALSE (filter->getProgramList ()->selectPreset (1, device.get ())); // not a unit node
	EXPECT_EQ (filter->getProgramList ()->getSelectedIndex (device.get ()), 0);
	EXPECT_EQ (filter->getProgramList ()->getSelectedIndex (envelope), 0); // no program value

	// The controller's further program interface, asked with (list, b, a).
	EXPECT_TRUE (filter->getProgramList ()->hasProgramInterface ());
	EXPECT_TRUE (filter->getProgramList ()->queryProgramInterface (7, 2));
	EXPECT_EQ (UnitTestController::asked[0], 3);
	EXPECT_EQ (UnitTestController::asked[1], 2);
	EXPECT_EQ (UnitTestController::asked[2], 7);
	EXPECT_FALSE (filter->getProgramList ()->queryProgramInterface (8, 2));
	Kpx::ProgramListInfo lone {};
	// A list with neither processor nor controller answers false instead of failing.
	auto orphan = IPtr<KpxUnitProgramList>::adopt (new KpxUnitProgramList (nullptr, lone));
	EXPECT_FALSE (orphan->hasProgramInterface ());
	EXPECT_FALSE (orphan->queryProgramInterface (7, 2));

	// The plug-in adds two programs, then drops three: the bank tells how
	// many, from where.
	KpxUnitProgramList* programs = filter->getProgramList ();
	// A record made by hand: the controller still has its four programs, so only the bank's count
	// moves in what follows.
	Kpx::ProgramListInfo info {};
	info.id = 3;
	info.programCount = 6;
	ASSERT_TRUE (programs->updateFromInfo (info));
	int32 start = 0, delta = 0;
	programs->getLastChange (start, delta);
	EXPECT_EQ (start, 4);
	EXPECT_EQ (delta, 2);
	EXPECT_EQ (programs->getCount (), 6);
	info.programCount = 3;
	ASSERT_TRUE (programs->updateFromInfo (info));
	programs->getLastChange (start, delta);
	EXPECT_EQ (start, 3);
	EXPECT_EQ (delta, -3);
	// A refused record must leave the count alone, hence the check for 3 below.
	info.id = 4;
	EXPECT_FALSE (programs->updateFromInfo (info)); // another list's record
	EXPECT_EQ (programs->countPresets (), 3);

	// The unit menu selects the plug-in's unit.
	UMenuValue* selection = device->getUnitSelection ();
	ASSERT_NE (selection, nullptr);
	ASSERT_NE (UnitTestController::last, nullptr);
	// From the menu to the plug-in; the notification after it goes the other way, from the plug-in
	// to the menu.
	selection->setValueAndNotify (7);
	EXPECT_EQ (UnitTestController::last->getSelectedUnit (), 7);
	device->notifyUnitSelection (2);
	EXPECT_EQ (selection->getValue (), 2);
}

TEST_F (UnitTreeTest, RefreshTakesTitlesAndValuesFromTheController)
{
	KpxUnitNode* root = device->getRootUnit ();
	KpxUnitNode* filter = root->findUnitNodeById (5);
	auto listener = IPtr<UnitTestListener>::adopt (new UnitTestListener);
	filter->addDependent (listener.get ());
	Kpx::Parameter* cutoff = UnitTestController::last->getParameterObject (0);
	ASSERT_NE (cutoff, nullptr);
	// Changes the controller's side alone. The device's value is a copy and stays at 0.5 until a
	// refresh asks for values.
	cutoff->setNormalized (0.25);
	KpxParamValue* value = device->findParameterValue (4201);
	ASSERT_NE (value, nullptr);
	EXPECT_DOUBLE_EQ (value->getNormalizedCopy (), 0.5);
	device->updateParameters (true, false); // titles only: the value stays
	EXPECT_DOUBLE_EQ (value->getNormalizedCopy (), 0.5);
	// The unit's dependents hear 1026 from a refresh of titles alone as well. Other messages may
	// have come too, so it is searched for and not expected at a fixed place.
	EXPECT_NE (std::find (listener->heard.begin (), listener->heard.end (), 1026), listener->heard.end ());
	device->updateParameters (false, true);
	EXPECT_DOUBLE_EQ (value->getNormalizedCopy (), 0.25);
	// Taken off the unit before the listener is released at the end of the test.
	filter->removeDependent (listener.get ());

	// A preset stream carries the setting.
	FMemoryStream stream;
	ASSERT_TRUE (device->savePresetToStream (&stream));
	// Saving leaves the position behind the written data, where loading would find nothing to
	// read.
	stream.rewind ();
	EXPECT_TRUE (device->loadPresetFromStream (&stream));
}

TEST_F (UnitTreeTest, AStateLoadRetakesOnlyTheParametersWhoseInformationChanged)
{
	// Parameters 0 Cutoff (unit 5), 1 Attack (unit 7), 2 Level (root), 3
	// Program (unit 5). Each case changes the plug-in's information with its
	// state; the refresh after the state load takes what changed, and the
	// units are told as before.
	struct Case
	{
		const char* what;
		std::function<void (UnitTestController&)> change;
		// How many parameter records the refresh is expected to take anew.
		int64 taken;
		const char16* cutoffTitle;
		const char16* filterName;
	};
	// Copies at most 127 characters and adds the terminator, which fits the 128 elements of the
	// record's text fields.
	const auto setText = [] (char16* to, const char16* text) {
		size_t n = 0;
		for (; text[n] && n < 127; n++)
			to[n] = text[n];
		to[n] = 0;
	};
	// A reference into the live controller, so a case edits the record the device will read next.
	const auto info = [] (UnitTestController& c, int32 id) -> Kpx::ParameterInfo& {
		return c.getParameterObject ((Kpx::ParamID)id)->getInfo ();
	};
	// The case with the trailing space tells two things apart: the record counts as changed, yet
	// the title shown stays Cutoff because the space is dropped. The last case shows that a unit's
	// new name reaches its node without any parameter being taken again.
	const std::vector<Case> cases {
	    {"nothing changes", nullptr, 0, u"Cutoff", u"Filter"},
	    {"a title", [&] (UnitTestController& c) { setText (info (c, 0).title, u"Cutoff Hi"); }, 1,
	     u"Cutoff Hi", u"Filter"},
	    {"a title the same but for a space", [&] (UnitTestController& c) { setText (info (c, 0).title, u"Cutoff "); },
	     1, u"Cutoff", u"Filter"},
	    {"units", [&] (UnitTestController& c) { setText (info (c, 1).units, u"ms"); }, 1, u"Cutoff",
	     u"Filter"},
	    {"a step count and a default", [&] (UnitTestController& c) {
		     // Two different parameters are changed, 2 and 1, so two records are taken.
		     info (c, 2).stepCount = 4;
		     info (c, 1).defaultNormalizedValue = 0.2;
	     }, 2, u"Cutoff", u"Filter"},
	    {"flags", [&] (UnitTestController& c) { info (c, 1).flags |= Kpx::ParameterInfo::kIsReadOnly; }, 1, u"Cutoff",
	     u"Filter"},
	    {"a unit's name alone", [] (UnitTestController& c) { c.filterUnit->setName (u"Filter 2"); }, 0, u"Cutoff",
	     u"Filter 2"},
	};
	for (const Case& test : cases)
	{
		SCOPED_TRACE (test.what);
		// Every case starts on a fresh controller with its original information; otherwise the
		// changes would pile up from case to case.
		ASSERT_TRUE (device->unloadPlugin ());
		ASSERT_TRUE (device->loadPlugin (unitTestEffectId, nullptr));
		// Looked up after the reload, as the nodes belong to the plug-in loaded at the time.
		KpxUnitNode* filter = device->getRootUnit ()->findUnitNodeById (5);
		ASSERT_NE (filter, nullptr);
		auto listener = IPtr<UnitTestListener>::adopt (new UnitTestListener);
		filter->addDependent (listener.get ());
		FMemoryStream state;
		ASSERT_TRUE (device->storeComponentState (&state));
		// The counter also holds what earlier loads took, so only the difference is compared.
		const int64 before = device->countParameterInfoTaken ();
		// Set only after the state has been stored, so the change happens during the restore.
		UnitTestController::onComponentState = test.change;
		EXPECT_TRUE (device->restoreComponentState (&state));
		// Cleared so that the second restore below changes nothing, and so that no reference to
		// this test's lambdas stays behind in the static.
		UnitTestController::onComponentState = nullptr;
		EXPECT_EQ (device->countParameterInfoTaken () - before, test.taken);
		auto* cutoff = FCast<KpxParamValue> (device->findParameterValue (4201));
		auto* attack = FCast<KpxParamValue> (device->findParameterValue (4202));
		auto* level = FCast<KpxParamValue> (device->findParameterValue (4203));
		ASSERT_TRUE (cutoff && attack && level);
		EXPECT_EQ (cutoff->getTitle (), String (test.cutoffTitle));
		EXPECT_EQ (filter->getDisplayName (), String (test.filterName));
		// The expected texts and flags come from the controller as it is now, so one set of checks
		// serves the changed and the unchanged cases.
		const Kpx::ParameterInfo& now = UnitTestController::last->getParameterObject (1)->getInfo ();
		EXPECT_EQ (attack->getUnits (), String (now.units));
		EXPECT_EQ (attack->isEnabled (), (now.flags & Kpx::ParameterInfo::kIsReadOnly) == 0);
		// With a step count of 4 the value runs up to 4; without steps its top is 32767.
		EXPECT_EQ (level->getFloatMax (), UnitTestController::last->getParameterObject (2)->getInfo ().stepCount == 4
		                                      ? 4.f
		                                      : 32767.f);
		// The units of the refreshed parameters are told, changed or not.
		EXPECT_NE (std::find (listener->heard.begin (), listener->heard.end (), 1026), listener->heard.end ());
		filter->removeDependent (listener.get ());
		// A second load of the same state takes nothing again.
		const int64 again = device->countParameterInfoTaken ();
		// The information is now the same as at the last refresh, so the count must stand still
		// although the state is loaded again.
		EXPECT_TRUE (device->restoreComponentState (&state));
		EXPECT_EQ (device->countParameterInfoTaken (), again);
	}
}

TEST (KpxUnitNode, FindsTagsBothWaysInLargeUnits)
{
	uitest::HeadlessScope scope;
	auto node = IPtr<KpxUnitNode>::adopt (new KpxUnitNode ("0", u"Root", nullptr, nullptr, 0));
	// More than the 1000 values above which the lookup may turn round, with tags that rise from
	// 4201 to 5700.
	for (int32 i = 0; i < 1500; i++)
	{
		Kpx::ParameterInfo info {};
		info.id = (Kpx::ParamID)i;
		info.flags = Kpx::ParameterInfo::kCanAutomate;
		auto value = IPtr<KpxParamValue>::adopt (new KpxParamValue (nullptr, info, 4201, i));
		node->addParameterValue (value.get ());
	}
	EXPECT_EQ (node->findOwnValue (4201 + 1400)->getIndex (), 1400); // above the middle: backwards
	EXPECT_EQ (node->findOwnValue (4201 + 3)->getIndex (), 3);
	// Below every tag, so the forward search runs to the end and finds nothing.
	EXPECT_EQ (node->findOwnValue (99), nullptr);
	String title;
	EXPECT_TRUE (node->getParameterTitle (4201 + 1400, title)); // found past the middle as well
	// One past the last tag: the backward search has to come to an end without a match too.
	EXPECT_FALSE (node->getParameterTitle (4201 + 1500, title));
	EXPECT_TRUE (node->getParameterFlag (4201 + 5));
	int32 tag = 0;
	EXPECT_TRUE (node->getParameterTagAndFlagAt (5, tag));
	EXPECT_EQ (tag, 4201 + 5);
	EXPECT_FALSE (node->getParameterTagAndFlagAt (1500, tag));
	EXPECT_EQ (tag, -1);
	// The values keep their automatable flag; only the node's answer changes.
	node->setAutomationEnabled (false);
	EXPECT_FALSE (node->getParameterFlag (4201 + 5));
	EXPECT_FALSE (node->getParameterTagAndFlagAt (5, tag)); // the tag still given
	EXPECT_EQ (tag, 4201 + 5);
}

TEST (KpxUnitNode, TitlesFlagsAndGroupKeysOfAUnit)
{
	uitest::HeadlessScope scope;
	auto device = IPtr<PDeviceNode>::adopt (new PDeviceNode ("device", u"Device"));
	auto* unit = new KpxUnitNode ("5", u"Filter", device.get (), nullptr, 5);
	device->addChild (unit);
	const struct
	{
		const char16* title;
		int32 flags;
	} parameters[] = {{u"Cutoff", Kpx::ParameterInfo::kCanAutomate}, {u"Mode", 0}};
	for (int32 i = 0; i < 2; i++)
	{
		Kpx::ParameterInfo info {};
		// IDs 0 and 10 give the tags 4201 and 4211, so a tag cannot pass for an index plus 4201.
		info.id = (Kpx::ParamID)(10 * i);
		info.flags = parameters[i].flags;
		// Copies no terminator; the record was zeroed above, so the text ends by itself.
		std::char_traits<char16>::copy (info.title, parameters[i].title, std::char_traits<char16>::length (parameters[i].title));
		auto value = IPtr<KpxParamValue>::adopt (new KpxParamValue (nullptr, info, 4201, i));
		unit->addParameterValue (value.get ());
	}
	EXPECT_EQ (unit->getParameterCount (), 2);
	EXPECT_EQ (unit->getParameterTag (1), 4211);
	EXPECT_EQ (unit->getParameterTag (2), -1);
	EXPECT_TRUE (unit->getParameterFlag (4201));
	EXPECT_FALSE (unit->getParameterFlag (4211)); // not automatable
	EXPECT_FALSE (unit->getParameterFlag (4202)); // no such tag
	String title;
	EXPECT_TRUE (unit->getParameterTitleAt (1, title));
	EXPECT_EQ (title, String ("Mode"));
	EXPECT_FALSE (unit->getParameterTitleAt (2, title));
	EXPECT_EQ (String (unit->getParameterTitleText (4201)), String ("Cutoff"));
	// 0 and -1 mean no limit, 3 really cuts, 6 is exactly the length and 40 lies beyond it.
	const struct
	{
		int32 maxLength;
		const char8* expected;
	} cuts[] = {{0, "Cutoff"}, {-1, "Cutoff"}, {3, "Cut"}, {6, "Cutoff"}, {40, "Cutoff"}};
	for (const auto& cut : cuts)
	{
		ASSERT_TRUE (unit->getParameterShortTitle (4201, title, cut.maxLength));
		EXPECT_EQ (title, String (cut.expected)) << cut.maxLength;
	}
	// An unknown tag fails before the length is looked at.
	EXPECT_FALSE (unit->getParameterShortTitle (4299, title, 3));

	// Group keys are the parent device's; none without a parent.
	EXPECT_EQ (std::string (unit->getParameterGroupKey (PDeviceNode::kMuteTag)), "mute");
	// The parent knows no key for this tag, and its null is passed on.
	EXPECT_EQ (unit->getParameterGroupKey (4201), nullptr);
	auto lone = IPtr<KpxUnitNode>::adopt (new KpxUnitNode ("0", u"Root", nullptr, nullptr, 0));
	EXPECT_EQ (lone->getParameterGroupKey (PDeviceNode::kMuteTag), nullptr);
}

TEST_F (UnitTreeTest, AProgramFileGoesToTheComponentsProgramData)
{
	// Serves only to produce the program data for the file; the device loads that file into its
	// own instance.
	auto effect = IPtr<UnitTestEffect>::adopt (new UnitTestEffect);
	auto file = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	PresetFile write (file.get ());
	// The file bears the class ID of the effect the device has loaded.
	write.setClassId (unitTestEffectId);
	// Written as program 1 but loaded below as program 2: the index given at loading is the one
	// the component receives. The cast selects the interface among the effect's bases.
	ASSERT_TRUE (write.writeProgramChunk (static_cast<Kpx::IProgramDataAccess*> (effect.get ()), 3, 1));
	ASSERT_TRUE (write.writeEntryList ());
	int32 list = 3, index = 2;
	ASSERT_TRUE (device->loadPresetFile (file.get (), &list, &index));
	EXPECT_EQ (UnitTestEffect::lastProgram, "bass program");
	EXPECT_EQ (UnitTestEffect::lastIndex, 2);
	int32 otherList = 4;
	EXPECT_FALSE (device->loadPresetFile (file.get (), &otherList, &index)); // a list the component refuses
}
