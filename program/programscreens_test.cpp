// Every window the program opens, on the display as a user sees it: one
// run of the live edition with the program's share folder (its skin and
// rendered pictures) and start-up hooks, driven by a script inside its main
// loop. Each window is opened by the command the user gives, waited for
// until it is mapped and drawn, checked with the X server (its size is the
// window's own size, its title is ours and no empty one) and saved as a
// picture, then closed. VD_SCREENS_DIR names the folder of the pictures
// (scripts/screens: docs/screens); without it they go to a temporary one.
#include "program/programtestfolders.h"
#include "program/screencapture.h"
#include "export/job/paudioexportcontroller.h"
#include "export/job/paudioexportpanel.h"
#include "app/application/plookaudiometerpreference.h"
#include "editors/meters/breakpoints.h"
#include "platform/linux/desktop/cocoafileselector.h"
#include "editors/audiosystem/ptiroxdevicesetup.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "live/vxaudioporthandler.h"
#include "editors/transport/transportwindowcontroller.h"
#include "app/project/parrangement.h"
#include "app/project/projectio.h"
#include "core/fmessage.h"
#include "ui/controls/upopupwindow.h"
#include "core/textcodec.h"
#include "core/updatehandler.h"
#include "components/fdefaults.h"
#include "components/fcomponentregistry.h"
#include "components/fservicemanager.h"
#include "core/queryface.h"
#include "devices/studio/pstudio.h"
#include "ui/views/umultipane.h"
#include "core/fstring.h"
#include "pool/pgettimedialog.h"
#include "pool/ppool.h"
#include "pool/ppoolconvertoptionsdialog.h"
#include "audio/clips/pmediadescriptor.h"
#include "core/iptr.h"
#include "editors/eventedit/pparamdialog.h"
#include "editors/tracklist/ptrackpanelview.h"
#include "editors/timeviews/paudioeventinfopanel.h"
#include "editors/timeviews/pcolormenucontroller.h"
#include "editors/timeviews/peventcolors.h"
#include "editors/timeedit/pselectioninfoview.h"
#include "values/ustringvalue.h"
#include "model/data/meventcontroller.h"
#include "editors/inspector/pnotepad.h"
#include "ui/views/uexpandview.h"
#include "ui/views/uanimator.h"
#include "ui/views/ucurtain.h"
#include "ui/graphics/ubitmap.h"
#include "editors/markers/pmarkermatrixdef.h"
#include "editors/markers/pmarkerpanelcontroller.h"
#include "editors/markers/pmarkerpanelmenus.h"
#include "editors/markers/puserattributecontroller.h"
#include "model/tempo/pmarkerattributes.h"
#include "ui/controllers/uvaluecontainer.h"
#include "app/window/parrangecontroller.h"
#include "app/window/parrangeoverview.h"
#include "transport/time/ttimevalue.h"
#include "model/data/prangeselection.h"
#include "editors/timeedit/prangeselectioncontroller.h"
#include "ui/views/uframe.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "values/uscrollvalue.h"
#include "ui/views/uscrollview.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/tracklist/ptrackcolorcontroller.h"
#include "model/tracks/mtrackautocolor.h"
#include "framework/commands/gcommandeditcontroller.h"
#include "framework/edit/geditcontroller.h"
#include "framework/edit/gselection.h"
#include "engine/devicelayer/dummydriver.h"
#include "devices/ports/pport.h"
#include "devices/ports/pdevicenode.h"
#include "devices/presets/phostpresets.h"
#include "editors/presets/ppresetbankeditor.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "devices/ports/pportdescriptor.h"
#include "devices/ports/pportregistry.h"
#include "editors/devices/pportvalue.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/context/meditcontext.h"
#include "audio/clips/audioutilities.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcontroller.h"
#include "editors/fades/mfadecurvecontroller.h"
#include "editors/fades/pcrossfadeeditor.h"
#include "editors/fades/pfadeeditor.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/commands/mstructuralcommands.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tracks/mlanenode.h"
#include "model/tracks/mtracklist.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/bus/kpxopbus.h"
#include "editors/mixerstrip/aslotdragview.h"
#include "mixer/kpxarrangementvalue.h"
#include "mixer/aslotfolder.h"
#include "editors/mixer/aslotfolderwindow.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxoppatcher.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "editors/mixer/kpxconnectionswindow.h"
#include "editors/mixer/paddbusdialog.h"
#include "editors/mixer/kpxperformancewindow.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxrecorder.h"
#include "plugins/builtin/equipmentdisplay.h"
#include "plugins/hosting/ppluginmanagerview.h"
#include "plugins/builtin/ptrackmixerdevice.h"
#include "plugins/builtin/ptrackmixerwindow.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uscrollview.h"
#include "plugins/sdk/kpxinterfaces.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "framework/preferences/gpreference.h"
#include "framework/preferences/gpreferenceeditor.h"
#include "framework/tree/gtree.h"
#include "live/pveloraliveapplication.h"
#include "live/vxmaincontroller.h"
#include "live/vxmixdown.h"
#include "live/vxprojectcommands.h"
#include "editors/transport/transportdevice.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "storage/filedialog.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"
#include "ui/app/ualert.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/upopupwindow.h"
#include "ui/controls/uprogressdialog.h"
#include "ui/texteditor/utexteditor.h"
#include "ui/views/umodaldialog.h"
#include "ui/controls/ucontrol.h"
#include "values/uvalue.h"
#include "transport/tgtransport.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/platform/iplatformwindow.h"
#include "vdtest/tempfolder.h"

#include "editors/eventedit/mevfeedback.h"
#include "editors/eventedit/peventeditor.h"
#include "framework/edit/gdragfeedback.h"
#include "framework/edit/gselection.h"
#include "model/context/meditcontext.h"
#include "ui/controls/ubitmapdisplay.h"
#include "ui/dnd/udragpack.h"

#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

DesktopWindow* desktopWindowOf (UWindow* window)
{
	IPlatformWindow* platform = window ? window->getPlatformWindow () : nullptr;
	return platform ? DesktopWindow::fromNative (static_cast<GtkWidget*> (platform->getNativeWindow ())) : nullptr;
}

GtkWidget* toplevelOf (UWindow* window)
{
	DesktopWindow* desktop = desktopWindowOf (window);
	return desktop ? desktop->getToplevel () : nullptr;
}

/** How often the window was drawn on the display (0: not mapped yet). */
int32 drawsOf (UWindow* window)
{
	DesktopWindow* desktop = desktopWindowOf (window);
	return desktop && screencapture::isMapped (desktop->getToplevel ()) ? desktop->countDraws () : 0;
}

bool isDrawn (UWindow* window)
{
	return drawsOf (window) > 0;
}


std::string narrow (const char16* text)
{
	String wide (text ? text : u"");
	wide.toMultiByte (kCodePageUTF8);
	return wide.text8 () ? wide.text8 () : "";
}

std::set<UWindow*> shownWindows ()
{
	std::set<UWindow*> shown;
	if (UDesktop* desktop = UDesktop::instance ())
		for (int32 i = 0; i < desktop->countWindows (); i++)
			if (UWindow* window = desktop->getWindowAt (i); window && window->isVisible ())
				shown.insert (window);
	return shown;
}

UWindow* mainWindow ()
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->getMainWindow () : nullptr;
}

UWindow* markerWindow ()
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->findWindowByControllerClass ("PMarkerPanelController") : nullptr;
}

/** The preferences dialog when it is shown. */
UWindow* preferencesWindow ()
{
	for (UWindow* window : shownWindows ())
		if (dynamic_cast<GPreferenceEditor*> (window))
			return window;
	return nullptr;
}

/** The preferences dialog shows the page of the class, as a click on its
 * row does; false (a failure noted) when the dialog or the row is missing. */
bool screensPreferencePage (std::vector<std::string>& failures, const char8* className)
{
	auto* editor = dynamic_cast<GPreferenceEditor*> (preferencesWindow ());
	if (!editor)
	{
		failures.push_back (std::string ("no preferences dialog for ") + className);
		return true;
	}
	std::vector<GTreeEntry*> rows;
	editor->collectRows (rows);
	for (GTreeEntry* row : rows)
		if (CmObject* object = row->getObject (); object && object->isTypeOf (className, true))
		{
			editor->selectEntry (row);
			if (!editor->getCurrentPage () || editor->getCurrentPage ()->countChildren () == 0)
				failures.push_back (std::string ("the preferences page of ") + className + " is empty");
			return true;
		}
	failures.push_back (std::string ("no preferences row for ") + className);
	return true;
}

/** The preferences dialog shows the folder page at the path (each name a
 * row below the one before), as a click on its row does. */
bool screensPreferenceFolder (std::vector<std::string>& failures, const std::vector<String>& path)
{
	auto* editor = dynamic_cast<GPreferenceEditor*> (preferencesWindow ());
	std::vector<GTreeEntry*> rows;
	if (editor)
		editor->collectRows (rows);
	for (GTreeEntry* row : rows)
	{
		GTreeEntry* entry = row;
		bool matches = true;
		for (auto name = path.rbegin (); name != path.rend () && matches; ++name)
		{
			matches = entry && entry->getName () == *name;
			entry = entry ? entry->getParentEntry () : nullptr;
		}
		if (matches)
		{
			editor->selectEntry (row);
			if (!editor->getCurrentPage () || editor->getCurrentPage ()->countChildren () == 0)
				failures.push_back ("the preferences folder page is empty");
			return true;
		}
	}
	failures.push_back ("no preferences folder row of that path");
	return true;
}

/** On the shown Meters page: the current set's last point amber, applied
 * (the VU bars of the track headers take it at once). */
bool screensMeterColour (std::vector<std::string>& failures)
{
	auto* editor = dynamic_cast<GPreferenceEditor*> (preferencesWindow ());
	std::vector<GTreeEntry*> rows;
	if (editor)
		editor->collectRows (rows);
	for (GTreeEntry* row : rows)
		if (auto* page = dynamic_cast<PLookAudioMeterPreference*> (row->getObject ()))
		{
			CBreakPointSet* set = page->getCurrentSet ();
			auto* last = set && set->size () > 0 ? FCast<CColorBreakPoint> (set->pointAt (set->size () - 1)) : nullptr;
			if (!last)
				break;
			last->setColor (UColor (uint32 (0xFFFF9A1E)));
			page->apply ();
			return true;
		}
	failures.push_back ("no Meters page to change the VU colour on");
	return true;
}

/** The rows of the marker window's table; -1 without one. */
int32 markerRows ()
{
	UWindow* window = markerWindow ();
	auto* panel = window ? dynamic_cast<PMarkerPanelController*> (window->getController ()) : nullptr;
	PMarkerMatrixDef* table = panel ? panel->getTableDefinition () : nullptr;
	UMatrixView* view = table ? table->getView () : nullptr;
	return view ? view->getRowCount () : -1;
}

/** The program's questions about unsaved changes at the end: "Don't Save". */
int32 dontSave (const char16*, int32, const char16*, const char16*, const char16*)
{
	return 2;
}

/** Steps run one after the other by a main-context timer; a step answering
 * false runs again at the next tick (it waits for something). A step that
 * opens a modal window runs its command from an idle call, so the script
 * goes on inside the window's own loop. No step runs while another runs. */
class ScreenScript
{
public:
	using Step = std::function<bool ()>;
	void add (const std::string& what, Step step) { steps.push_back ({what, std::move (step)}); }
	void start ()
	{
		source = screencapture::startTicks (40, [this] { return tick (); });
	}
	void stop ()
	{
		if (!finished ())
			screencapture::stopTicks (source);
		source = 0;
	}
	bool finished () const { return next >= steps.size (); }
	std::string current () const { return next < steps.size () ? steps[next].what : "(done)"; }

	/** Runs the work later from the main context (inside modal loops too). */
	static void later (std::function<void ()> work) { screencapture::later (std::move (work)); }

private:
	struct Entry
	{
		std::string what;
		Step step;
	};
	std::vector<Entry> steps;
	size_t next = 0;
	unsigned source = 0;
	bool running = false;
	int32 waited = 0;
	/** Ticks a step may wait (a minute): only a window that never comes
	 * takes so long. */
	static constexpr int32 kPatience = 1500;

public:
	/** The step that never happened, or empty. */
	std::string failed;

	/** Ends the run from inside a step that can never happen (the step then
	 * answers false): the test names the step and why. */
	void abort (const std::string& why)
	{
		if (next < steps.size ())
			failed = steps[next].what + ": " + why;
		next = steps.size ();
	}

	/** One tick: the next step unless one runs; false once all ran (the
	 * quit is posted then). */
	bool tick ()
	{
		if (running || finished ())
			return !finished ();
		running = true;
		if (steps[next].step ())
		{
			if (std::getenv ("VD_SCREENS_TRACE"))
				std::fprintf (stderr, "screens: %s\n", steps[next].what.c_str ());
			next++;
			waited = 0;
		}
		else if (++waited > kPatience)
		{
			// What never came ends the run; the test names the step.
			failed = steps[next].what;
			next = steps.size ();
		}
		running = false;
		if (!finished ())
			return true;
		later ([early = !failed.empty ()] {
			// A window left open (a step that failed) goes first: no quit
			// while a modal window runs.
			for (UWindow* window : shownWindows ())
				if (window != mainWindow ())
					window->close ();
			// Windows only hidden by their close (panels, the about box) go
			// for good, as at the end of a session.
			if (UDesktop* desktop = UDesktop::instance ())
				for (int32 i = desktop->countWindows () - 1; i >= 0; i--)
					if (UWindow* window = desktop->getWindowAt (i); window && window != mainWindow () && !window->isVisible ())
						window->doClose ();
			// A run that failed early quits with the project unsaved: the
			// question about it is answered, never left open for good.
			if (early)
				ProjectDialogs::install ({&dontSave});
			auto quit = adoptPtr (new GAction ("File", "Quit"));
			const int32 answer = quit->interpret (true);
			if (std::getenv ("VD_SCREENS_TRACE"))
			{
				std::fprintf (stderr, "screens: quit %d\n", int (answer));
				if (UDesktop* desktop = UDesktop::instance ())
					for (int32 i = 0; i < desktop->countWindows (); i++)
						if (UWindow* window = desktop->getWindowAt (i))
							std::fprintf (stderr, "screens: window %s %s %d\n", window->getClassName (),
							              narrow (window->getTitle ()).c_str (), int (window->isVisible ()));
				if (UApplication* app = UApplication::getCurrent ())
					std::fprintf (stderr, "screens: can quit %d\n", int (app->canQuit (false)));
			}
			if (answer <= 0)
				UController::postQuit ();
		});
		return false;
	}
};

/** A step waiting for the transport to record up to a time; recording that
 * stopped on its own ends the run with the recorder's words instead of
 * waiting for time that never comes. */
bool recordedUpTo (ScreenScript& script, double seconds)
{
	TGTransport* transport = TGTransport::current ();
	KPXRecorder* recorder = KPXRecorder::instance ();
	if (transport && transport->isRecording () && transport->getPositionSeconds () >= seconds)
		return true;
	if (transport && recorder && !transport->isRecording () && recorder->countToldErrors () > 0)
	{
		char at[32];
		std::snprintf (at, sizeof (at), "%.2f s", transport->getPositionSeconds ());
		script.abort (std::string ("recording stopped at ") + at + ": \"" + recorder->getLastToldError () + "\"");
	}
	return false;
}

/** The folder chooser of new projects answers one folder. */
std::string& chosenFolder ()
{
	static std::string folder;
	return folder;
}

int32 chooseFolder (const FileDialogRequest&, CmContainer& chosen, int32&)
{
	if (chosenFolder ().empty ())
		return 0;
	auto* path = new FNPath (FPath::kFolder);
	path->setNativePath (chosenFolder ().c_str ());
	path->setKind (FPath::kFolder);
	chosen.add (path);
	chosenFolder ().clear ();
	return 1;
}

/** The dummy driver with eight inputs of its tone and a stereo output, once
 * the settings are loaded: a new project gets eight tracks, and its takes
 * have waveforms to see. */
void dummyDeviceSettings (const char8* step)
{
	if (std::string (step) != "settings loaded")
		return;
	FDefaultPool& pool = FDefaultPool::instance ();
	FDefaults* dummy = pool.findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
	// VD_SCREENS_INPUTS runs the same screens with another number of inputs
	// (the dummy device's, 1 to 256).
	int32 inputs = 8;
	if (const char* asked = std::getenv ("VD_SCREENS_INPUTS"); asked && std::atoi (asked) > 0)
		inputs = std::min (std::atoi (asked), 256);
	dummy->setInt ("Inputs", inputs);
	dummy->setInt ("Outputs", 2);
	dummy->setInt ("SampleRate", 48000);
	dummy->setInt ("Signal", Tirox::DummyDriver::kTone);
	pool.findGroup (PTiroxManager::kSettingsGroup, 0, true)->setString8 ("DeviceName", "Dummy");
	// The project editor's time overview on, as a stored editor setting turns
	// it on: the main window's pictures show it below the tracks, its zone
	// a part of the strip once the editor is zoomed in.
	pool.findGroup (PArrangeController::kSettingsGroup, 0, true)->setInt ("Show Overview", 1);
}

