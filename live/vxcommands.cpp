// The live edition's commands: its command table (the only one the command
// manager takes), its menu bar and its message handler. Main thread.
#include "live/pveloraliveapplication.h"

#include "app/exchange/pprojectfilterhandler.h"
#include "app/project/parrangement.h"
#include "app/window/parrangecontroller.h"
#include "audio/events/maudioevent.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "core/textcodec.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/transport/transportdevice.h"
#include "editors/tracklist/meditgrouphandler.h"
#include "editors/tracklist/ptracklist.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/preferences/gpreference.h"
#include "live/isaudiofilter.h"
#include "live/vxaudioporthandler.h"
#include "live/vxmaincontroller.h"
#include "live/vxmixdown.h"
#include "live/vxmtccontroller.h"
#include "live/vxprojectcommands.h"
#include "live/vxrecorddata.h"
#include "live/vxrecordnamehandler.h"
#include "live/vxrecordpanelcontroller.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/prangeselection.h"
#include "model/root/mproject.h"
#include "model/tracks/mtracklist.h"
#include "model/root/mroot.h"
#include "model/tempo/msignaturetrack.h"
#include "pool/ppool.h"
#include "editors/transport/insertdeletebarsdialog.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr uint8 kLiveShift = kShiftModifier;
constexpr uint8 kLiveOption = kOptionModifier;
constexpr uint8 kLiveCommand = kCommandModifier;

constexpr uint8 kLivePad0 = kVKeyNumpad0;
constexpr uint8 kLiveF2 = kVKeyF1 + 1;

