/*
 * Gives plug-ins their view of the application: its name, version, paths, language and commands,
 * the opening of files, startup texts and menu items. UHostApplication holds the answers and
 * UPluginContext is the one process-wide object that publishes them through the interface
 * container. The application, controller and document application are looked up at each call, so
 * calls made before these exist get an empty text, a refusal or a plain OK. UHostMenuBar objects
 * are made separately through the class registry; the items they add carry the plug-in's number as
 * their name, by which they are found again for removal.
 */
#include "framework/documents/uhostapplication.h"

#include "components/interfacecontainer.h"
#include "components/iplugview.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/documents/gapplication.h"
#include "storage/archiveobjects.h"
#include "storage/fnpath.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/menus/imenu.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

// Made only by the interface ID (below); the named record serves type tests.
DEFINE_ABSTRACT_FCLASS (UHostMenuBar, &CmObject::metaClass, 0);

namespace
{

// Made by plug-ins through the class registry by the interface's ID.
MetaClass hostMenuBarRecord (
    nullptr, [] () -> FUnknown* { return static_cast<IHostMenuBar*> (new UHostMenuBar); }, IHostMenuBar::iid,
    nullptr, 0);

// The plug-in context exists from the module's start to the process's end.
const bool pluginContextMade = (UPluginContext::instance (), true);

/** The texts kept from the first non-empty answers. */
struct HostKeptTexts
{
	// The getters return pointers into these strings, so the texts must outlive the call that
	// asked for them.
	String name, version, build;
	std::string name8, version8, build8;
};

// Made at first use, so it does not depend on the order in which the static objects of different
// files are initialised.
HostKeptTexts& hostKeptTexts ()
{
	static HostKeptTexts texts;
	return texts;
}

/** Fills a kept text from the application while it is empty. */
const String& keepHostText (String& text, const char16* (UApplication::*get) ())
{
	// A missing application, a null answer or an empty one leaves the text empty, and the next
	// call asks again. Once filled, the text is not asked for again until forgetTexts.
	if (text.isEmpty ())
		if (UApplication* application = UApplication::getCurrent ())
			if (const char16* answer = (application->*get) ())
				text.assign (answer);
	return text;
}

/** The 8-bit form of a kept text, made again when the text changed. */
const char8* hostEightBit (const String& text, std::string& out)
{
	// The result points into out, so out has to be a kept string and not a local of the caller.
	out = text.text8 ();
	return out.c_str ();
}

/** Copies at most size bytes with the zero; false when it did not fit
 * (the buffer then holds an empty text). */
template <class Char> bool copyHostText (const Char* text, size_t length, Char* buffer, size_t size)
{
	// Without room for even the closing zero the buffer is not touched.
	if (size == 0)
		return false;
	// The length excludes the zero and the size counts elements of Char: a size of 4 takes "abc"
	// (3 < 4) but refuses "abcd" (4 >= 4). Texts are never cut short.
	if (length >= size)
	{
		buffer[0] = 0;
		return false;
	}
	std::copy (text, text + length, buffer);
	buffer[length] = 0;
	return true;
}

GApplication* hostDocumentApplication ()
{
	return GApplication::getCurrentDocumentApplication ();
}

UMenuBar* hostApplicationMenuBar ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getMenuBar () : nullptr;
}

/** The path an outside object stands for as a native path of our own (the
 * caller releases it); null when it is no FPath. */
FNPath* hostNativePathOf (FUnknown* object)
{
	auto* path = FCast<FPath> (asCmObject (object));
	if (!path)
		return nullptr;
	// A path that already is a native one is shared, with a reference added; otherwise a new
	// object is made from its IPath2 side. Either way the caller owns exactly one reference.
	if (auto* native = FCast<FNPath> (static_cast<CmObject*> (path)))
	{
		native->addRef ();
		return native;
	}
	return new FNPath (static_cast<IPath2*> (path));
}

} // namespace

//--- UHostApplication --------------------------------------------------------

void UHostApplication::forgetTexts ()
{
	// Drops the wide and the 8-bit forms together, so they cannot disagree. Pointers handed out by
	// the getters before this are no longer valid; the next getter asks the application again.
	hostKeptTexts () = HostKeptTexts ();
}

const char16* UHostApplication::getName16 ()
{
	return keepHostText (hostKeptTexts ().name, &UApplication::getApplicationName).text16 ();
}

