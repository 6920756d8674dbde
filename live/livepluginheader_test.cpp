// A hosted plug-in's editor window in the running program: its header, from
// our skin, shows the plug-in's program in the preset choice; a click opens
// the programs with the "Patch Bank Editor..." last, which opens the bank
// editor over the plug-in's program list; choosing a program loads it.
#include "live/livedummytestsupport.h"

#include "editors/presets/ppresetbankeditor.h"
#include "editors/presets/ppresetchoice.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "objects/cmarray.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessservices.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxunitnode.h"
#include "plugins/sdk/kpxinterfaces.h"
#include "engine/operators/kpxopeffect.h"
#include "ui/controls/ucheckbox.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxcomponent.h"
#include "plugins/sdk/kpxeditcontroller.h"
#include "components/fcomponentregistry.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr FUID headerEffectId {0x0A11CE10, 0x1, 0x2, 0x3};
constexpr FUID headerControllerId {0x0A11CE10, 0x1, 0x2, 0x4};

class HeaderTestEffect : public Kpx::AudioEffect
{
public:
	HeaderTestEffect () { setControllerClass (headerControllerId); }
	tresult initialize (FUnknown* context) override
	{
		addAudioInput (u"In", 0x3);
		addAudioOutput (u"Out", 0x3);
		return AudioEffect::initialize (context);
	}
};

/** The root unit with a program list of four programs and its program
 * change parameter, as plug-ins with programs give them. */
class HeaderTestController : public Kpx::EditControllerEx1
{
public:
	tresult initialize (FUnknown* context) override
	{
		addUnit (new Kpx::Unit (u"Root", 0, -1, 3));
		auto* list = new Kpx::ProgramList (u"Programs", 3, 0);
		for (const char16* name : {u"Init", u"Warm Vocal", u"Bright Guitar", u"Drum Room"})
			list->addProgram (name);
		addProgramList (list);
		parameters.addParameter (new Kpx::Parameter (u"Gain", 0, nullptr, 0.5, 0, Kpx::ParameterInfo::kCanAutomate, 0));
		parameters.addParameter (
		    new Kpx::Parameter (u"Program", 1, nullptr, 0., 3, Kpx::ParameterInfo::kIsProgramChange, 0));
		return EditControllerEx1::initialize (context);
	}
};

String shownProgram (PPresetChoice* choice)
{
	String text;
	if (choice && choice->getValue ())
		choice->getValue ()->toString (text);
	return text;
}

PPresetChoice* headerChoice (UWindow* window)
{
	CmArray found;
	if (window)
		window->collectViewsOfClass ("PPresetChoice", found, true);
	return found.size () > 0 ? FCast<PPresetChoice> (found.at (0)) : nullptr;
}

/** A press and release in the middle of the view, as the user clicks. */
void clickOn (UView* view)
{
	UPoint where (view->getWidth () / 2, view->getHeight () / 2);
	view->localToScreen (where);
	for (HeadlessEvent::Kind kind : {HeadlessEvent::kMouseDown, HeadlessEvent::kMouseUp})
	{
		HeadlessEvent event;
		event.kind = kind;
		event.where = Point (where.x, where.y);
		HeadlessEventHandler::instance ().postEvent (event, 10);
	}
}

/** The header's "On" switch of the editor window, or null. */
UCheckBoxBase* headerSwitch (UWindow* window)
{
	CmArray found;
	if (window)
		window->collectViewsOfClass ("UCheckBoxBase", found, true);
	for (int32 i = 0; i < found.size (); i++)
		if (auto* box = FCast<UCheckBoxBase> (found.at (i)); box && String (box->getName ()) == ConstString (u"On"))
			return box;
	return nullptr;
}

/** A step: the plug-in of the class in the first track's first insert, its
 * editor opened by the slot's edit switch, as the rack's edit button does;
 * waits for the track's channel. */
livetest::Script::Step openInFirstInsert (const FUID& id, APluginSlot*& insert, KpxCtrlInternalEffect*& plug)
{
	return [id, &insert, &plug] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		KPXChannel* track = mixer && mixer->getAudioChannelCount () > 0 ? mixer->getAudioChannel (0) : nullptr;
		if (!track || !track->getInsertFolder ())
			return false;
		insert = FCast<APluginSlot> (static_cast<FObject*> (track->getInsertFolder ()->getSlot (0)));
		EXPECT_TRUE (insert);
		plug = insert ? dynamic_cast<KpxCtrlInternalEffect*> (insert->loadPluginClass (id, true, false, true)) : nullptr;
		EXPECT_TRUE (plug);
		if (plug)
			plug->getValueByPath ("edit")->setValueAndNotify (1);
		return true;
	};
}

/** The menu's item of that title, searched flat. */
UMenuItem* itemTitled (UMenu* menu, const char16* title)
{
	for (int32 i = 0; menu && i < menu->countItems (); i++)
		if (UMenuItem* item = menu->getItem (i); item && String (item->getTitle ()) == ConstString (title))
			return item;
	return nullptr;
}

} // namespace

