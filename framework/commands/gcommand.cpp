/*
 * Carries out a named operation by offering a GAction of its category and name to the receivers,
 * which do the work; the command itself holds texts, default keys and flags. Menu messages and
 * value changes both end in perform, which records the last command, tests the active flag, tells
 * the event hook and then interprets the action or posts it to the manager. Key bindings name
 * their command by text, so they are compared and stored without a pointer to it. Categories
 * release the commands they hold on removal and in their destructor.
 */
#include "framework/commands/gcommand.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/textcodec.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fstream.h"
#include "ui/app/ucontroller.h"
#include "ui/events/ieventhandler.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/translation/utranslator.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_FCLASS (GCommand, &CmObject::metaClass, 0);
DEFINE_FCLASS (GKeyCommand, &CmObject::metaClass, 0);
DEFINE_FCLASS (GCommandCategory, &CmObject::metaClass, 0);

namespace {

void assign8 (FString& field, const char8* text)
{
	field.assign (text ? text : "");
}

/** The translated 16-bit form of an 8-bit name. */
void translatedName (const char8* name, FString& out)
{
	String wide = GCommand::wideName (name);
	const char16* translated = translateText16 (wide.text16 ());
	out.assign (translated ? translated : wide.text16 ());
}

} // namespace

//------------------------------------------------------------------------
// GCommand
//------------------------------------------------------------------------

GCommand::GCommand (const char8* theCategory, const char8* theName, const char16* theTitle, const UKeyCode& key,
                    const char8* theGroup)
{
	assign8 (category, theCategory);
	assign8 (name, theName);
	assign8 (group, theGroup);
	// The name must be assigned by now, as a null or empty title falls back to it.
	if (theTitle && theTitle[0])
		title.assign (theTitle);
	else if (!name.isEmpty ())
		translatedName (name.text8 (), title);
	else
		title.assign (u"");
	appendKey (key);
}

String GCommand::wideName (const char8* name)
{
	String wide (name ? name : "");
	// The text is assigned anew before the second attempt, so that it starts from the original
	// bytes whatever the failed conversion left.
	if (!wide.toWideString (kCodePageUTF8))
	{
		wide.assign (name ? name : "");
		wide.toWideString ();
	}
	return wide;
}

bool GCommand::is (const char8* theCategory, const char8* theName) const
{
	return category == ConstString (theCategory ? theCategory : "") && name == ConstString (theName ? theName : "");
}

bool GCommand::appendKey (const UKeyCode& key)
{
	if (key.isNull ())
		return false;
	keys.push_back (key);
	return true;
}

bool GCommand::removeKey (const UKeyCode& key)
{
	// Duplicates are possible, as appendKey does not look for equal keys; one call takes out the
	// first of them and keeps the order of the rest.
	auto it = std::find_if (keys.begin (), keys.end (), [&] (const UKeyCode& k) { return k.equals (key); });
	if (it == keys.end ())
		return false;
	keys.erase (it);
	return true;
}

UKeyCode GCommand::getKey (int32 index) const
{
	return index >= 0 && index < countKeys () ? keys[(size_t)index] : UKeyCode ();
}

GCommand& GCommand::lastCommand ()
{
	// Made on first use and kept as a value, so it stays valid after the command it was copied
	// from is released.
	static GCommand record;
	return record;
}

void GCommand::storeAsLastCommand () const
{
	GCommand& record = lastCommand ();
	record.category = category;
	record.name = name;
	record.title = title;
	record.group = group;
	// The record can be performed itself; its key list is then not assigned to itself.
	if (&record != this)
		record.keys = keys;
	record.flags = flags;
}

bool GCommand::isAllowedInMacro (const char8* theCategory, const char8* theName)
{
	if (!theCategory || !theName || ConstString (theCategory) != ConstString ("Edit"))
		return true;
	return ConstString (theName) != ConstString ("Undo") && ConstString (theName) != ConstString ("Redo");
}