/** The first audio channel as an engineer sets it up at the desk: our
 * channel EQ in its first insert, send 2 on at -10 dB into an output bus
 * the channel feeds no other way (send 1 carries it into the stereo mix)
 * and the fader at -6 dB. False without such a channel. */
bool setUpFirstChannel ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	std::vector<KPXChannel*> audio, outputs;
	for (int32 i = 0; mixer && i < mixer->countChannels (); i++)
		if (auto* channel = FCast<KPXChannel> (static_cast<FObject*> (mixer->getChannel (i))))
		{
			if (channel->getKind () == KPXChannel::kAudioChannel)
				audio.push_back (channel);
			else if (channel->getKind () == KPXChannel::kOutputChannel && channel->getInputBus ())
				outputs.push_back (channel);
		}
	KPXChannel* track = audio.empty () ? nullptr : audio.front ();
	if (!track || !track->getInsertFolder () || !track->getSendFolder ())
		return false;
	auto* insert = FCast<APluginSlot> (static_cast<FObject*> (track->getInsertFolder ()->getSlot (0)));
	if (!insert || !insert->loadPluginClass (Kpx::kChannelEqClassId, true, false, true))
		return false;
	// The plug-in is in the channel's sample path: the slot's patcher hosts it.
	if (!insert->getEffectOperator () || !insert->getPatcher () ||
	    insert->getPatcher ()->getInsert () != insert->getEffectOperator () || !insert->getPatcher ()->isEnabled ())
		return false;
	// Its on switch, as the rack's "on" box sets it, bypasses it and brings it back.
	UValue* on = insert->getValueByPath ("on");
	if (!on)
		return false;
	on->setValueAndNotify (0);
	const bool bypassed = !insert->getPatcher ()->isEnabled ();
	on->setValueAndNotify (1);
	if (!bypassed || !insert->getPatcher ()->isEnabled ())
		return false;
	KpxOpBus* target = nullptr;
	for (KPXChannel* output : outputs)
		if (output->getInputBus () != track->getOutputBus () && output->getInputBus () != track->getSendTarget (0))
			target = output->getInputBus ();
	auto* send = FCast<ASendSlot> (static_cast<FObject*> (track->getSendFolder ()->getSlot (1)));
	if (!send || !target)
		return false;
	send->getOutputBusValue ()->setValueAndNotify (target->getBusId ());
	send->getOnValue ().setValueAndNotify (1);
	send->setLevel (0.3162f);
	send->changed (ASlotChange::kLevel);
	if (UValue* fader = track->getValueByPath ("volume"))
		fader->fromString (u"-6");
	// The channel's own stages as set for a vocal: the low cut in, a
	// presence lift and a cut in the low mids, gentle compression.
	auto stageValue = [track] (const char8* stage, const char8* path) -> UValue* {
		auto* controller = dynamic_cast<IController*> (static_cast<FUnknown*> (track->getComponentByName (stage)));
		return controller ? controller->findValue (path) : nullptr;
	};
	const struct
	{
		const char8* stage;
		const char8* path;
		float value;
	} settings[] = {{"inputFilter", "lowCutOn", 1.0f},  {"inputFilter", "lowCutFreq", 0.25f}, {"eq", "band2:on", 1.0f},
	                {"eq", "band2:gain", 0.4f},          {"eq", "band3:on", 1.0f},             {"eq", "band3:gain", 0.65f},
	                {"comp", "Comp:Threshold", 0.55f},   {"comp", "Comp:Ratio", 0.35f}};
	for (const auto& setting : settings)
		if (UValue* value = stageValue (setting.stage, setting.path))
			value->setNormalizedAndNotify (setting.value, true);
		else
			return false;
	return send->isOn () && send->getOutputBusValue ()->getBus () == target;
}

/** The first equipment display of the kind in a shown window, and its window. */
EquipmentDisplayBase* shownDisplay (const char8* className, UWindow** window = nullptr)
{
	struct : UViewFilter
	{
		using UViewFilter::matches;
		const char8* name = nullptr;
		bool matches (UView* view) const override { return view->isTypeOf (name); }
	} filter;
	filter.name = className;
	for (UWindow* shown : shownWindows ())
		if (auto* display = static_cast<EquipmentDisplayBase*> (shown->findView (&filter, true)); display && !FCast<UPopupWindow> (shown))
		{
			if (window)
				*window = shown;
			return display;
		}
	return nullptr;
}

/** The width every strip of the track mixer window has, or -1 while they
 * differ (or there is no window). */
/** A device with a bank of host presets (two banks, four presets): the
 * bank editor's screenshot. */
class ScreensPresetDevice : public PDeviceNode
{
public:
	ScreensPresetDevice () : PDeviceNode ("Strip Presets", u"Strip Presets") {}
	PPresetBank* getPresetBank (bool) override { return bank.get (); }
	/** A state of one setting, so each preset has something to hold. */
	bool storeSnapshot (FAttributes& attributes, PParameterFilter*) override
	{
		attributes.setInt ("Level", 3);
		return true;
	}
	IPtr<PHostPresets> bank;
};

/** A service of the program's category, as a module would bring it. */
class ScreensService : public FObject, public IPluginBase
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (answerFace<IPluginBase> (this, iid, obj))
			return kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult initialize (FUnknown*) override { return kResultOk; }
	tresult terminate () override { return kResultOk; }
};

/** The plug-in information window on the page of the title; true when it
 * is open there. */
bool screensOpenPluginPage (const char16* title)
{
	// Opened as the user does: "Devices" / "Plug-in Information".
	PStudio* studio = PStudio::current ();
	auto open = adoptPtr (new GAction ("Devices", "Plug-in Information"));
	UWindow* window = studio && open->interpret (true) > 0
	                      ? FCast<UWindow> (studio->findPanelWindow (PPluginManagerEditor::kPanelName))
	                      : nullptr;
	auto* editor = window ? FCast<PPluginManagerEditor> (window->getChildAt (0)) : nullptr;
	if (!editor)
		for (UView* child : window ? window->getChildren () : std::vector<UView*> ())
			if ((editor = FCast<PPluginManagerEditor> (child)))
				break;
	UMultiPane* pane = editor && editor->getContent () ? editor->getContent ()->getPane () : nullptr;
	for (int32 i = 0; pane && i < pane->getPaneCount (); i++)
		if (String (pane->getPane (i)->getName ()) == ConstString (title))
		{
			pane->setActivePane (i);
			return true;
		}
	return false;
}

/** The plug-in information window on its "Program Plug-ins" page, with one
 * running service; true when it is open there. */
bool screensOpenServicesPage ()
{
	static const FUID id (0x5C4EE501, 0x11, 0x22, 0x33);
	FComponentRegistry* registry = FComponentRegistry::instance ();
	FServiceManager* services = FServiceManager::instance ();
	if (!registry || !services)
		return false;
	if (!registry->findById (id.toTUID ()))
	{
		registry->registerClass ("VXLiveService", "Meter Bridge Remote", 1,
		                         [] (FUnknown*, FComponentDescription*, int64) -> FUnknown* {
			                         return static_cast<FObject*> (new ScreensService);
		                         },
		                         id.toTUID ());
		if (FComponentDescription* description = registry->findById (id.toTUID ()))
			description->version.assign ("1.0.2");
		services->startById (id.toTUID ());
	}
	return screensOpenPluginPage (u"Program Plug-ins");
}

/** Opens the bank editor over the device, editing on, the sub-bank
 * selected; true when it is open. */
bool screensOpenBankEditor ()
{
	static IPtr<ScreensPresetDevice> device;
	if (!device)
	{
		device = adoptPtr (new ScreensPresetDevice);
		device->bank = adoptPtr (new PHostPresets (u"Strip Presets", "ScreensStrip", 0));
		for (const char16* name : {u"Warm Vocal", u"Bright Guitar", u"Drum Room"})
			device->bank->storePreset (device.get (), name);
		if (PHostPresets* pads = device->bank->createSubBank (u"Pads"))
			pads->storePreset (device.get (), u"Slow Strings");
	}
	UWindow* window = PPresetBankEditController::openWindow (device.get ());
	PPresetBankEditController* editor = PPresetBankEditController::findOpen (device.get ());
	if (!window || !editor || !editor->getEditSwitch () || !editor->getTreeView ())
		return false;
	editor->getEditSwitch ()->setValueAndNotify (1);
	GTree* tree = editor->getInformer ()->getTree ();
	tree->expandAll (true);
	GTreeEntry* pads = device->bank->countSubBanks () > 0 ? tree->findEntry (device->bank->getSubBank (0)) : nullptr;
	if (pads)
		editor->getTreeView ()->getTreeViewer ()->selectEntries ({pads}, false, true);
	return true;
}

int32 screensStripWidths ()
{
	PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
	int32 width = -1;
	for (UView* child : mixer && mixer->getStripRow () ? mixer->getStripRow ()->getChildren () : std::vector<UView*> ())
	{
		const int32 own = child->getFrame ().getWidth ();
		if (width >= 0 && own != width)
			return -1;
		width = own;
	}
	return width;
}

/** The first audio channel's insert views in the mixer window, in slot
 * order; the window too. */
std::vector<ASlotDragView*> firstStripSlotViews (UWindow** window)
{
	EquipmentDisplayBase* display = shownDisplay ("EqualizerDisplay", window);
	std::vector<ASlotDragView*> views;
	if (!display || !*window)
		return views;
	struct : UViewFilter
	{
		using UViewFilter::matches;
		std::vector<ASlotDragView*>* found = nullptr;
		bool matches (UView* view) const override
		{
			if (auto* slotView = FCast<ASlotDragView> (view))
				found->push_back (slotView);
			return false;
		}
	} filter;
	filter.found = &views;
	(*window)->findView (&filter, true);
	ASlotFolder* first = views.empty () ? nullptr : views.front ()->getFolder ();
	std::erase_if (views, [first] (ASlotDragView* view) { return view->getFolder () != first; });
	std::sort (views.begin (), views.end (),
	           [] (ASlotDragView* a, ASlotDragView* b) { return a->getSlot ()->getIndex () < b->getSlot ()->getIndex (); });
	return views;
}

/** A slot drag hovering over the first strip: its EQ in insert 1 dragged
 * onto the compressor in insert 2, which shows that the EQ would go in
 * before it and the rest move down; off again when leave. */
bool screensSlotDrag (bool leave)
{
	static IPtr<UDragPack> pack;
	UWindow* window = nullptr;
	std::vector<ASlotDragView*> views = firstStripSlotViews (&window);
	if (views.size () < 2)
		return false;
	if (leave)
	{
		if (pack)
			views[1]->onDragLeave (UPoint (), pack.get ());
		pack = nullptr;
		return views[1]->getState () == ASlotDragView::kIdle;
	}
	auto* second = FCast<APluginSlot> (views[1]->getSlot ());
	if (!second || (!second->getSlotDevice () && !second->loadPluginClass (Kpx::kChannelCompressorClassId, true, false, true)))
		return false;
	pack = IPtr<UDragPack>::adopt (new UDragPack (static_cast<CmObject*> (views[0]), views[0], UDragPack::kOptionCopyByModifier));
	return views[1]->onDragEnter (UPoint (), pack.get ()) && views[1]->getState () == ASlotDragView::kInsert &&
	       views[1]->getStateDisplay () && views[1]->getStateDisplay ()->isShown ();
}

/** The mixer window's first display of the kind enlarged, as Return on it
 * (or a click) opens it; a popup open before closes first. */
bool openDisplayPopup (const char8* className)
{
	EquipmentDisplayBase::closePopup ();
	UKeyCode key;
	key.virtualKey = kVKeyReturn;
	EquipmentDisplayBase* display = shownDisplay (className);
	return display && display->onKeyDown (key) && EquipmentDisplayBase::findOpenPopup ();
}

/** The export dialog's controller while the dialog is open. */
PAudioExportController* exportDialogController ()
{
	PAudioExportPanel* panel = PAudioExportPanel::instance ();
	return panel && panel->getWindow () ? panel->getController () : nullptr;
}

/** Sends X input to the export dialog in the background (the main loop
 * must run meanwhile): the commands with $w the dialog's X window. */
void xInput (const std::string& commands)
{
	const std::string script = "w=$(xdotool search --sync --onlyvisible --name '^Export Audio Mixdown$' | head -n 1); "
	                           "xdotool windowactivate --sync $w; " + commands;
	const std::string line = "(" + script + ") >/dev/null 2>&1 &";
	if (std::system (line.c_str ()) != 0)
		ADD_FAILURE () << "no shell for " << commands;
}

/** What a command prints. */
std::string commandOutput (const std::string& command)
{
	std::string out;
	if (FILE* pipe = popen (command.c_str (), "r"))
	{
		char buffer[512];
		while (size_t n = std::fread (buffer, 1, sizeof (buffer), pipe))
			out.append (buffer, n);
		pclose (pipe);
	}
	return out;
}

/** One window of the program as the run met it. */
struct ScreenShown
{
	std::string name;
	std::string title;
	int width = 0;
	int height = 0;
};

class ScreenRun
{
public:
	ScreenRun (const fs::path& into) : folder (into) {}

	ScreenScript script;
	std::vector<ScreenShown> screens;
	std::vector<std::string> failures;

	/** Steps that open a window by the work, wait until it is drawn, check
	 * and save it as name.png, then close it (unless keep). */
	void window (const std::string& name, std::function<void ()> open, bool modal, bool keep = false)
	{
		auto before = std::make_shared<std::set<UWindow*>> ();
		auto found = std::make_shared<UWindow*> (nullptr);
		script.add (name + ": open", [name, before, open, modal] {
			*before = shownWindows ();
			if (modal)
				ScreenScript::later (open);
			else
				open ();
			return true;
		});
		script.add (name + ": drawn", [before, found] {
			for (UWindow* window : shownWindows ())
				if (!before->count (window) && isDrawn (window))
					*found = window;
			return *found != nullptr;
		});
		settle (name, [found] { return *found; });
		script.add (name + ": saved", [this, name, found, keep, modal] {
			save (name, *found);
			// A modal window ends its own loop when it closes as a user
			// closes it (posted); others close at once.
			if (!keep && modal)
				UWindow::postClose (*found);
			else if (!keep)
				(*found)->close ();
			return true;
		});
		script.add (name + ": closed", [found, keep] { return keep || !shownWindows ().count (*found); });
	}

	/** Steps that save the transient message the program showed by itself
	 * (no step opens it) once it is drawn, then close it as a click does. */
	void messageShown (const std::string& name)
	{
		auto found = std::make_shared<UWindow*> (nullptr);
		script.add (name + ": drawn", [found] {
			for (UWindow* window : shownWindows ())
				if (FCast<UPopupWindow> (window) && isDrawn (window))
					*found = window;
			return *found != nullptr;
		});
		settle (name, [found] { return *found; });
		script.add (name + ": saved", [this, name, found] {
			save (name, *found);
			(*found)->close ();
			return true;
		});
		script.add (name + ": closed", [found] { return !shownWindows ().count (*found); });
	}

	/** Steps that save a window already shown once it is drawn anew after
	 * the step before. */
	void shown (const std::string& name, std::function<UWindow* ()> which)
	{
		auto draws = std::make_shared<int32> (0);
		script.add (name + ": shown", [=] {
			*draws = drawsOf (which ());
			if (UWindow* window = which ())
				window->invalidate ();
			return true;
		});
		script.add (name + ": drawn", [=] { return drawsOf (which ()) > *draws; });
		settle (name, which);
		script.add (name + ": saved", [this, name, which] {
			save (name, which ());
			return true;
		});
	}

	/** A step that waits (at most five seconds) until the X server holds the
	 * window at the size it has: a window that resized itself while it
	 * opened (the key commands' macro band) reaches the server later on a
	 * loaded machine. What still differs then is told by save. */
	void settle (const std::string& name, std::function<UWindow* ()> which)
	{
		auto ticks = std::make_shared<int32> (0);
		script.add (name + ": settled", [which, ticks] {
			UWindow* window = which ();
			screencapture::ServerWindow server;
			if (!window || ++*ticks > 125 || !screencapture::askServer (toplevelOf (window), server))
				return true;
			return server.width == windowSize (window).x && server.height == windowSize (window).y;
		});
	}

	/** The window's own size, and the menu bar the platform adds above it. */
	static UPoint windowSize (UWindow* window)
	{
		UPoint size;
		window->getSize (size);
		if (DesktopWindow* desktop = desktopWindowOf (window))
			size.y += screencapture::shownHeight (desktop->getMenuBar ());
		return size;
	}