const char16* UHostApplication::getVersion16 ()
{
	return keepHostText (hostKeptTexts ().version, &UApplication::getVersionText).text16 ();
}

const char16* UHostApplication::getBuild16 ()
{
	return keepHostText (hostKeptTexts ().build, &UApplication::getVersionDetail).text16 ();
}

const char8* UHostApplication::getName ()
{
	// Called for its effect: it fills the kept wide text from which the 8-bit form is then made.
	getName16 ();
	return hostEightBit (hostKeptTexts ().name, hostKeptTexts ().name8);
}

const char8* UHostApplication::getVersion ()
{
	getVersion16 ();
	return hostEightBit (hostKeptTexts ().version, hostKeptTexts ().version8);
}

const char8* UHostApplication::getBuild ()
{
	getBuild16 ();
	return hostEightBit (hostKeptTexts ().build, hostKeptTexts ().build8);
}

tresult UHostApplication::getApplicationPath (char8** holder)
{
	// The holder is the address of a buffer pointer, so both levels are checked before anything is
	// written.
	if (!holder || !*holder)
		return kResultOk;
	// Zeroed, so that without a controller the caller receives an empty text and not stale memory.
	char8 native[FNPath::kNativePathSize] = {};
	if (UController* controller = UController::instance ())
		controller->getApplicationPath ().getNativePath (native);
	// A path that does not fit also arrives as an empty text. The result is still kResultOk, so a
	// caller tells by the text and not by the result.
	copyHostText (native, std::strlen (native), *holder, (size_t)kPathSize);
	return kResultOk;
}

tresult UHostApplication::getApplicationPath16 (char16* buffer)
{
	// Unlike the 8-bit form, this one takes the buffer itself and not the address of a pointer to
	// it.
	if (!buffer)
		return kResultOk;
	String text;
	if (UController* controller = UController::instance ())
		controller->getApplicationPath ().getFullPath (text);
	copyHostText (text.text16 (), (size_t)text.length (), buffer, (size_t)kPathSize);
	return kResultOk;
}

tresult UHostApplication::getNullObject (FUnknown** out)
{
	if (out)
		*out = nullptr;
	return kResultOk;
}

tresult UHostApplication::getLanguage (char8* buffer)
{
	if (!buffer)
		return kResultOk;
	UTranslator* translator = UTranslator::instance ();
	const char8* code = translator ? translator->getLanguageCode () : nullptr;
	// Without a translator or a language code the buffer receives an empty text.
	copyHostText (code ? code : "", code ? std::strlen (code) : 0, buffer, (size_t)kLanguageSize);
	return kResultOk;
}

tresult UHostApplication::translate (const char8* source, char8* buffer, int32 size)
{
	if (!source || !buffer || size <= 0)
		return kInvalidArgument;
	String wide (source);
	UTranslator* translator = UTranslator::instance ();
	const char16* translated = translator ? translator->translate (wide.text16 ()) : nullptr;
	// Falls back to the source text when there is no translator or no translation. The size is
	// checked against the 8-bit form, whose length can differ from the number of wide characters.
	String text (translated ? translated : wide.text16 ());
	const std::string eight = text.text8 ();
	copyHostText (eight.c_str (), eight.size (), buffer, (size_t)size);
	return kResultOk;
}

tresult UHostApplication::executeCommand (const char8* category, const char8* name, bool perform)
{
	GCommandManager& manager = GCommandManager::instance ();
	// With perform false nothing is run; the manager is only asked whether the command is enabled.
	return perform ? manager.executeCommand (category, name) : manager.isCommandEnabled (category, name);
}

tresult UHostApplication::openFileDeferred (const char16* path, const char16* projectFolder)
{
	UApplication* application = UApplication::getCurrent ();
	if (!path || !application)
		return kResultOk;
	auto message = IPtr<FMessage>::adopt (new FMessage ("ServiceAction"));
	message->setString8 ("Command", "OpenFile");
	message->setObject ("Path", new FNPath (path, FPath::kFile), true);
	if (projectFolder)
		message->setObject ("ProjectDir", new FNPath (projectFolder, FPath::kFolder), true);
	// Posted and not called, so the file is not opened within the plug-in's own call. The result
	// says nothing about whether the opening succeeds.
	FMessenger::instance ()->post (static_cast<FObject*> (application), message.get ());
	return kResultOk;
}

