// The live edition's commands as a user meets them in the running program,
// headless, with nothing installed by the test: a key with a modifier is
// its command's even when nobody takes the command (it never becomes the
// plain key or reaches anything else), a menu item with no window to open
// is disabled instead of doing nothing, and the project window's time
// views hear their commands ("n" locates the next event edge), and its
// track lists switch the selected tracks' channels ("m", "s", Shift+R);
// the mixer's selection follows the headers', a meter-bridge strip's
// click selects its track's header, and the mixer window's context menu
// links and unlinks the selected channels.
#include "live/livedummytestsupport.h"

#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "editors/timeviews/paudioeventinfopanel.h"
#include "model/context/meditcontext.h"

#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "app/window/parrangecontroller.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/tracklist/ptracklist.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "live/meterbridgeview.h"
#include "live/vxmaincontroller.h"
#include "editors/mixer/kpxperformancewindow.h"
#include "plugins/builtin/ptrackmixerwindow.h"
#include "mixer/kpxchannel.h"
#include "editors/mixerstrip/pchannelstrip.h"
#include "devices/mixer/pmixerchannel.h"
#include "devices/mixer/pmixergroup.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "core/fmessage.h"
#include "core/updatehandler.h"
#include "objects/cmstring.h"
#include "ui/controls/ucontrol.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uscrollview.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "transport/tgtransport.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/icontroller.h"
#include "values/uvalue.h"
#include "ui/desktop/udesktop.h"
#include "devices/studio/pstudio.h"
#include "ui/desktop/uwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

namespace {

int32 commandsCount (const char8* category, const char8* name)
{
	GCommand& last = GCommand::lastCommand ();
	return last.getCategory () == ConstString (category) && last.getName () == ConstString (name) ? 1 : 0;
}

/** The clashes of access keys in the menu and its submenus: two shown
 * items on one letter ("Devices: S on \"Save Mixer Settings...\" and
 * \"Studio Setup...\""). */
void accessKeyClashes (UMenu& menu, const std::string& path, std::vector<std::string>& clashes, int32& keys)
{
	std::map<char16, std::string> taken;
	for (int32 i = 0; i < menu.countItems (); i++)
	{
		UMenuItem* item = menu.getItem (i);
		if (!item || item->isHidden () || item->isSeparator ())
			continue;
		String title (item->getTitle ());
		title.toMultiByte ();
		const std::string text = title.text8 () ? title.text8 () : "";
		if (UMenu* sub = item->getSubMenu ())
			accessKeyClashes (*sub, path + " / " + text, clashes, keys);
		char16 key = item->getAccessKey ();
		if (key >= u'a' && key <= u'z')
			key = char16 (key - u'a' + u'A');
		// An item whose every letter is taken (a long menu) goes without one.
		if (key == 0)
			continue;
		keys++;
		if (auto [at, fresh] = taken.emplace (key, text); !fresh)
			clashes.push_back (path + ": " + char (key) + " on \"" + at->second + "\" and \"" + text + "\"");
	}
}

/** Whether a control of the view or one inside it shows the value. */
bool showsValue (UView* view, UValue* value)
{
	if (auto* control = dynamic_cast<UControl*> (view); control && control->getValue () == value)
		return true;
	for (UView* child : view ? view->getChildren () : std::vector<UView*> ())
		if (showsValue (child, value))
			return true;
	return false;
}

/** Each view of the class in the window's views. */
template <typename View, typename Each>
void viewsOf (UView* view, const Each& each)
{
	if (!view)
		return;
	if (auto* found = dynamic_cast<View*> (view))
		each (found);
	for (UView* child : view->getChildren ())
		viewsOf<View> (child, each);
}

} // namespace