	/** Checks the window with the X server and saves its picture. */
	void save (const std::string& name, UWindow* window)
	{
		// A dropout the load brought after the takes were written (the
		// display stage's walks beside this run) is told in the recording's
		// notice over the project window: closed as the engineer would
		// (takesWritten), so the picture shows the window, not the notice.
		if (UWindow* notice = findNotice (KPXRecorder::noticeKeyOf (KPXRecorder::kSkippedMessage));
		    notice && notice != window)
			notice->close ();
		GtkWidget* toplevel = toplevelOf (window);
		if (UDesktop* desktop = UDesktop::instance ())
			desktop->bringToFront (window);
		screencapture::raise (toplevel);
		screencapture::ServerWindow server;
		if (!screencapture::askServer (toplevel, server))
		{
			failures.push_back (name + ": no window on the display");
			return;
		}
		const UPoint size = windowSize (window);
		screens.push_back ({name, server.title, server.width, server.height});
		if (!server.viewable)
			failures.push_back (name + ": not viewable");
		if (server.width != size.x || server.height != size.y)
			failures.push_back (name + ": the server's size " + std::to_string (server.width) + " x " +
			                    std::to_string (server.height) + " is not the window's " + std::to_string (size.x) +
			                    " x " + std::to_string (size.y));
		// A popup (a menu's or a choice's table) has no title; every other
		// window names itself.
		// The server shows the title with the unsaved mark ("*") when the
		// window's document has unsaved changes.
		const bool popup = FCast<UPopupWindow> (window) != nullptr;
		DesktopWindow* shownBy = desktopWindowOf (window);
		const std::string shown = shownBy ? narrow (shownBy->getShownTitle ().text16 ()) : narrow (window->getTitle ());
		if ((server.title.empty () && !popup) || server.title != shown)
			failures.push_back (name + ": the server's title \"" + server.title + "\" is not the window's \"" +
			                    shown + "\"");
		// What another window covers is not the window's (black, or the
		// other's pixels): a dialog under a floating panel was the case.
		for (const std::string& other : screencapture::coveringWindows (toplevel))
			failures.push_back (name + ": covered by \"" + other + "\"");
		std::string error;
		const std::string file = (folder / (name + ".png")).string ();
		if (!screencapture::savePicture (toplevel, server.width, server.height, file, error))
			failures.push_back (name + ": not saved to " + file + ": " + error);
	}

	/** Checks a dialog of the desktop's own (a file chooser) with the X
	 * server and saves its picture. */
	void saveNative (const std::string& name, GtkWidget* toplevel, const std::string& title)
	{
		screencapture::raise (toplevel);
		screencapture::ServerWindow server;
		if (!screencapture::askServer (toplevel, server))
		{
			failures.push_back (name + ": no window on the display");
			return;
		}
		screens.push_back ({name, server.title, server.width, server.height});
		if (!server.viewable)
			failures.push_back (name + ": not viewable");
		if (server.title != title)
			failures.push_back (name + ": the server's title \"" + server.title + "\" is not \"" + title + "\"");
		std::string error;
		const std::string file = (folder / (name + ".png")).string ();
		if (!screencapture::savePicture (toplevel, server.width, server.height, file, error))
			failures.push_back (name + ": not saved to " + file + ": " + error);
	}

private:
	fs::path folder;
};

/** The mixdown's progress window as the export's progress step met it,
 * and whether the script saved its picture. */
struct MixdownProgress
{
	UWindow* window = nullptr;
	bool saved = false;
	const ScreenScript* script = nullptr;
};

MixdownProgress& mixdownProgress ()
{
	static MixdownProgress progress;
	return progress;
}


bool perform (const char8* category, const char8* name)
{
	auto action = adoptPtr (new GAction (category, name));
	return action->interpret (true) > 0;
}

/** Selects the first two audio channels of the mixer (select) or none. */
void screensSelectTwoChannels (bool select)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	for (int32 i = 0; mixer && i < mixer->getAudioChannelCount (); i++)
		if (UValue* selected = mixer->getAudioChannel (i)->getParameterValue (4000))
			selected->setValue (select && i < 2 ? 1.f : 0.f);
}

/** The transport stopped and every take of the recording is on disk. A
 * dropout the machine's load brought (a shared machine running the tests
 * beside others) is told in the recording's notice over the project
 * window: closed here, as the engineer would, so the pictures after it show
 * the window itself. What a recording must not tell is checked where it
 * counts (the take after the mixdown). */
bool takesWritten ()
{
	TGTransport* transport = TGTransport::current ();
	KPXRecorder* recorder = KPXRecorder::instance ();
	const bool written = transport && transport->getPlayState () < TGTransport::kStarted &&
	                     !transport->isRecording () && recorder && !recorder->isAnyChannelRecording () &&
	                     recorder->countPendingStops () == 0 && recorder->getPendingDropCount () == 0;
	if (written)
		if (UWindow* notice = findNotice (KPXRecorder::noticeKeyOf (KPXRecorder::kSkippedMessage)))
			notice->close ();
	return written;
}

/** The open event editor window, or null. */
UWindow* eventEditorWindow ()
{
	for (UWindow* window : shownWindows ())
		if (isEventEditorWindow (window))
			return window;
	return nullptr;
}

int32& eventEditorPasses ()
{
	static int32 passes = 0;
	return passes;
}

/** The drag under way in the event editor (its pack keeps the feedback). */
IPtr<UDragPack>& eventEditorDrag ()
{
	static IPtr<UDragPack> pack;
	return pack;
}

/** The viewer's first two events selected and dragged 60 pixels right and
 * a row down, the feedback drawn on the window. */
bool dragInEventEditor (PEventEditorViewer& viewer)
{
	GSelection* selection = viewer.getSelection ();
	if (!selection)
		return false;
	selection->removeAll ();
	std::vector<std::pair<MEvent*, MEditContext*>> picked;
	viewer.forEach ([&] (MEvent* event, MEditContext* context) {
		if (picked.size () < 2 && viewer.rowOf (context) == int32 (picked.size ()))
			picked.emplace_back (event, context);
		return picked.size () < 2;
	});
	if (picked.empty ())
		return false;
	for (auto& [event, context] : picked)
		selection->add (event);
	viewer.invalidate ();
	URect first;
	if (!viewer.getEventRect (picked.front ().first, picked.front ().second, first))
		return false;
	UPoint press (first.left + 10, first.top + 10);
	viewer.localToScreen (press);
	if (UController* controller = UController::instance ())
		controller->setMouseDown (Point (press.x, press.y), 1);
	eventEditorDrag () = adoptPtr (new UDragPack (selection, &viewer, 0));
	UDragPack* pack = eventEditorDrag ().get ();
	if (!viewer.onDragEnter (UPoint (first.left + 10, first.top + 10), pack))
		return false;
	auto* feedback = dynamic_cast<GDragFeedback*> (pack->getFeedback ());
	if (!feedback)
		return false;
	viewer.redraw ();
	feedback->setDrawMode (GDragFeedback::kWindowMode);
	feedback->show (pack, &viewer);
	feedback->move (pack, &viewer, UPoint (first.left + 70, first.top + 10 + viewer.getRowHeight ()));
	return dynamic_cast<MEVMoveFeedback*> (feedback) != nullptr;
}

void endDragInEventEditor (PEventEditorViewer& viewer)
{
	if (UDragPack* pack = eventEditorDrag ().get ())
		if (IDragFeedback* feedback = pack->getFeedback ())
			feedback->hide (pack, &viewer);
	eventEditorDrag () = nullptr;
}

/** The main window's project editor (its ruler and event area), or null. */
PTimeEditController* projectEditor ()
{
	PVeloraLiveApplication* app = PVeloraLiveApplication::current ();
	VXMainController* main = app ? app->getMainController () : nullptr;
	IController* editor = main ? main->getSubControllers ().findController ("project") : nullptr;
	return dynamic_cast<PTimeEditController*> (editor);
}

/** The project window's arrange view, null before a project shows. */
PArrangeController* projectArrange ()
{
	PTimeEditController* editor = projectEditor ();
	return editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
}

/** The third track muted and the second soloed by the Edit menu's "Mute"
 * and "Solo" on the selected track, as the keys "m" and "s" do; with off,
 * both switched back and no track selected. */
bool screensSoloAndMute (ScreenRun& run, bool on)
{
	PArrangeController* arrange = projectArrange ();
	PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
	PTrackList* list = lists && lists->countLists () > 0 ? lists->getList (0) : nullptr;
	if (!list || list->countEntries () < 3)
		return false;
	// The mute comes before the solo and goes after it: during a solo a
	// mute click acts on the solo, as on the mixer's switches.
	const std::pair<int32, const char8*> switches[] = {{2, "Mute"}, {1, "Solo"}, {2, "Mute"}};
	for (int32 i = on ? 0 : 1; i < (on ? 2 : 3); i++)
	{
		const auto& [row, command] = switches[i];
		MEvent* track = list->getEntry (row)->getTrack ();
		IController* channel = PTrackList::channelControllerOf (track);
		UValue* value = channel ? channel->findValue (std::string (command) == "Solo" ? "solo" : "mute") : nullptr;
		list->deselectAll ();
		list->selectTrack (track, true);
		perform ("Edit", command);
		if (!value || (value->getValue () != 0) != on)
			run.failures.push_back (std::string ("\"") + command + "\" left the selected track's switch as it was");
	}
	if (!on)
		list->deselectAll ();
	return true;
}

/** The meters of the takes' channels while "Meter Hold" is as given: with
 * hold every channel holds a peak (true once they do), without hold none
 * does (a failure when one stands). The summed meter lights with them. */
bool screensPeaksHeld (std::vector<std::string>& failures, bool hold)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer || mixer->getAudioChannelCount () == 0)
		return false;
	for (int32 i = 0; i < mixer->getAudioChannelCount (); i++)
	{
		KPXChannel* channel = mixer->getAudioChannel (i);
		KpxMeterFloatValue* held = channel->getMeterLevels ().getMaximum (0);
		UValue* summed = channel->getValueByPath ("allMeter");
		if (!held || !summed)
			return false;
		if (hold && (held->getFloat () <= 0.f || summed->getFloatValue () <= 0.f))
			return false;
		if (!hold && held->getFloat () > 0.f)
		{
			failures.push_back ("a held peak stood after \"Meters: Hold Peaks\" switched the hold off");
			return true;
		}
	}
	return true;
}

/** The first track header's colour field, or null. */
PTrackEventColorField* screensTrackColorField ()
{
	struct ColorFields : UViewFilter
	{
		using UViewFilter::matches;
		bool matches (UView* view) const override { return FCast<PTrackEventColorField> (view) != nullptr; }
	};
	ColorFields fields;
	UWindow* window = mainWindow ();
	return window ? FCast<PTrackEventColorField> (window->findView (&fields, true)) : nullptr;
}

/** Track colours as an engineer gives them: the first and the last track
 * coloured in their header's colour field, then, with "Auto Track Color
 * Mode" at "Use Previous Track Color +1", three new input tracks that each
 * take the colour after the one above. False until the rows show the new
 * tracks; failures when a colour is not the one the modes give. */
bool screensTrackColors (ScreenRun& run)
{
	PArrangeController* arrange = projectArrange ();
	PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
	PTrackList* list = lists && lists->countLists () > 0 ? lists->getList (0) : nullptr;
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	static int32 before = -1;
	if (!list || !root || list->countEntries () < 2)
		return false;
	if (before < 0)
	{
		before = list->countEntries ();
		const std::pair<int32, int32> choices[] = {{0, 1}, {before - 1, 4}};
		for (const auto& [row, index] : choices)
		{
			MTrackEventColorController colors (list->getEntry (row)->getTrack ());
			if (UValue* value = colors.findValue ("colorIndex"))
				value->setValueAndNotify (index);
		}
		if (UStringListValue* mode = MTrackEventColorController::getModeValue ())
			mode->setValueAndNotify (MTrackAutoColor::kPreviousColorPlusOne);
		if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
			ports->createTracks (*root, 3, -1, nullptr, nullptr);
		lists->updateAll ();
		return false;
	}
	if (list->countEntries () < before + 3)
		return false;
	for (int32 k = 0; k < 3; k++)
	{
		MEvent* track = list->getEntry (before + k)->getTrack ();
		if (MTrackEventColorController::storedIndexOf (track) != 5 + k)
			run.failures.push_back ("a new track did not take the colour after the one above");
	}
	if (UStringListValue* mode = MTrackEventColorController::getModeValue ())
		mode->setValueAndNotify (MTrackAutoColor::kDefaultColor);
	before = -1; // for the next run of the walk in this process
	return true;
}

/** The inspector shown (on) for the second track with its inserts and
 * sends open, or hidden again with the selection emptied; false until the
 * inspector shows the track. */
bool screensInspector (bool on)
{
	PArrangeController* arrange = projectArrange ();
	PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
	PTrackList* list = lists && lists->countLists () > 0 ? lists->getList (0) : nullptr;
	if (!list || list->countEntries () < 2)
		return false;
	PInspectorInfoView* inspector = arrange->getInspector ();
	if (!on)
	{
		if (inspector)
			perform ("Editors", "Show/Hide Inspector");
		list->deselectAll ();
		return true;
	}
	MEvent* track = list->getEntry (1)->getTrack ();
	if (!inspector)
	{
		perform ("Editors", "Show/Hide Inspector");
		list->deselectAll ();
		list->selectTrack (track, true);
		return false;
	}
	if (inspector->getTrack () != track)
		return false;
	for (const char16* name : {u"Inserts", u"Sends"})
		if (UExpandView* section = inspector->findSection (name); section && !section->isExpanded ())
			section->setExpanded (true);
	return true;
}

/** The shown inspector's channel section with its EQ curve open and the
 * inserts and sends closed (eq), or the other way round. */
bool screensInspectorEq (bool eq)
{
	PArrangeController* arrange = projectArrange ();
	PInspectorInfoView* inspector = arrange ? arrange->getInspector () : nullptr;
	UExpandView* channel = inspector ? inspector->findSection (u"Channel") : nullptr;
	if (!channel)
		return false;
	for (const char16* name : {u"Inserts", u"Sends"})
		if (UExpandView* section = inspector->findSection (name); section && section->isExpanded () == eq)
			section->setExpanded (!eq);
	if (channel->isExpanded () != eq)
		channel->setExpanded (eq);
	return true;
}

/** The shown inspector's channel section opening as a click opens it,
 * behind the curtain of its content, held half-way (its animation taken
 * off the clock there) so the picture shows the curtain mid-opening; with
 * done, the opening carried to its end, which takes the curtain away. */
bool screensInspectorCurtain (bool done)
{
	PArrangeController* arrange = projectArrange ();
	PInspectorInfoView* inspector = arrange ? arrange->getInspector () : nullptr;
	UExpandView* channel = inspector ? inspector->findSection (u"Channel") : nullptr;
	if (!channel)
		return false;
	UCurtainView* curtain = channel->getCurtain ();
	if (done)
	{
		if (curtain)
			channel->setAnimatedValue (0, curtain->getSnapshot ()->getHeight ());
		return !channel->getCurtain () && channel->isExpanded ();
	}
	if (!curtain && (channel->isExpanded () || !channel->setExpandedDirect (true)))
		return false;
	curtain = channel->getCurtain ();
	if (!curtain)
		return false;
	UAnimator::removeAnimations (channel);
	channel->setAnimatedValue (0, curtain->getSnapshot ()->getHeight () * 0.5);
	return true;
}

/** The project view zoomed to 60 pixels a second from the start; the first
 * take of the first track selected, the second take of the second track
 * muted. */
/** The range tool chosen as the tool popup chooses it, and a range over
 * the second to the fifth track from 1.5 s to 6.5 s drawn on the first
 * list's event area; with back, the select tool again. */
bool screensRangeSelection (bool back)
{
	PTimeEditController* editor = projectEditor ();
	auto* arrange = editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
	PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
	auto* view = lists && lists->countLists () > 0 ? FCast<PTrackViewList> (lists->getList (0)->getView ()) : nullptr;
	if (!view)
		return false;
	if (back)
	{
		editor->selectToolClass ("GSelectTool");
		return true;
	}
	editor->selectToolClass ("PRangeSelectTool");
	auto* range = FCast<PRangeSelection> (view->getSelection ());
	if (!range || !range->hasRowLayout ())
		return false;
	view->selectionWillChange (range);
	range->setTracks (1, 4);
	range->select (TTime (secondsDomain, 1.5), TTime (secondsDomain, 6.5));
	view->selectionDidChange (range);
	return true;
}

/** A window of the range's info-line fields (the skin's
 * "InfoLineRangeSelection" on the event area's range) above a time overview
 * of the project editor: the pieces the project window's info line and
 * overview will embed. */
void screensRangeInfoLine ()
{
	PTimeEditController* editor = projectEditor ();
	auto* arrange = editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
	PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
	auto* view = lists && lists->countLists () > 0 ? FCast<PTrackViewList> (lists->getList (0)->getView ()) : nullptr;
	auto* range = view ? FCast<PRangeSelection> (view->getSelection ()) : nullptr;
	if (!range)
		return;
	auto* window = new UPanel (URect (300, 300, 300 + 600, 300 + 88), UWindow::kPanelStyle, u"Range Selection");
	if (UView* info = PRangeSelectionController::createInfoLineView (range))
	{
		// At the template's own width: a fixed one cut off the last field
		// when the template grew (its margin before the first label).
		const URect own = info->getFrame ();
		info->setFrame (URect (12, 10, 12 + own.getWidth (), 10 + own.getHeight ()), false);
		window->addView (info);
	}
	auto scale = adoptPtr (new PTimeScale);
	MProject* open = MProject::instance ();
	auto* overview = new PArrangeOverview (URect (12, 44, 588, 80), editor, lists, open ? open->getRoot () : nullptr,
	                                       scale.get ());
	window->addView (overview);
	window->open (); // the creation reference becomes the open window's own
}

