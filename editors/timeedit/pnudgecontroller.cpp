/*
 * Turns a change of a value into a performed command. The constructor adds one value per row of a
 * table, with the row's index as its tag, and updateFrom follows the tag back to that row for the
 * command's name. The start-up hook registers records under the same names. The one instance sits
 * in a static slot until the shut-down hook empties it.
 */
#include "editors/timeedit/pnudgecontroller.h"

#include "core/onetimeprocedure.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "values/uintvalue.h"

MetaClass PNudgeController::metaClass (
    "PNudgeController", [] () -> FUnknown* { return static_cast<FObject*> (new PNudgeController); }, nullptr,
    &UValueContainer::metaClass, 1);

namespace {

struct NudgeValue
{
	const char8* value;
	const char8* command;
};

// A row's index is its value's tag, so moving a row renumbers the values. The order differs from
// kNudgeCommands: tag 2 is "Left" here, entry 2 there is "End Left". The two tables agree by
// command name, not by index.
constexpr NudgeValue kNudgeValues[] = {
    {"trimStartLeft", "Start Left"}, {"trimStartRight", "Start Right"}, {"moveLeft", "Left"},
    {"moveRight", "Right"},          {"trimEndLeft", "End Left"},       {"trimEndRight", "End Right"},
    {"moveUp", "Up"},                {"moveDown", "Down"},              {"moveUpMore", "Up More"},
    {"moveDownMore", "Down More"},
};

// The commands go without keys here: the live edition binds Option and
// Command with the arrow keys to its transport (To Left Locator, Rewind).
constexpr GCommandRecord kNudgeCommands[] = {
    {"Nudge", "Start Left", 0, 0, 0, nullptr, nullptr}, {"Nudge", "Start Right", 0, 0, 0, nullptr, nullptr},
    {"Nudge", "End Left", 0, 0, 0, nullptr, nullptr},   {"Nudge", "End Right", 0, 0, 0, nullptr, nullptr},
    {"Nudge", "Left", 0, 0, 0, nullptr, nullptr},       {"Nudge", "Right", 0, 0, 0, nullptr, nullptr},
    {"Nudge", "Up", 0, 0, 0, nullptr, nullptr},         {"Nudge", "Down", 0, 0, 0, nullptr, nullptr},
    {"Nudge", "Up More", 0, 0, 0, nullptr, nullptr},    {"Nudge", "Down More", 0, 0, 0, nullptr, nullptr},
};

PNudgeController*& nudgeSlot ()
{
	static PNudgeController* slot = nullptr;
	return slot;
}

} // namespace

PNudgeController::PNudgeController ()
{
	for (int32 tag = 0; tag < int32 (std::size (kNudgeValues)); tag++)
		addValue (new UIntValue (0, 1), this, tag, kNudgeValues[tag].value);
}

PNudgeController* PNudgeController::instance ()
{
	if (!nudgeSlot ())
		nudgeSlot () = new PNudgeController;
	return nudgeSlot ();
}

void PNudgeController::releaseInstance ()
{
	// The slot is emptied before the release, so a later instance() makes a new controller; a
	// second call finds null and does nothing.
	if (PNudgeController* made = std::exchange (nudgeSlot (), nullptr))
		made->CmObject::release ();
}

const char8* PNudgeController::commandOfTag (int32 tag)
{
	return tag >= 0 && tag < int32 (std::size (kNudgeValues)) ? kNudgeValues[tag].command : nullptr;
}

const GCommandRecord* PNudgeController::commandTable (int32& count)
{
	count = int32 (std::size (kNudgeCommands));
	return kNudgeCommands;
}

void PNudgeController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	const char8* name = value ? commandOfTag (value->getTag ()) : nullptr;
	// A sender that is no UValue, or has a tag outside the table, is left to the base class.
	if (!name)
		return UValueContainer::updateFrom (sender, message);
	// The value's state is not read: on and off both perform the command.
	auto command = adoptPtr (new GCommand ("Nudge", name));
	command->perform (0);
}

VD_ONE_TIME_HOOK (true, pnudgecontrollerStartupHook, "PNudgeController", 50)
{
	int32 count = 0;
	const GCommandRecord* table = PNudgeController::commandTable (count);
	GCommandManager::instance ().registerCommandTable (table, count);
	return true;
}

VD_ONE_TIME_HOOK (false, pnudgecontrollerShutdownHook, "PNudgeController", 50)
{
	PNudgeController::releaseInstance ();
	return true;
}