// The run itself, in a process of its own (the program's start-up hooks
// are used up by it); skipped when run by itself.
TEST (LiveCommandsStage, Run)
{
	if (!std::getenv ("VD_COMMANDS_STAGE"))
		GTEST_SKIP () << "a stage of LiveCommands, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string folder = run.projectFolder ("Commands");
	run.chooser.answers = {folder};
	livetest::useSteppedDummy (2, 44100.);
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		if (!root || !root->getDocument ())
			return false;
		UController* controller = UController::instance ();
		GCommandManager& commands = GCommandManager::instance ();
		// Keys with a modifier whose commands nobody takes in this window
		// (Option+S "Zoom to Selection", Command+M "Mute/Unmute Objects",
		// Shift+R "Record Enable" with no track selected): the key is used up by its command and
		// the plain key's command ("Solo", "Mute", "Record Enable All
		// Tracks") does not run.
		struct Case
		{
			char8 letter;
			uint8 modifiers;
			const char8* category;
			const char8* name;
		};
		const Case cases[] = {
		    {'s', kOptionModifier, "Zoom", "Zoom to Selection"},
		    {'m', kCommandModifier, "Edit", "Mute/Unmute Objects"},
		    {'r', kShiftModifier, "Edit", "Record Enable"},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE (c.name);
			const UKeyCode key = livetest::letterKey (c.letter, c.modifiers);
			GKeyCommand* bound = commands.findKeyCommand (key);
			EXPECT_TRUE (bound && bound->getName () == ConstString (c.name)) << "the edition binds the key";
			EXPECT_EQ (GAction (c.category, c.name).interpret (false), 0) << "nobody takes it here";
			EXPECT_TRUE (controller->dispatchKeyDown (key)) << "the key is its command's";
			controller->dispatchKeyUp (key);
			EXPECT_EQ (commandsCount (c.category, c.name), 1) << "its command was asked";
		}
		// The plain key nobody takes goes on (the platform may use it).
		const UKeyCode plain = livetest::letterKey ('s', 0);
		EXPECT_FALSE (controller->dispatchKeyDown (plain));
		controller->dispatchKeyUp (plain);

		// "KPX Performance" (the Project menu) opens the performance window
		// on the mixer's load; asked again, the open one comes to the front
		// and no second opens.
		UDesktop* desktop = UDesktop::instance ();
		const int32 windows = desktop ? desktop->countWindows () : 0;
		GCommand* performance = commands.findCommand ("Devices", "KPX Performance");
		EXPECT_TRUE (performance);
		EXPECT_GT (GAction ("Devices", "KPX Performance").interpret (true), 0);
		EXPECT_GT (GAction ("Devices", "KPX Performance").interpret (false), 0);
		KPXPerformanceWindow* shown = KPXPerformanceWindow::current ();
		EXPECT_TRUE (shown && shown->getWindow ());
		EXPECT_TRUE (shown && shown->hasMeter ()) << "the skin's \"PerformanceMeter\" is built";
		// Its load in words beside the bar: a control of the mixer's
		// "cpuLoadText", a percentage ("Off" without a running engine).
		UValue* loadText = KPXMixerDevice::getInstance () ? KPXMixerDevice::getInstance ()->getValueByPath ("cpuLoadText") : nullptr;
		EXPECT_TRUE (loadText && showsValue (shown, loadText)) << "the load's number is shown";
		if (loadText)
		{
			String words;
			loadText->toString (words);
			const std::string said (words.text8 ());
			EXPECT_TRUE (said == "Off" || (said.size () > 2 && said.substr (said.size () - 2) == " %")) << said;
		}
		EXPECT_EQ (desktop ? desktop->countWindows () : 0, windows + 1);
		EXPECT_GT (GAction ("Devices", "KPX Performance").interpret (false), 0);
		EXPECT_EQ (KPXPerformanceWindow::current (), shown);
		EXPECT_EQ (desktop ? desktop->countWindows () : 0, windows + 1);
		if (shown && shown->getWindow ())
			shown->getWindow ()->close ();


		// "Plug-in Information" (the Devices menu) opens the studio's panel
		// although the edition offers no panel strip; asked again, the open
		// window comes to the front.
		EXPECT_TRUE (commands.findCommand ("Devices", "Plug-in Information"));
		const int32 before = desktop ? desktop->countWindows () : 0;
		EXPECT_GT (GAction ("Devices", "Plug-in Information").interpret (false), 0) << "its item is enabled";
		EXPECT_GT (GAction ("Devices", "Plug-in Information").interpret (true), 0);
		UWindow* information =
		    PStudio::current () ? FCast<UWindow> (PStudio::current ()->findPanelWindow ("Plug-in Information")) : nullptr;
		EXPECT_TRUE (information);
		EXPECT_EQ (desktop ? desktop->countWindows () : 0, before + 1);
		EXPECT_GT (GAction ("Devices", "Plug-in Information").interpret (true), 0);
		EXPECT_EQ (desktop ? desktop->countWindows () : 0, before + 1) << "no second window";
		if (information)
			information->close ();

		// A take of 1.5 s at the cursor (0 s) for the time view's commands.
		const std::filesystem::path file = std::filesystem::path (folder) / "Take.wav";
		livetest::writeMonoWave (file, 44100, 66150, [] (uint32 i) { return uint16 (8000 + (i % 64) * 50); });
		EXPECT_TRUE (livetest::insertFileAtCursor (file));
		return true;
	});
	run.script.add ([&] {
		// The take's event is in the project window: "n" (Locate Next
		// Event) is the time view's and moves the play position to the
		// take's end, "b" back to its start.
		VXMainController* main = run.main ();
		auto* editor = dynamic_cast<PTimeEditController*> (main ? main->getSubControllers ().findController ("project") : nullptr);
		auto* arrange = editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
		PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
		auto* view = lists && lists->countLists () > 0 ? FCast<PTrackViewList> (lists->getList (0)->getView ()) : nullptr;
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!view || !mixer || view->countViewContexts () < 3 || mixer->getAudioChannelCount () < view->countViewContexts ())
			return false; // the take's track is still being made
		TGTransport* transport = TGTransport::current ();
		EXPECT_TRUE (transport);
		if (!transport)
			return true;
		// 200 pixels a second: the edges are pixels apart, as on a screen.
		editor->zoomTo (true, 0, 1. / 200.);
		UController* controller = UController::instance ();
		const UKeyCode n = livetest::letterKey ('n', 0);
		EXPECT_TRUE (controller->dispatchKeyDown (n));
		controller->dispatchKeyUp (n);
		EXPECT_NEAR (transport->getPositionSeconds (), 1.5, 1e-3) << "the take's end";
		const UKeyCode b = livetest::letterKey ('b', 0);
		EXPECT_TRUE (controller->dispatchKeyDown (b));
		controller->dispatchKeyUp (b);
		EXPECT_NEAR (transport->getPositionSeconds (), 0., 1e-3) << "the take's start";

		// The channel switches of the selected tracks: "m" Mute, "s" Solo,
		// Shift+R Record Enable. The take's track has no input: it stays
		// unarmed, and alone it is refused.
		PTrackList* list = lists->getList (0);
		auto value = [&] (int32 row, const char8* name) -> UValue* {
			PTrackListEntry* entry = list->getEntry (row);
			IController* channel = entry ? PTrackList::channelControllerOf (entry->getTrack ()) : nullptr;
			return channel ? channel->findValue (name) : nullptr;
		};
		int32 take = -1;
		for (int32 row = 0; row < list->countEntries (); row++)
			if (UValue* armed = value (row, "recordEnable"); armed && !armed->isEnabled ())
				take = row;
		EXPECT_GE (take, 0) << "the take's track is Not Connected";
		// Its greyed Rec and Mon say why, through the main window's answer
		// to a control's tooltip question; a usable switch is not explained.
		const int32 connected = take == 0 ? 1 : 0;
		for (const auto& [row, name, told] : {std::tuple (take, "recordEnable", "No input for this track: choose one under Input to record"),
		                                      std::tuple (take, "monitor", "No input for this track: choose one under Input to monitor"),
		                                      std::tuple (connected, "recordEnable", "")})
		{
			SCOPED_TRACE (std::string (name) + " of row " + std::to_string (row));
			auto control = adoptPtr (new UControl (URect (0, 0, 38, 15), nullptr, value (row, name), 0));
			auto result = adoptPtr (new CmString);
			auto ask = adoptPtr (new FMessage ("GetToolTip"));
			ask->setObject ("control", control.get (), false);
			ask->setObject ("result", result.get (), false);
			const bool answered = main && main->handleControllerMessage (ask.get ()) == 1;
			EXPECT_EQ (answered, *told != 0);
			EXPECT_STREQ (String (*result).text8 (), told);
		}
		const int32 first = take == 0 ? 1 : 0, second = take == 2 ? 1 : 2;
		struct Switch
		{
			char8 letter;
			uint8 modifiers;
			std::vector<int32> selected;
			const char8* value;
			std::vector<int32> after; ///< first, second, take
		};
		const Switch switches[] = {
		    {'m', 0, {first, second}, "mute", {1, 1, 0}},
		    {'m', 0, {first}, "mute", {0, 1, 0}},
		    {'m', 0, {first, second, take}, "mute", {1, 0, 1}},
		    {'m', 0, {first, take}, "mute", {0, 0, 0}},
		    {'s', 0, {second}, "solo", {0, 1, 0}},
		    {'s', 0, {second, take}, "solo", {0, 0, 1}},
		    {'s', 0, {first, second, take}, "solo", {1, 1, 0}},
		    {'s', 0, {first, second}, "solo", {0, 0, 0}},
		    {'r', kShiftModifier, {first, take}, "recordEnable", {1, 0, 0}},
		    {'r', kShiftModifier, {take}, "recordEnable", {1, 0, 0}},
		    {'r', kShiftModifier, {first, second}, "recordEnable", {0, 1, 0}},
		};
		for (const Switch& c : switches)
		{
			SCOPED_TRACE (std::string (c.value) + " " + std::to_string (&c - switches));
			list->deselectAll ();
			for (int32 row : c.selected)
				list->selectTrack (list->getEntry (row) ? list->getEntry (row)->getTrack () : nullptr, true);
			const UKeyCode key = livetest::letterKey (c.letter, c.modifiers);
			EXPECT_TRUE (controller->dispatchKeyDown (key));
			controller->dispatchKeyUp (key);
			const int32 rows[] = {first, second, take};
			for (size_t i = 0; i < 3; i++)
			{
				UValue* switched = value (rows[i], c.value);
				EXPECT_TRUE (switched && switched->getValue () == c.after[i]) << "row " << rows[i];
			}
		}
		// Option+Down "Zoom In Tracks": the selected row one row more;
		// Command+Up "Zoom Out Vertically": every row one less.
		list->deselectAll ();
		list->selectTrack (list->getEntry (second)->getTrack (), true);
		const int32 rowsBefore[] = {list->getEntry (first)->getRows (), list->getEntry (second)->getRows ()};
		const UKeyCode zoomIn (0, kVKeyDown, kOptionModifier), zoomOut (0, kVKeyUp, kCommandModifier);
		EXPECT_TRUE (controller->dispatchKeyDown (zoomIn));
		controller->dispatchKeyUp (zoomIn);
		EXPECT_EQ (list->getEntry (first)->getRows (), rowsBefore[0]);
		EXPECT_EQ (list->getEntry (second)->getRows (), rowsBefore[1] + 1);
		EXPECT_TRUE (controller->dispatchKeyDown (zoomOut));
		controller->dispatchKeyUp (zoomOut);
		EXPECT_EQ (list->getEntry (first)->getRows (), rowsBefore[0] - 1);
		EXPECT_EQ (list->getEntry (second)->getRows (), rowsBefore[1]);

		// "Zoom Tracks N Rows" and "Zoom N Tracks" (the track zoom menu's)
		// ask for their number in the skin's dialog: 3 rows typed give every
		// row three; 2 tracks typed share the event view's visible height.
		auto typeInto = [] (std::initializer_list<uint32> keys) {
			int32 delay = 50;
			for (uint32 keysym : keys)
			{
				HeadlessKeyEvent key;
				key.keysym = keysym;
				HeadlessEventHandler::instance ().postKey (key, true, delay);
				HeadlessEventHandler::instance ().postKey (key, false, delay + 5);
				delay += 20;
			}
		};
		// The project window's track zoom button: its menu's items reach the
		// list as a user's choice does.
		PTrackControlMemory* zoomMenu = nullptr;
		UWindow* projectWindow = list->getView () ? list->getView ()->getWindow () : nullptr;
		viewsOf<PTrackControlMemory> (projectWindow, [&] (PTrackControlMemory* view) {
			if (view->getTrackList () == list)
				zoomMenu = view;
		});
		EXPECT_TRUE (zoomMenu) << "the track zoom button is in the project window";
		auto choose = [&] (int32 tag) {
			auto select = adoptPtr (new FMessage ("MenuSelect"));
			select->setInt ("Tag", tag);
			if (zoomMenu)
				zoomMenu->handleMessage (select.get ());
		};
		URect visible;
		EXPECT_TRUE (list->getView () && list->getView ()->getVisibleRect (visible));
		typeInto ({0xFF08, '3', 0xFF0D});
		choose (1238); // "Zoom Tracks N Rows"
		for (int32 row = 0; row < list->countEntries (); row++)
			EXPECT_EQ (list->getEntry (row)->getRows (), 3) << "row " << row;
		typeInto ({0xFF08, '2', 0xFF0D});
		choose (1241); // "Zoom N Tracks"
		EXPECT_NEAR (list->getEntry (first)->getHeight (true), visible.getHeight () / 2, 1) << "two tracks fill the view";
		typeInto ({0xFF1B});
		choose (1238);
		EXPECT_NEAR (list->getEntry (first)->getHeight (true), visible.getHeight () / 2, 1) << "cancelled: nothing changed";

		// The mixer follows the headers: the first track selected alone
		// (its channel and the mixer's are told on the next pass).
		list->deselectAll ();
		list->selectTrack (list->getEntry (first)->getTrack (), true);
		return true;
	});
	// The mixer's selection as a list of the tracks' channels' states.
	auto channelsSelected = [&run] {
		std::vector<int32> states;
		VXMainController* main = run.main ();
		auto* editor = dynamic_cast<PTimeEditController*> (main ? main->getSubControllers ().findController ("project") : nullptr);
		auto* arrange = editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
		PTrackList* list = arrange && arrange->getTrackLists () ? arrange->getTrackLists ()->getList (0) : nullptr;
		for (int32 row = 0; list && row < list->countEntries (); row++)
		{
			KPXChannel* channel = VXMainController::channelOfTrack (list->getEntry (row)->getTrack ());
			states.push_back (channel ? channel->getSelectedValue ()->getValue () : -1);
		}
		return states;
	};
	int32 clickedRow = -1;
	int32 passes = 0;
	run.script.add ([&] {
		const std::vector<int32> states = channelsSelected ();
		if (std::count (states.begin (), states.end (), 1) == 0 && ++passes < 20)
			return false; // the mixer follows on a later pass
		EXPECT_EQ (std::count (states.begin (), states.end (), 1), 1) << "one channel selected";
		EXPECT_EQ (std::count (states.begin (), states.end (), -1), 0) << "every track has its channel";
		// A click on another strip of the meter bridge: its track's header
		// is selected alone, and then the mixer has that channel alone.
		VXMainController* main = run.main ();
		auto* editor = dynamic_cast<PTimeEditController*> (main->getSubControllers ().findController ("project"));
		auto* arrange = dynamic_cast<PArrangeController*> (editor->getUnitController (0));
		PTrackList* list = arrange->getTrackLists ()->getList (0);
		clickedRow = states.size () > 1 && states[0] == 1 ? 1 : 0;
		auto select = adoptPtr (new FMessage (MeterBridgeView::kSelectChannel));
		select->setObject ("Channel", VXMainController::channelOfTrack (list->getEntry (clickedRow)->getTrack ()), false);
		EXPECT_EQ (main->handleMessage (select.get ()), 1);
		for (int32 row = 0; row < list->countEntries (); row++)
			EXPECT_EQ (list->getEntry (row)->isSelected (), row == clickedRow) << "row " << row;

		// The strip's track comes into view as the mixer's chosen channel's
		// does: only for "Scroll to selected ..." set to "Track" or "Channel
		// and Track". Each row as high as the view, the second out of it.
		URect visible;
		auto* scroller = list->getView () ? dynamic_cast<UScrollView*> (list->getView ()->findScrollView (3)) : nullptr;
		EXPECT_TRUE (scroller && list->getView ()->getVisibleRect (visible) && list->countEntries () > 1);
		if (!scroller || list->countEntries () < 2)
			return true;
		for (int32 row = 0; row < list->countEntries (); row++)
			list->getEntry (row)->setHeight (visible.getHeight () + 20, true);
		list->relayout ();
		const int32 modeBefore = scrollToSelectedMode ().load ();
		for (const int32 mode : {0, 1, 2, 3})
		{
			scrollToSelectedMode () = mode;
			scroller->setVerticalPosition (0);
			UpdateHandler::instance ()->flushDeferred (nullptr); // the display follows
			list->deselectAll ();
			select->setObject ("Channel", VXMainController::channelOfTrack (list->getEntry (1)->getTrack ()), false);
			EXPECT_EQ (main->handleMessage (select.get ()), 1);
			EXPECT_TRUE (list->getEntry (1)->isSelected ()) << "mode " << mode;
			EXPECT_EQ (scroller->getVerticalPosition () > 0, mode >= 2) << "mode " << mode;
		}
		scrollToSelectedMode () = modeBefore;
		return true;
	});
	// Every menu of the program's menu bar, submenus included, gives each
	// shown item a letter of its own.
	run.script.add ([&] {
		UMenuBar* bar = UController::instance () ? UController::instance ()->getMenuBar () : nullptr;
		EXPECT_NE (bar, nullptr);
		std::vector<std::string> clashes;
		int32 keys = 0;
		for (int32 i = 0; bar && i < bar->countMenus (); i++)
			if (UMenu* menu = bar->getMenu (i))
			{
				String title (menu->getTitle ());
				title.toMultiByte ();
				accessKeyClashes (*menu, title.text8 () ? title.text8 () : "", clashes, keys);
			}
		EXPECT_GE (bar ? bar->countMenus () : 0, 5) << "File, Edit, Project, Audio, Devices";
		EXPECT_GT (keys, 40) << "the menus as shown carry their keys";
		for (const std::string& clash : clashes)
			ADD_FAILURE () << clash;
		return true;
	});
	// A punch-in with no track armed arms every track that has an input
	// (its Rec lights) and tells so once; with tracks armed it arms nothing
	// more and tells nothing.
	static std::vector<std::string> popups;
	auto popupsBefore = uiServices ().showPopupMessage;
	int32 withInput = 0, waited = 0;
	run.script.add ([&] {
		popups.clear ();
		uiServices ().showPopupMessage = [] (const char16* text, int32) {
			String shown (text);
			shown.toMultiByte (65001);
			popups.push_back (shown.text8 () ? shown.text8 () : "");
		};
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		UValue* armed = mixer ? mixer->getValueByPath ("recordEnableCount") : nullptr;
		EXPECT_TRUE (armed);
		if (!armed)
			return true;
		mixer->setAllRecordEnable (false);
		EXPECT_EQ (armed->getValue (), 0);
		EXPECT_EQ (run.application->handleMessage (adoptPtr (new FMessage ("OnDropIn")).get ()), 1);
		for (int32 i = 0; i < mixer->getAudioChannelCount (); i++)
			if (UValue* rec = mixer->getAudioChannel (i)->getValueByPath ("recordEnable"); rec && rec->isEnabled ())
			{
				withInput++;
				EXPECT_EQ (rec->getValue (), 1) << "channel " << i;
			}
		EXPECT_GT (withInput, 0);
		EXPECT_EQ (armed->getValue (), withInput);
		return true;
	});
	run.script.add ([&] {
		if (popups.empty () && ++waited < 80)
			return false; // told on a later pass
		EXPECT_EQ (popups, (std::vector<std::string> {"No track was armed: every track records"}));
		EXPECT_EQ (run.application->handleMessage (adoptPtr (new FMessage ("OnDropIn")).get ()), 1);
		UValue* armed = KPXMixerDevice::getInstance ()->getValueByPath ("recordEnableCount");
		EXPECT_EQ (armed->getValue (), withInput) << "armed tracks: nothing more";
		return true;
	});
	run.script.add ([&] {
		EXPECT_EQ (popups.size (), 1u) << "nothing told while tracks are armed";
		uiServices ().showPopupMessage = popupsBefore;
		KPXMixerDevice::getInstance ()->setAllRecordEnable (false);
		return true;
	});
	run.script.add ([&] {
		const std::vector<int32> states = channelsSelected ();
		if ((clickedRow >= int32 (states.size ()) || states[size_t (clickedRow)] != 1) && ++passes < 40)
			return false;
		for (int32 row = 0; row < int32 (states.size ()); row++)
			EXPECT_EQ (states[size_t (row)], row == clickedRow ? 1 : 0) << "row " << row;
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveCommands, KeysReachTheirCommandsAndItemsWithoutAWindowAreDisabled)
{
	livetest::runStage ("VD_COMMANDS_STAGE", "1", "LiveCommandsStage.Run");
}

namespace {

/** The item of that title in the menu, or null. */
UMenuItem* linksItem (UMenu& menu, const char16* title)
{
	for (int32 i = 0; i < menu.countItems (); i++)
		if (UMenuItem* item = menu.getItem (i); item && String (item->getTitle ()) == String (title))
			return item;
	return nullptr;
}

/** Carries out a menu item's command as a click on it does. */
void linksChoose (UMenuItem* item)
{
	CmObject* target = item ? item->getTarget () : nullptr;
	if (auto* command = target && target->isTypeOf ("GCommand") ? static_cast<GCommand*> (target) : nullptr)
		command->perform (0);
}

} // namespace

// The mixer window's link commands in the running program: its context
// menu links the selected channels through the skin's setup dialog and
// unlinks them; skipped when run by itself.
TEST (LiveMixerLinksStage, Run)
{
	if (!std::getenv ("VD_LINKS_STAGE"))
		GTEST_SKIP () << "a stage of LiveMixerLinks, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Links")};
	livetest::useSteppedDummy (3, 44100.);
	std::vector<std::string> shownValues;
	int32 setups = 0;
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	// The setup dialog: its group name and the kinds of values; volume and
	// mute chosen, confirmed.
	const int32 timer = platform.addTimer (50, [&] {
		UDesktop* desktop = UDesktop::instance ();
		auto* dialog = dynamic_cast<UModalDialog*> (desktop ? desktop->findWindowByTitle (u"Link Channels") : nullptr);
		IController* controller = dialog ? dialog->getController () : nullptr;
		if (!controller || setups > 0)
			return;
		setups++;
		for (const char8* name : {"groupname", "volume", "mute", "pan"})
			if (UValue* value = controller->findValue (name))
			{
				String text;
				value->toString (text);
				text.toMultiByte (kCodePageUTF8);
				shownValues.push_back (std::string (name) + "=" + (text.text8 () ? text.text8 () : ""));
			}
		for (const char8* name : {"volume", "mute"})
			if (UValue* value = controller->findValue (name))
				value->setValue (1);
		if (UValue* pan = controller->findValue ("pan"))
			pan->setValue (0);
		if (dialog->getDefaultControl ())
			dialog->getDefaultControl ()->press (); // OK
	});
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		if (!root || !root->getDocument () || !mixer || mixer->getAudioChannelCount () < 3)
			return false;
		EXPECT_GT (GAction ("Devices", "Mixer").interpret (true), 0);
		PTrackMixerWindow* window = PTrackMixerWindow::current ();
		EXPECT_TRUE (window);
		if (!window)
			return true;
		auto select = [&] (std::vector<int32> which) {
			for (int32 i = 0; i < 3; i++)
				mixer->getAudioChannel (i)->getParameterValue (PMixerChannel::kSelectedTag)
				    ->setValue (std::find (which.begin (), which.end (), i) != which.end () ? 1.f : 0.f);
		};
		auto contextMenu = [&] {
			auto menu = IPtr<UMenu>::adopt (new UMenu (u""));
			auto message = adoptPtr (new FMessage ("ContextMenu"));
			message->setObject ("Menu", menu.get (), false);
			window->handleMessage (message.get ());
			return menu;
		};
		// The first and the third channel, linked from the context menu.
		select ({0, 2});
		IPtr<UMenu> menu = contextMenu ();
		UMenuItem* link = linksItem (*menu, u"Link Channels");
		EXPECT_TRUE (link && linksItem (*menu, u"Unlink Channels"));
		linksChoose (link);
		EXPECT_EQ (setups, 1) << "the setup dialog opened";
		EXPECT_EQ (shownValues, (std::vector<std::string>{"groupname=Linked Group 1", "volume=On", "mute=Off", "pan=Off"}));
		EXPECT_EQ (countLinkGroups (), 1);
		PMixerGroup* group = countLinkGroups () == 1 ? getLinkGroup (0) : nullptr;
		EXPECT_TRUE (group && mixer->getAudioChannel (0)->getChannelLinkGroup () == group &&
		             mixer->getAudioChannel (2)->getChannelLinkGroup () == group);
		EXPECT_EQ (mixer->getAudioChannel (1)->getChannelLinkGroup (), nullptr);
		EXPECT_TRUE (group && includesLinkCategory (group, "volume") && includesLinkCategory (group, "mute") &&
		             !includesLinkCategory (group, "pan"))
		    << "as chosen in the dialog";
		// Unlinked again from the third channel alone.
		select ({2});
		menu = contextMenu ();
		linksChoose (linksItem (*menu, u"Unlink Channels"));
		EXPECT_EQ (countLinkGroups (), 0);
		EXPECT_EQ (mixer->getAudioChannel (0)->getChannelLinkGroup (), nullptr);
		if (UWindow* shown = window->getWindow ())
			shown->close ();
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	platform.removeTimer (timer);
}