/** The first track alone selected and its lanes shown through the Project
 * menu's command, the view from 8 s at 100 pixels a second (on); then the
 * lanes cleaned up and hidden (off). */
bool screensShowLanes (bool on)
{
	PTimeEditController* editor = projectEditor ();
	auto* arrange = editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
	PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
	PTrackList* list = lists && lists->countLists () > 0 ? lists->getList (0) : nullptr;
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	MTrackList* tracks = root ? root->getTrackList () : nullptr;
	auto* first = tracks && tracks->countChildren () > 0 ? FCast<MTrackEvent> (tracks->childAt (0)) : nullptr;
	if (!list || !first)
		return false;
	if (on)
	{
		UDesktop::instance ()->bringToFront (mainWindow ());
		list->deselectAll ();
		list->selectTrack (first, true);
		editor->zoomTo (true, 0, 1. / 100.);
		if (UScrollValue* scroll = editor->getHorizontalScrollValue ())
			scroll->setValue (800);
		EXPECT_TRUE (perform ("Project", "Lane Display Type"));
		EXPECT_TRUE (first->getLaneNode () && first->getLaneNode ()->areLanesShown ()) << "the first track's lanes";
		EXPECT_GE (first->getLaneNode () ? first->getLaneNode ()->countChildren () : 0, 2) << "the stacked take one lane up";
	}
	else
	{
		EXPECT_TRUE (perform ("Project", "Clean Up Lanes"));
		EXPECT_TRUE (perform ("Project", "Lane Display Type"));
		EXPECT_FALSE (first->getLaneNode () && first->getLaneNode ()->areLanesShown ());
	}
	if (UWindow* window = mainWindow ())
		window->invalidate ();
	return true;
}

bool screensMarkTakes ()
{
	PTimeEditController* editor = projectEditor ();
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	MTrackList* tracks = root ? root->getTrackList () : nullptr;
	if (!editor || !tracks || tracks->countChildren () < 2)
		return false;
	editor->zoomTo (true, 0, 1. / 60.);
	if (UScrollValue* scroll = editor->getHorizontalScrollValue ())
		scroll->setValue (0);
	MDataNode* first = tracks->childAt (0)->getChildNode ();
	MDataNode* second = tracks->childAt (1)->getChildNode ();
	if (!first || !second || first->countChildren () < 2 || second->countChildren () < 2)
		return false;
	// The first take selected as a click selects it, through the view's
	// selection.
	auto* arrange = dynamic_cast<PArrangeController*> (editor->getUnitController (0));
	PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
	auto* view = lists && lists->countLists () > 0 ? FCast<PTrackViewList> (lists->getList (0)->getView ()) : nullptr;
	GSelection* selection = view ? view->getSelection () : nullptr;
	if (!selection)
		return false;
	view->selectionWillChange (selection);
	selection->removeAll ();
	selection->add (first->childAt (0));
	view->selectionDidChange (selection);
	second->childAt (1)->setMuted (true);
	if (UWindow* window = mainWindow ())
		window->invalidate ();
	return true;
}

/** The first track's first two takes faded (two seconds in at the first,
 * two seconds out at the second) and the third and fourth tracks moved into a folder through
 * the track list's "Folding: Tracks To Folder", pictured from the start at
 * 60 pixels a second: the folder's row sums up its tracks' takes. */