int32 GCommand::perform (int32 keyNumber)
{
	// Both tests must pass: "File" is left out whatever the name, "Key Commands" whatever the
	// category. Recording comes before the active test, so an inactive command that is refused
	// still becomes the last one.
	if (category != ConstString ("File") && name != ConstString ("Key Commands"))
		storeAsLastCommand ();
	if (!isActive ())
		return -1;
	// The hook hears of active commands before any receiver has answered, so a call to it does not
	// mean that the command was carried out.
	if (IApplicationEventHook* hook = PlugEventHandler::sApplicationEventHook)
		hook->onCommand (category.text8 (), name.text8 (), title.text16 ());

	auto* action = new GAction (category.text8 (), name.text8 ());
	// The temporary that wideName returns lives until the end of this statement, long enough for
	// the call.
	action->setTitle (title.isEmpty () ? wideName (name.text8 ()).text16 () : title.text16 ());
	if (keyNumber != 0)
		action->setKeyCommand (keyNumber);

	UController* controller = UController::instance ();
	if (controller && controller->isInIdleStep ())
	{
		// Inside the idle step the receivers may be in the middle of their
		// own idle work: the action waits one dispatch pass.
		auto* message = new FMessage ("PerformAction");
		// From here on the action is not released by this method; it goes with the message.
		message->setObject ("Action", action, true);
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (&GCommandManager::instance ()), message, false, 1);
		else
			message->release ();
		return 1;
	}
	int32 result = action->interpret (true);
	action->release ();
	return result;
}

bool GCommand::canPerform (FMessage* message)
{
	// 0 and the negative answers both count as no; to tell kNeverAvailable (-2) from a plain
	// refusal, call canPerformAnswer.
	return canPerformAnswer (message) > 0;
}

int32 GCommand::canPerformAnswer (FMessage* message)
{
	auto* action = new GAction (category.text8 (), name.text8 ());
	if (message)
	{
		if (CmObject* item = message->getCmObject ("MenuItem"))
			action->setObjectAttribute ("CommandMenuItem", item, false);
	}
	// Passing false only asks the receivers, where perform passes true to have the work done. The
	// active flag has no part in this answer.
	int32 result = action->interpret (false);
	action->release ();
	return result;
}

bool GCommand::canHideMenuItem () const
{
	if ((flags & kCanHide) == 0)
		return false;
	static const char8* const kFileKept[] = {"PageSetup", "Print",       "Close",        "New",
	                                         "Open",      "Save",        "Save As",      "Revert",
	                                         "Preferences", "Key Commands", "Quit"};
	static const char8* const kEditKept[] = {"Undo", "Redo", "Cut", "Copy", "Paste"};
	// The kept names count within their category: "Copy" of "Edit" stays, a "Copy" of another
	// category may hide.
	if (category == ConstString ("File"))
	{
		for (const char8* kept : kFileKept)
			if (name == ConstString (kept))
				return false;
	}
	else if (category == ConstString ("Edit"))
	{
		for (const char8* kept : kEditKept)
			if (name == ConstString (kept))
				return false;
	}
	return true;
}

int32 GCommand::handleMessage (FMessage* message)
{
	if (message->hasId ("MenuSelect"))
	{
		// The answer is 1 whatever perform returned, so a refused command still counts as a
		// handled message.
		perform ((int32)message->getInt ("Key"));
		return 1;
	}
	// A refusal is -1, since 0 stands for a message this command does not know.
	if (message->hasId ("MenuCanSelect"))
		return canPerform (message) ? 1 : -1;
	return 0;
}

void GCommand::updateFrom (CmObject* sender, int32 /*message*/)
{
	// A value that goes to 1 and back to 0 runs the command once; senders that are no UValue are
	// ignored.
	auto* value = sender && sender->isTypeOf ("UValue") ? static_cast<UValue*> (sender) : nullptr;
	if (value && value->getValue () != 0)
		perform (0);
}

int32 GCommand::compare (const CmObject* other) const
{
	auto* command = dynamic_cast<const GCommand*> (other);
	return command ? name.compare (command->name) : CmObject::compare (other);
}

//------------------------------------------------------------------------
// GKeyCommand
//------------------------------------------------------------------------

GKeyCommand::GKeyCommand (const char8* theCategory, const char8* theName, const UKeyCode& newKey)
{
	assign8 (category, theCategory);
	assign8 (name, theName);
	setKey (newKey);
}