tresult UHostApplication::passToServiceObject (void* holder)
{
	GApplication* application = hostDocumentApplication ();
	CmObject* service = application ? application->getHostDelegate () : nullptr;
	// Tested before the holder: a null holder gives kInvalidArgument only when a service object
	// exists, and kResultFalse otherwise.
	if (!service)
		return kResultFalse;
	if (!holder)
		return kInvalidArgument;
	IHostServiceObject* receiver = nullptr;
	if (service->queryInterface (IHostServiceObject::iid, reinterpret_cast<void**> (&receiver)) != kResultOk ||
	    !receiver)
		return kResultFalse;
	// The holder is read as the address of a pointer, and the pointer stored there is what the
	// service receives. The reference gained from queryInterface is given back right after.
	receiver->takeServiceValue (*static_cast<void**> (holder));
	receiver->release ();
	return kResultOk;
}

tresult UHostApplication::openFile (FUnknown* pathObject, FUnknown* folderObject)
{
	auto path = IPtr<FNPath>::adopt (hostNativePathOf (pathObject));
	if (!path)
		return kResultFalse;
	auto folder = IPtr<FNPath>::adopt (hostNativePathOf (folderObject));
	GApplication* application = hostDocumentApplication ();
	// With a document application and a controller the file is opened at once and the result
	// reports the outcome; the folder plays no part on this way. Otherwise the request is posted
	// to the current application, with the folder when there is one.
	if (application && UController::instance ())
		return application->openDocument (path.get (), false) ? kResultOk : kResultFalse;
	if (UApplication* any = UApplication::getCurrent ())
	{
		auto message = IPtr<FMessage>::adopt (new FMessage ("ServiceAction"));
		message->setString8 ("Command", "OpenFile");
		// The message gets a copy, because the local path gives up its reference when this
		// function returns.
		message->setObject ("Path", path->clone (), true);
		if (folder)
			message->setObject ("ProjectDir", folder->clone (), true);
		FMessenger::instance ()->post (static_cast<FObject*> (any), message.get ());
	}
	return kResultOk;
}

tresult UHostApplication::showStartupText (const char8* text)
{
	// A null text is shown as an empty one, and a missing application still counts as success; the
	// wide form below answers kResultFalse in that case.
	if (UApplication* application = UApplication::getCurrent ())
		application->showStartupStatus (String (text ? text : "").text16 ());
	return kResultOk;
}

tresult UHostApplication::showStartupTextW (const char16* text)
{
	UApplication* application = UApplication::getCurrent ();
	if (!application)
		return kResultFalse;
	application->showStartupStatus (text);
	return kResultOk;
}

int32 UHostApplication::getHostVersion (const char8* kind)
{
	UApplication* application = UApplication::getCurrent ();
	if (!application)
		return -1;
	IHostVersionInfo* info = nullptr;
	// The version interface is optional for an application. One that does not offer it gives -1,
	// the same answer as for an unknown kind.
	if (static_cast<FObject*> (application)->queryInterface (IHostVersionInfo::iid, reinterpret_cast<void**> (&info)) !=
	        kResultOk ||
	    !info)
		return -1;
	const int32 version = info->getHostVersion (kind);
	info->release ();
	return version;
}

bool UHostApplication::answer (const TUID _iid, void** obj)
{
	// Each interface is a separate base with its own address, so the pointer must be cast to the
	// very interface asked for. FUnknown is reachable through several bases and is settled on
	// IHostApplicationObsolete. No reference is added here, and on false the output is left for
	// the caller to set.
	if (FUnknown::iid.equals (_iid) || IHostApplicationObsolete::iid.equals (_iid) ||
	    IHostApplicationObsolete::iid2.equals (_iid))
		*obj = static_cast<IHostApplicationObsolete*> (this);
	else if (IHostApplication2::iid.equals (_iid))
		*obj = static_cast<IHostApplication2*> (this);
	else if (IHostApplicationW::iid.equals (_iid))
		*obj = static_cast<IHostApplicationW*> (this);
	else if (ISplashDisplayA::iid.equals (_iid))
		*obj = static_cast<ISplashDisplayA*> (this);
	else if (ISplashDisplayW::iid.equals (_iid))
		*obj = static_cast<ISplashDisplayW*> (this);
	else if (IHostVersionInfo::iid.equals (_iid))
		*obj = static_cast<IHostVersionInfo*> (this);
	else
		return false;
	return true;
}

//--- UPluginContext ----------------------------------------------------------