bool screensFadesAndFolder ()
{
	PTimeEditController* editor = projectEditor ();
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	MTrackList* tracks = root ? root->getTrackList () : nullptr;
	if (!editor || !tracks || tracks->countChildren () < 4)
		return false;
	editor->zoomTo (true, 0, 1. / 60.);
	if (UScrollValue* scroll = editor->getHorizontalScrollValue ())
		scroll->setValue (0);
	MDataNode* takes = tracks->childAt (0)->getChildNode ();
	const int32 count = takes ? takes->countChildren () : 0;
	for (int32 i = 0; i < count; i++)
		if (auto* take = FCast<MAudioEvent> (takes->childAt (i)); take && take->getClip ())
		{
			const double seconds = 2. * take->getClip ()->getSampleRate ();
			if (i == 0)
				take->setFadeInLength (seconds);
			if (i == 1)
				take->setFadeOutLength (seconds);
			takes->childChanged (take, true);
		}
	auto* arrange = dynamic_cast<PArrangeController*> (editor->getUnitController (0));
	PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
	PTrackList* list = lists && lists->countLists () > 0 ? lists->getList (0) : nullptr;
	if (!list)
		return false;
	list->deselectAll ();
	list->selectTrack (tracks->childAt (2), true);
	list->selectTrack (tracks->childAt (3), true);
	auto action = adoptPtr (new GAction ("Project", "Folding: Tracks To Folder"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	const bool folded = list->handleMessage (message.get ()) == 1;
	if (UWindow* window = mainWindow ())
		window->invalidate ();
	return folded;
}

/** The folder of screensFadesAndFolder selected alone and made an edit
 * group by the Edit menu's command. */
bool screensEditGroupFolder ()
{
	PTimeEditController* editor = projectEditor ();
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	MTrackList* tracks = root ? root->getTrackList () : nullptr;
	auto* arrange = editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
	PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
	PTrackList* list = lists && lists->countLists () > 0 ? lists->getList (0) : nullptr;
	if (!tracks || !list)
		return false;
	MEvent* folder = nullptr;
	for (int32 i = 0; i < tracks->countChildren () && !folder; i++)
		if (tracks->childAt (i)->isTypeOf ("MFolderTrack", true))
			folder = tracks->childAt (i);
	if (!folder)
		return false;
	list->deselectAll ();
	list->selectTrack (folder, true);
	const bool grouped = perform ("Edit", "Toggle Group Tracks");
	if (UWindow* window = mainWindow ())
		window->invalidate ();
	return grouped;
}

UMenu* mainAudioMenu ();

/** The first take's audio event fields opened as a user opens them: the
 * Audio menu's "Event Info...", enabled for the chosen take (the take has a
 * snap point a second in and a fine tune of +7 cents to show). */
void screensAudioEventInfo ()
{
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	MTrackList* tracks = root ? root->getTrackList () : nullptr;
	MEvent* track = tracks && tracks->countChildren () > 0 ? tracks->childAt (0) : nullptr;
	MDataNode* takes = track ? track->getChildNode () : nullptr;
	auto* take = takes && takes->countChildren () > 0 ? FCast<MAudioEvent> (takes->childAt (0)) : nullptr;
	if (!take || !take->getClip ())
		return;
	take->setSnapPoint (take->getClip ()->getSampleRate ());
	take->setPitchFactor (audioutil::centsToRatio (7));
	UMenu* audio = mainAudioMenu ();
	UMenuItem* item = audio ? audio->findItemByTitle (u"Event Info...") : nullptr;
	EXPECT_TRUE (item && item->updateEnabled ()) << "the Audio menu's event info for the chosen take";
	if (!item || !item->updateEnabled ())
		return;
	item->select ();
	PAudioEventInfoPanel* panel = PAudioEventInfoPanel::openPanel ();
	EXPECT_TRUE (panel) << "the event info opened";
	auto* tune = panel && panel->getController () ? panel->getController ()->findValue ("tune") : nullptr;
	EXPECT_TRUE (tune && tune->getValue () == 7) << "the panel shows the chosen take";
}

/** The event selected in the project window's event area as a click
 * selects it; false without the area. */
bool selectInProject (MEvent* event)
{
	PArrangeController* arrange = projectArrange ();
	PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
	auto* view = lists && lists->countLists () > 0 ? FCast<PTrackViewList> (lists->getList (0)->getView ()) : nullptr;
	GSelection* selection = view ? view->getSelection () : nullptr;
	if (!selection || !event)
		return false;
	view->selectionWillChange (selection);
	selection->removeAll ();
	selection->add (event);
	view->selectionDidChange (selection);
	return true;
}

/** The inspector shown (on) for the project's marker track with its
 * section open, or hidden again with the selection emptied; false until
 * the inspector shows the marker track's own view. */
bool screensMarkerInspector (bool on)
{
	PArrangeController* arrange = projectArrange ();
	PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
	PTrackList* list = lists && lists->countLists () > 0 ? lists->getList (0) : nullptr;
	MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	MEvent* track = root ? root->getMarkerTrack () : nullptr;
	if (!list || !track)
		return false;
	PInspectorInfoView* inspector = arrange->getInspector ();
	if (!on)
	{
		if (inspector)
			perform ("Editors", "Show/Hide Inspector");
		list->deselectAll ();
		return true;
	}
	if (!inspector)
	{
		perform ("Editors", "Show/Hide Inspector");
		list->deselectAll ();
		list->selectTrack (track, true);
		return false;
	}
	if (inspector->getTrack () != track)
		return false;
	UExpandView* section = inspector->findSection (u"Standard");
	if (section && !section->isExpanded ())
		section->setExpanded (true);
	return section != nullptr;
}

/** The controller of the project window's info line, when it shows events. */
MEventController* infoLineController ()
{
	PArrangeController* arrange = projectArrange ();
	PSelectionInfoView* info = arrange ? arrange->getSelectionInfo () : nullptr;
	auto* events = info ? FCast<PEventInfoView> (info->getContent ()) : nullptr;
	return events ? events->getController () : nullptr;
}

/** The info line over the first take: its name typed into the line's field
 * renames the take as one undo step, undone again; false until the line
 * shows the take. */
bool screensInfoLineEdit (ScreenRun& run)
{
	PArrangeController* arrange = projectArrange ();
	PSelectionInfoView* info = arrange ? arrange->getSelectionInfo () : nullptr;
	auto* events = info ? FCast<PEventInfoView> (info->getContent ()) : nullptr;
	MEventController* line = events ? events->getController () : nullptr;
	auto* name = line ? FCast<UStringValue> (line->findValue ("name")) : nullptr;
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	if (!name || !root)
		return false;
	MDataNode* takes = root->getTrackList ()->childAt (0)->getChildNode ();
	auto* take = takes ? FCast<MEvent> (takes->childAt (0)) : nullptr;
	const String before = take ? String (take->getNodeName ()) : String ();
	name->setTextAndNotify (u"Lead Vocal");
	GAction* step = root->getActionProcessor ()->getUndoAction ();
	if (!take || String (take->getNodeName ()) != String (u"Lead Vocal") || !step)
		run.failures.push_back ("the info line's name field did not rename the take as one step");
	else if (!root->getActionProcessor ()->undo () || String (take->getNodeName ()) != before)
		run.failures.push_back ("undoing the info line's rename did not bring the take's name back");
	return true;
}

/** The project's time format (the transport device's, as the record panel
 * sets it) in that type; true once the transport shows it. */
bool screensTimeFormat (int32 type)
{
	TransportDevice* device = TransportDevice::instance ();
	TGTransport* transport = TGTransport::current ();
	if (!device || !transport)
		return false;
	if (transport->getDisplayDomain ().getType () != type)
		device->setDisplayFormat (type);
	return transport->getDisplayDomain ().getType () == type;
}

/** The main window in front and its menu bar's Audio menu, as a user
 * reaches it; null without them. */
UMenu* mainAudioMenu ()
{
	UWindow* main = mainWindow ();
	if (!main)
		return nullptr;
	UDesktop::instance ()->bringToFront (main);
	UController* controller = UController::instance ();
	UMenuBar* bar = controller ? controller->getMenuBar () : nullptr;
	return bar ? bar->findMenuByName ("Audio") : nullptr;
}

/** The first take of the first track (chosen) with a fade-out of half a
 * second, and its fade editor opened as a user opens it: the Audio menu's
 * "Fade Editors..." item, enabled for the chosen take; preset 5 shown in
 * its curve. */
PFadeEditor* screensFadeEditor (bool open)
{
	if (!open)
	{
		for (int32 kind : {PFadeEditor::kFadeIn, PFadeEditor::kFadeOut})
			for (PFadeEditor* editor : PFadeEditor::openEditors (kind))
				editor->requestClose ();
		return nullptr;
	}
	MProject* project = MProject::instance ();
	MRoot* root = project ? project->getRoot () : nullptr;
	MTrackList* tracks = root ? root->getTrackList () : nullptr;
	MEvent* track = tracks && tracks->countChildren () > 0 ? tracks->childAt (0) : nullptr;
	MDataNode* takes = track ? track->getChildNode () : nullptr;
	auto* take = takes && takes->countChildren () > 0 ? FCast<MAudioEvent> (takes->childAt (0)) : nullptr;
	if (!take)
		return nullptr;
	if (take->getFadeOutLength () <= 0 && take->getClip ())
	{
		take->setFadeOutLength (0.5 * take->getClip ()->getSampleRate ());
		takes->markChanged (0x3);
		takes->notifyChanged ();
	}
	UMenu* audio = mainAudioMenu ();
	UMenuItem* item = audio ? audio->findItemByTitle (u"Fade Editors...") : nullptr;
	EXPECT_TRUE (item && item->updateEnabled ()) << "the Audio menu's fade editors for the chosen take";
	if (!item || !item->updateEnabled ())
		return nullptr;
	UMenuItem* freeze = audio->findItemByTitle (u"Freeze Edits...");
	EXPECT_TRUE (freeze && !freeze->updateEnabled ()) << "a take without edits has nothing to freeze";
	UMenuItem* bounce = audio->findItemByTitle (u"Bounce Selection...");
	EXPECT_TRUE (bounce && bounce->updateEnabled ()) << "the chosen take can be bounced";
	item->select ();
	const std::vector<PFadeEditor*> opened = PFadeEditor::openEditors (PFadeEditor::kFadeOut);
	EXPECT_EQ (opened.size (), 1u);
	EXPECT_TRUE (PFadeEditor::openEditors (PFadeEditor::kFadeIn).empty ()) << "the take has no fade-in";
	if (opened.empty ())
		return nullptr;
	PFadeEditor* editor = opened.front ();
	EXPECT_EQ (editor->getEvent (), take);
	editor->applyPreset (4);
	return editor;
}

/** The first track's two takes crossfaded over half a second (the second
 * moved back to half a second before the first one's end), and the
 * crossfade editor opened as a user opens it: the Audio menu's "Crossfade
 * Editor..." item, enabled for the chosen take. Closing puts the takes back
 * where they were. */
PCrossfadeEditor* screensCrossfadeEditor (bool open)
{
	static double movedFrom = -1.;
	MProject* project = MProject::instance ();
	MRoot* root = project ? project->getRoot () : nullptr;
	MTrackList* tracks = root ? root->getTrackList () : nullptr;
	MEvent* track = tracks && tracks->countChildren () > 0 ? tracks->childAt (0) : nullptr;
	MDataNode* takes = track ? track->getChildNode () : nullptr;
	auto* first = takes && takes->countChildren () > 1 ? FCast<MAudioEvent> (takes->childAt (0)) : nullptr;
	auto* second = takes && takes->countChildren () > 1 ? FCast<MAudioEvent> (takes->childAt (1)) : nullptr;
	if (!first || !second || !first->getClip ())
		return nullptr;
	const double rate = first->getClip ()->getSampleRate ();
	IPtr<MEditContext> context = IPtr<MEditContext>::adopt (root->createEditContext (track, false));
	auto changed = [takes] {
		takes->markChanged (0x3);
		takes->notifyChanged ();
	};
	if (!open)
	{
		if (PCrossfadeEditor* editor = PCrossfadeEditor::openEditor ())
			editor->requestClose ();
		if (movedFrom >= 0.)
		{
			first->linkCrossfadePartner (nullptr);
			first->setFadeOutLength (0.);
			second->setFadeInLength (0.);
			second->setStart (movedFrom);
			movedFrom = -1.;
			changed ();
		}
		return nullptr;
	}
	if (movedFrom < 0.)
	{
		movedFrom = second->getStart ();
		second->setStart (context->getGlobalEnd (first) - 0.5);
		first->linkCrossfadePartner (second);
		first->setFadeOutLength (0.5 * rate);
		second->setFadeInLength (0.5 * rate);
		changed ();
	}
	UMenu* audio = mainAudioMenu ();
	UMenuItem* item = audio ? audio->findItemByTitle (u"Crossfade Editor...") : nullptr;
	EXPECT_TRUE (item && item->updateEnabled ()) << "the Audio menu's crossfade editor for the chosen take";
	if (!item || !item->updateEnabled ())
		return nullptr;
	item->select ();
	PCrossfadeEditor* editor = PCrossfadeEditor::openEditor ();
	EXPECT_TRUE (editor) << "the crossfade editor opened";
	if (editor)
	{
		MFadeCurveController* curve = editor->getCrossfadeController ()->getCurveController (true);
		if (curve)
			curve->setIntValueAndNotifyByName ("fadePreset5", 1);
		// "selectionFollows": the take view the editor was opened from
		// chooses the crossfade's right take when asked.
		EXPECT_TRUE (editor->getCrossfadeController ()->selectCandidateEvents ())
		    << "the take view the editor came from takes the crossfade's right take";
		EXPECT_TRUE (second->isSelected ()) << "the right take chosen";
	}
	return editor;
}

} // namespace

TEST (ProgramScreens, EveryWindowIsOnTheDisplayWithItsSizeAndTitle)
{
	if (!DesktopPlatform::isDesktop ())
		GTEST_SKIP () << "no display";
	programtest::RunScope runScope;
	vdtest::TempFolder home;
	const char* wanted = std::getenv ("VD_SCREENS_DIR");
	const fs::path pictures = wanted && *wanted ? fs::path (wanted) : home.path () / "screens";
	fs::create_directories (pictures);
	programtest::useFolders (home.path (), VD_SHARE_DIR);
	const fs::path project = home.path () / "Concert";
	fs::create_directories (project);
	chosenFolder () = project.string ();
	setFileDialogRunner (&chooseFolder);
	PSequencerApplication::setSettingsFolderName (u"Velora Dozu", PVeloraLiveApplication::kMajorVersion);
	PSequencerApplication::stepObserver () = dummyDeviceSettings;
	auto preferences = adoptPtr (new GPreferenceManager);
	preferences->setPresetsEnabled (true);
	preferences->setCommandsEnabled (true);
	GPreferenceManager::install (preferences.get ());
	GRecentDocumentPaths::instance ().removeAll ();
	const ProjectDialogs dialogsBefore = ProjectDialogs::current ();

	ScreenRun run (pictures);
	mixdownProgress () = {nullptr, false, &run.script};
	PVeloraLiveApplication* application = nullptr;
	run.script.add ("main window", [] { return mainWindow () && isDrawn (mainWindow ()); });
	run.shown ("start-view", mainWindow);
	run.script.add ("new project", [] { return perform ("File", "New"); });
	run.script.add ("project page", [] {
		PVeloraLiveApplication* app = PVeloraLiveApplication::current ();
		VXMainController* main = app ? app->getMainController () : nullptr;
		return main && main->getSubControllers ().findController ("project");
	});
	// The dummy interface has 2 outputs and the output mode is multitrack:
	// the tracks past them play nowhere, which the transient message tells
	// (pictured, then closed as a click closes it).
	run.messageShown ("silent-tracks");
	// The opened project's window is the active one (keys go there), not an
	// overlay among its views.
	run.script.add ("project window active", [&run] {
		UDesktop* desktop = UDesktop::instance ();
		UWindow* active = desktop ? desktop->getActiveWindow () : nullptr;
		if (!active || active->getWindowType () == UWindow::kOverlayWindow)
			run.failures.push_back (active ? "an overlay view is the active window" : "no window is active");
		return true;
	});
	// The locators from 2 s to 70 s, the cycle left off: the ruler shows
	// their range in every picture of the project page below (the scrolled
	// one starts near 50 s).
	run.script.add ("locators", [] {
		TGTransport* transport = TGTransport::current ();
		return transport && transport->setCycle (TTime (secondsDomain, 2.), TTime (secondsDomain, 70.));
	});
	// A take being recorded: every track armed, the record key; the main
	// window and the record panel are pictured while it runs.
	run.script.add ("armed", [] { return perform ("Edit", "Record Enable All Tracks"); });
	run.script.add ("recording", [] { return perform ("Transport", "Record"); });
	run.script.add ("two seconds recorded", [&run] { return recordedUpTo (run.script, 2.); });
	run.shown ("main-window", mainWindow);
	// Held peaks while the take records, as an engineer watches a level
	// check: "Meters: Hold Peaks" on, every bridge meter's highest level
	// stands above its falling bar; off again, they go at once.
	run.script.add ("meter hold on", [] { return perform ("Mixer", "Meters: Hold Peaks"); });
	run.script.add ("peaks held", [&run] { return screensPeaksHeld (run.failures, true); });
	run.shown ("meter-bridge-hold", mainWindow);
	run.script.add ("meter hold off", [&run] {
		return perform ("Mixer", "Meters: Hold Peaks") && screensPeaksHeld (run.failures, false);
	});
	// The ruler after two zoom steps from the menu command and a page to the
	// right, as the scroll bar moves it.
	run.script.add ("zoom in", [&run] {
		PTimeEditController* editor = projectEditor ();
		if (!editor)
			return false;
		const double before = editor->getTimeScale ()->getUnitsPerPixel ();
		perform ("Zoom", "Zoom In");
		perform ("Zoom", "Zoom In");
		if (!(editor->getTimeScale ()->getUnitsPerPixel () < before))
			run.failures.push_back ("\"Zoom In\" left the ruler's zoom as it was");
		return true;
	});
	run.shown ("main-window-zoomed", mainWindow);
	run.script.add ("page right", [&run] {
		PTimeEditController* editor = projectEditor ();
		UScrollView* scroller = editor ? editor->findScrollView () : nullptr;
		if (!scroller)
			return false;
		UScrollValue* scroll = editor->getHorizontalScrollValue ();
		const int32 before = scroll->getValue ();
		scroll->setValue (before + scroller->getVisibleWidth ());
		if (scroll->getValue () <= before)
			run.failures.push_back ("the project editor did not scroll a page to the right");
		return true;
	});
	run.shown ("main-window-scrolled", mainWindow);
	run.window ("record-panel", [] { perform ("Project", "Record Panel"); }, false);
	// The marker window from the Project menu while the take records: each
	// "Insert Marker" gains a row at once.
	run.window ("marker-window", [] { perform ("Project", "Open Markers"); }, false, true);
	run.script.add ("markers inserted while recording", [&run] {
		const int32 before = markerRows ();
		if (before < 0)
		{
			run.failures.push_back ("the marker window shows no marker table");
			return true;
		}
		for (int32 i = 1; i <= 3; i++)
		{
			perform ("Transport", "Insert Marker");
			if (markerRows () != before + i)
				run.failures.push_back ("\"Insert Marker\" " + std::to_string (i) + " left the marker window at " +
				                        std::to_string (markerRows ()) + " rows");
		}
		// One at the end of the longest reel, 364 days on: its Position
		// shows the three-digit day count whole in its cell.
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		MEvent* track = root ? root->getMarkerTrack () : nullptr;
		if (!track || !track->getChildNode ())
			return false;
		const double year = TTimeDomain::convert (secondsDomain, track->getChildNode ()->getDomain (), 364 * 86400. + 86399.999);
		auto insert = adoptPtr<MCommand> (new MInsertCommand (new MMarkerEvent (year, u"Reel End", 9), track->getChildNode ()));
		const bool inserted = insert->submit (u"Insert Marker", root);
		UpdateHandler::instance ()->flushDeferred (nullptr);
		root->applyPendingUpdates ();
		if (!inserted || markerRows () != before + 4)
			run.failures.push_back ("a marker 364 days on was not listed in the marker window");
		return true;
	});
	run.shown ("marker-window-rows", markerWindow);
	run.script.add ("the marker 364 days on removed", [&run] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		auto* track = root ? FCast<MMarkerTrackEvent> (root->getMarkerTrack ()) : nullptr;
		for (int32 i = 0; track && i < track->countMarkers (); i++)
			if (String (track->markerAt (i)->getNodeName ()) == String (u"Reel End"))
			{
				auto remove = adoptPtr<MCommand> (new MRemoveCommand (track->markerAt (i), track->getChildNode ()));
				if (!remove->submit (u"Remove Marker", root))
					run.failures.push_back ("the marker 364 days on could not be removed");
				return true;
			}
		run.failures.push_back ("the marker 364 days on was not on the marker track");
		return true;
	});
	// The user attributes dialog from the marker window's "Columns" menu
	// ("Define User Attributes..."): an attribute added, renamed in its cell
	// and given a type from its popup.
	run.window ("user-attributes", [] {
		UWindow* window = markerWindow ();
		if (auto* panel = window ? dynamic_cast<PMarkerPanelController*> (window->getController ()) : nullptr)
			panel->getValues ()->setIntValueAndNotify (PMarkerPanelController::kConfigureAttributes,
			                                           MarkerAttributeConfigurationValue::kDefineUserAttributesTag);
	}, false, true);
	run.script.add ("user attribute edited", [&run] {
		UDesktop* desktop = UDesktop::instance ();
		UWindow* window = desktop ? desktop->findWindowByControllerClass ("PUserAttributeController") : nullptr;
		auto* dialog = window ? dynamic_cast<PUserAttributeController*> (window->getController ()) : nullptr;
		if (!dialog)
		{
			run.failures.push_back ("the user attributes dialog has no controller");
			return true;
		}
		dialog->findValue ("AddButton")->setValueAndNotify (1);
		dialog->getDefinition ()->rename (0, u"Mic Position");
		dialog->getDefinition ()->chooseType (0, kMarkerAttributeYesNo);
		PMarkerAttributeSettings* settings = dialog->getDefinition ()->getSettings ();
		if (!settings || !settings->findIDString (u"Mic Position", kMarkerAttributeYesNo, true))
			run.failures.push_back ("the dialog's name and type edits did not reach the project's attributes");
		return true;
	});
	run.shown ("user-attributes-edited", [] {
		UDesktop* desktop = UDesktop::instance ();
		return desktop ? desktop->findWindowByControllerClass ("PUserAttributeController") : nullptr;
	});
	run.script.add ("user attributes closed", [] {
		UDesktop* desktop = UDesktop::instance ();
		if (UWindow* window = desktop ? desktop->findWindowByControllerClass ("PUserAttributeController") : nullptr)
			window->close ();
		return true;
	});
	run.script.add ("marker window closed", [] {
		if (UWindow* window = markerWindow ())
			window->close ();
		return !markerWindow () || !markerWindow ()->isVisible ();
	});
	// The marker track in the track list (the Project menu's "Show Marker
	// Track"): the three markers as pennants, a cycle marker over the take
	// under its title bar, and the track's header with its menus.
	run.script.add ("marker track shown", [&run] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		MEvent* track = root ? root->getMarkerTrack () : nullptr;
		if (!track || !track->getChildNode ())
			return false;
		auto* cycle = new MRangeMarkerEvent (0.5, 5.5, u"Verse", 1);
		auto* solo = new MMarkerEvent (4.5, u"Solo", 4);
		for (MEvent* marker : {static_cast<MEvent*> (cycle), static_cast<MEvent*> (solo)})
		{
			auto insert = adoptPtr<MCommand> (new MInsertCommand (marker, track->getChildNode ()));
			if (!insert->submit (u"Insert Marker", root))
				run.failures.push_back ("a marker could not be inserted");
		}
		return perform ("Project", "Show Marker Track");
	});
	run.shown ("marker-track", mainWindow);
	// The "Solo" marker selected: the info line shows the marker's fields.
	run.script.add ("marker selected", [] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		auto* track = root ? FCast<MMarkerTrackEvent> (root->getMarkerTrack ()) : nullptr;
		MMarkerEvent* solo = nullptr;
		for (int32 i = 0; track && i < track->countMarkers (); i++)
			if (String (track->markerAt (i)->getNodeName ()) == String (u"Solo"))
				solo = track->markerAt (i);
		if (!solo || !selectInProject (solo))
			return false;
		MEventController* line = infoLineController ();
		return line && line->isTypeOf ("MMarkerEventController", true) && line->findValue ("id") &&
		       line->findValue ("id")->getValue () == 4;
	});
	run.shown ("marker-info-line", mainWindow);
	// The marker track's inspector: its header controls and the steppers.
	run.script.add ("marker inspector shown", [] { return screensMarkerInspector (true); });
	run.shown ("marker-steppers", mainWindow);
	run.script.add ("marker inspector hidden", [] { return screensMarkerInspector (false); });
	run.script.add ("marker track hidden", [] { return perform ("Project", "Show Marker Track"); });
	// The signature track in the track list: 3/4 from bar 3 and 6/8 from
	// bar 5 as flags, the bar numbers along the row.
	run.script.add ("signature track shown", [&run] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		auto* track = root ? FCast<MSignatureTrackEvent> (root->getSignatureTrack ()) : nullptr;
		if (!track)
			return false;
		for (auto [bar, n, d] : {std::tuple<int64, int16, int16> {2, 3, 4}, {4, 6, 8}})
		{
			auto insert = adoptPtr<MCommand> (new MInsertCommand (new MTimeSignatureEvent (bar, n, d), track->getChildNode ()));
			if (!insert->submit (u"Add Signature", root))
				run.failures.push_back ("a signature could not be added");
		}
		return perform ("Project", "Show Signature Track");
	});
	run.shown ("signature-track", mainWindow);
	// The 3/4 change selected: the info line shows its bar (3) and signature.
	run.script.add ("signature selected", [] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		auto* track = root ? FCast<MSignatureTrackEvent> (root->getSignatureTrack ()) : nullptr;
		MSignatureTrackNode* node = track ? track->getSignatureNode () : nullptr;
		if (!node || node->countChildren () < 2 || !selectInProject (node->signatureAt (1)))
			return false;
		MEventController* line = infoLineController ();
		return line && line->isTypeOf ("MSignatureEventController", true) && line->findValue ("bar") &&
		       line->findValue ("bar")->getValue () == 3;
	});
	run.shown ("signature-info-line", mainWindow);
	// Both musical rows at once, as a project with a song's form and its
	// metre shows them: the markers above, the signatures and bar numbers
	// below.
	run.script.add ("marker track shown again", [] { return perform ("Project", "Show Marker Track"); });
	run.shown ("musical-tracks", mainWindow);
	run.script.add ("marker track hidden again", [] { return perform ("Project", "Show Marker Track"); });
	run.script.add ("signature track hidden", [] { return perform ("Project", "Show Signature Track"); });
	// The transport bar as a window of its own, while the take records.
	run.window ("transport-window", [] { TransportWindowFactory::instance ().newWindow (nullptr); }, false);
	run.script.add ("stopped", [] { return perform ("Transport", "Stop"); });
	run.script.add ("takes written", takesWritten);
	// A second take of every track from 5 s, then one take selected and
	// one muted, pictured from the start at 60 pixels a second, as an
	// engineer sees the project after a few songs.
	run.script.add ("second take", [] {
		TGTransport* transport = TGTransport::current ();
		return transport && transport->locate (TTime (secondsDomain, 5.)) && perform ("Transport", "Record");
	});
	run.script.add ("three seconds more", [&run] { return recordedUpTo (run.script, 8.) && perform ("Transport", "Stop"); });
	run.script.add ("second takes written", takesWritten);
	run.script.add ("takes selected and muted", [] { return screensMarkTakes (); });
	run.shown ("project-takes", mainWindow);
	// The cycle from 6 s to 9 s switched on: the ruler's band and the
	// shading across every row of the track area; then off again, the
	// locators back where they were, before anything records again.
	run.script.add ("cycle on", [] {
		TGTransport* transport = TGTransport::current ();
		return transport && transport->setCycle (TTime (secondsDomain, 6.), TTime (secondsDomain, 9.)) &&
		       perform ("Transport", "Cycle") && transport->isCycleSwitchedOn ();
	});
	run.shown ("project-cycle", mainWindow);
	run.script.add ("cycle off", [] {
		TGTransport* transport = TGTransport::current ();
		return transport && perform ("Transport", "Cycle") && !transport->isCycleSwitchedOn () &&
		       transport->setCycle (TTime (secondsDomain, 2.), TTime (secondsDomain, 70.));
	});
	run.script.add ("info line renames the take", [&run] { return screensInfoLineEdit (run); });
	// The project's time format in timecode: the info line's start, end,
	// length and offset read in it as the transport's displays do; then
	// seconds again.
	run.script.add ("time format timecode", [] { return screensTimeFormat (TTimeDomain::kFrames30); });
	run.shown ("info-line-timecode", mainWindow);
	run.script.add ("time format seconds", [] { return screensTimeFormat (TTimeDomain::kSeconds); });
	run.window ("audio-event-info", [] { screensAudioEventInfo (); }, false);
	run.script.add ("soloed and muted", [&run] { return screensSoloAndMute (run, true); });
	run.shown ("track-solo-mute", mainWindow);
	run.script.add ("solo and mute off", [&run] { return screensSoloAndMute (run, false); });
	// The inspector beside the track headers: the second track's name,
	// input, output and switches, its inserts and its sends.
	run.script.add ("inspector shown", [] { return screensInspector (true); });
	run.shown ("track-panel", mainWindow);
	// Its channel section half-way open behind the curtain of its content.
	run.script.add ("inspector channel opening", [] { return screensInspectorCurtain (false); });
	run.shown ("track-panel-opening", mainWindow);
	run.script.add ("inspector channel opened", [] { return screensInspectorCurtain (true); });
	// Its channel section: the level and the EQ's curve with a dot a band.
	run.script.add ("inspector channel EQ", [] { return screensInspectorEq (true); });
	run.shown ("track-panel-eq", mainWindow);
	run.script.add ("inspector sections back", [] { return screensInspectorEq (false); });
	run.script.add ("inspector hidden", [] { return screensInspector (false); });
	// The fade editor of a take's fade-out, from our skin's template.
	run.window ("fade-editor", [] { screensFadeEditor (true); }, false);
	run.script.add ("fade editor closed", [] {
		screensFadeEditor (false);
		return true;
	});
	// The crossfade editor of two takes, from our skin's template.
	run.window ("crossfade-editor", [] { screensCrossfadeEditor (true); }, false);
	run.script.add ("crossfade editor closed", [] {
		screensCrossfadeEditor (false);
		return true;
	});
	// A right click on the event area with a modifier key, as the window
	// hands it on: the tool popup with the project editor's tools. (The
	// run holds no key: the popup-toolbox flag, off in this edition, is
	// turned on for the click, which then opens the popup as Ctrl and a
	// right click do.)
	run.window ("tool-popup", [] {
		PTimeEditController* editor = projectEditor ();
		auto* arrange = editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
		PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
		UView* events = lists && lists->countLists () > 0 ? lists->getList (0)->getView () : nullptr;
		if (UWindow* window = mainWindow (); window && events)
		{
			const int32 flag = isPopupToolboxOnRightClick ();
			setPopupToolboxOnRightClick (1);
			auto click = adoptPtr (window->newWindowMessage ("RightMouseClick"));
			click->setObject ("MouseView", events, false);
			click->setObject ("Position", new UPoint (200, 200), true);
			window->sendToController (click.get ());
			setPopupToolboxOnRightClick (flag);
		}
	}, false);
	// The range tool's selection over four tracks of the takes.
	run.script.add ("range selected", [] { return screensRangeSelection (false); });
	run.shown ("range-selection", mainWindow);
	run.window ("range-info-line", [] { screensRangeInfoLine (); }, false);
	// The project overview below the tracks with the editor on a part of
	// its range: the zone covers that part only. The editor's range comes
	// back afterwards.
	auto shownRange = std::make_shared<std::pair<TTime, TTime>> ();
	run.script.add ("overview zone on a part", [&run, shownRange] {
		auto* editor = dynamic_cast<MTimeEditController*> (projectEditor ());
		if (!editor || !editor->getLeftTimeValue () || !editor->getRightTimeValue ())
			return false;
		UView* frame = editor->getOverviewFrame ();
		if (!frame || frame->getWindow () != mainWindow ())
			run.failures.push_back ("the project overview is not in the main window");
		*shownRange = {editor->getLeftTimeValue ()->getTime (), editor->getRightTimeValue ()->getTime ()};
		// The strip spans the editor's whole range (the project's length,
		// well past the takes): its first third.
		TTime start, end;
		if (!editor->getStartTime (start) || !editor->getEndTime (end) || !(end.seconds () > start.seconds ()))
			return false;
		const double third = (end.seconds () - start.seconds ()) / 3.;
		return editor->setVisibleRange (start, TTime (secondsDomain, start.seconds () + third), true, false, 0);
	});
	run.shown ("main-window-overview", mainWindow);
	run.script.add ("editor range back", [shownRange] {
		PTimeEditController* editor = projectEditor ();
		return editor && editor->setVisibleRange (shownRange->first, shownRange->second, true, false, 0);
	});
	// The project window of its own (the live program opens none; the
	// sequencer's component does) on the short project: its time and its
	// overview strip reach as far as the takes and their margin, not over
	// the project's two hours.
	auto ownWindow = std::make_shared<std::pair<UWindow*, UWindow*>> (nullptr, nullptr);
	run.script.add ("project window of its own: open", [ownWindow] {
		ownWindow->first = mainWindow ();
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		auto* document = root ? dynamic_cast<CmObject*> (root->getDocument ()) : nullptr;
		ownWindow->second = document ? FCast<UWindow> (PArrangeController::openProjectWindow (document, nullptr)) : nullptr;
		return ownWindow->second != nullptr;
	});
	run.shown ("project-window-own", [ownWindow] { return ownWindow->second; });
	run.script.add ("project window of its own: reach", [&run, ownWindow] {
		GEditController* edit = GEditController::toEditController (ownWindow->second->getController ());
		auto* timeEdit = edit ? FCast<MTimeEditController> (edit) : nullptr;
		TTime start, end;
		if (!timeEdit || !timeEdit->getDataRange (start, end) || end.seconds () > 120.)
			run.failures.push_back ("the project window of its own reaches past its short project");
		ownWindow->second->doClose ();
		if (UDesktop* desktop = UDesktop::instance (); desktop && ownWindow->first)
			desktop->setMainWindow (ownWindow->first);
		return true;
	});
	run.script.add ("project window of its own: closed",
	                [ownWindow] { return !shownWindows ().count (ownWindow->second) && mainWindow () == ownWindow->first; });
	run.script.add ("select tool again", [] { return screensRangeSelection (true); });
	run.window ("settings", [] { perform ("Project", "Settings"); }, false);
	// The first command of the category the dialog opens on ("Audio") with
	// four keys besides its own: the Keys column shows their long text
	// whole. Its own keys come back when the dialog closes.
	auto keptKeys = std::make_shared<std::vector<UKeyCode>> ();
	auto longKeysCommand = [] () -> GCommand* {
		GCommandCategory* audio = GCommandManager::instance ().findCategory ("Audio");
		return audio && audio->countCommands () > 0 ? audio->getCommand (0) : nullptr;
	};
	run.window ("key-commands", [keptKeys, longKeysCommand] {
		GCommandManager& manager = GCommandManager::instance ();
		if (GCommand* command = longKeysCommand ())
		{
			std::vector<GKeyCommand*> keys;
			manager.collectKeys (command->getCategory ().text8 (), command->getName ().text8 (), keys);
			for (GKeyCommand* key : keys)
				keptKeys->push_back (key->getKey ());
			for (const UKeyCode& key : {UKeyCode (u'b', 0, kCommandModifier | kShiftModifier | kOptionModifier),
			                            UKeyCode (0, kVKeyF1 + 11, kCommandModifier | kOptionModifier),
			                            UKeyCode (0, kVKeyF1 + 10, kShiftModifier | kOptionModifier),
			                            UKeyCode (u'5', 0, kCommandModifier | kShiftModifier | kOptionModifier)})
			{
				// The program's manager is locked once it started: opened
				// for these keys alone.
				const int32 flags = manager.getFlags ();
				manager.setFlags (GCommandManager::kLocked, false);
				manager.addKey (command->getCategory ().text8 (), command->getName ().text8 (), key);
				manager.setFlags (flags & GCommandManager::kLocked, true);
			}
		}
		perform ("File", "Key Commands");
	}, false, true);
	// "Show Macros": the window grows by the macro controls, whole inside it.
	auto keyCommandsWindow = [] () -> UWindow* {
		for (UWindow* window : shownWindows ())
			if (dynamic_cast<GCommandEditController*> (window->getController ()))
				return window;
		return nullptr;
	};
	run.script.add ("key-commands: show macros", [keyCommandsWindow] {
		UWindow* window = keyCommandsWindow ();
		UValue* show = window ? window->getController ()->findValue ("showMacros") : nullptr;
		if (show)
			show->setValueAndNotify (show->getValue () + 1);
		return true;
	});
	run.shown ("key-commands-macros", keyCommandsWindow);
	run.script.add ("key-commands: closed", [keyCommandsWindow, keptKeys, longKeysCommand] {
		if (UWindow* window = keyCommandsWindow ())
			window->close ();
		if (GCommand* command = longKeysCommand ())
		{
			GCommandManager& manager = GCommandManager::instance ();
			const int32 flags = manager.getFlags ();
			manager.setFlags (GCommandManager::kLocked, false);
			manager.removeCommandKeys (command->getCategory ().text8 (), command->getName ().text8 ());
			for (const UKeyCode& key : *keptKeys)
				manager.addKey (command->getCategory ().text8 (), command->getName ().text8 (), key);
			manager.setFlags (flags & GCommandManager::kLocked, true);
		}
		return true;
	});
	// The File menu's "Appearance...": the preferences dialog at its
	// "Appearance" folder's "General" page, then its "Meters" and "Work
	// Area" pages.
	run.shown ("track-headers-vu-before", mainWindow);
	run.window ("appearance", [] { perform ("File", "Appearance"); }, true, true);
	// It opens on a page of settings, never on the folder's empty
	// "Select an entry..." page.
	run.script.add ("appearance: opens on the general page", [&run] {
		auto* editor = dynamic_cast<GPreferenceEditor*> (preferencesWindow ());
		UView* page = editor ? editor->getCurrentPage () : nullptr;
		if (!page || page->countChildren () == 0)
			run.failures.push_back ("File / Appearance... opens on an empty page");
		return true;
	});
	run.script.add ("appearance: meters page",
	                [&run] { return screensPreferencePage (run.failures, "PLookAudioMeterPreference"); });
	run.shown ("appearance-meters", preferencesWindow);
	run.script.add ("appearance: VU colour applied", [&run] { return screensMeterColour (run.failures); });
	run.script.add ("appearance: work area page",
	                [&run] { return screensPreferencePage (run.failures, "PPrefWorkspaceLook"); });
	run.shown ("appearance-work-area", preferencesWindow);
	// The record preferences: the pre-record time and the large files.
	run.script.add ("appearance: record audio page", [&run] {
		return screensPreferenceFolder (run.failures, {String (u"Record"), String (u"Audio")});
	});
	run.shown ("preferences-record-audio", preferencesWindow);
	// The mixer's preferences on the KPX page.
	run.script.add ("appearance: kpx page",
	                [&run] { return screensPreferenceFolder (run.failures, {String (u"KPX")}); });
	run.shown ("preferences-kpx", preferencesWindow);
	// The transport's page: its four switches and the wind speed options.
	run.script.add ("appearance: transport page",
	                [&run] { return screensPreferenceFolder (run.failures, {String (u"Transport")}); });
	run.shown ("preferences-transport", preferencesWindow);
	// The General page with the switch of network messaging, off.
	run.script.add ("appearance: general page with network messaging", [&run] {
		auto* editor = dynamic_cast<GPreferenceEditor*> (preferencesWindow ());
		std::vector<GTreeEntry*> rows;
		if (editor)
			editor->collectRows (rows);
		for (GTreeEntry* row : rows)
		{
			if (row->getName () != String (u"General"))
				continue;
			editor->selectEntry (row);
			if (UView* page = editor->getCurrentPage ())
				for (int32 i = 0; i < page->countChildren (); i++)
					if (page->getChildAt (i)->getName () == String (u"Find other instances on the local network"))
						return true;
		}
		run.failures.push_back ("no General page with the network messaging switch");
		return true;
	});
	run.shown ("preferences-general", preferencesWindow);
	run.script.add ("appearance closed", [] {
		if (UWindow* window = preferencesWindow ())
			UWindow::postClose (window);
		return true;
	});
	run.script.add ("appearance gone", [] { return preferencesWindow () == nullptr; });
	run.shown ("track-headers-vu-after", mainWindow);
	// The project's notepad with the notes an engineer keeps on a session.
	run.window ("notepad", [] {
		MProject* open = MProject::instance ();
		if (MRoot* root = open ? open->getRoot () : nullptr)
			if (UTextEditorBuffer* notes = getNotepadBuffer (root, true); notes && notes->isEmpty ())
				notes->setText (u"Take 1: full band, vocal 20 cm off the mic.\nTake 2: bass DI hums, try the ground lift.");
		perform ("Project", "Notepad");
	}, false);
	// The studio setup ("Devices" / "Studio Setup..."): the studio's devices
	// as a tree, the selected device's own settings beside it.
	run.window ("studio-setup", [] { perform ("Devices", "Setup"); }, true);
	// The mixer window (the sequencer's "Devices" / "Mixer"): a channel with
	// our EQ loaded, a second send on and the fader down.
	run.script.add ("mixer channel set up", [] { return setUpFirstChannel (); });
	run.window ("mixer", [] { perform ("Devices", "Mixer"); }, false, true);
	// Its context menu's "Link Channels" on the first two channels: the link
	// setup, cancelled.
	run.window ("link-setup", [] {
		screensSelectTwoChannels (true);
		perform ("Mixer", "Link Channels");
	}, true);
	run.script.add ("link setup closed", [] {
		screensSelectTwoChannels (false);
		return true;
	});
	// The routing editor of the first strip's EQ insert, from its slot's
	// input-arrangement menu ("Open Routing Editor...").
	run.window ("routing-editor", [] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		KPXChannel* track = mixer ? mixer->getAudioChannel (0) : nullptr;
		ASlot* slot = track && track->getInsertFolder () ? track->getInsertFolder ()->getSlot (0) : nullptr;
		if (UValue* menu = slot ? slot->getValueByPath ("inputArrangement") : nullptr)
			menu->setValueAndNotify (KPXArrangementValue::kRoutingEditorTag);
	}, true);
	// A rack window: a slot view of our skin's "KPXInsertSlot" for every
	// insert of the first strip (the mixer opens one for an instrument
	// rack, which this edition's table leaves without slots).
	run.window ("rack", [] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		KPXChannel* track = mixer ? mixer->getAudioChannel (0) : nullptr;
		ASlotFolder* inserts = track ? track->getInsertFolder () : nullptr;
		if (!inserts)
			return;
		auto* rack = new ASlotFolderWindow (inserts, u"Track 001 - Inserts");
		if (UWindow* window = rack->setWindowType (UBaseView::kPanel, false, true))
			window->setTitle (u"Track 001 - Inserts");
		rack->release ();
	}, false);
	// The first strip's EQ in its editor window, the header from our skin:
	// the device's switch and name, and the name of its current program in
	// the program name field (shown, not edited there).
	run.window ("plugin-editor", [] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		KPXChannel* track = mixer ? mixer->getAudioChannel (0) : nullptr;
		ASlotFolder* inserts = track ? track->getInsertFolder () : nullptr;
		auto* insert = inserts ? FCast<APluginSlot> (static_cast<FObject*> (inserts->getSlot (0))) : nullptr;
		PDeviceNode* device = insert ? insert->getSlotDevice () : nullptr;
		if (UValue* edit = device ? device->getValueByPath ("edit") : nullptr)
			edit->setValueAndNotify (1);
		// A document window opens below the floating mixer, which covers
		// where it opens: beside the mixer it shows whole.
		for (UWindow* shown : shownWindows ())
			if (std::u16string (shown->getTitle ()).find (u": Ins. 1") != std::u16string::npos)
				shown->setPosition (UPoint (40, 120));
	}, false, true);
	run.script.add ("plugin editor's program name field", [&run] {
		struct : UViewFilter
		{
			using UViewFilter::matches;
			bool matches (UView* view) const override { return view->isTypeOf ("QuarrowProgramEdit"); }
		} field;
		UWindow* editor = nullptr;
		for (UWindow* shown : shownWindows ())
			if (shown->findView (&field, true))
				editor = shown;
		if (!editor)
			run.failures.push_back ("the plug-in editor's header shows no program name field");
		else
			editor->close ();
		return true;
	});
	// A drag of the first strip's EQ insert over its second insert.
	run.script.add ("slot drag over a strip", [] { return screensSlotDrag (false); });
	run.shown ("mixer-slot-drag", [] {
		UWindow* window = nullptr;
		firstStripSlotViews (&window);
		return window;
	});
	run.script.add ("slot drag left", [] { return screensSlotDrag (true); });
	// The strip's displays enlarged one after another, then the popup and
	// the mixer closed.
	for (const char8* display : {"EqualizerDisplay", "CompressorDisplay", "InputFilterDisplay"})
	{
		run.script.add (std::string (display) + " enlarged", [display] { return openDisplayPopup (display); });
		run.shown (std::string ("mixer-") + display + "-popup",
		           [] { return static_cast<UWindow*> (EquipmentDisplayBase::findOpenPopup ()); });
	}
	// The enlarged equaliser with the mouse on its third band: its info box.
	run.script.add ("EqualizerDisplay enlarged, a band under the mouse", [] {
		if (!openDisplayPopup ("EqualizerDisplay"))
			return false;
		struct : UViewFilter
		{
			using UViewFilter::matches;
			bool matches (UView* view) const override { return view->isTypeOf ("EqualizerDisplay"); }
		} filter;
		auto* inner = static_cast<EqualizerDisplay*> (EquipmentDisplayBase::findOpenPopup ()->findView (&filter, true));
		UPoint at;
		if (!inner || !inner->bandPosition (2, at))
			return false;
		inner->onMouseEnter (at);
		inner->onMouseMove (at);
		return inner->getSelectedBand () == 2;
	});
	run.shown ("mixer-EqualizerDisplay-popup-band", [] { return static_cast<UWindow*> (EquipmentDisplayBase::findOpenPopup ()); });
	// The track mixer's strips narrow, then wide again and scrolled to the
	// last strip.
	run.script.add ("mixer strips narrow", [] {
		EquipmentDisplayBase::closePopup ();
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		if (!mixer)
			return false;
		mixer->setTargetValue (PTrackMixerDevice::kTargetAll, "viewWidth", 0, true);
		return true;
	});
	run.script.add ("mixer strips narrowed", [] { return screensStripWidths () == 40; });
	run.shown ("mixer-narrow", [] {
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		return mixer ? mixer->getWindow () : nullptr;
	});
	run.script.add ("mixer strips wide and scrolled", [] {
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		if (!mixer)
			return false;
		mixer->setTargetValue (PTrackMixerDevice::kTargetAll, "viewWidth", 1, true);
		return true;
	});
	run.script.add ("mixer strips widened", [] {
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		if (screensStripWidths () != 120 || !mixer || !mixer->getScrollView ())
			return false;
		UValue* position = mixer->getScrollView ()->getHorizontalValue ();
		if (position)
			position->setValueAndNotify (position->getMax ());
		return true;
	});
	run.shown ("mixer-scrolled", [] {
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		return mixer ? mixer->getWindow () : nullptr;
	});
	// The strips expanded with their sends 1 to 4 above the inserts, as the
	// control strip's "Sections" and "Extended" choices show them, send 3
	// of the first strip at its lowest level ("-oo dB"); then back.
	static float sendThreeLevel = 0.f;
	auto firstSend = [] (int32 index) -> ASendSlot* {
		KPXMixerDevice* device = KPXMixerDevice::getInstance ();
		for (int32 i = 0; device && i < device->countChannels (); i++)
			if (auto* channel = FCast<KPXChannel> (static_cast<FObject*> (device->getChannel (i)));
			    channel && channel->getKind () == KPXChannel::kAudioChannel && channel->getSendFolder ())
				return FCast<ASendSlot> (static_cast<FObject*> (channel->getSendFolder ()->getSlot (index)));
		return nullptr;
	};
	auto extendSends = [firstSend] (bool on) {
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		PTrackMixerControlStrip* strip = mixer ? mixer->getControlStrip () : nullptr;
		auto* extended = strip ? dynamic_cast<UStringListValue*> (strip->findValue ("windowExtViewType")) : nullptr;
		UValue* sections = strip ? strip->findValue ("windowViewType") : nullptr;
		ASendSlot* send = firstSend (2);
		if (!extended || !sections || !send)
			return false;
		if (on)
			sendThreeLevel = send->getLevel ();
		send->setLevel (on ? 0.f : sendThreeLevel);
		send->changed (ASlotChange::kLevel);
		if (UValue* position = mixer->getScrollView () ? mixer->getScrollView ()->getHorizontalValue () : nullptr)
			position->setValueAndNotify (0);
		sections->setValueAndNotify (on ? 1 : 0);
		const int32 choice = extended->indexOf (on ? u"Sends 1-4" : u"EQs");
		if (choice < 0)
			return false;
		extended->setValueAndNotify (choice);
		return true;
	};
	run.script.add ("mixer sends 1-4", [extendSends] { return extendSends (true); });
	run.script.add ("mixer sends 1-4 shown", [] {
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		struct : UViewFilter
		{
			using UViewFilter::matches;
			mutable int32 count = 0;
			bool matches (UView* view) const override
			{
				if (view->getName () == String (u"Sends 1-4"))
					count++;
				return false;
			}
		} labels;
		if (!mixer || !mixer->getWindow ())
			return false;
		mixer->getWindow ()->findView (&labels, true);
		return labels.count > 0;
	});
	run.shown ("mixer-sends", [] {
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		return mixer ? mixer->getWindow () : nullptr;
	});
	run.script.add ("mixer sends 1-4 folded", [extendSends] { return extendSends (false); });
	// The "Sections" choice "Show I/O": each strip with its input and output
	// routing above the fader; then back to the plain sections.
	auto showIo = [] (bool on) {
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		PTrackMixerControlStrip* strip = mixer ? mixer->getControlStrip () : nullptr;
		UValue* sections = strip ? strip->findValue ("windowViewType") : nullptr;
		if (!sections)
			return false;
		sections->setValueAndNotify (on ? 3 : 0);
		return true;
	};
	run.script.add ("mixer show i/o", [showIo] { return showIo (true); });
	run.script.add ("mixer show i/o shown", [] {
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		PTrackMixerControlStrip* strip = mixer ? mixer->getControlStrip () : nullptr;
		UValue* sections = strip ? strip->findValue ("windowViewType") : nullptr;
		return sections && sections->getValue () == 3 && mixer->getWindow ();
	});
	run.shown ("mixer-io", [] {
		PTrackMixerWindow* mixer = PTrackMixerWindow::current ();
		return mixer ? mixer->getWindow () : nullptr;
	});
	run.script.add ("mixer show i/o folded", [showIo] { return showIo (false); });
	run.script.add ("mixer closed", [] {
		EquipmentDisplayBase::closePopup ();
		UWindow* mixer = nullptr;
		if (shownDisplay ("EqualizerDisplay", &mixer) && mixer)
			mixer->close ();
		return !shownDisplay ("EqualizerDisplay");
	});
	// The "Patch Bank Editor" of a device's host presets (from its preset
	// choice's menu): the banks and presets, editing on, a bank selected.
	run.window ("patch-bank-editor", [] { screensOpenBankEditor (); }, false);
	// The plug-in information window on the program's services, and on
	// the KPX plug-ins with the manager's columns.
	run.window ("plugin-information-services", [] { screensOpenServicesPage (); }, false);
	run.window ("plugin-information", [] { screensOpenPluginPage (u"KPX Plug-ins"); }, false);
	// The routing window: every channel's chain and the buses joining them.
	run.window ("routing", [] { perform ("Devices", "KPX Routing"); }, false);
	// The connections window from the Devices menu: it opens on the
	// outputs; the engineer turns to the inputs, whose title follows.
	run.script.add ("devices menu offers the connections", [] {
		auto action = adoptPtr (new GAction ("Devices", "KPX Connections"));
		return action->interpret (false) > 0;
	});
	run.window ("connections", [] { perform ("Devices", "KPX Connections"); }, false, true);
	run.script.add ("connections: inputs page", [&run] {
		KPXConnectionsWindow* view = KPXConnectionsWindow::current ();
		if (!view || !view->getWindow ())
		{
			run.failures.push_back ("connections: no window");
			return true;
		}
		auto pick = adoptPtr (new FMessage ("SetActivePane"));
		pick->setInt ("Index", KPXConnectionsController::kInputsPage);
		view->getConnectionsController ()->handleMessage (pick.get ());
		if (narrow (view->getWindow ()->getTitle ()) != "KPX Connections - Inputs")
			run.failures.push_back ("connections: the title is \"" + narrow (view->getWindow ()->getTitle ()) + "\"");
		return true;
	});
	run.shown ("connections-inputs", [] {
		KPXConnectionsWindow* view = KPXConnectionsWindow::current ();
		return view ? view->getWindow () : nullptr;
	});
	// The port choice as its table: the first input bus's pin offered the
	// interface's inputs, each with the buses it feeds now.
	run.window ("port-choice", [] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		KPXChannel* channel = mixer ? mixer->getInputChannel (0) : nullptr;
		auto* bus = channel ? FCast<KpxOpTiroxBus> (channel->getInputBus ()) : nullptr;
		auto value = adoptPtr (new PPortValue (bus ? bus->getPin (0) : nullptr, PPortQuery (PPortQuery::kBothDirections, "audio")));
		value->popupSelector (UPoint (300, 200), nullptr);
	}, true);
	run.script.add ("connections closed", [] {
		if (KPXConnectionsWindow* view = KPXConnectionsWindow::current (); view && view->getWindow ())
			view->getWindow ()->close ();
		return true;
	});
	// Where no port handler owns the buses (an edition without one) the
	// strip also adds buses and offers the bus presets; the add-bus dialog.
	auto routingOwner = std::make_shared<String> ();
	run.script.add ("connections: the window's own buses", [routingOwner] {
		if (const char16* text = KpxIOBusMatrixInformer::getRoutingOwner ())
			routingOwner->assign (text);
		KpxIOBusMatrixInformer::setRoutingOwner (nullptr);
		return true;
	});
	auto editingWindow = std::make_shared<UWindow*> (nullptr);
	run.window ("connections-editing", [editingWindow] {
		auto* view = new KPXConnectionsWindow (KPXMixerDevice::getInstance ());
		*editingWindow = view->setWindowType (UBaseView::kPanel, true, true);
		String title;
		view->getConnectionsController ()->getTitle (title);
		if (*editingWindow)
			(*editingWindow)->setTitle (title.text16 ());
		view->release (); // the window holds the view
	}, false, true);
	run.window ("add-bus", [] {
		auto dialog = IPtr<PAddBusDialog>::adopt (
		    new PAddBusDialog (u"Add Input Bus", u"Mic", true, false));
		String name;
		int32 type = 0;
		int32 count = 0;
		dialog->runAndGetResult (name, type, &count);
	}, true);
	run.script.add ("connections editing closed", [routingOwner, editingWindow] {
		if (*editingWindow)
			(*editingWindow)->close ();
		KpxIOBusMatrixInformer::setRoutingOwner (routingOwner->isEmpty () ? nullptr : routingOwner->text16 ());
		return true;
	});
	// The performance window from the Project menu: the engine's load.
	run.window ("performance", [] { perform ("Devices", "KPX Performance"); }, false, true);
	run.script.add ("performance closed", [&run] {
		KPXPerformanceWindow* view = KPXPerformanceWindow::current ();
		if (!view || !view->getWindow () || !view->hasMeter ())
			run.failures.push_back ("performance: no meter window");
		else
			view->getWindow ()->close ();
		return true;
	});
	// The mixdown of the take: its dialog, confirmed, and its progress
	// window while it renders (the export waits in its progress step until
	// the picture is saved). The written file is not shown in a file
	// browser.
	run.window ("mixdown", [] { perform ("File", "Export Audio Mixdown"); }, true, true);
	run.script.add ("mixdown confirmed", [] {
		VXMixdown::Hooks::current ().reveal = [] (const String&) {};
		// The first step with something written, so its bar shows it.
		VXMixdown::Hooks::current ().progress = [] (UProgressDialog* window, int32 value) {
			if (!window || value <= 0 || mixdownProgress ().window)
				return;
			mixdownProgress ().window = window;
			while (!mixdownProgress ().saved && !mixdownProgress ().script->finished ())
				screencapture::runOnce ();
		};
		// Its OK button, as a click sets it.
		for (UWindow* window : shownWindows ())
			if (auto* dialog = FCast<UStandardDialog> (window))
				if (UControl* ok = dialog->getDefaultControl (); ok && ok->getValue ())
				{
					ok->getValue ()->setValueAndNotify (1);
					return true;
				}
		return false;
	});
	run.script.add ("progress: drawn", [] { return isDrawn (mixdownProgress ().window); });
	run.script.add ("progress: saved", [&run] {
		run.save ("progress", mixdownProgress ().window);
		mixdownProgress ().saved = true;
		return true;
	});
	run.script.add ("mixdown written", [&project] {
		VXMixdown::Hooks::current () = {};
		return !shownWindows ().count (mixdownProgress ().window) && fs::exists (project / "Concert.wav");
	});
	// The engine's full export dialog (the live edition's File menu offers
	// the short one above; the dialog ships in the skin all the same),
	// pictured, then used as a user does by X input (xdotool): a file name
	// typed, "Use Project Audio Folder" chosen in the folder's option menu
	// (it opens on the user's Music folder), the main output ticked in the
	// channel tree (unless it is the chosen one already), Export clicked;
	// libsndfile reads the file it wrote into the project's audio folder.
	run.window ("export-dialog", [&home] {
		fs::create_directories (home.path () / ("folder" + std::to_string (int (SysFolders::kHome))) / "Music");
		openAudioExportPanel ();
	}, false, true);
	run.script.add ("export-dialog: chosen by X input", [] {
		PAudioExportController* controller = exportDialogController ();
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!controller || !mixer)
			return false;
		const std::vector<KPXChannel*> chosen = controller->getSelectedChannels ();
		const bool mainChosen = std::find (chosen.begin (), chosen.end (), mixer->getMainOutputChannel ()) != chosen.end ();
		// The places are the skin's ("AudioExportDialog"); the main output is
		// the third row of the tree ("Stereo" under "Output Channels").
		std::string input = "xdotool mousemove --window $w 250 23 click 1 sleep 0.3 key ctrl+a sleep 0.2 "
		                    "type --delay 40 'Dialog Mix'; xdotool key Tab sleep 0.3; "
		                    "xdotool mousemove --window $w 426 51; sleep 0.4; xdotool click 1; sleep 1; "
		                    "xdotool key Down; sleep 0.3; xdotool key Down; sleep 0.3; xdotool key Return; sleep 0.5";
		if (!mainChosen)
			input += "; xdotool mousemove --window $w 571 103 click 1";
		xInput (input);
		return true;
	});
	run.script.add ("export-dialog: the choices taken", [] {
		PAudioExportController* controller = exportDialogController ();
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!controller || !mixer)
			return false;
		String name;
		controller->getText (PAudioExportTag::kFileName, name);
		const std::vector<KPXChannel*> chosen = controller->getSelectedChannels ();
		if (std::getenv ("VD_SCREENS_TRACE"))
			std::fprintf (stderr, "screens: export-dialog: name %s, project folder %d, %d channels\n",
			              narrow (name.text16 ()).c_str (), int (controller->getIntValue (PAudioExportTag::kPathIsPool)),
			              int (chosen.size ()));
		return name == String (u"Dialog Mix") && controller->getIntValue (PAudioExportTag::kPathIsPool) == 1 &&
		       chosen == std::vector<KPXChannel*> {mixer->getMainOutputChannel ()};
	});
	run.shown ("export-dialog-chosen", [] {
		PAudioExportPanel* panel = PAudioExportPanel::instance ();
		return panel ? panel->getWindow () : nullptr;
	});
	run.script.add ("export-dialog: Export clicked", [] {
		xInput ("xdotool mousemove --window $w 497 374 click 1");
		return true;
	});
	auto exportTicks = std::make_shared<int32> (0);
	// The blocks the dummy device had dropped once the mixdown was
	// rendered: the takes after it may tell a loss of the machine's load
	// only where the device dropped a block since.
	auto droppedAfterMixdown = std::make_shared<int64> (0);
	run.script.add ("export-dialog: the file written", [&project, &run, exportTicks, droppedAfterMixdown] {
		PAudioExportController* controller = exportDialogController ();
		if (!controller || controller->getIntValue (PAudioExportTag::kExportRunning) != 0)
			return false;
		fs::path written;
		std::error_code error;
		for (const auto& entry : fs::recursive_directory_iterator (project, error))
			if (entry.path ().filename ().string ().rfind ("Dialog Mix", 0) == 0 && entry.path ().extension () == ".wav")
				written = entry.path ();
		// A click a loaded machine lost is given again after ten seconds
		// (never while an export runs: there it would cancel it).
		if (written.empty () && ++*exportTicks % 250 == 0)
			xInput ("xdotool mousemove --window $w 497 374 click 1");
		if (written.empty ())
			return false;
		*droppedAfterMixdown = Tirox::DummyDriver::countDroppedBlocks ();
		// libsndfile's own reading: a stereo file of the dialog's rate and
		// width with the take's seconds in it.
		const std::string info = commandOutput ("sndfile-info '" + written.string () + "' 2>&1");
		auto field = [&info] (const std::string& name) {
			const size_t at = info.rfind ("\n" + name);
			return at == std::string::npos ? std::string () : info.substr (at + 1, info.find ('\n', at + 1) - at - 1);
		};
		const std::string format = field ("Format      : 0x");
		const bool pcm24 = format.size () > 4 && format.substr (format.size () - 4) == "0003";
		if (field ("Channels    :") != "Channels    : 2" || field ("Sample Rate :") != "Sample Rate : 48000" || !pcm24 ||
		    std::atoll (field ("Frames      :").c_str () + 13) < 48000)
			run.failures.push_back ("export-dialog: " + written.filename ().string () +
			                        " is no stereo 24-bit file of a second or more at 48 kHz:\n" + info);
		if (written.parent_path ().filename () != "Audio")
			run.failures.push_back ("export-dialog: the file is not in the project's audio folder: " + written.string ());
		return true;
	});
	auto exportWindow = std::make_shared<UWindow*> (nullptr);
	run.script.add ("export-dialog: closing", [exportWindow] {
		PAudioExportPanel* panel = PAudioExportPanel::instance ();
		*exportWindow = panel ? panel->getWindow () : nullptr;
		closeExportDialog ();
		return true;
	});
	run.script.add ("export-dialog: closed", [exportWindow] {
		return !PAudioExportPanel::instance () && !shownWindows ().count (*exportWindow);
	});
	// After the progress window went the main window hears its commands
	// again: a third take from 10 s, started with the record key (Shift
	// Return, through the key table as a key press reaches it) and stopped
	// through the command.
	run.script.add ("record after the mixdown", [&run] {
		TGTransport* transport = TGTransport::current ();
		auto record = adoptPtr (new GAction ("Transport", "Record"));
		auto arm = adoptPtr (new GAction ("Edit", "Record Enable All Tracks"));
		if (record->interpret (false) <= 0 || arm->interpret (false) <= 0)
			run.failures.push_back ("after the mixdown \"Record\" or \"Record Enable All Tracks\" is not enabled");
		return transport && transport->locate (TTime (secondsDomain, 10.)) &&
		       GCommandManager::instance ().performKeyCommand (UKeyCode (0, kVKeyReturn, kShiftModifier));
	});
	run.script.add ("recording after the mixdown", [&run] {
		return recordedUpTo (run.script, 11.) && perform ("Transport", "Stop");
	});
	run.script.add ("third takes written", [&run, droppedAfterMixdown] {
		if (!takesWritten ())
			return false;
		// The engine rendered the mixdown while the device ran on: the
		// takes' pre-record begins after it, with no loss told but those
		// of blocks the device itself dropped since (its thread woke too
		// late on a loaded machine: each such stretch is one loss at most).
		KPXRecorder* recorder = KPXRecorder::instance ();
		const int32 told = recorder->countPreRecordLosses () + recorder->countRecordingLosses ();
		const int64 dropped = Tirox::DummyDriver::countDroppedBlocks () - *droppedAfterMixdown;
		if (told > dropped)
			run.failures.push_back ("the recording after the mixdown told lost samples (" +
			                        std::to_string (recorder->countPreRecordLosses ()) + " before its punch-in, " +
			                        std::to_string (recorder->countRecordingLosses ()) +
			                        " while recording) where the device dropped " + std::to_string (dropped) +
			                        " blocks since the mixdown");
		return true;
	});
	// The event editor from the Project menu on the tracks of the selected
	// takes, then a drag of two takes under way: the copies drawn a second
	// and a row further, the takes themselves in place.
	run.script.add ("takes selected", [] {
		UDesktop::instance ()->bringToFront (mainWindow ());
		return perform ("Edit", "Select All");
	});
	run.window ("event-editor", [] { perform ("Project", "Open Event Editor"); }, false, true);
	run.script.add ("event-editor-drag: dragged", [&run] {
		UWindow* editor = eventEditorWindow ();
		PEventEditorViewer* viewer = editor ? eventEditorViewerOf (editor) : nullptr;
		if (!viewer || !isDrawn (editor))
			return false;
		if (!dragInEventEditor (*viewer))
			run.failures.push_back ("the event editor took no drag of its takes");
		return true;
	});
	// The feedback reaches the display with the window's next pass.
	run.script.add ("event-editor-drag: shown", [] { return ++eventEditorPasses () > 3; });
	run.script.add ("event-editor-drag: saved", [&run] {
		run.save ("event-editor-drag", eventEditorWindow ());
		return true;
	});
	run.script.add ("event-editor: closed", [] {
		UWindow* editor = eventEditorWindow ();
		if (PEventEditorViewer* viewer = editor ? eventEditorViewerOf (editor) : nullptr)
			endDragInEventEditor (*viewer);
		if (editor)
			editor->doClose ();
		return true;
	});
	run.window ("metronome-setup", [] { perform ("Transport", "Metronome Setup"); }, true);
	run.window ("sync-setup", [] { perform ("Transport", "Project Synchronization Setup"); }, true);
	run.window ("project-setup", [] { perform ("Project", "Setup"); }, true);
	run.window ("set-timecode", [] { perform ("Project", "Set Timecode"); }, true);
	// The project's undo history ("Edit"/"History", a key command).
	run.window ("edit-history", [] { perform ("Edit", "History"); }, false);
	// Process Bars from the Edit menu's Range: the first bar where the
	// transport stands, one bar, the signature there.
	run.window ("process-bars", [] { perform ("Edit", "Insert Bars"); }, true);
	// The question of "Add Audio Tracks" (the command acts on the project of
	// the main window, which the panels before left behind).
	run.window ("add-tracks", [] {
		UDesktop::instance ()->bringToFront (mainWindow ());
		perform ("Project", "Add Audio Tracks");
	}, true);
	// The project window's edit dialogs.
	run.window ("repeat-events", [] {
		int32 count = 4;
		bool shared = true;
		runRepeatEventsDialog (count, shared);
	}, true);
	run.window ("lock-attributes", [] {
		int32 bits = 0x5;
		runLockAttributesDialog (bits);
	}, true);
	run.window ("alert", [] {
		runAlert (u"The audio system stopped: the disk is full. Every take up to now is saved.", 0, u"OK");
	}, true);
	// A stop on a full disk, as the recorder and the save tell it: the
	// abort's alert, the takes of a removed record folder waiting for room
	// and the project's failed save joined into it while it shows.
	run.window ("alert-full-disk", [] {
		String waiting (getTranslatedLiteral (KPXRecorder::kRemovedFolderNoRoomMessage));
		waiting.toWideString ();
		waiting.replaceText (u"%s", u"\"/media/Gig/Audio\"", true);
		UController::postNotification (waiting.text16 ());
		UController::postNotification (u"The project could not be saved, because:\nNo space left on device\nThe "
		                               u"previous version of the project has been left unchanged.");
		runAlert (getTranslatedLiteral (KPXRecorder::kDiskFullMessage), 0);
	}, true);
	// The same stop with many takes waiting (a record folder per track),
	// told before the abort and after the save's failure opened the alert:
	// the abort still comes first, and the alert fits the screen, its text
	// scrolling above OK.
	run.window ("alert-full-disk-many", [] {
		for (int32 track = 1; track <= 24; track++)
		{
			String waiting (getTranslatedLiteral (KPXRecorder::kRemovedFolderNoRoomMessage));
			waiting.toWideString ();
			const std::string number = std::to_string (track);
			const std::u16string folder = u"\"/media/Gig/Track " + std::u16string (number.begin (), number.end ()) + u"\"";
			waiting.replaceText (u"%s", folder.c_str (), true);
			UController::postNotification (waiting.text16 ());
		}
		UController::postNotification (getTranslatedLiteral (KPXRecorder::kDiskFullMessage));
		runAlert (u"The project could not be saved, because:\nNo space left on device\nThe previous version of the "
		          u"project has been left unchanged.",
		          0);
	}, true);
	// The questions whose answer could lose work, as the program asks them:
	// saving before a close (Save the default), reverting to the saved file
	// and trashing unused takes (Cancel the default of both).
	run.window ("alert-save", [] {
		PSequencerApplication* application = PSequencerApplication::current ();
		if (auto* project = application ? FCast<PArrangement> (application->getActiveDocument ()) : nullptr)
			PArrangeController::askToSave (*project);
	}, true);
	run.window ("alert-revert", [] { perform ("File", "Revert"); }, true);
	run.window ("alert-trash-unused", [] { VXProjectCommands::askToTrashUnusedFiles (3); }, true);
	// A question with its box for not asking again: the insert slot's, as
	// another plug-in replaces a changed one.
	run.window ("alert-discard-plugin", [] {
		const APluginSlot::DiscardQuestion question = APluginSlot::setDiscardQuestion (nullptr);
		APluginSlot::setDiscardQuestion (question);
		bool notAgain = false;
		if (question)
			question (u"Discard all changes to \"Vocal - Channel EQ\"?", notAgain);
	}, true);
	// A project from the studio's machine: its stage box is not here. The
	// tracks and the main mix keep their connections to the box's ports,
	// which the missing-ports dialog lists with what they fed.
	std::vector<IPtr<PPort>> missingFed;
	run.window ("missing-ports", [&missingFed] {
		PPortRegistry* registry = PPortRegistry::instance ();
		const struct
		{
			const char8* fed;
			bool input;
			const char8* id;
			const char8* user;
		} rows[] = {{"Audio 01", true, "I|Stage Box|In 1", "Vocal"},
		            {"Audio 02", true, "I|Stage Box|In 2", "Acoustic Guitar"},
		            {"Audio 03", true, "I|Stage Box|In 3", nullptr},
		            {"Main Mix", false, "O|Stage Box|Out 1", "Front of House L"}};
		for (const auto& row : rows)
		{
			missingFed.push_back (row.input ? IPtr<PPort>::adopt (new PMultiInput (nullptr, row.fed))
			                                : IPtr<PPort>::adopt (new PMultiOutput (nullptr, row.fed)));
			auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
			descriptor->id.assign (row.id);
			descriptor->type.assign ("audio");
			if (row.user)
				descriptor->userName.assign (row.user);
			registry->connectByDescription (missingFed.back ().get (), descriptor.get ());
		}
		registry->checkMissingPorts (true, nullptr);
		for (auto& port : missingFed)
			port->disconnectAll ();
		missingFed.clear ();
	}, true);
	// The project's takes were on a drive that is not here: the search
	// paths miss them, and the missing-files window lists them over the
	// main window.
	run.window ("missing-files", [&project] {
		MProject* open = MProject::instance ();
		auto* pool = open && open->getRoot () ? FCast<PPool> (open->getRoot ()->getPoolObject ()) : nullptr;
		if (!pool)
			return;
		const fs::path gone = project.parent_path () / "Studio Drive" / "Concert" / "Audio";
		std::vector<PMediaDescriptor*> media;
		for (const char* name : {"Vocal_01.wav", "Acoustic Guitar_01.wav", "Room L_03.wav", "Room R_03.wav"})
		{
			auto path = adoptPtr (new FNPath (FPath::kFile));
			path->setNativePath ((gone / name).string ().c_str ());
			auto medium = adoptPtr (new PMediaDescriptor (path.get ()));
			if (pool->addMedium (medium.get (), pool->getAudioFolderEntry ()))
				media.push_back (medium.get ());
		}
		pool->checkFiles (false, true);
		pool->deleteMedia (media, 0);
	}, true);
	// The project was recorded on a larger interface: its inputs 9 to 12
	// come as missing ports on their input channels, which the dialog lists.
	run.window ("missing-inputs", [] {
		VXAudioPortHandler* ports = VXAudioPortHandler::instance ();
		std::vector<IPtr<PPortDescriptor>> inputs;
		VXAudioPortHandler::readProjectInputs (u"I|Dummy|In 1\nI|Dummy|In 2\nI|Dummy|In 3\nI|Dummy|In 4\n"
		                                       u"I|Dummy|In 5\nI|Dummy|In 6\nI|Dummy|In 7\nI|Dummy|In 8\n"
		                                       u"I|Stage Rack|Mic 9\tChoir Left\nI|Stage Rack|Mic 10\tChoir Right\n"
		                                       u"I|Stage Rack|Mic 11\nI|Stage Rack|Mic 12\tAudience",
		                                       inputs);
		ports->setProjectInputs (inputs);
		ports->updateBuses (true);
		PPortRegistry::instance ()->checkMissingPorts (true, nullptr);
		// The project's inputs back as they were, in the same pass.
		ports->setProjectInputs ({});
		ports->updateBuses (true);
	}, true);
	// The conversion's options, as the pool asks for them.
	run.window ("convert-options", [] {
		PPool::ConvertOptions options = PPool::loadConvertOptions ();
		options.sampleRate = 48000;
		options.sampleWidth = 24;
		PPoolConvertOptionsDialog::run (options);
	}, true);
	// The pool's "Import Audio File": the desktop's file chooser with the
	// audio file types, the mixdown selected and its preview beside the
	// files, then cancelled.
	{
		auto shown = std::make_shared<GtkWidget*> (nullptr);
		const std::string take = (project / "Concert.wav").string ();
		run.script.add ("import-audio: open", [shown, take] {
			CocoaFileSelector::setShowHook ([shown, take] (GtkWidget* dialog) {
				screencapture::chooseFile (dialog, take);
				*shown = dialog;
			});
			ScreenScript::later ([] {
				MProject* open = MProject::instance ();
				auto* pool = open && open->getRoot () ? FCast<PPool> (open->getRoot ()->getPoolObject ()) : nullptr;
				const FileDialogRunner before = getFileDialogRunner ();
				setFileDialogRunner (&CocoaFileSelector::run);
				std::vector<IPtr<PMediaDescriptor>> added;
				if (pool)
					pool->importAudioDialog (added);
				setFileDialogRunner (before);
			});
			return true;
		});
		run.script.add ("import-audio: drawn", [shown, take] {
			return *shown && screencapture::isMapped (*shown) && screencapture::isChosen (*shown, take);
		});
		// The preview shows the chosen take's format once its folder listed.
		run.script.add ("import-audio: previewed", [waited = std::make_shared<int> (0)] { return ++*waited > 40; });
		run.script.add ("import-audio: saved", [&run, shown] {
			run.saveNative ("import-audio", *shown, "Import Audio");
			screencapture::cancelDialog (*shown);
			CocoaFileSelector::setShowHook ({});
			*shown = nullptr;
			return true;
		});
	}
	// The project's colour setup, as a double click on the status line's
	// colour swatch opens it.
	run.window ("color-setup", [] {
		MProject* project = MProject::instance ();
		if (UColorSet* set = getEventColorSet (project ? project->getRoot () : nullptr))
		{
			auto colours = adoptPtr (new PColorMenuController (set));
			colours->runSetup (2);
		}
	}, true);
	// The pool's time dialog.
	run.window ("time-dialog", [] {
		TTime time (secondsDomain, 83.25);
		PGetTimeDialog::run (time, u"Insert at Time");
	}, true);
	// The audio device's own setup, as the audio system setup's "Device
	// Setup" opens it.
	run.window ("device-setup", [] {
		if (PTiroxManager* manager = PTiroxManager::instance ())
			PTiroxDeviceSetupController::runDialog (manager->getCurrentDevice ());
	}, true);
	// The audio interface unplugged: the removed-device dialog names it and
	// offers the drivers; closed here, the device comes back after it.
	run.window ("unplugged-device", [] {
		PTiroxManager* manager = PTiroxManager::instance ();
		if (auto* layer = manager ? static_cast<Tirox::Layer*> (manager->getLayer ()) : nullptr)
			layer->deviceRemoved (layer->getDevice ());
	}, true);
	run.script.add ("the audio device is back", [] {
		PTiroxManager* manager = PTiroxManager::instance ();
		if (!manager)
			return true;
		auto arrived = adoptPtr (new FMessage ("registeredDeviceArrived"));
		manager->receiveMessage (arrived.get ());
		return manager->getCurrentDevice () && manager->getCurrentDevice ()->getLayerDevice ();
	});
	// Track colours: two chosen in the headers, three new tracks coloured
	// by the auto colour mode.
	run.script.add ("tracks coloured", [&run] {
		UDesktop::instance ()->bringToFront (mainWindow ());
		return screensTrackColors (run);
	});
	run.shown ("track-colors", mainWindow);
	// The first track's colour field clicked: the set's swatches, the
	// track's colour marked and named below them.
	run.window ("track-color-popup", [] {
		if (PTrackEventColorField* field = screensTrackColorField ())
			field->openPopup ();
	}, true);
	// Takes stacked in lanes: a fourth take from 10.5 s over the third,
	// which its recording puts one lane up, then the first track shown in
	// lanes from the Project menu, the view on the two takes; "Clean Up
	// Lanes" and hiding the lanes again afterwards.
	run.script.add ("stacked take", [] {
		TGTransport* transport = TGTransport::current ();
		return transport && transport->locate (TTime (secondsDomain, 10.5)) && perform ("Transport", "Record");
	});
	run.script.add ("stacked take recorded", [&run] { return recordedUpTo (run.script, 11.5) && perform ("Transport", "Stop"); });
	run.script.add ("stacked take written", takesWritten);
	run.script.add ("lanes shown", [] { return screensShowLanes (true); });
	run.shown ("project-lanes", mainWindow);
	run.script.add ("lanes cleaned up and hidden", [] { return screensShowLanes (false); });
	run.script.add ("takes faded and tracks in a folder", [] { return screensFadesAndFolder (); });
	run.shown ("project-fades-folder", mainWindow);
	// The folder made an edit group from the Edit menu: its row striped.
	run.script.add ("folder made an edit group", screensEditGroupFolder);
	run.shown ("edit-group-folder", mainWindow);
	run.window ("about", [&application] { application->showAbout (false); }, false);
	run.window ("splash", [&application] { application->showAbout (true); }, false);
	run.script.add ("no questions at the end", [] {
		ProjectDialogs::install ({&dontSave});
		return true;
	});

	application = new PVeloraLiveApplication;
	run.script.start ();
	application->run ();
	run.script.stop ();
	EXPECT_FALSE (application->didStartupFail ());
	EXPECT_TRUE (run.script.finished ()) << "stopped at " << run.script.current ();
	EXPECT_EQ (run.script.failed, "") << "never happened";
	application->release ();

	VXMixdown::Hooks::current () = {};
	ProjectDialogs::install (dialogsBefore);
	mixdownProgress () = {};
	preferences->setCommandsEnabled (false);
	GPreferenceManager::install (nullptr);
	PSequencerApplication::stepObserver () = nullptr;
	PSequencerApplication::setSettingsFolderName (u"", 0);
	setFileDialogRunner (nullptr);
	programtest::clearFolders ();

	for (const std::string& failure : run.failures)
		ADD_FAILURE () << failure;
	for (const ScreenShown& screen : run.screens)
		std::printf ("%-14s %4d x %-4d \"%s\"\n", screen.name.c_str (), screen.width, screen.height, screen.title.c_str ());
}