void GKeyCommand::setKey (const UKeyCode& newKey)
{
	// The number is derived after the character is lowered, so 'A' and 'a' with otherwise equal
	// fields give the same number. Both fields are written only here, which keeps them in step.
	key = newKey;
	if (isUpperChar16 (key.character))
		key.character = toLowerChar16 (key.character);
	keyNumber = key.toNormalizedInt ();
}

bool GKeyCommand::is (const char8* theCategory, const char8* theName) const
{
	return category == ConstString (theCategory ? theCategory : "") && name == ConstString (theName ? theName : "");
}

bool GKeyCommand::isEqual (const CmObject* other) const
{
	auto* binding = dynamic_cast<const GKeyCommand*> (other);
	// The key does not count: two bindings of one command with different keys are equal.
	return binding && category == binding->category && name == binding->name;
}

int32 GKeyCommand::compare (const CmObject* other) const
{
	auto* binding = dynamic_cast<const GKeyCommand*> (other);
	if (!binding)
		return CmObject::compare (other);
	int32 order = category.compare (binding->category);
	return order != 0 ? order : name.compare (binding->name);
}

bool GKeyCommand::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	String text;
	if (!stream || !readStringFromArchive (text, archive))
		return false;
	category.assign (text);
	if (!readStringFromArchive (text, archive))
		return false;
	name.assign (text);
	uchar bytes[3] = {};
	for (uchar& byte : bytes)
		if (!stream->readInt8u (byte))
			return false;
	UKeyCode read;
	// The top bit of the third byte marks a 16-bit character in the first two, low byte first;
	// otherwise the bytes are character, virtual key and modifiers.
	if (bytes[2] & 0x80)
		read = UKeyCode ((char16)(bytes[0] | (bytes[1] << 8)), 0, (uint8)(bytes[2] & 0x7F));
	else
		read = UKeyCode (bytes[0], bytes[1], bytes[2]);
	setKey (read);
	return true;
}

bool GKeyCommand::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream || !writeStringToArchive (category, archive) || !writeStringToArchive (name, archive))
		return false;
	// A character from 256 up takes the place of the virtual key, which is then not written:
	// 0x0441 with modifiers 1 becomes 0x41, 0x04, 0x81.
	bool wide = key.character >= 256;
	uchar bytes[3] = {(uchar)(key.character & 0xFF), wide ? (uchar)(key.character >> 8) : key.virtualKey,
	                  (uchar)(wide ? (key.modifiers | 0x80) : key.modifiers)};
	for (uchar byte : bytes)
		if (!stream->writeInt8u (byte))
			return false;
	return true;
}

//------------------------------------------------------------------------
// GCommandCategory
//------------------------------------------------------------------------

GCommandCategory::GCommandCategory (const char8* theName)
{
	assign8 (name, theName);
	translatedName (name.text8 (), title);
}

GCommandCategory::GCommandCategory (const GCommandCategory& other) : CmObject (other), name (other.name), title (other.title)
{
	// The clones belong to this copy, whose destructor releases them.
	for (GCommand* command : other.commands)
		commands.push_back (command->clone ());
}

GCommandCategory::~GCommandCategory ()
{
	for (GCommand* command : commands)
		command->release ();
}

GCommand* GCommandCategory::getCommand (int32 index) const
{
	return index >= 0 && index < countCommands () ? commands[(size_t)index] : nullptr;
}

int32 GCommandCategory::findCommandIndex (const char8* commandName) const
{
	ConstString wanted (commandName ? commandName : "");
	for (size_t i = 0; i < commands.size (); i++)
		if (commands[i]->getName () == wanted)
			return (int32)i;
	return -1;
}

GCommand* GCommandCategory::findCommand (const char8* commandName) const
{
	// A miss gives index -1, which getCommand turns into null.
	return getCommand (findCommandIndex (commandName));
}

void GCommandCategory::addCommand (GCommand* command)
{
	if (command)
		commands.push_back (command);
}

bool GCommandCategory::removeCommand (GCommand* command)
{
	auto it = std::find (commands.begin (), commands.end (), command);
	if (it == commands.end ())
		return false;
	// Taken out of the list before the release, which may destroy the command.
	commands.erase (it);
	command->release ();
	return true;
}

int32 GCommandCategory::compare (const CmObject* other) const
{
	auto* category = dynamic_cast<const GCommandCategory*> (other);
	return category ? name.compare (category->name) : CmObject::compare (other);
}
