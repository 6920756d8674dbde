// The transport device's commands: the 100 records of the category
// "Transport", their enabling and what each performs, and the messages the
// device handles besides them. Main thread.
#include "editors/transport/transportdevice.h"
#include "components/applicationservices.h"
#include "editors/transport/tsyncdialog.h"

#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/tdevicetempocontroller.h"
#include "transport/time/ttimedomainvalue.h"
#include "transport/tscrubclockprovider.h"
#include "ui/app/uapplication.h"
#include "ui/controls/upopupinput.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/icontroller.h"
#include "values/ustringvalue.h"
#include "ui/views/umodaldialog.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Narrowed to uint8 here so the table's rows can use the modifier and key codes without a cast.
constexpr uint8 kTdShift = kShiftModifier;
constexpr uint8 kTdCommand = kCommandModifier;
// Keypad digits are written as an offset from this code, so kTdPad0 + 7 is keypad 7. This relies
// on the ten keypad codes being consecutive.
constexpr uint8 kTdPad0 = kVKeyNumpad0;

// Fills the three key fields of a record (character, virtual key, modifiers) with zeros, for a
// command that ships without a shortcut.
#define TD_NOKEY 0, 0, 0
// The name in a record is also what interpretCommand compares, so renaming a command here means
// renaming it there too. "Return to Zero" and the "To Marker" and "Set Marker" names 3 to 9 appear
// twice on purpose, once per shortcut. Keypad 1 and 2 belong to the locators, which is why markers
// 1 and 2 have a single record on the main digits.
constexpr GCommandRecord kTransportCommands[] = {
    {"Transport", "Start", 0, kVKeyEnter, 0, nullptr, nullptr},
    {"Transport", "Stop", 0, kTdPad0, 0, nullptr, nullptr},
    {"Transport", "StartStop", 0, kVKeySpace, 0, nullptr, nullptr},
    {"Transport", "StartStop Preview", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Record", 0, kVKeyMultiply, 0, nullptr, nullptr},
    {"Transport", "Retrospective Record", 0, kVKeyMultiply, kTdShift, nullptr, nullptr},
    {"Transport", "Rewind", 0, kVKeySubtract, 0, nullptr, nullptr},
    {"Transport", "Forward", 0, kVKeyAdd, 0, nullptr, nullptr},
    {"Transport", "Fast Rewind", 0, kVKeySubtract, kTdShift, nullptr, nullptr},
    {"Transport", "Fast Forward", 0, kVKeyAdd, kTdShift, nullptr, nullptr},
    {"Transport", "Return to Zero", 0, kVKeyDecimal, 0, nullptr, nullptr},
    {"Transport", "Return to Zero", ',', 0, 0, nullptr, nullptr},
    {"Transport", "Goto End", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Cycle", 0, kVKeyDivide, 0, nullptr, nullptr},
    {"Transport", "Auto Punch In", 'i', 0, 0, nullptr, nullptr},
    {"Transport", "Auto Punch Out", 'o', 0, 0, nullptr, nullptr},
    {"Transport", "Nudge Cursor Right", 0, kVKeyAdd, kTdCommand, nullptr, nullptr},
    {"Transport", "Nudge Cursor Left", 0, kVKeySubtract, kTdCommand, nullptr, nullptr},
    {"Transport", "Nudge +1 Frame", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Nudge -1 Frame", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Step Bar", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Step Back Bar", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Restart", TD_NOKEY, nullptr, nullptr},
    {"Transport", "To Left Locator", 0, kTdPad0 + 1, 0, nullptr, nullptr},
    {"Transport", "To Right Locator", 0, kTdPad0 + 2, 0, nullptr, nullptr},
    {"Transport", "To Marker 3", 0, kTdPad0 + 3, 0, nullptr, nullptr},
    {"Transport", "To Marker 4", 0, kTdPad0 + 4, 0, nullptr, nullptr},
    {"Transport", "To Marker 5", 0, kTdPad0 + 5, 0, nullptr, nullptr},
    {"Transport", "To Marker 6", 0, kTdPad0 + 6, 0, nullptr, nullptr},
    {"Transport", "To Marker 7", 0, kTdPad0 + 7, 0, nullptr, nullptr},
    {"Transport", "To Marker 8", 0, kTdPad0 + 8, 0, nullptr, nullptr},
    {"Transport", "To Marker 9", 0, kTdPad0 + 9, 0, nullptr, nullptr},
    {"Transport", "To Marker 1", '1', 0, kTdShift, nullptr, nullptr},
    {"Transport", "To Marker 2", '2', 0, kTdShift, nullptr, nullptr},
    {"Transport", "To Marker 3", '3', 0, kTdShift, nullptr, nullptr},
    {"Transport", "To Marker 4", '4', 0, kTdShift, nullptr, nullptr},
    {"Transport", "To Marker 5", '5', 0, kTdShift, nullptr, nullptr},
    {"Transport", "To Marker 6", '6', 0, kTdShift, nullptr, nullptr},
    {"Transport", "To Marker 7", '7', 0, kTdShift, nullptr, nullptr},
    {"Transport", "To Marker 8", '8', 0, kTdShift, nullptr, nullptr},
    {"Transport", "To Marker 9", '9', 0, kTdShift, nullptr, nullptr},
    {"Transport", "To Marker X", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Recall Cycle Marker 1", 0, kTdPad0 + 1, kTdShift, nullptr, nullptr},
    {"Transport", "Recall Cycle Marker 2", 0, kTdPad0 + 2, kTdShift, nullptr, nullptr},
    {"Transport", "Recall Cycle Marker 3", 0, kTdPad0 + 3, kTdShift, nullptr, nullptr},
    {"Transport", "Recall Cycle Marker 4", 0, kTdPad0 + 4, kTdShift, nullptr, nullptr},
    {"Transport", "Recall Cycle Marker 5", 0, kTdPad0 + 5, kTdShift, nullptr, nullptr},
    {"Transport", "Recall Cycle Marker 6", 0, kTdPad0 + 6, kTdShift, nullptr, nullptr},
    {"Transport", "Recall Cycle Marker 7", 0, kTdPad0 + 7, kTdShift, nullptr, nullptr},
    {"Transport", "Recall Cycle Marker 8", 0, kTdPad0 + 8, kTdShift, nullptr, nullptr},
    {"Transport", "Recall Cycle Marker 9", 0, kTdPad0 + 9, kTdShift, nullptr, nullptr},
    {"Transport", "Recall Cycle Marker X", TD_NOKEY, nullptr, nullptr},
    {"Transport", "To Cycle Marker 1", TD_NOKEY, nullptr, nullptr},
    {"Transport", "To Cycle Marker 2", TD_NOKEY, nullptr, nullptr},
    {"Transport", "To Cycle Marker 3", TD_NOKEY, nullptr, nullptr},
    {"Transport", "To Cycle Marker 4", TD_NOKEY, nullptr, nullptr},
    {"Transport", "To Cycle Marker 5", TD_NOKEY, nullptr, nullptr},
    {"Transport", "To Cycle Marker 6", TD_NOKEY, nullptr, nullptr},
    {"Transport", "To Cycle Marker 7", TD_NOKEY, nullptr, nullptr},
    {"Transport", "To Cycle Marker 8", TD_NOKEY, nullptr, nullptr},
    {"Transport", "To Cycle Marker 9", TD_NOKEY, nullptr, nullptr},
    {"Transport", "To Cycle Marker X", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Insert Cycle Marker", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Set Left Locator", 0, kTdPad0 + 1, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Right Locator", 0, kTdPad0 + 2, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 3", 0, kTdPad0 + 3, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 4", 0, kTdPad0 + 4, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 5", 0, kTdPad0 + 5, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 6", 0, kTdPad0 + 6, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 7", 0, kTdPad0 + 7, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 8", 0, kTdPad0 + 8, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 9", 0, kTdPad0 + 9, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 1", '1', 0, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 2", '2', 0, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 3", '3', 0, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 4", '4', 0, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 5", '5', 0, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 6", '6', 0, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 7", '7', 0, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 8", '8', 0, kTdCommand, nullptr, nullptr},
    {"Transport", "Set Marker 9", '9', 0, kTdCommand, nullptr, nullptr},
    {"Transport", "Locate Next Marker", 'n', 0, kTdShift, nullptr, nullptr},
    {"Transport", "Locate Previous Marker", 'b', 0, kTdShift, nullptr, nullptr},
    {"Transport", "Toggle: Cycle follows when locating to Markers", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Play until Next Marker", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Insert Marker", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Input Position", 'p', 0, kTdShift, nullptr, nullptr},
    {"Transport", "Input Left Locator", 'l', 0, kTdShift, nullptr, nullptr},
    {"Transport", "Input Right Locator", 'r', 0, kTdShift, nullptr, nullptr},
    {"Transport", "Use Pre-roll", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Use Post-roll", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Metronome Setup", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Metronome On", 'c', 0, 0, nullptr, nullptr},
    {"Transport", "Precount On", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Use External Sync", 't', 0, 0, nullptr, nullptr},
    {"Transport", "Project Synchronization Setup", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Tempo Track Rehearsal Mode On/Off", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Start Record at Left Locator", TD_NOKEY, nullptr, nullptr},
    {"Transport", "Exchange Time Formats", '.', 0, 0, nullptr, nullptr},
    {"Transport", "Return to Start Position", TD_NOKEY, nullptr, nullptr},
};
#undef TD_NOKEY
// kCommandCount bounds the loops and the known array in registerCommands. A record added or
// removed without changing the constant stops the build here.
static_assert (sizeof (kTransportCommands) / sizeof (kTransportCommands[0]) == TransportDevice::kCommandCount);

// Splits a numbered command name into its prefix and its number. True means just that the prefix
// matched: number may still be 0, and asks tells that the name ends in " X" and the user has to
// supply the number. Both outputs are left untouched when the prefix does not match.
bool commandStarts (const ConstString& name, const char8* prefix, int32& number, bool& asks)
{
	const char8* text = name.text8 ();
	const size_t length = std::strlen (prefix);
	// The null test has to come first, since strncmp may not be given a null pointer.
	if (!text || std::strncmp (text, prefix, length) != 0)
		return false;
	// What follows the prefix, with its leading space: "To Marker 7" against "To Marker" leaves "
	// 7", and "To Marker X" leaves " X".
	const std::string_view rest (text + length);
	asks = rest == " X";
	number = 0;
	if (!asks)
	{
		char* end = nullptr;
		// strtol skips the leading space, so " 7" gives 7. If it finds no digits it leaves end at
		// the start of the text.
		const long parsed = std::strtol (text + length, &end, 10);
		// No digits, zero, a negative or a value above 100000 all become 0, which callers treat as
		// no marker. A number too long for long is clamped by strtol to its limit and so falls out
		// of range as well.
		number = end && end != text + length && parsed > 0 && parsed <= 100000 ? int32 (parsed) : 0;
	}
	return true;
}

/** The number-entry dialog's answer; false when cancelled (or when no
 * dialog can be shown). */
bool askMarkerNumber (const char8* title, int32& number)
{
	int32 typed = 0;
	if (!UPopupInput::askNumber (typed, getTranslatedLiteral (title), UPopupInput::kZeroIsNoNumber, 0, 0))
		return false;
	// A confirmed number outside 1 to 2500 still returns true, but with 0. The caller can thus
	// tell a cancelled dialog (answered with -1) from an unusable number (answered with 0).
	number = typed >= 1 && typed <= 2500 ? typed : 0;
	return true;
}

} // namespace

// Points at static storage that holds kCommandCount records. The caller must not free it and needs
// that constant for the length, as the table has no end marker.
const GCommandRecord* TransportDevice::commandRecords ()
{
	return kTransportCommands;
}

void TransportDevice::registerCommands (GCommandManager& manager)
{
	// A locked manager takes nothing from this table, and the caller is not told.
	if (manager.isLocked ())
		return;
	// A name another table registered keeps that table's keys: one command
	// each. Names this table lists twice get both of its keys.
	bool known[kCommandCount] = {};
	// The names are looked up in a pass of their own, before anything is registered. In a single
	// loop the first "Return to Zero" would make the second look like another table's command, and
	// its ',' key would be lost.
	for (int32 i = 0; i < kCommandCount; i++)
		known[i] = manager.findCommand (kTransportCommands[i].category, kTransportCommands[i].name) != nullptr;
	// Records are passed one at a time, as a table of length 1, so that single names can be left
	// out.
	for (int32 i = 0; i < kCommandCount; i++)
		if (!known[i])
			manager.registerCommandTable (&kTransportCommands[i], 1);
}

// Brings the check marks of the menus in line with a switch and returns whether at least one item
// was set. The action may be null; the menu bars are then searched by tag alone.
bool TransportDevice::checkMenuItem (GAction* action, int32 tag, bool on)
{
	bool checked = false;
	// The item that asks (a command item of a menu bar) shows the switch.
	if (auto* item = action ? FCast<UMenuItem> (action->getObjectAttribute ("CommandMenuItem")) : nullptr)
	{
		item->setChecked (on);
		checked = true;
	}
	// In the main window's menu bar and then the controller's, the first
	// item that carries the value's tag and runs no other command.
	const ConstString& name = action ? action->getName () : ConstString ();
	// Desktop, main window, controller and menu bar may each be absent, for instance while the
	// application starts or closes, so every step down to the item tolerates null.
	UDesktop* desktop = UDesktop::instance ();
	UWindow* main = desktop ? desktop->getMainWindow () : nullptr;
	UController* controller = UController::instance ();
	for (UMenuBar* bar : {main ? main->getMenuBar () : nullptr, controller ? controller->getMenuBar () : nullptr})
	{
		UMenuItem* item = bar ? bar->findItemByTag (tag) : nullptr;
		if (!item)
			continue;
		// A tag can also be carried by an item that runs an unrelated command. An item whose
		// target is no GCommand is accepted on its tag; one with a command must also match the
		// action's name.
		auto* command = dynamic_cast<GCommand*> (item->getTarget ());
		if (!command || command->getName () == name)
		{
			item->setChecked (on);
			checked = true;
		}
	}
	return checked;
}

int32 TransportDevice::refuseCycleMarkerInsert (bool perform)
{
	// The project's marker track takes no cycle marker from a command (its
	// insert is left empty): the command is greyed in the menus, and a key
	// the user gave it says so instead of doing nothing.
	if (perform)
		UController::postPopupMessage (UController::instance (),
		                               getTranslatedLiteral ("Insert Cycle Marker is not available: "
		                                                     "the marker track takes no cycle markers"),
		                               2200);
	// The answer is the same for the menu's query and for an attempt to perform; the message above
	// is the sole difference.
	return GCommand::kNeverAvailable;
}

// Answers whether a Transport command is enabled (perform false) or carries it out (perform true).
// 0 means not handled here, and handleMessage then offers the message to PDevice; a non-zero
// answer ends the search, including the -1 of a cancelled number dialog.
int32 TransportDevice::interpretCommand (FMessage* msg, bool perform)
{
	auto* action = static_cast<GAction*> (msg->getCmObject ("Action", "GAction"));
	// Other categories may use the same command names, so the category is tested before any name
	// is compared.
	if (!action || !(action->getCategory () == ConstString ("Transport")))
		return 0;
	const ConstString& name = action->getName ();
	auto is = [&name] (const char8* text) { return name == ConstString (text); };

	// The query branch changes no transport state. It does refresh the check marks of switch
	// commands, so a menu shows the current values when it asks.
	if (!perform)
	{
		if (is ("Project Synchronization Setup") || is ("Metronome Setup") || is ("Edit Mode"))
			return 1;
		if (is ("Insert Cycle Marker"))
			return refuseCycleMarkerInsert (false);
		// Pairs a switch command with the tag of the value it shows. A new switch command needs an
		// entry here, or its menu item is enabled without its check mark being updated.
		const std::pair<const char8*, int32> switches[] = {
		    {"Cycle", kCycleTag},           {"Use External Sync", kSyncActiveTag},
		    {"Metronome On", kMetronomeOnTag}, {"Precount On", kPrecountOnTag},
		    {"Edit Mode", kEditModeTag},     {"Use Pre-roll", kUsePreRollTag},
		    {"Use Post-roll", kUsePostRollTag}, {"Start Record at Left Locator", kRecordFromLeftLocatorTag}};
		for (const auto& [title, tag] : switches)
			if (is (title))
			{
				checkMenuItem (action, tag, valueOn (tag));
				return 1;
			}
		// The remaining names of the table are enabled without looking at the transport or the
		// markers. A marker command can therefore be enabled and still answer 0 when performed
		// without a marker provider.
		for (int32 i = 0; i < kCommandCount; i++)
			if (is (kTransportCommands[i].name))
				return 1;
		return 0;
	}

	// A transport key held down presses once: its repeats only nudge, step
	// and walk through the markers further (record, start, stop and the
	// switches would toggle on and off as the key repeats).
	if (action->getKeyCommand () != 0)
		if (UController* controller = UController::instance (); controller && controller->isKeyRepeat ())
		{
			// A string_view must not be built from a null pointer, hence the empty text instead.
			const std::string_view text (name.text8 () ? name.text8 () : "");
			const bool repeats = text.rfind ("Nudge", 0) == 0 || is ("Step Bar") || is ("Step Back Bar") ||
			                     is ("Locate Next Marker") || is ("Locate Previous Marker");
			// Answering 1 swallows the repeat. With 0 it would go on to PDevice as an unhandled
			// command.
			if (!repeats)
				return 1;
		}
	// While the record lock is on and recording runs, the record commands below do nothing but
	// still count as handled, so a stray key cannot end the take.
	const bool locked = isRecordLockOn () && record->getValue ();
	if (is ("Start"))
		press (kStartTag);
	else if (is ("Stop"))
		press (kStopTag);
	else if (is ("StartStop"))
	{
		// A take armed under sync (record lit, waiting for the time code)
		// is a transport in use: the key gives the wait up, as Stop does,
		// rather than play on the internal clock into the armed take.
		press (stopValue->getValue () && !recordWaitsForSync ? kStartTag : kStopTag);
	}
	else if (is ("Record"))
	{
		if (!locked)
			press (kRecordTag, record->getValue () == 0);
	}
	else if (is ("One Button Record"))
	{
		if (!locked)
			press (kOneButtonRecordTag);
	}
	else if (is ("Rewind") || is ("Forward") || is ("Fast Rewind") || is ("Fast Forward"))
	{
		const int32 tag = is ("Rewind")         ? kRewindTag
		                  : is ("Forward")      ? kForwardTag
		                  : is ("Fast Rewind")  ? kFastRewindTag
		                                        : kFastForwardTag;
		// The key goes along so that winding can be tied to it. A packed value of 0 means the
		// command has no key, and a null pointer is passed instead.
		UKeyCode key;
		const int64 packed = action->getKeyCommand ();
		if (packed != 0)
			key.fromInt (uint32 (packed));
		windWhileKeyHeld (tag, packed != 0 ? &key : nullptr);
	}
	else if (is ("Return to Zero"))
	{
		// A negative display offset moves the target to its positive counterpart: with -3600 s the
		// cursor goes to 3600 s. With 0 or +10 s it goes to 0, so the target is not negative in
		// any case.
		const double offset = getDisplayTimeOffset ().seconds ();
		locate (TTime (secondsDomain, offset < 0 ? -offset : 0.), kLocateCommand);
	}
	else if (is ("Goto End"))
	{
		// The application may take it first; it may hand Transport commands
		// back to the device, so the offer is made once.
		static bool offering = false;
		// On a nested call offering is still true, so application stays null and the device
		// locates by itself. Without the flag the two could hand the command back and forth
		// without end.
		UApplication* application = offering ? nullptr : UApplication::getCurrent ();
		int32 taken = 0;
		if (application && msg)
		{
			offering = true;
			taken = application->handleMessage (msg);
			offering = false;
		}
		// Zero or a negative answer means the application did not take the command, and the end is
		// then the maximum of the position value.
		if (taken <= 0)
			locate (TTime (secondsDomain, position->getMaximum ()), kLocateCommand);
	}
	else if (is ("Cycle"))
		setCycleOn (cycle->getValue () == 0);
	else if (is ("Auto Punch In"))
		press (kPunchInTag, punchIn->getValue () == 0);
	else if (is ("Auto Punch Out"))
		press (kPunchOutTag, punchOut->getValue () == 0);
	else if (is ("Nudge Cursor Right") || is ("Nudge Cursor Left"))
		nudge (is ("Nudge Cursor Right") ? 1 : -1, kNudgeDisplayUnit);
	else if (is ("Nudge +1 Frame") || is ("Nudge -1 Frame"))
		nudge (is ("Nudge +1 Frame") ? 1 : -1, kNudgeFrame);
	else if (is ("Step Bar") || is ("Step Back Bar"))
		nudge (is ("Step Bar") ? 1 : -1, kNudgeBar);
	else if (is ("To Left Locator"))
		press (kToLeftLocatorTag);
	else if (is ("To Right Locator"))
		press (kToRightLocatorTag);
	else if (is ("Set Left Locator"))
		press (kSetLeftLocatorTag);
	else if (is ("Set Right Locator"))
		press (kSetRightLocatorTag);
	else if (is ("Locate Next Marker"))
	{
		press (kGotoNextMarkerTag);
		// The value acts as a momentary button: it is put back to 0 once the press has been
		// handled, so it does not stay lit.
		gotoNextMarker->setValue (0);
	}
	else if (is ("Locate Previous Marker"))
	{
		press (kGotoPrevMarkerTag);
		gotoPrevMarker->setValue (0);
	}
	else if (is ("Play until Next Marker"))
	{
		if (getMarkerProvider ())
		{
			// Goes in as the current position and comes back as the marker's time. If no marker is
			// found, no stop time is set and playback simply runs on.
			double at = position->getSeconds ();
			if (getMarkerProvider ()->findAdjacentMarkerTime (false, at))
				if (TGTransport* t = TGTransport::current ())
					t->setStopTime (true, at);
		}
		TGTransport* t = TGTransport::current ();
		// The stop time is set before the start. A transport already running just receives the new
		// stop time and is not started again.
		if (!(t && t->getPlayState () >= TGTransport::kStarted))
			press (kStartTag);
	}
	else if (is ("Toggle: Cycle follows when locating to Markers"))
	{
		const bool on = setCycleOnLocateMarker->getValue () == 0;
		setCycleOnLocateMarker->setValue (on ? 1 : 0);
		// The controller shows popup messages (the device has none of its own).
		UController::postPopupMessage (UController::instance (),
		                               getTranslatedLiteral (on ? "Activated: Cycle follows when locating to Markers"
		                                                        : "Deactivated: Cycle follows when locating to Markers"),
		                               2200);
	}
	else if (is ("Insert Marker"))
	{
		if (!getMarkerProvider ())
			return 0;
		// The marker goes to the displayed position, which is a value separate from the
		// transport's own position.
		getMarkerProvider ()->setPositionMarker (-1, displayPosition->getSeconds ());
	}
	else if (is ("Insert Cycle Marker"))
		return refuseCycleMarkerInsert (true);
	else if (is ("Restart"))
	{
		press (kStopTag);
		press (kStopTag);
		press (kStartTag);
	}
	else if (is ("Use External Sync") || is ("Metronome On") || is ("Precount On"))
	{
		// A held modifier can change what a switch does: syncReaction takes the Command key as a
		// request for the setup dialog. The modifiers of the shortcut itself are therefore dropped
		// before the press.
		clearModifierState ();
		const int32 tag = is ("Use External Sync") ? kSyncActiveTag : is ("Metronome On") ? kMetronomeOnTag : kPrecountOnTag;
		press (tag, !valueOn (tag));
	}
	else if (is ("Tempo Track Rehearsal Mode On/Off"))
	{
		clearModifierState ();
		// The tempo controller's value is looked up by name. If it is missing nothing changes, yet
		// the command still counts as handled.
		if (UValue* master = tempoController->findValue ("masterOn"))
			master->setValueAndNotify (master->getValue () ? 0 : 1);
	}
	else if (is ("Start Record at Left Locator"))
		press (kRecordFromLeftLocatorTag, !valueOn (kRecordFromLeftLocatorTag));
	else if (is ("Exchange Time Formats"))
	{
		press (kSwapTimeFormatsTag);
		swapTimeFormats->setValue (0);
	}
	else if (is ("Project Synchronization Setup"))
		openSyncDialog ();
	else if (is ("Metronome Setup"))
		openMetronomeSetup ();
	else if (is ("Edit Mode"))
	{
		press (kEditModeTag, !valueOn (kEditModeTag));
		// The value is read again after the press, so the grab is sent when edit mode really is on
		// and not when it was switched off or the press had no effect.
		if (valueOn (kEditModeTag))
		{
			// A second command is sent through the manager to all handlers. This device does not
			// know the name and answers 0, leaving it to others. Both objects are held by the
			// smart pointers until the dispatch has returned.
			auto grab = adoptPtr (new GAction ("Transport", "Locate Selection Grab"));
			auto interpret = adoptPtr (new FMessage ("Interpret"));
			interpret->setObject ("Action", grab.get (), false);
			GCommandManager::instance ().dispatchToHandlers (interpret.get ());
		}
	}
	else if (is ("Use Pre-/Post-Roll"))
	{
		// Both rolls follow the inverse of the pre-roll, so they end up equal even if they
		// differed: pre-roll off and post-roll on gives both on.
		const bool on = !valueOn (kUsePreRollTag);
		press (kUsePreRollTag, on);
		press (kUsePostRollTag, on);
	}
	else if (is ("Use Pre-roll"))
		press (kUsePreRollTag, !valueOn (kUsePreRollTag));
	else if (is ("Use Post-roll"))
		press (kUsePostRollTag, !valueOn (kUsePostRollTag));
	else if (is ("Return to Start Position"))
		locate (startPosition, kLocateCommand);
	else
	{
		// Names that carry a number are matched by prefix instead of whole. "To Cycle Marker 4"
		// passes over the first family, matches the second with n = 4 and ends in
		// locateToCycleMarker (4).
		int32 n = 0;
		bool asks = false;
		// Ties a name prefix to the title of its number dialog; kind selects the call made once
		// the number is known.
		struct Family
		{
			const char8* prefix;
			const char8* title;
			int32 kind;
		};
		const Family families[] = {{"To Marker", "To Marker:", 0},
		                           {"To Cycle Marker", "To Cycle Marker:", 1},
		                           {"Recall Cycle Marker", "Recall Cycle Marker:", 2}};
		for (const Family& family : families)
		{
			// "To Cycle Marker" also begins with "To": the longer prefix first.
			if (family.kind == 0 && (commandStarts (name, "To Cycle Marker", n, asks)))
				continue;
			if (!commandStarts (name, family.prefix, n, asks))
				continue;
			// Tested before the dialog opens, so the user is not asked for a number that nothing
			// could use.
			if (!getMarkerProvider ())
				return 0;
			// Cancelling gives -1 and not 0: the command was recognised, so it must not be passed
			// on to PDevice.
			if (asks && !askMarkerNumber (family.title, n))
				return -1;
			if (n <= 0)
				return 0;
			if (family.kind == 0)
				locateToMarker (n);
			else if (family.kind == 1)
				locateToCycleMarker (n);
			else
				recallCycleMarker (n);
			return 1;
		}
		// Setting a marker has no form that asks: a name without a usable number leaves n at 0 and
		// is not handled.
		if (commandStarts (name, "Set Marker", n, asks))
		{
			if (!getMarkerProvider () || n <= 0)
				return 0;
			setMarker (n);
			return 1;
		}
		return 0;
	}
	// Reached by the branches that did not return earlier, also where a condition such as the
	// record lock kept them from doing anything.
	return 1;
}

// Entry point for the messages sent to the device. Those it knows are answered with 1 or with the
// command's own answer; the rest, and commands it does not recognise, go to PDevice.
int32 TransportDevice::handleMessage (FMessage* msg)
{
	if (!msg)
		return 0;
	// The idle step comes every tick: asked first.
	if (msg->hasId ("Idle"))
	{
		idle ();
		return 1;
	}
	// The mixer's open and close steps: play with the process-wide scrub
	// clock (none: the plain provider). A mouse scrub under way ends first.
	if (msg->hasId ("Shuttle Clock"))
	{
		if (mouseScrubbing)
		{
			// The flag is cleared and the scrub stopped on the current provider before another
			// clock is set below, so the scrub ends on the provider it was started with.
			mouseScrubbing = false;
			shuttleProvider->stopScrub (true);
			leaveShuttleMode ();
		}
		// With the ports closed the clock is left alone, but the message still counts as handled.
		if (portsOpen)
			setShuttleClockProvider (TScrubClockProvider::getTransportClock ());
		return 1;
	}
	if (msg->hasId ("Interpret") || msg->hasId ("CanInterpret"))
	{
		// One path serves both messages: "Interpret" performs, "CanInterpret" just asks. An answer
		// of 0 falls through to PDevice.
		if (const int32 answer = interpretCommand (msg, msg->hasId ("Interpret")))
			return answer;
		return PDevice::handleMessage (msg);
	}
	if (msg->hasId ("EndEdit"))
	{
		// Compared by identity, so the end of an edit in another value goes to PDevice. For the
		// position display the typed time is written to the real position and its listeners are
		// notified.
		if (msg->getCmObject ("Value") == displayPosition)
		{
			position->setTimeAndNotify (displayPosition->getTime ());
			return 1;
		}
		return PDevice::handleMessage (msg);
	}
	if (msg->hasId ("DisplayMessage"))
	{
		if (auto* text = static_cast<UStringValue*> (msg->getCmObject ("Text", "UStringValue")))
			message->setText (text->getText ());
		return 1;
	}
	if (msg->hasId ("UpdateValue"))
	{
		// The value is checked to be one of the device's own before its tag is used, since a
		// foreign value could carry the same tag.
		if (auto* value = static_cast<UValue*> (msg->getCmObject ("Value")))
			if (isValue (value))
				onValueChanged (value->getTag ());
		return 1;
	}
	if (msg->hasId ("RequestPosition"))
	{
		requestPosition (TTime (secondsDomain, msg->getFloat ("Seconds")), msg->getInt ("Forced") != 0);
		return 1;
	}
	if (msg->hasId ("PendingFrameRate"))
	{
		setPendingFrameRate (int32 (msg->getInt ("Type")));
		return 1;
	}
	if (msg->hasId ("PrerollDone"))
	{
		lightPrerolling (false);
		return 1;
	}
	if (msg->hasId ("RefreshTimeFormats"))
	{
		// Neither format is changed; the notification alone makes the listeners of both fetch and
		// show them again.
		timeFormat->notifyChanged (UValueFlags::kValueChanged);
		timeFormat2->notifyChanged (UValueFlags::kValueChanged);
		return 1;
	}
	return PDevice::handleMessage (msg);
}

bool TransportDevice::openSyncDialog ()
{
	// The synchronisation dialog is a view component of its own ("SyncDialog"
	// of the category "TransportDevice"), made with the device as its context
	// and run modally.
	FUnknown* made = FComponentRegistry::instance ()->createInstance (static_cast<CmObject*> (this), "TransportDevice", "SyncDialog");
	if (!made)
		return false;
	// The query hands out a second reference beside the one in made. Each is released once below,
	// after the dialog has finished running.
	FObject* object = nullptr;
	bool shown = false;
	if (made->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) == kResultOk && object)
	{
		// TSyncDialog is tried first because it has its own run and reports the outcome itself.
		// Another modal dialog registered under the same name also works; any other object is
		// released and the answer is false.
		if (auto* dialog = FCast<TSyncDialog> (object))
			shown = dialog->run ();
		else if (auto* window = FCast<UModalDialog> (object))
		{
			// runModal holds the dialog while it runs; closing gives up that hold.
			window->runModal ();
			shown = true;
		}
		object->release ();
	}
	made->release ();
	return shown;
}

bool TransportDevice::openMetronomeSetup ()
{
	// The setup's controller comes from the component registry; the dialog
	// is the skin's template around it (OK applies, Cancel stores nothing).
	FUnknown* made = FComponentRegistry::instance ()->createInstance (static_cast<CmObject*> (this), "IController", "Metronome");
	if (!made)
		return false;
	IController* controller = nullptr;
	// On this path no controller reference was obtained, so the created component alone has to be
	// released.
	if (made->queryInterface (IController::iid.toTUID (), (void**)&controller) != kResultOk || !controller)
	{
		made->release ();
		return false;
	}
	// The controller must stay alive while the template dialog runs, so both references are given
	// up after it returns.
	const bool shown = runTemplateDialog ("MetronomeSetupDialog", controller, 0, getTranslatedLiteral ("Metronome Setup"));
	controller->release ();
	made->release ();
	return shown;
}