TEST (LivePluginHeader, ThePresetChoiceShowsTheProgramAndOpensThePatchBankEditor)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	registry->registerClass ("Audio Module Class", "Header Test", 0x7fffffff,
	                         [] (FUnknown*, FComponentDescription*, int64) {
		                         return wrapPluginObject (new HeaderTestEffect);
	                         },
	                         headerEffectId.toTUID ());
	registry->registerClass ("Component Controller Class", "Header Test Controller", 0x7fffffff,
	                         [] (FUnknown*, FComponentDescription*, int64) {
		                         return wrapPluginObject (new HeaderTestController);
	                         },
	                         headerControllerId.toTUID ());
	std::vector<std::u16string> menuTitles;
	const char16* pick = nullptr;

	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Header")};
	livetest::useSteppedDummy (2, 44100.);
	APluginSlot* insert = nullptr;
	KpxCtrlInternalEffect* plug = nullptr;
	PPresetChoice* choice = nullptr;
	run.script.add ([&] {
		// The popups the user answers (the run's platform is made by now).
		HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) -> UMenuItem* {
			menuTitles.clear ();
			for (int32 i = 0; i < menu->countItems (); i++)
				menuTitles.emplace_back (String (menu->getItem (i)->getTitle ()).text16 ());
			return pick ? itemTitled (menu, pick) : nullptr;
		});
		return run.pressNewProject ();
	});
	// The plug-in in the first track's first insert, its editor opened by
	// the slot's edit switch, as the rack's edit button does.
	run.script.add (openInFirstInsert (headerEffectId, insert, plug));
	run.script.add ([&] {
		if (!plug)
			return true;
		UWindow* window = plug->findEditorWindow ();
		if (!window)
			return false;
		EXPECT_TRUE (plug->getRootUnit () && plug->getRootUnit ()->getProgramList ());
		choice = headerChoice (window);
		EXPECT_TRUE (choice) << "the header's preset choice";
		if (!choice)
			return true;
		EXPECT_EQ (shownProgram (choice), ConstString (u"Init"));
		pick = u"Bright Guitar";
		clickOn (choice);
		return true;
	});
	run.script.add ([&] {
		if (!choice)
			return true;
		if (shownProgram (choice) != ConstString (u"Bright Guitar"))
			return false;
		EXPECT_EQ (menuTitles, (std::vector<std::u16string>{u"Init", u"Warm Vocal", u"Bright Guitar", u"Drum Room",
		                                                     u"~-~", u"Patch Bank Editor..."}));
		pick = u"Patch Bank Editor...";
		clickOn (choice);
		return true;
	});
	run.script.add ([&] {
		if (!choice)
			return true;
		PPresetBankEditController* editor = PPresetBankEditController::findOpen (plug->getRootUnit ());
		if (!editor)
			return false;
		if (UWindow* window = plug->findEditorWindow ())
			window->doClose ();
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ()) << "stopped at step " << run.script.stepsRun ();
	EXPECT_TRUE (choice);
	HeadlessServices::setMenuPopupHandler (nullptr);
	registry->removeById (headerEffectId.toTUID ());
	registry->removeById (headerControllerId.toTUID ());
}

// Our channel EQ in an insert: the header's "On" shows the slot's switch
// (on: the EQ processes), a click switches the insert off and on again as
// the rack's switch does, leaving the EQ's own state (its operator) alone.
TEST (LivePluginHeader, TheOnSwitchShowsAndSwitchesTheInsert)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("HeaderOn")};
	livetest::useSteppedDummy (2, 44100.);
	APluginSlot* insert = nullptr;
	KpxCtrlInternalEffect* plug = nullptr;
	UCheckBoxBase* box = nullptr;
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add (openInFirstInsert (Kpx::kChannelEqClassId, insert, plug));
	run.script.add ([&] {
		if (!plug)
			return true;
		UWindow* window = plug->findEditorWindow ();
		if (!window)
			return false;
		box = headerSwitch (window);
		EXPECT_TRUE (box) << "the header's On";
		if (!box)
			return true;
		EXPECT_TRUE (insert->isOn () && insert->isProcessing ());
		EXPECT_TRUE (box->isOn ()) << "an insert that processes shows On";
		clickOn (box);
		return true;
	});
	run.script.add ([&] {
		if (!box)
			return true;
		if (box->isOn ())
			return false;
		EXPECT_FALSE (insert->isOn ()) << "the click switched the insert off";
		clickOn (box);
		return true;
	});
	run.script.add ([&] {
		if (!box)
			return true;
		if (!box->isOn ())
			return false;
		EXPECT_TRUE (insert->isOn ());
		KpxOpEffect* op = insert->getEffectOperator ();
		EXPECT_TRUE (op && op->isEnabled ()) << "the EQ's own state untouched by the header";
		if (UWindow* window = plug->findEditorWindow ())
			window->doClose ();
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ()) << "stopped at step " << run.script.stepsRun ();
	EXPECT_TRUE (box);
}