// The edition's commands and default keys, in the order the keys are shown.
constexpr GCommandRecord kLiveCommands[] = {
    {"File", "New", 'n', 0, kLiveCommand, nullptr, nullptr},
    {"File", "Open", 'o', 0, kLiveCommand, nullptr, nullptr},
    {"File", "Close", 'w', 0, kLiveCommand, nullptr, nullptr},
    {"File", "Save", 's', 0, kLiveCommand, nullptr, nullptr},
    {"File", "Save As", 's', 0, kLiveCommand | kLiveShift, nullptr, nullptr},
    {"File", "Quit", 'q', 0, kLiveCommand, nullptr, nullptr},
    {"Edit", "Undo", 'z', 0, kLiveCommand, nullptr, nullptr},
    {"Edit", "Redo", 'z', 0, kLiveCommand | kLiveShift, nullptr, nullptr},
    {"Edit", "Cut", 'x', 0, kLiveCommand, nullptr, nullptr},
    {"Edit", "Copy", 'c', 0, kLiveCommand, nullptr, nullptr},
    {"Edit", "Paste", 'v', 0, kLiveCommand, nullptr, nullptr},
    {"Edit", "Delete", 0, kVKeyDelete, 0, nullptr, nullptr},
    {"Edit", "Delete", 0, kVKeyBackspace, 0, nullptr, nullptr},
    {"Edit", "Select All", 'a', 0, kLiveCommand, nullptr, nullptr},
    {"Edit", "Select None", 'a', 0, kLiveCommand | kLiveShift, nullptr, nullptr},
    {"Edit", "Select All Events under Cursor", 'u', 0, 0, nullptr, nullptr},
    {"Edit", "Duplicate", 'd', 0, kLiveCommand, nullptr, nullptr},
    {"Edit", "Cut Time", 'x', 0, kLiveCommand | kLiveShift, nullptr, nullptr},
    {"Edit", "Delete Time", 0, kVKeyBackspace, kLiveShift, nullptr, nullptr},
    {"Edit", "Paste Time", 'v', 0, kLiveCommand | kLiveShift, nullptr, nullptr},
    {"Edit", "Split Range", 'x', 0, kLiveShift, nullptr, nullptr},
    {"Edit", "Insert Bars", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Crop Range", 'x', 0, kLiveOption | kLiveShift, nullptr, nullptr},
    {"Edit", "Split at Cursor", 'x', 0, kLiveOption, nullptr, nullptr},
    {"Edit", "Split Loop", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Solo", 's', 0, 0, nullptr, nullptr},
    {"Edit", "Mute", 'm', 0, 0, nullptr, nullptr},
    {"Edit", "Mute/Unmute Objects", 'm', 0, kLiveCommand, nullptr, nullptr},
    {"Edit", "Record Enable", 'r', 0, kLiveShift, nullptr, nullptr},
    {"Edit", "Record Enable All Tracks", 'r', 0, 0, nullptr, nullptr},
    {"Project", "Record Panel", 'r', 0, kLiveCommand, nullptr, nullptr},
    {"Project", "Open Markers", 'm', 0, kLiveCommand | kLiveShift, nullptr, nullptr},
    {"Project", "Open Event Editor", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Activate Next Part", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Activate Previous Part", 0, 0, 0, nullptr, nullptr},
    {"Edit", "Autoscroll", 'f', 0, 0, nullptr, nullptr},
    {"Edit", "Global Editing", 'g', 0, kLiveCommand, nullptr, nullptr},
    {"Edit", "Toggle Group Tracks", 0, 0, 0, "Toggle Edit Group on Selected Tracks", nullptr},
    {"Zoom", "Zoom In", 'h', 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom Out", 'g', 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom to Selection", 's', 0, kLiveOption, nullptr, nullptr},
    // The whole project and the locators' range: the project window's
    // zoom button lists both, and Shift+F shows the whole project again
    // after zooming in on a take.
    {"Zoom", "Zoom Full", 'f', 0, kLiveShift, nullptr, nullptr},
    {"Zoom", "Zoom to Locators", 0, 0, 0, nullptr, nullptr},
    {"Zoom", "Zoom In Vertically", 0, kVKeyDown, kLiveCommand, nullptr, nullptr},
    {"Zoom", "Zoom Out Vertically", 0, kVKeyUp, kLiveCommand, nullptr, nullptr},
    {"Zoom", "Zoom In Tracks", 0, kVKeyDown, kLiveOption, nullptr, nullptr},
    {"Zoom", "Zoom Out Tracks", 0, kVKeyUp, kLiveOption, nullptr, nullptr},
    {"Navigate", "Left", 0, kVKeyLeft, 0, nullptr, nullptr},
    {"Navigate", "Right", 0, kVKeyRight, 0, nullptr, nullptr},
    {"Navigate", "Up", 0, kVKeyUp, 0, nullptr, nullptr},
    {"Navigate", "Down", 0, kVKeyDown, 0, nullptr, nullptr},
    {"Navigate", "Add Left", 0, kVKeyLeft, kLiveShift, nullptr, nullptr},
    {"Navigate", "Add Right", 0, kVKeyRight, kLiveShift, nullptr, nullptr},
    {"Navigate", "Add Up", 0, kVKeyUp, kLiveShift, nullptr, nullptr},
    {"Navigate", "Add Down", 0, kVKeyDown, kLiveShift, nullptr, nullptr},
    {"Nudge", "Left", 0, kVKeyLeft, kLiveCommand | kLiveShift, nullptr, nullptr},
    {"Nudge", "Right", 0, kVKeyRight, kLiveCommand | kLiveShift, nullptr, nullptr},
    {"Nudge", "Up", 0, kVKeyUp, kLiveCommand | kLiveShift, nullptr, nullptr},
    {"Nudge", "Down", 0, kVKeyDown, kLiveCommand | kLiveShift, nullptr, nullptr},
    {"Navigate", "Top", 0, kVKeyHome, 0, nullptr, nullptr},
    {"Navigate", "Bottom", 0, kVKeyEnd, 0, nullptr, nullptr},
    {"Project", "Remove Track", 0, kVKeyDelete, kLiveShift, "Remove Selected Tracks", nullptr},
    {"Project", "Duplicate Tracks", 0, 0, 0, nullptr, nullptr},
    {"Project", "Folding: Tracks To Folder", 0, 0, 0, "Tracks to Folder", nullptr},
    {"Project", "Folding: Toggle Selected Track", 0, 0, 0, "Open/Close Folder", nullptr},
    {"Project", "Lane Display Type", 0, 0, 0, nullptr, nullptr},
    {"Project", "Clean Up Lanes", 0, 0, 0, nullptr, nullptr},
    {"Project", "Delete Unused Audio Files", 0, 0, 0, nullptr, nullptr},
    {"Media", "Check Files", 0, 0, 0, nullptr, nullptr},
    {"Transport", "Start", 0, kVKeyEnter, 0, nullptr, nullptr},
    {"Transport", "Stop", 0, kLivePad0, 0, nullptr, nullptr},
    {"Transport", "StartStop", 0, kVKeySpace, 0, nullptr, nullptr},
    {"Transport", "Record", 0, kVKeyMultiply, 0, nullptr, nullptr},
    {"Transport", "Record", 0, kVKeyReturn, kLiveShift, nullptr, nullptr},
    {"Transport", "Lock Record", 0, kVKeyMultiply, kLiveCommand, "Easy Record", nullptr},
    {"Transport", "Lock Record", 0, kVKeyReturn, kLiveCommand, "Easy Record", nullptr},
    {"Transport", "Rewind", 0, kVKeySubtract, 0, nullptr, nullptr},
    {"Transport", "Rewind", 0, kVKeyLeft, kLiveCommand, nullptr, nullptr},
    {"Transport", "Forward", 0, kVKeyAdd, 0, nullptr, nullptr},
    {"Transport", "Forward", 0, kVKeyRight, kLiveCommand, nullptr, nullptr},
    {"Transport", "Fast Rewind", 0, kVKeySubtract, kLiveShift, nullptr, nullptr},
    {"Transport", "Fast Forward", 0, kVKeyAdd, kLiveShift, nullptr, nullptr},
    {"Transport", "Return to Zero", 0, kVKeyDecimal, 0, nullptr, nullptr},
    {"Transport", "Return to Zero", ',', 0, 0, nullptr, nullptr},
    {"Transport", "Locate End", 'e', 0, 0, nullptr, nullptr},
    {"Transport", "Cycle", 0, kVKeyDivide, 0, nullptr, nullptr},
    {"Transport", "Cycle", '-', 0, 0, nullptr, nullptr},
    {"Transport", "Nudge Cursor Right", 0, kVKeyAdd, kLiveCommand, nullptr, nullptr},
    {"Transport", "Nudge Cursor Left", 0, kVKeySubtract, kLiveCommand, nullptr, nullptr},
    {"Transport", "To Left Locator", 0, kLivePad0 + 1, 0, nullptr, nullptr},
    {"Transport", "To Left Locator", 0, kVKeyLeft, kLiveOption, nullptr, nullptr},
    {"Transport", "To Right Locator", 0, kLivePad0 + 2, 0, nullptr, nullptr},
    {"Transport", "To Right Locator", 0, kVKeyRight, kLiveOption, nullptr, nullptr},
    {"Transport", "To Marker 3", 0, kLivePad0 + 3, 0, nullptr, nullptr},
    {"Transport", "To Marker 3", '3', 0, kLiveShift, nullptr, nullptr},
    {"Transport", "To Marker 4", 0, kLivePad0 + 4, 0, nullptr, nullptr},
    {"Transport", "To Marker 4", '4', 0, kLiveShift, nullptr, nullptr},
    {"Transport", "To Marker 5", 0, kLivePad0 + 5, 0, nullptr, nullptr},
    {"Transport", "To Marker 5", '5', 0, kLiveShift, nullptr, nullptr},
    {"Transport", "To Marker 6", 0, kLivePad0 + 6, 0, nullptr, nullptr},
    {"Transport", "To Marker 6", '6', 0, kLiveShift, nullptr, nullptr},
    {"Transport", "To Marker 7", 0, kLivePad0 + 7, 0, nullptr, nullptr},
    {"Transport", "To Marker 7", '7', 0, kLiveShift, nullptr, nullptr},
    {"Transport", "To Marker 8", 0, kLivePad0 + 8, 0, nullptr, nullptr},
    {"Transport", "To Marker 8", '8', 0, kLiveShift, nullptr, nullptr},
    {"Transport", "To Marker 9", 0, kLivePad0 + 9, 0, nullptr, nullptr},
    {"Transport", "To Marker 9", '9', 0, kLiveShift, nullptr, nullptr},
    {"Transport", "To Marker 1", '1', 0, kLiveShift, nullptr, nullptr},
    {"Transport", "To Marker 2", '2', 0, kLiveShift, nullptr, nullptr},
    {"Transport", "To Marker X", 0, 0, 0, nullptr, nullptr},
    {"Transport", "Set Left Locator", 0, kLivePad0 + 1, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Right Locator", 0, kLivePad0 + 2, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 3", 0, kLivePad0 + 3, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 3", '3', 0, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 4", 0, kLivePad0 + 4, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 4", '4', 0, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 5", 0, kLivePad0 + 5, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 5", '5', 0, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 6", 0, kLivePad0 + 6, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 6", '6', 0, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 7", 0, kLivePad0 + 7, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 7", '7', 0, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 8", 0, kLivePad0 + 8, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 8", '8', 0, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 9", 0, kLivePad0 + 9, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 9", '9', 0, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 1", '1', 0, kLiveCommand, nullptr, nullptr},
    {"Transport", "Set Marker 2", '2', 0, kLiveCommand, nullptr, nullptr},
    {"Transport", "Locate Next Marker", 'n', 0, kLiveShift, nullptr, nullptr},
    {"Transport", "Locate Previous Marker", 'b', 0, kLiveShift, nullptr, nullptr},
    {"Transport", "Insert Marker", 'm', 0, kLiveShift, nullptr, nullptr},
    {"Transport", "Use MTC", 't', 0, 0, nullptr, nullptr},
    {"Transport", "Locate Next Event", 'n', 0, 0, nullptr, nullptr},
    {"Transport", "Locate Previous Event", 'b', 0, 0, nullptr, nullptr},
    {"Transport", "Locators to Selection", 'p', 0, 0, nullptr, nullptr},
    {"Transport", "Locate Selection", 'l', 0, 0, nullptr, nullptr},
    {"Tool", "Select Tool", '1', 0, 0, nullptr, nullptr},
    {"Tool", "Range Tool", '2', 0, 0, nullptr, nullptr},
    {"Project", "Settings", 0, kLiveF2, 0, nullptr, nullptr},
    {"Project", "Open Record Folder", 0, 0, 0, nullptr, nullptr},
    {"Project", "Show Marker Track", 'k', 0, 0, nullptr, nullptr},
    {"Project", "Show Signature Track", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Fade In to Cursor", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Fade Out to Cursor", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Remove Fades", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Open Fade Editors", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Open Crossfade Editor", 0, 0, 0, nullptr, nullptr},
    // The edition's table names no command for an audio event's full info
    // view, which its controller carries: the Audio menu opens it for the
    // chosen event, as it opens the crossfade editor.
    {"Audio", "Open Event Info", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Freeze Edits", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Bounce", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Delete Overlaps", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Close Gaps (Crossfade)", 0, 0, 0, nullptr, nullptr},
    {"Audio", "To Origin", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Set Tempo From Event", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Increment Event Volume", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Decrement Event Volume", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Increment Fade In Length", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Decrement Fade In Length", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Increment Fade Out Length", 0, 0, 0, nullptr, nullptr},
    {"Audio", "Decrement Fade Out Length", 0, 0, 0, nullptr, nullptr},
};

/** The command manager takes the edition's table and the transport
 * device's commands the edition has no record of: it is locked by the
 * application's constructor and unlocked for this registration. The
 * edition's table comes first, so a name both tables hold is one command
 * with the edition's keys, and a key the edition binds stays the edition's
 * (the device's record of another name goes without it). */
ONE_TIME_STARTUP (liveRegisterCommands, "PVeloraLiveApplication", 50)
{
	GCommandManager& commands = GCommandManager::instance ();
	const bool locked = commands.isLocked ();
	commands.setFlags (GCommandManager::kLocked, false);
	commands.registerCommandTable (kLiveCommands, PVeloraLiveApplication::countCommandRecords ());
	TransportDevice::registerCommands (commands);
	PTimeEditController::registerCommands (commands);
	commands.setFlags (GCommandManager::kLocked, locked);
	return true;
}

const char16* liveCommandTr (const char8* literal)
{
	return getTranslatedLiteral (literal);
}

MRoot* liveActiveRoot ()
{
	MProject* open = MProject::instance ();
	return open ? open->getRoot () : nullptr;
}

bool liveTransportRecords ()
{
	TGTransport* transport = TGTransport::current ();
	return transport && transport->isRecording ();
}

bool liveListHolds (MDataNode* list, MEvent* event)
{
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (list->childAt (i) == event)
			return true;
	return false;
}

UWindow* liveRecordPanelWindow ()
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->findWindowByControllerClass ("VXRecordPanelController") : nullptr;
}

/** Where the record panel first opens: the top right corner of the
 * project's event display, so the track list, the transport bar, the info
 * line and the ruler stay in sight; kept on the screen's work area. False
 * without a project view (the panel is then centred). */
bool liveRecordPanelPlace (VXMainController* main, UWindow& panel, UPoint& place)
{
	auto* editor = dynamic_cast<PTimeEditController*> (main ? main->getSubControllers ().findController ("project") : nullptr);
	auto* arrange = editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
	PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
	UView* events = lists && lists->countLists () > 0 && lists->getList (0) ? lists->getList (0)->getView () : nullptr;
	UView* shown = events;
	while (shown && !FCast<UScrollView> (shown))
		shown = shown->getParent ();
	auto* scroller = FCast<UScrollView> (shown);
	if (!scroller || scroller->getVisibleWidth () < 1)
		return false;
	UPoint corner (0, 0);
	scroller->localToScreen (corner);
	constexpr int32 kMargin = 8;
	const int32 width = panel.getFrame ().getWidth ();
	const int32 left = corner.x + kMargin;
	place.x = std::max (left, corner.x + scroller->getVisibleWidth () - width - kMargin);
	place.y = corner.y + kMargin;
	if (UDesktop* desktop = UDesktop::instance ())
	{
		// On a low screen the panel moves up rather than below the screen's
		// foot, and never left into the track list.
		const Rect& area = desktop->getMainWorkArea ();
		const int32 height = panel.getFrame ().getHeight ();
		if (place.y + height > area.bottom)
			place.y = std::max (int32 (area.top), int32 (area.bottom) - height);
		if (place.x + width > area.right)
			place.x = std::max (left, int32 (area.right) - width);
	}
	return true;
}

/** Language items of the File menu's "Language" submenu. */
constexpr int32 kLiveLanguageTag = 2468;
constexpr int32 kLiveMaxLanguages = 100;

} // namespace

const GCommandRecord* PVeloraLiveApplication::commandRecords ()
{
	return kLiveCommands;
}

int32 PVeloraLiveApplication::countCommandRecords ()
{
	return int32 (sizeof (kLiveCommands) / sizeof (kLiveCommands[0]));
}

//------------------------------------------------------------------------
void PVeloraLiveApplication::appendInterchangeExports (UMenu& menu, const std::vector<String>& exportNames)
{
	for (const String& name : exportNames)
	{
		const std::string_view text (name.text8 () ? name.text8 () : "");
		if (text.find ("AAF") == std::string_view::npos)
			continue;
		// The translation is a text: the name replaces "%s", it is never a format.
		String pattern (liveCommandTr ("Export %s File"));
		pattern.toMultiByte (kCodePageUTF8);
		std::string title (pattern.text8 () ? pattern.text8 () : "");
		if (const size_t at = title.find ("%s"); at != std::string::npos)
			title.replace (at, 2, text);
		else
			title.append (" ").append (text);
		String wide;
		wide.assign (title.c_str ());
		wide.toWideString (kCodePageUTF8);
		menu.appendCommandItem ("Export", name.text8 (), wide.text16 ());
	}
}

//------------------------------------------------------------------------
UMenuBar* PVeloraLiveApplication::buildMenus ()
{
	GCommandManager& commands = GCommandManager::instance ();
	const bool locked = commands.isLocked ();
	commands.setFlags (GCommandManager::kLocked, false);
	auto* bar = new UMenuBar;
	auto separator = [] (UMenu* menu) { menu->appendItem (new UCommandMenuItem (UMenu::kSeparatorTitle, 0, nullptr, 0)); };
	auto command = [] (UMenu* menu, const char8* category, const char8* name, const char8* title, int32 tag,
	                   const char8* itemName) {
		UCommandMenuItem* item = menu->appendCommandItem (category, name, liveCommandTr (title), -1, tag);
		if (item && itemName)
			item->setName (itemName);
		return item;
	};

	auto* file = new UMenu (liveCommandTr ("File"));
	file->setName ("File");
	command (file, "File", "New", "New Project...", kNewTag, "kNewMenuItem");
	command (file, "File", "Open", "Open...", kOpenTag, "kOpenMenuItem");
	command (file, "File", "Close", "Close", kCloseTag, "kCloseMenuItem");
	separator (file);
	command (file, "File", "Save", "Save", kSaveTag, "kSaveMenuItem");
	command (file, "File", "Save As", "Save As...", kSaveAsTag, "kSaveAsMenuItem");
	separator (file);
	command (file, "File", "Export Audio Mixdown", "Audio Mixdown...", 0, nullptr);
	if (PProjectFilterHandler* handler = getFilterHandler ())
		appendInterchangeExports (*file, handler->getExportFilters ());
	separator (file);
	command (file, "File", "Key Commands", "Key Commands...", 0, nullptr);
	// One "Settings..." item: "File"/"Preferences" opens the same dialog
	// and would sit below it with the same title (our desktop has no
	// application menu to move it to); the command stays for its callers.
	command (file, "Project", "Settings", "Settings...", 0, nullptr);
	// The preferences of the program's look (the meter colours, the
	// general and work-area appearance): the preferences dialog at the
	// "Appearance" folder's "General" page.
	command (file, "File", "Appearance", "Appearance...", 0, nullptr);
	// The languages the translator has tables for; without any (the program
	// speaks only its own English) there is nothing to choose and no
	// submenu: an empty one opened on nothing.
	if (UTranslator* translator = UTranslator::instance (); translator && translator->getLanguageCount () > 0)
	{
		auto* languages = new UMenu (liveCommandTr ("Language"));
		languages->setName ("Language");
		for (int32 i = 0; i < std::min (translator->getLanguageCount (), kLiveMaxLanguages); i++)
			languages->appendItem (translator->getLanguageNameAt (i), kLiveLanguageTag + i, this);
		file->appendItem (languages);
	}
	// The recent projects after a separator, before Quit's. The base places
	// the submenu itself only in its plain mode: a sequencer application's
	// comes back filled and unplaced, and left so it was lost (the File
	// menu showed no recent project at all). The File menu takes the
	// reference it comes with.
	fileMenuOfEdition = file;
	if (UMenu* recent = createRecentDocumentsMenu (liveCommandTr ("Recent Projects")))
	{
		if (recent->getParentMenu ())
			recent->release ();
		else
		{
			recent->setName ("Recent Projects");
			separator (file);
			file->appendItem (recent);
		}
	}
	separator (file);
	command (file, "File", "Quit", "Quit", kQuitTag, "quit item");
	bar->addMenu (file);

	auto* edit = new UMenu (liveCommandTr ("Edit"), 0x80);
	edit->setName ("Edit");
	for (const char8* name : {"Undo", "Redo"})
		if (UCommandMenuItem* item =
		        command (edit, "Edit", name, name, std::strcmp (name, "Undo") == 0 ? kUndoTag : kRedoTag,
		                 std::strcmp (name, "Undo") == 0 ? "kUndoMenuItem" : "kRedoMenuItem"))
		{
			item->setFlags (0x40, true);
			item->setEnabled (false);
		}
	separator (edit);
	command (edit, "Edit", "Cut", "Cut", kCutTag, "kCutMenuItem");
	command (edit, "Edit", "Copy", "Copy", kCopyTag, "kCopyMenuItem");
	command (edit, "Edit", "Paste", "Paste", kPasteTag, "kPasteMenuItem");
	command (edit, "Edit", "Paste at Origin", "Paste at Origin", 0, nullptr);
	command (edit, "Edit", "Paste Time", "Paste Time", 0, nullptr);
	command (edit, "Edit", "Delete", "Delete", kDeleteTag, "kDeleteMenuItem");
	command (edit, "Edit", "Duplicate", "Duplicate", 0, nullptr);
	command (edit, "Edit", "Repeat", "Repeat...", 0, nullptr);
	command (edit, "Edit", "Fill Loop", "Fill Loop", 0, nullptr);
	command (edit, "Edit", "Move to Cursor", "Move to Cursor", 0, nullptr);
	command (edit, "Edit", "Split at Cursor", "Split at Cursor", 0, nullptr);
	// The edits of a stretch of time: the range selection's (or the
	// locators' for an event selection).
	auto* range = new UMenu (liveCommandTr ("Range"));
	range->setName ("Range");
	command (range, "Edit", "Split Range", "Split Range", 0, nullptr);
	command (range, "Edit", "Crop Range", "Crop Range", 0, nullptr);
	command (range, "Edit", "Split Loop", "Split Loop", 0, nullptr);
	command (range, "Edit", "Insert Silence", "Insert Silence", 0, nullptr);
	command (range, "Edit", "Delete Time", "Delete Time", 0, nullptr);
	command (range, "Edit", "Cut Time", "Cut Time", 0, nullptr);
	separator (range);
	command (range, "Edit", "Insert Bars", "Process Bars...", 0, nullptr);
	edit->appendItem (range);
	separator (edit);
	command (edit, "Edit", "Select All", "Select All", kSelectAllTag, "kSelectAllMenuItem");
	command (edit, "Edit", "Select None", "Select None", kSelectNoneTag, "kSelectNoneMenuItem");
	command (edit, "Edit", "Select All Events under Cursor", "Select Under Cursor", 0, nullptr);
	auto* select = new UMenu (liveCommandTr ("Select"));
	select->setName ("Select");
	command (select, "Edit", "Invert Selection", "Invert Selection", 0, nullptr);
	command (select, "Edit", "Select in Loop", "Select in Loop", 0, nullptr);
	command (select, "Edit", "Select All on Tracks", "All on Selected Tracks", 0, nullptr);
	command (select, "Edit", "Select from Start to Cursor", "From Start to Cursor", 0, nullptr);
	command (select, "Edit", "Select from Cursor to End", "From Cursor to End", 0, nullptr);
	edit->appendItem (select);
	separator (edit);
	command (edit, "Edit", "Move to Front", "Move to Front", 0, nullptr);
	command (edit, "Edit", "Move to Back", "Move to Back", 0, nullptr);
	command (edit, "Edit", "Group", "Group", 0, nullptr);
	command (edit, "Edit", "Ungroup", "Ungroup", 0, nullptr);
	separator (edit);
	command (edit, "Edit", "Global Editing", "Global Editing (All Tracks)", 0, nullptr);
	command (edit, "Edit", "Toggle Group Tracks", "Toggle Edit Group on Selected Tracks", 0, nullptr);
	bar->addMenu (edit);
	editMenuOfEdition = edit;

	auto* project = new UMenu (liveCommandTr ("Project"));
	project->setName ("Project");
	// The record panel has its key; the menu offers it to whoever does not
	// know the key yet.
	command (project, "Project", "Record Panel", "Record Panel...", 0, nullptr);
	command (project, "Project", "Open Markers", "Markers...", 0, nullptr);
	command (project, "Project", "Open Event Editor", "Event Editor...", 0, nullptr);
	separator (project);
	command (project, "Project", "Add Audio Tracks", "Add Audio Tracks...", 0, nullptr);
	command (project, "Project", "Restore Default Setup", "Restore Default Setup", 0, nullptr);
	command (project, "Project", "Show Marker Track", "Show Marker Track", 0, nullptr);
	command (project, "Project", "Show Signature Track", "Show Signature Track", 0, nullptr);
	command (project, "Editors", "Show/Hide Inspector", "Show/Hide Inspector", 0, nullptr);
	command (project, "Project", "Duplicate Tracks", "Duplicate Tracks", 0, nullptr);
	command (project, "Project", "Folding: Tracks To Folder", "Tracks to Folder", 0, nullptr);
	command (project, "Project", "Folding: Toggle Selected Track", "Open/Close Folder", 0, nullptr);
	command (project, "Project", "Remove Track", "Remove Selected Tracks", 0, nullptr);
	command (project, "Project", "Lane Display Type", "Show/Hide Lanes", 0, nullptr);
	command (project, "Project", "Clean Up Lanes", "Clean Up Lanes", 0, nullptr);
	separator (project);
	command (project, "Project", "Delete Unused Audio Files", "Delete Unused Audio Files", 0, nullptr);
	// The missing-files window again, for takes left unfound at the open
	// (the pool's "Check Files"). Its title's letter F is one no item below
	// had: their access keys stay as they were.
	command (project, "Media", "Check Files", "Find Missing Files...", 0, nullptr);
	separator (project);
	// The project's own setup: its start, length and frame rate, the
	// format its takes are recorded in, the pan law and the faders' range.
	command (project, "Project", "Setup", "Project Setup...", 0, nullptr);
	// The project's start set so that the cursor shows the time code typed
	// (a take to line up with a picture's or a machine's time code).
	command (project, "Project", "Set Timecode", "Set Timecode at Cursor...", 0, nullptr);
	command (project, "Transport", "Project Synchronization Setup", "Synchronization Setup...", 0, nullptr);
	command (project, "Devices", "KPX Performance", "KPX Performance", 0, nullptr);
	command (project, "Project", "Notepad", "Notepad", 0, nullptr);
	bar->addMenu (project);

	// The audio edits of the chosen events (the event area's current track
	// answers them).
	auto* audio = new UMenu (liveCommandTr ("Audio"));
	audio->setName ("Audio");
	command (audio, "Audio", "Fade In to Cursor", "Fade In to Cursor", 0, nullptr);
	command (audio, "Audio", "Fade Out to Cursor", "Fade Out to Cursor", 0, nullptr);
	command (audio, "Audio", "Remove Fades", "Remove Fades", 0, nullptr);
	command (audio, "Audio", "Open Fade Editors", "Fade Editors...", 0, nullptr);
	command (audio, "Audio", "Open Crossfade Editor", "Crossfade Editor...", 0, nullptr);
	command (audio, "Audio", "Open Event Info", "Event Info...", 0, nullptr);
	separator (audio);
	command (audio, "Audio", "Close Gaps (Crossfade)", "Close Gaps (Crossfade)", 0, nullptr);
	command (audio, "Audio", "To Origin", "Move to Origin", 0, nullptr);
	command (audio, "Audio", "Set Tempo From Event", "Set Tempo From Event", 0, nullptr);
	command (audio, "Audio", "Delete Overlaps", "Delete Overlaps", 0, nullptr);
	separator (audio);
	command (audio, "Audio", "Increment Event Volume", "Raise Event Volume by 1 dB", 0, nullptr);
	command (audio, "Audio", "Decrement Event Volume", "Lower Event Volume by 1 dB", 0, nullptr);
	separator (audio);
	command (audio, "Audio", "Bounce", "Bounce Selection...", 0, nullptr);
	command (audio, "Audio", "Freeze Edits", "Freeze Edits...", 0, nullptr);
	// The fades of the chosen events a grid step longer or shorter (kept
	// last, so the letters of the entries above stay as they were).
	separator (audio);
	command (audio, "Audio", "Increment Fade In Length", "Lengthen Fade In by a Grid Step", 0, nullptr);
	command (audio, "Audio", "Decrement Fade In Length", "Shorten Fade In by a Grid Step", 0, nullptr);
	command (audio, "Audio", "Increment Fade Out Length", "Lengthen Fade Out by a Grid Step", 0, nullptr);
	command (audio, "Audio", "Decrement Fade Out Length", "Shorten Fade Out by a Grid Step", 0, nullptr);
	bar->addMenu (audio);

	// The mixer's windows: the channel strips and the connections of the
	// buses to the interface's ports.
	auto* devices = new UMenu (liveCommandTr ("Devices"));
	devices->setName ("Devices");
	command (devices, "Devices", "Mixer", "Mixer", 0, nullptr);
	command (devices, "Devices", "KPX Connections", "KPX Connections", 0, nullptr);
	command (devices, "Devices", "KPX Routing", "KPX Routing", 0, nullptr);
	// Every device of the studio: the MIDI ports, the MIDI devices' ports.
	command (devices, "Devices", "Setup", "Studio Setup...", 0, nullptr);
	// What the program knows of its plug-ins, codecs, services and filters.
	command (devices, "Devices", "Plug-in Information", "Plug-in Information", 0, nullptr);
	// The mix in files of its own: all channels, or the selected ones into
	// the selected ones.
	separator (devices);
	command (devices, "Mixer", "File: Save All Mixer Settings", "Save Mixer Settings...", 0, nullptr);
	command (devices, "Mixer", "File: Load All Mixer Settings", "Load Mixer Settings...", 0, nullptr);
	command (devices, "Mixer", "File: Save Selected Channels", "Save Selected Channels...", 0, nullptr);
	command (devices, "Mixer", "File: Load Selected Channels", "Load Selected Channels...", 0, nullptr);
	bar->addMenu (devices);
	// The mixer window's context menu links and unlinks its selected
	// channels; its commands are made here, while the manager takes new
	// ones (the key commands list them too).
	commands.addCommand ("Mixer", "Link Channels", liveCommandTr ("Link Channels"));
	commands.addCommand ("Mixer", "Unlink Channels", liveCommandTr ("Unlink Channels"));
	// Its "Command Target" and "Channel Visibility" submenus too: without
	// their commands they were an empty submenu and one holding only its
	// caption.
	for (const char8* target : {"Command Target: All Channels", "Command Target: Selected Only",
	                            "Command Target: Exclude Outputs", "Channels: Can Hide: Set",
	                            "Channels: Can Hide: Clear", "Channels: Can Hide: Reset All"})
		commands.addCommand ("Mixer", target, liveCommandTr (target));
	// The meters of every channel, for keys of the engineer's own choice.
	for (const char8* meters : {"Meters: Reset", "Meters: Hold Peaks", "Meters: Hold Forever", "Meters: Fast Release",
	                            "Meters: Input", "Meters: Post Panner", "Meters: Post Fader", "Meters: Pre Fader"})
		commands.addCommand ("Mixer", meters, liveCommandTr (meters));

	commands.setFlags (GCommandManager::kLocked, locked);
	return bar;
}

UMenuItem* PVeloraLiveApplication::findMenuItem (int32 tag)
{
	if (tag >= kNewTag && tag <= kQuitTag)
		return fileMenuOfEdition ? fileMenuOfEdition->findItemByTag (tag) : nullptr;
	if (tag >= kUndoTag && tag <= kSelectNoneTag)
		return editMenuOfEdition ? editMenuOfEdition->findItemByTag (tag) : nullptr;
	return PSequencerApplication::findMenuItem (tag);
}

//------------------------------------------------------------------------
void PVeloraLiveApplication::setGlobalEditMode (bool on)
{
	globalEditMode = on;
	PRangeSelection::setGlobalEditing (on);
	if (MEditGroupHandler* groups = MEditGroupHandler::instance ())
		groups->setWholeProject (on);
	UDesktop* desktop = UDesktop::instance ();
	UWindow* main = desktop ? desktop->getMainWindow () : nullptr;
	MProject* open = MProject::instance ();
	if (main && open && open->countRoots () > 0)
	{
		auto message = adoptPtr (new FMessage ("Edit Groups Changed"));
		main->handleMessage (message.get ());
	}
}

VXRecordData* PVeloraLiveApplication::getRecordData ()
{
	return recordNameHandler ? recordNameHandler->getRecordData () : nullptr;
}

bool PVeloraLiveApplication::openRecordPanel ()
{
	if (UWindow* window = liveRecordPanelWindow ())
	{
		// Its close box only hid it: shown again, the same panel comes back
		// with its views and its controller (the lock, the metadata, the
		// record state) as the engineer left it.
		if (!window->isVisible () && !window->open ())
			return false;
		if (UDesktop* desktop = UDesktop::instance ())
			desktop->bringToFront (window);
		return true;
	}
	if (!getRecordData ())
		return false;
	auto controller = adoptPtr (new VXRecordPanelController (getRecordData ()));
	IPtr<UBaseView> view = adoptPtr (UIWizard::current ().createTemplateView ("VXRecordPanel", controller.get ()));
	if (!view)
		return false;
	UDesktop* desktop = UDesktop::instance ();
	UWindow* owner = desktop ? desktop->getMainWindow () : nullptr;
	UWindow* panel = view->setWindowType (UBaseView::kPanel, false, false, owner);
	if (!panel)
		return false;
	// Where the engineer last left it (the skin's "rememberpos": the window
	// restores its stored place when it opens), else beside the track list.
	UPoint place;
	if (liveRecordPanelPlace (getMainController (), *panel, place))
		panel->setPosition (place);
	else
		panel->center ();
	return panel->open ();
}

void PVeloraLiveApplication::dropIn ()
{
	// The project's start follows incoming time code.
	syncProjectStartToTimecode (false, false);
	// A punch-in with nothing armed records every track; the engineer is
	// told so (every Rec switch lights as well).
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	UValue* armed = mixer ? mixer->getValueByPath ("recordEnableCount") : nullptr;
	if (mixer && armed && armed->getValue () == 0)
	{
		mixer->setAllRecordEnable (true);
		if (armed->getValue () > 0)
			UController::postPopupMessage (this, liveCommandTr ("No track was armed: every track records"), 2200);
	}
}

int32 PVeloraLiveApplication::interpretCommand (const ConstString& category, const ConstString& name,
                                                FMessage* message, bool perform)
{
	auto is = [&] (const char8* c, const char8* n) { return category == ConstString (c) && name == ConstString (n); };
	// The edition's feature table has no control room: no control-room
	// device is made, so its commands reach nobody before the application;
	// refused, and one carried out (a key, a remote) says so.
	if (category == ConstString ("Control Room") && isFeatureDisabled ("KPX_USE_CONTROLROOM"))
	{
		if (perform)
			UController::postPopupMessage (this, liveCommandTr ("The control room is not available in this edition."),
			                               2200);
		return -1;
	}
	MRoot* root = liveActiveRoot ();
	if (category == ConstString ("Mixer"))
	{
		// The selected channels' settings are a project's channels: greyed
		// without one, and (the mixer's answer) while none is selected.
		if (!root && (is ("Mixer", "File: Save Selected Channels") || is ("Mixer", "File: Load Selected Channels")))
			return -1;
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
			if (const int32 answer = mixer->interpretCommand (name.text8 (), perform); answer != 0)
				return answer;
	}
	if (is ("File", "Preferences"))
	{
		if (perform)
		{
			auto settings = adoptPtr (new GCommand ("Project", "Settings"));
			settings->perform (0);
		}
		return 1;
	}
	if (is ("Edit", "Global Editing"))
	{
		if (!perform)
		{
			auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
			if (auto* item = action ? dynamic_cast<UMenuItem*> (action->getObjectAttribute ("CommandMenuItem")) : nullptr)
				item->setChecked (globalEditMode);
			return 1;
		}
		setGlobalEditMode (!globalEditMode);
		if (FDefaults* group = FDefaultPool::instance ().findGroup ("Edit", 0, true))
			group->setInt ("Global Edit Mode", globalEditMode ? 1 : 0);
		UController::postPopupMessage (this, liveCommandTr (globalEditMode ? "Global Editing Enabled" : "Global Editing Disabled"),
		                               1400);
		return 1;
	}
	// Inserting, deleting, replacing and reinterpreting bars: the dialog of
	// the project's signature track (none while it is locked or recording).
	if (is ("Edit", "Insert Bars"))
	{
		auto* signature = root ? FCast<MSignatureTrackEvent> (root->getSignatureTrack ()) : nullptr;
		if (!signature || signature->isLocked () || liveTransportRecords ())
			return -1;
		if (perform)
			InsertDeleteBarsDialog::runFor (root);
		return 1;
	}
	if (is ("Edit", "Record Enable All Tracks"))
	{
		if (perform)
			if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
				mixer->toggleAllRecordEnable ();
		return 1;
	}
	if (is ("Transport", "Locate End"))
	{
		if (perform && root && !liveTransportRecords ())
			if (TransportDevice* device = TransportDevice::instance ())
			{
				IsAudioFilter audio;
				device->locate (TTime (TTimeDomain (), root->getContentEnd (&audio)), 0);
			}
		return 1;
	}
	if (is ("Transport", "Lock Record"))
	{
		if (!root)
			return -1;
		if (!perform)
			return 1;
		if (!openRecordPanel ())
			return -1;
		UWindow* panel = liveRecordPanelWindow ();
		return panel ? panel->handleMessage (message) : -1;
	}
	// The project view opens (and closes) the marker window; without a
	// project there is none.
	if ((is ("Project", "Open Markers") || is ("Project", "Open Event Editor")) && !root)
		return -1;
	if (is ("Project", "Record Panel"))
	{
		if (!root)
			return -1;
		return !perform || openRecordPanel () ? 1 : -1;
	}
	if (is ("File", "Export Audio Mixdown"))
	{
		if (!root)
			return -1;
		if (perform)
			VXMixdown::exportAudioMixdown ();
		return 1;
	}
	if (is ("Transport", "Use MTC"))
	{
		if (perform && mtcController)
			if (UValue* enable = mtcController->findValue ("enableMTC"))
				enable->setValueAndNotify (enable->getValue () ? 0 : 1);
		return 1;
	}
	if (is ("Project", "Settings"))
	{
		if (perform)
			openSettingsDialog ();
		return 1;
	}
	if (is ("Project", "Show Marker Track") || is ("Project", "Show Signature Track"))
	{
		const bool markers = is ("Project", "Show Marker Track");
		const char8* showTitle = markers ? "Show Marker Track" : "Show Signature Track";
		const char8* hideTitle = markers ? "Hide Marker Track" : "Hide Signature Track";
		MTrackList* list = root ? root->getTrackList () : nullptr;
		MEvent* marker = root ? (markers ? root->getMarkerTrack () : FCast<MEvent> (root->getSignatureTrack ())) : nullptr;
		const bool shown = list && marker && liveListHolds (list, marker);
		if (!perform)
		{
			auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
			if (auto* item = action ? dynamic_cast<UMenuItem*> (action->getObjectAttribute ("CommandMenuItem")) : nullptr)
				item->setTitle (liveCommandTr (shown ? hideTitle : showTitle));
			return list && marker ? 1 : -1;
		}
		if (!list || !marker)
			return -1;
		IPtr<MCommand> command;
		if (shown)
			command = adoptPtr<MCommand> (new MRemoveTrackCommand (marker, list));
		else
		{
			marker->addRef (); // the insert command takes over a reference
			command = adoptPtr<MCommand> (new MInsertTrackCommand (marker, list, 0));
		}
		return command->submit (liveCommandTr (shown ? hideTitle : showTitle), root) ? 1 : -1;
	}
	if (is ("Project", "Add Audio Tracks"))
	{
		if (!root || liveTransportRecords ())
			return -1;
		if (perform)
			VXProjectCommands::addAudioTracks (*root);
		return 1;
	}
	if (is ("Project", "Delete Unused Audio Files"))
	{
		// Greyed in a project without any audio file: nothing to clean up.
		auto* pool = root ? FCast<PPool> (root->getPoolObject ()) : nullptr;
		if (!pool || pool->countAllMedia () == 0 || VXProjectCommands::isRecordingBusy (root))
			return -1;
		if (perform)
			VXProjectCommands::deleteUnusedAudioFiles (*root);
		return 1;
	}
	if (is ("Media", "Check Files"))
	{
		// Not while a take records: its file is being written where it is.
		auto* pool = root ? FCast<PPool> (root->getPoolObject ()) : nullptr;
		if (!pool || VXProjectCommands::isRecordingBusy (root))
			return -1;
		// "No file is missing!" when none is; else the missing-files window.
		if (perform)
			pool->checkFiles (true, false);
		return 1;
	}
	if (is ("Project", "Open Record Folder"))
	{
		if (perform)
			VXProjectCommands::openRecordFolder ();
		return 1;
	}
	if (is ("File", "Appearance"))
	{
		GPreferenceManager* preferences = GPreferenceManager::instance ();
		if (!preferences)
			return -1;
		// At the folder's first page, the general appearance: the folder
		// row alone shows no settings, only "Select an entry...".
		if (perform)
			preferences->openEditor (u"Appearance-General");
		return 1;
	}
	if (is ("File", "Key Commands"))
	{
		if (perform)
			VXProjectCommands::openKeyCommands ();
		return 1;
	}
	if (is ("Project", "Restore Default Setup"))
	{
		if (!root || liveTransportRecords ())
			return -1;
		if (perform)
			if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
				ports->restoreDefaultSetup (*root);
		return 1;
	}
	// The transport keys ("Start", "Stop", "StartStop", "Record") the
	// transport device runs, wherever the key was pressed.
	if (category == ConstString ("Transport") && message)
		if (TransportDevice* device = TransportDevice::instance ())
			return device->handleMessage (message);
	return 0;
}

int32 PVeloraLiveApplication::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("OnDropIn"))
	{
		dropIn ();
		return 1;
	}
	const bool perform = message->hasId ("Interpret");
	if (perform || message->hasId ("CanInterpret"))
		if (auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction")))
			if (int32 answer = interpretCommand (action->getCategory (), action->getName (), message, perform))
				return answer;
	const bool select = message->hasId ("MenuSelect");
	if (select || message->hasId ("MenuCanSelect"))
	{
		const int32 tag = int32 (message->getInt ("Tag"));
		if (tag >= kLiveLanguageTag && tag <= kLiveLanguageTag + kLiveMaxLanguages)
		{
			UTranslator* translator = UTranslator::instance ();
			if (!translator)
				return -1;
			if (select)
			{
				translator->switchLanguage (tag - kLiveLanguageTag);
				return 1;
			}
			if (auto* item = dynamic_cast<UMenuItem*> (message->getObject ("MenuItem")))
				item->setChecked (tag - kLiveLanguageTag == translator->getCurrentLanguageIndex ());
			return 1;
		}
	}
	return PSequencerApplication::handleMessage (message);
}