TEST (LiveMixerLinks, TheMixerWindowsContextMenuLinksAndUnlinksTheSelectedChannels)
{
	livetest::runStage ("VD_LINKS_STAGE", "1", "LiveMixerLinksStage.Run");
}

namespace {

/** The project view's main track list, or null. */
PTrackList* selectsMainList (livetest::MainRun& run)
{
	VXMainController* main = run.main ();
	auto* editor = dynamic_cast<PTimeEditController*> (main ? main->getSubControllers ().findController ("project") : nullptr);
	auto* arrange = editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
	return arrange && arrange->getTrackLists () ? arrange->getTrackLists ()->getList (0) : nullptr;
}

/** "+" for a selected row, "-" for another; then the same for the rows'
 * channels ("?" for a row without one). */
std::string selectsState (PTrackList* list)
{
	std::string rows, channels;
	for (int32 row = 0; list && row < list->countEntries (); row++)
	{
		rows += list->getEntry (row)->isSelected () ? "+" : "-";
		KPXChannel* channel = VXMainController::channelOfTrack (list->getEntry (row)->getTrack ());
		channels += !channel ? "?" : channel->getSelectedValue ()->getValue () > 0 ? "+" : "-";
	}
	return rows + " " + channels;
}

} // namespace

// A click on a strip of the mixer window in the running program, through
// the window's own mouse path: the strip's channel is selected alone, its
// track's header follows on a later pass, and nothing goes back and forth;
// skipped when run by itself.
TEST (LiveMixerSelectsTracksStage, Run)
{
	if (!std::getenv ("VD_SELECTS_STAGE"))
		GTEST_SKIP () << "a stage of LiveMixerSelectsTracks, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Selects")};
	livetest::useSteppedDummy (3, 44100.);
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		PTrackList* list = selectsMainList (run);
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (!list || list->countEntries () < 3 || !mixer || mixer->getAudioChannelCount () < 3)
			return false;
		// The first track selected from its header: the mixer follows.
		list->deselectAll ();
		list->selectTrack (list->getEntry (0)->getTrack (), true);
		EXPECT_GT (GAction ("Devices", "Mixer").interpret (true), 0);
		return PTrackMixerWindow::current () != nullptr;
	});
	int32 passes = 0;
	run.script.add ([&] {
		if (selectsState (selectsMainList (run)) != "+-- +--" && ++passes < 40)
			return false;
		EXPECT_EQ (selectsState (selectsMainList (run)), "+-- +--");
		// A press and release on the third track's strip, over its top
		// label where no control takes it.
		PTrackList* list = selectsMainList (run);
		KPXChannel* channel = VXMainController::channelOfTrack (list->getEntry (2)->getTrack ());
		PTrackMixerWindow* window = PTrackMixerWindow::current ();
		PChannelStrip* strip = nullptr;
		for (UView* child : window->getStripRow ()->getChildren ())
			if (auto* candidate = dynamic_cast<PChannelStrip*> (child); candidate && candidate->getChannel () == channel)
				strip = candidate;
		EXPECT_TRUE (strip) << "the track's channel has a strip";
		if (!strip)
			return true;
		// Below the strip's menu strip (its first section in the normal
		// mode), over the channel strip's top label.
		const int32 top = strip->countChildren () > 1 ? strip->getChildren ().front ()->getFrame ().bottom : 0;
		UPoint where (strip->getWidth () / 2, top + 8);
		strip->localToScreen (where);
		for (HeadlessEvent::Kind kind : {HeadlessEvent::kMouseDown, HeadlessEvent::kMouseUp})
		{
			HeadlessEvent event;
			event.kind = kind;
			event.where = Point (where.x, where.y);
			platform.postEvent (event, 10);
		}
		passes = 0;
		return true;
	});
	run.script.add ([&] {
		if ((platform.countQueuedEvents () > 0 || selectsState (selectsMainList (run)) != "--+ --+") && ++passes < 60)
			return false;
		EXPECT_EQ (selectsState (selectsMainList (run)), "--+ --+") << "the strip's track alone";
		EXPECT_TRUE (PTrackMixerWindow::current () && PTrackMixerWindow::current ()->getStripRow ())
		    << "the window is still open";
		passes = 0;
		return true;
	});
	// Some passes later nothing has moved.
	run.script.add ([&] { return ++passes >= 10; });
	run.script.add ([&] {
		EXPECT_EQ (selectsState (selectsMainList (run)), "--+ --+") << "settled";
		if (PTrackMixerWindow* window = PTrackMixerWindow::current (); window && window->getWindow ())
			window->getWindow ()->close ();
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveMixerSelectsTracks, AStripClickedInTheMixerWindowSelectsItsTrack)
{
	livetest::runStage ("VD_SELECTS_STAGE", "1", "LiveMixerSelectsTracksStage.Run");
}

// The mixer window in the running program: a document window of its own
// (the project's window comes in front of it with a click); it goes with
// the project that File / Close closes, hidden or shown, and without a
// project "Devices" / "Mixer" is disabled. The take's info window goes with
// the project too (left open, it showed a take of the closed project over
// the start page and its fields went on editing it). Skipped when run by
// itself.
TEST (LiveMixerClosesWithTheProjectStage, Run)
{
	if (!std::getenv ("VD_MIXERCLOSE_STAGE"))
		GTEST_SKIP () << "a stage of LiveMixerClosesWithTheProject, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Closes")};
	livetest::useSteppedDummy (2, 44100.);
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		if (!root || !root->getDocument ())
			return false;
		EXPECT_EQ (GAction ("Devices", "Mixer").interpret (false), 1) << "enabled with a project";
		EXPECT_GT (GAction ("Devices", "Mixer").interpret (true), 0);
		PTrackMixerWindow* view = PTrackMixerWindow::current ();
		EXPECT_TRUE (view && view->getOwnWindow ());
		if (view && view->getOwnWindow ())
		{
			EXPECT_EQ (view->getOwnWindow ()->getWindowType (), UWindow::kDocumentWindow);
			view->getOwnWindow ()->close (); // its close box: hidden only
		}
		auto* track = FCast<MAudioTrackEvent> (root->getTrackList ()->childAt (0));
		EXPECT_TRUE (track);
		if (track)
		{
			auto* event = new MAudioEvent;
			event->setLength (44100);
			EXPECT_TRUE (track->getChildNode ()->insertChild (event));
			auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, false));
			EXPECT_TRUE (PAudioEventInfoPanel::openFor (event, context.get ()));
		}
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		EXPECT_EQ (PAudioEventInfoPanel::openPanel (), nullptr) << "the info window closed with the project";
		return true;
	});
	int32 passes = 0;
	run.script.add ([&] {
		if (PTrackMixerWindow::current () && ++passes < 40)
			return false;
		EXPECT_EQ (PTrackMixerWindow::current (), nullptr) << "closed with the project";
		EXPECT_EQ (GAction ("Devices", "Mixer").interpret (false), -1) << "disabled without a project";
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveMixerClosesWithTheProject, FileCloseTakesTheMixerAndTheInfoWindowAlong)
{
	livetest::runStage ("VD_MIXERCLOSE_STAGE", "1", "LiveMixerClosesWithTheProjectStage.Run");
}