UPluginContext::UPluginContext ()
{
	// Registered under the same base that answer gives for FUnknown, so the container and a later
	// query hold the same pointer.
	InterfaceContainer::instance ().add (static_cast<IHostApplicationObsolete*> (this));
}

UPluginContext& UPluginContext::instance ()
{
	// Never destroyed: plug-ins may ask for it until the process ends.
	static UPluginContext* context = new UPluginContext;
	return *context;
}

tresult UPluginContext::queryInterface (const TUID _iid, void** obj)
{
	// The shared interfaces come first, then the one that only this class adds. The output is set
	// to null on failure, since answer leaves it untouched.
	if (answer (_iid, obj))
		return kResultOk;
	if (IHostClasses::iid.equals (_iid))
	{
		*obj = static_cast<IHostClasses*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

//--- UHostMenuBar ------------------------------------------------------------

tresult UHostMenuBar::queryInterface (const TUID _iid, void** obj)
{
	if (IHostMenuBar::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IHostMenuBar*> (this);
		return kResultOk;
	}
	// Answered by the application's real menu bar, a different object from this one. That bar
	// handles the query itself, so no reference is added here.
	if (IMenuBar::iid.equals (_iid))
	{
		UMenuBar* bar = hostApplicationMenuBar ();
		if (!bar)
		{
			*obj = nullptr;
			return kNoInterface;
		}
		return bar->queryInterface (_iid, obj);
	}
	return CmObject::queryInterface (_iid, obj);
}

tresult UHostMenuBar::addItem (uint64 id, const char8* menuName, const char16* title, int32 separator,
                               const char8* category, const char8* command)
{
	GApplication* application = hostDocumentApplication ();
	UMenuBar* bar = hostApplicationMenuBar ();
	// Both are needed: the bar to find the menu, the document application to bind the item to its
	// command.
	if (!application || !bar)
		return kResultRefused;
	UMenu* menu = bar->findMenuByName (menuName);
	if (!menu)
		return kInvalidArgument;
	int32 index = -1;
	// Finds the separator with the given number, counted from 0. In a menu of A, separator, B,
	// separator, C a separator argument of 1 passes the one at index 1 and stops with index 3. The
	// counter moves only on separators, because the test before it fails for other items. With too
	// few separators the index stays -1.
	for (int32 i = 0, separators = 0; i < menu->countItems (); i++)
		if (menu->getItem (i)->isSeparator () && separators++ == separator)
		{
			index = i;
			break;
		}
	// The item shows whatever the command's state: it is the plug-in's.
	GCommandManager& manager = GCommandManager::instance ();
	// The command must be known to the manager before the item is bound to it. An existing one
	// loses its kCanHide flag; an unknown one is added.
	if (GCommand* existing = manager.findCommand (category, command))
		existing->setFlags (GCommand::kCanHide, false);
	else
		manager.addCommand (category, command);
	UMenuItem* item = menu->insertItem (title ? title : u"", 0, nullptr, 0, index);
	if (item)
	{
		application->bindMenuItemToCommand (item, category, command, title);
		char name[32];
		// The number in decimal becomes the item's name: 42 gives "42". The largest 64-bit number
		// has 20 digits, so 32 bytes suffice. removeItems has to format it in the same way, or it
		// would not find the items.
		std::snprintf (name, sizeof name, "%" PRIu64, id);
		item->setName (name);
		item->setFlags (UMenuItem::kContributed, true);
	}
	return kResultOk;
}

tresult UHostMenuBar::removeItems (uint64 id)
{
	UController* controller = UController::instance ();
	// While the application quits the menus are left alone, and the plug-in is told that all went
	// well.
	if (controller && controller->isQuitting ())
		return kResultOk;
	UMenuBar* bar = hostApplicationMenuBar ();
	if (!hostDocumentApplication () || !bar)
		return kResultRefused;
	char name[32];
	std::snprintf (name, sizeof name, "%" PRIu64, id);
	const String wanted (name);
	for (int32 m = 0; m < bar->countMenus (); m++)
	{
		UMenu* menu = bar->getMenu (m);
		// Runs from the last item to the first, because a removal shifts the items behind it and a
		// forward loop would skip the next one. Several items may share the number and all of them
		// go; the commands stay with the manager.
		for (int32 i = menu->countItems () - 1; i >= 0; i--)
			if (UMenuItem* item = menu->getItem (i); item && item->getName () == wanted)
				menu->removeItem (item);
	}
	return kResultOk;
}
