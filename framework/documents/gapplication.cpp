/*
 * Turns command messages into document work and keeps the menus in step with it. handleMessage
 * sorts a command by category and passes it to interpretFile or interpretEdit, which either answer
 * whether it can run or run it, ending in the open, save, revert, undo or history steps. Opening
 * and saving go through a memory stream and, on success, feed the recent paths, from which the
 * registered menus are refilled. Undo state hangs on three pointers, current, default and global,
 * and a change of the current one requests a refresh of the Undo and Redo items. The constructor
 * installs the application as action processor host and sets two service hooks, which the
 * destructor takes back.
 */
#include "framework/documents/gapplication.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "core/iptr.h"
#include "framework/actions/gactionprocessorcontroller.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/documents/gdocument.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "framework/preferences/gpreference.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/fsimplearchive.h"
#include "storage/syssafefile.h"
#include "core/buffer.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/translation/utranslator.h"
#include "ui/controls/ufileselector.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (GApplication, &UApplication::metaClass, 0);

namespace {

/** The standard menu items and their commands. */
struct StandardItem
{
	int32 tag;
	const char8* category;
	const char8* name;
	const char8* identifier;
};
// The tag ties an entry to the menu item built by UApplication, so it must match that item's tag.
// buildMenus also picks the menu from it: tags up to Quit's are looked up in the File menu, the
// later ones in the Edit menu.
constexpr StandardItem kStandardItems[] = {
    {1, "File", "New", "kNewMenuItem"},          {2, "File", "Open", "kOpenMenuItem"},
    {3, "File", "Close", "kCloseMenuItem"},      {4, "File", "Save", "kSaveMenuItem"},
    {5, "File", "Save As", "kSaveAsMenuItem"},   {6, "File", "Revert", "kRevertMenuItem"},
    {7, "File", "Quit", "quit item"},            {8, "Edit", "Undo", "kUndoMenuItem"},
    {9, "Edit", "Redo", "kRedoMenuItem"},        {10, "Edit", "Cut", "kCutMenuItem"},
    {11, "Edit", "Copy", "kCopyMenuItem"},       {12, "Edit", "Paste", "kPasteMenuItem"},
    {13, "Edit", "Delete", "kDeleteMenuItem"},   {14, "Edit", "Select All", "kSelectAllMenuItem"},
    {15, "Edit", "Select None", "kSelectNoneMenuItem"},
};

constexpr int32 kMaxRecentItems = 30;

const char16* documentTr (const char16* text)
{
	// A text without a translation is shown as it stands, so callers can use the result without a
	// null test.
	const char16* translated = translateText16 (text);
	return translated ? translated : text;
}

/** The native text of a path ("" when it has none). */
String nativeText (const FNPath& path)
{
	char8 native[FNPath::kNativePathSize];
	return String (path.getNativePath (native) ? native : "");
}

/** The next unused "<name>-NN.<extension>" beside the path. */
bool makeUniqueNumberedName (FNPath& path)
{
	String base, extension;
	path.getNameWithoutExtension (base, false);
	bool hasExtension = path.getExtension (extension) && !extension.isEmpty ();
	for (int32 n = 1; n < 1000; n++)
	{
		String name (base);
		String number;
		number.format ("-%02d", n);
		name.append (number);
		if (hasExtension)
			name.append (u".").append (extension);
		// The name is tried on a copy, so the folder stays that of the original and a taken name
		// leaves no trace in the caller's path.
		FNPath candidate (path);
		candidate.setName (name);
		if (!SysSafeFile::exists (nativeText (candidate).text8 ()))
		{
			path.setName (name);
			return true;
		}
	}
	return false;
}

/** The recent documents are loaded and saved with the settings while a
 * user interface runs. */
bool keepRecentPathsWithSettings ()
{
	if (UController::instance ())
		FDefaultPool::instance ().addAutoSaver (&GRecentDocumentPaths::instance ());
	return true;
}
OneTimeProcedure gRecentPathsHook (true, keepRecentPathsWithSettings, "GApplication", 50);

/** The history behind an interface, or null. */
GActionProcessorBase* historyOf (FUnknown* face)
{
	FObject* object = nullptr;
	if (!face || face->queryInterface (FObject::iid, (void**)&object) != kResultOk || !object)
		return nullptr;
	auto* history = dynamic_cast<GActionProcessorBase*> (object);
	object->release ();
	return history;
}

} // namespace

void shortenMiddle (String& text, int32 length)
{
	// With length 95 the half is 47, so a text of 120 characters becomes 47 + 3 + 47 = 97
	// characters. The dots come on top of the two halves.
	if (text.length () <= length)
		return;
	int32 half = length / 2;
	// Both ends are copied out first because the assignment below overwrites the text they come
	// from.
	String head, tail;
	text.extract (0, half, head);
	text.extract (text.length () - half, half, tail);
	text.assign (head).append (u"...").append (tail);
}

//------------------------------------------------------------------------
// Life
//------------------------------------------------------------------------

GApplication::GApplication (int32 mode, const char8* name) : UApplication (mode, name)
{
	// When quitting was already requested, global and current stay null, which is why the Edit
	// commands test current before using it.
	if (!isQuitRequested ())
	{
		global = new GActionProcessor;
		current = global;
		GActionProcessorBase::setDefault (global);
	}
	// The host that was installed before is remembered so that the destructor can put it back.
	previousHost = IActionProcessorHost::install (this);
	GRecentDocumentPaths::instance ().setApplication (this);
	// The hooks capture nothing and look up the current application on each call, so they do
	// nothing when it is not a document application. An object without a history gives null here,
	// which selects the default or global processor.
	uiServices ().setCurrentActionProcessor = [] (FUnknown* processor) {
		GApplication* application = getCurrentDocumentApplication ();
		if (application)
			application->setCurrentActionProcessor (historyOf (processor));
	};
	uiServices ().bindMenuItemToCommand = [] (CmObject* item, const char8* category, const char8* name) {
		if (GApplication* application = getCurrentDocumentApplication ())
			application->bindMenuItemToCommand (FCast<UMenuItem> (item), category, name, nullptr);
	};
}

GApplication::~GApplication ()
{
	if (controller)
		controller->removeIdleClient (this);
	GRecentDocumentPaths::instance ().setApplication (nullptr);
	// The earlier host returns only if this application is still the installed one; a host
	// installed later is left in place.
	if (IActionProcessorHost::current () == this)
		IActionProcessorHost::install (previousHost);
	if (GActionProcessorBase::getDefault () == global)
		GActionProcessorBase::setDefault (nullptr);
	current = nullptr;
	// The member is cleared before the release, so code running during the release finds null in
	// it and not a dying object.
	if (global)
		std::exchange (global, nullptr)->release ();
	uiServices ().setCurrentActionProcessor = nullptr;
	uiServices ().bindMenuItemToCommand = nullptr;
	hostDelegate = nullptr;
}

GApplication* GApplication::getCurrentDocumentApplication ()
{
	return dynamic_cast<GApplication*> (UApplication::getCurrent ());
}

void GApplication::addDocument (GDocument* document)
{
	// Null and documents already listed are ignored, so each document appears at most once and
	// countDocuments counts distinct ones.
	if (document && std::find (documents.begin (), documents.end (), document) == documents.end ())
		documents.push_back (document);
}

void GApplication::removeDocument (GDocument* document)
{
	documents.erase (std::remove (documents.begin (), documents.end (), document), documents.end ());
}

GDocument* GApplication::getDocument (int32 index) const
{
	return index >= 0 && index < countDocuments () ? documents[(size_t)index] : nullptr;
}

//------------------------------------------------------------------------
// Messages
//------------------------------------------------------------------------

int32 GApplication::handleMessage (FMessage* message)
{
	if (message->hasId ("UpdateEditMenus"))
	{
		updateEditMenus ();
		return 1;
	}
	if (message->hasId ("ServiceAction"))
	{
		// Other service actions answer 0. For "OpenFile" the answer is 1 whether or not a document
		// came of it, since it says that the message was understood.
		const char8* command = message->getString8 ("Command");
		if (!command || ConstString (command) != ConstString ("OpenFile"))
			return 0;
		auto* path = static_cast<FNPath*> (message->getCmObject ("Path", "FNPath"));
		openFile (path, message->getCmObject ("ProjectDir"));
		return 1;
	}
	// Both messages share one path: "Interpret" carries the command out, "CanInterpret" only asks
	// whether it could be.
	bool perform = message->hasId ("Interpret");
	if (perform || message->hasId ("CanInterpret"))
	{
		if (auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction")))
		{
			const ConstString& category = action->getCategory ();
			int32 answer = 0;
			if (category == ConstString ("File"))
				answer = interpretFile (action->getName (), perform);
			else if (category == ConstString ("Edit"))
				answer = interpretEdit (action->getName (), perform);
			else if (category == ConstString ("Windows"))
			{
				UMenuBar* bar = controller ? controller->getMenuBar () : nullptr;
				if (bar)
					answer = bar->handleMessage (message);
			}
			// Zero means not handled here and lets UApplication try. A negative answer is not
			// zero, so it ends the search: "Save" on an unchanged document gives -1 and
			// UApplication is not asked.
			if (answer != 0)
				return answer;
		}
	}
	return UApplication::handleMessage (message);
}

int32 GApplication::interpretFile (const ConstString& name, bool perform)
{
	auto is = [&] (const char8* text) { return name == ConstString (text); };
	if (is ("New"))
	{
		if (perform)
			newDocument (0);
		return 1;
	}
	if (is ("Open"))
	{
		if (perform)
			openDocument (nullptr, false);
		return 1;
	}
	if (is ("Close"))
	{
		UDesktop* desktop = UDesktop::instance ();
		UWindow* window = desktop ? desktop->findWindowByType (UWindow::kDocumentWindow) : nullptr;
		// Without a document window there is nothing to close, and the command still counts as
		// handled.
		if (!window)
			return 1;
		// Asking and doing refuse differently: a window that cannot close answers 0 to the
		// question, which passes it on to UApplication, while a refused close answers -1 and stops
		// there.
		if (!perform)
			return window->canClose () ? 1 : 0;
		return window->close () ? 1 : -1;
	}
	// The active document is fetched only for the four commands that need it; the virtual
	// getActiveDocument may answer null, so each of them tests for that.
	GDocument* document = nullptr;
	if (is ("Save") || is ("Save New Version") || is ("Save As") || is ("Revert"))
		document = getActiveDocument ();
	if (is ("Save") || is ("Save New Version"))
	{
		if (!document || !document->hasChangesToSave ())
			return -1;
		return perform ? save (document, is ("Save New Version"), false) : 1;
	}
	if (is ("Save As"))
	{
		if (!document)
			return -1;
		return perform ? save (document, false, true) : 1;
	}
	if (is ("Revert"))
	{
		if (!document || !document->getPath ())
			return -1;
		return perform ? revert (document) : 1;
	}
	if (is ("Preferences"))
	{
		GPreferenceManager* preferences = GPreferenceManager::instance ();
		if (!preferences)
			return -1;
		// On the row focused when the dialog last closed (it answered 1
		// and opened nothing before).
		if (perform)
			preferences->openEditor (nullptr);
		return 1;
	}
	if (is ("Key Commands"))
	{
		if (perform)
			GCommandManager::instance ().openEditor ();
		return 1;
	}
	if (is ("Quit"))
	{
		if (perform && controller)
			controller->requestQuit (false);
		return 1;
	}
	return 0;
}

int32 GApplication::interpretEdit (const ConstString& name, bool perform)
{
	bool undo = name == ConstString ("Undo");
	if (undo || name == ConstString ("Redo"))
	{
		if (perform)
		{
			// A busy processor is left alone, since it is in the middle of an action. Performing
			// still answers 1 in that case, whereas the question below answers 0 when the
			// processor is busy or has nothing to undo or redo.
			if (current && !current->isBusy ())
				undo ? current->undo () : current->redo ();
			return 1;
		}
		if (!current || current->isBusy ())
			return 0;
		return (undo ? current->getUndoAction () : current->getRedoAction ()) ? 1 : 0;
	}
	if (name == ConstString ("History"))
	{
		if (!current)
			return 0;
		return perform ? showHistory () : 1;
	}
	return 0;
}

bool UWindowActionProcessorFilter::matches (CmObject* object) const
{
	auto* window = FCast<UWindow> (object);
	// The test for a null processor matters: historyOf answers null for a window without a
	// history, and without the test each such window would match a null filter.
	return window && processor && historyOf (window->getActionProcessor ()) == processor;
}

int32 GApplication::showHistory ()
{
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = desktop ? desktop->findWindow (UWindowActionProcessorFilter (current)) : nullptr;
	auto* history = FCast<GActionProcessor> (current);
	// A window whose processor only forwards (no history of its own) shows
	// the history of the nearest owner that keeps one.
	for (UWindow* owner = window; !history && owner && owner != static_cast<UView*> (desktop);
	     owner = owner->getOwnerWindow ())
		history = FCast<GActionProcessor> (historyOf (owner->getActionProcessor ()));
	return GActionProcessorController::showHistory (history, window) ? 1 : 0;
}

//------------------------------------------------------------------------
// Saving, reverting, opening
//------------------------------------------------------------------------

void GApplication::reportSaveFailure (GDocument* document)
{
	// The message is built from back to front: the separator goes in at 0, then the title before
	// it, giving "Song: The document could not be saved..." for a document titled "Song". An
	// untitled document gets the bare sentence.
	String text (documentTr (u"The document could not be saved. The file on disk is unchanged."));
	if (document && !document->getTitle ().isEmpty ())
		text.insertAt (0, u": ").insertAt (0, document->getTitle ());
	UController::postNotification (text.text16 ());
}

int32 GApplication::save (GDocument* document, bool newVersion, bool saveAs)
{
	IPtr<FNPath> chosen;
	// A known path is cloned, so numbering a new version does not rename the document's own path
	// before the file is written. Save As, or a document without a path, goes to the dialog, also
	// when a new version was asked for.
	if (!saveAs && document->getPath ())
	{
		chosen = IPtr<FNPath>::adopt (document->getPath ()->clone ());
		if (newVersion && !makeUniqueNumberedName (*chosen))
			return -1;
	}
	else
	{
		// The dialog starts where the document is (or the remembered
		// project folder), never in whatever folder the type last used.
		auto folder = IPtr<FNPath>::adopt (new FNPath);
		document->getDefaultFolder (*folder);
		String where;
		const bool known = folder->getFullPath (where) && !where.isEmpty ();
		String proposed (document->getPath () ? document->getPath ()->getName () : document->getTitle ());
		proposed.toWideString ();
		chosen = IPtr<FNPath>::adopt (UFileSelector::saveFile (documentTr (u"Save As"), proposed.text16 (),
		                                                       getDocumentFileType (), known ? folder.get () : nullptr));
		if (!chosen)
			return -1;
	}
	// The document keeps its old path when the file could not be written.
	IPtr<FNPath> previous = sharePtr (document->getPath ());
	// The path must be set before writing, because saveDocument gets no path and takes the
	// document's own. The shared reference to the previous path keeps it alive for the way back.
	document->setPath (chosen.get ());
	if (!saveDocument (document, nullptr))
	{
		document->setPath (previous.get ());
		reportSaveFailure (document);
		return -1;
	}
	return 1;
}

int32 GApplication::revert (GDocument* document)
{
	// Cancel is the default (Return): the changes since the save are lost
	// only on the explicit "Revert".
	int32 answer = runAlert (documentTr (u"Revert to the previously saved version?"), 1, documentTr (u"Cancel"), documentTr (u"Revert"));
	if (answer != 2)
		return -1;
	UDesktop* desktop = UDesktop::instance ();
	if (desktop)
		desktop->setWaitCursor (true);
	// The path is shared so that it outlives the document it came from. The saved version is
	// opened first and the old window closes only if that worked, so an unreadable file does not
	// cost the user the open document.
	IPtr<FNPath> path = sharePtr (document->getPath ());
	if (openDocument (path.get (), true))
		document->closeWindow ();
	if (desktop)
		desktop->setWaitCursor (false);
	return -1;
}

GDocument* GApplication::openDocument (FNPath* path, bool noDuplicateCheck)
{
	IPtr<FNPath> file = sharePtr (path);
	if (!file)
	{
		auto folder = IPtr<FNPath>::adopt (new FNPath (FPath::kFolder));
		bool haveFolder = folder->loadDefaultPath ("Project");
		file = IPtr<FNPath>::adopt (
		    UFileSelector::openFile (documentTr (u"Open"), getDocumentFileType (), haveFolder ? folder.get () : nullptr));
		if (!file)
			return nullptr;
		// The chosen file's folder is remembered as the "Project" default, where the next dialog
		// starts. This happens before the file is read, so it holds even when the file turns out
		// not to be a document.
		FNPath chosenFolder (*file);
		chosenFolder.setNativePath (String (file->getFolder ()).text8 ());
		chosenFolder.storeDefaultPath ("Project");
		if (!noDuplicateCheck)
			for (GDocument* open : documents)
				if (open->getPath () && open->getPath ()->isEqual (file.get ()))
					return open;
	}
	Buffer contents;
	// The file is read whole into memory before anything is parsed; a read that fails leaves no
	// object behind to release.
	if (SysSafeFile::readContents (nativeText (*file).text8 (), contents) != 0)
		return nullptr;
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream (contents.getAddress (), contents.getFillSize ()));
	CmObject* object = nullptr;
	{
		FSimpleArchive archive (stream.get (), false);
		object = archive.readObject ("GDocument");
	}
	// The archive may yield null or an object of another class. The latter still carries a
	// reference, which must be released before giving up.
	auto* document = dynamic_cast<GDocument*> (object);
	if (!document)
	{
		if (object)
			object->release ();
		return nullptr;
	}
	// The path is set before the validity test, so isValid can rely on it. A document that fails
	// the test is released and never gets a window or a place among the recent documents.
	document->setPath (file.get ());
	if (!document->isValid ())
	{
		document->release ();
		return nullptr;
	}
	document->createWindow (0);
	if (document->getPath ())
		addRecentDocument (document->getPath ());
	return document;
}

bool GApplication::saveDocument (GDocument* document, FNPath* path)
{
	// An explicit path wins over the document's own and is used for this one write; the document's
	// path is not changed and the recent list is not touched.
	FNPath* target = path ? path : (document ? document->getPath () : nullptr);
	if (!document || !target)
		return false;
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	bool written = false;
	{
		FSimpleArchive archive (stream.get (), true);
		written = archive.writeObject (document) && archive.checkStatus () == 0;
	}
	// The whole file is written beside the target and renamed over it.
	String native = nativeText (*target);
	// The tests run from left to right, so replaceContents is reached only with a complete stream
	// and a usable native path. An error while writing the objects therefore leaves the disk
	// untouched.
	written = written && stream->isOk () && !native.isEmpty () &&
	          SysSafeFile::replaceContents (native.text8 (), stream->getData (), stream->getSize (),
	                                        SysSafeFile::kPrivateFileMode) == 0;
	if (!written)
		return false;
	if (!path && document->getPath ())
		addRecentDocument (document->getPath ());
	// Reached only after the file was replaced, so a failed save keeps its unsaved mark and "Save"
	// stays available.
	document->clearModified ();
	return true;
}

bool GApplication::openFile (FNPath* path, CmObject* /*projectFolder*/)
{
	return path && isDocumentFile (path) && openDocument (path, false);
}

bool GApplication::isDocumentFile (FNPath* path)
{
	// The list holds addresses, so a derived application must add types that outlive this call.
	// The base adds its single type, whose reference comes from a static object.
	std::vector<const FFileType*> types;
	collectDocumentFileTypes (true, types);
	const FFileType& type = path->getFileType ();
	return std::any_of (types.begin (), types.end (), [&] (const FFileType* t) { return t->matches (type); });
}

void GApplication::collectDocumentFileTypes (bool /*forOpening*/, std::vector<const FFileType*>& types)
{
	types.push_back (&getDocumentFileType ());
}

const FFileType& GApplication::getDocumentFileType ()
{
	static FFileType empty;
	return empty;
}

//------------------------------------------------------------------------
// Menus
//------------------------------------------------------------------------

void GApplication::bindMenuItemToCommand (UMenuItem* item, const char8* category, const char8* name,
                                          const char16* title)
{
	// Items that are not command items, null included, are passed over silently.
	auto* commandItem = dynamic_cast<UCommandMenuItem*> (item);
	if (!commandItem)
		return;
	GCommandManager& manager = GCommandManager::instance ();
	GCommand* command = manager.addCommand (category, name, title);
	if (!command)
		return;
	commandItem->setTarget (command, false);
	// A command that may not hide its item sets the flag, and the next test respects it: an
	// inactive command hides its item only when hiding is allowed.
	commandItem->setFlags (UMenuItem::kNeverHidden, !command->canHideMenuItem ());
	if (!command->isActive () && !(commandItem->getFlags () & UMenuItem::kNeverHidden))
		commandItem->setFlags (UMenuItem::kHidden, true);
	std::vector<GKeyCommand*> keys;
	// An item has room for one shortcut, so a command with the keys F2 and F3 shows the first in
	// the list, F2.
	if (manager.collectKeys (category, name, keys))
		commandItem->setKeyCode (GCommandManager::menuKeyOf (keys.front ()->getKey ()));
}

UMenuItem* GApplication::bindMenuItemByTag (UMenu* menu, int32 tag, const char8* category, const char8* name)
{
	UMenuItem* item = menu ? menu->findItemByTag (tag) : nullptr;
	if (item)
		bindMenuItemToCommand (item, category, name, nullptr);
	return item;
}

UMenuBar* GApplication::buildMenus ()
{
	UMenuBar* bar = UApplication::buildMenus ();
	for (const StandardItem& entry : kStandardItems)
	{
		UMenu* menu = entry.tag <= kQuitTag ? getFileMenu () : getEditMenu ();
		if (UMenuItem* item = bindMenuItemByTag (menu, entry.tag, entry.category, entry.name))
			item->setName (entry.identifier);
	}
	// The new entries go right behind Revert. All three are inserted at the same index, each
	// pushing the earlier ones down, so they are added in reverse: with Revert at 5 the separator
	// ends at 6, "Preferences..." at 7 and "Key Commands..." at 8. If Revert is not found, at
	// stays -1 and nothing is added.
	UMenu* file = getFileMenu ();
	UMenuItem* revert = findMenuItem (kRevertTag);
	int32 at = -1;
	for (int32 i = 0; file && i < file->countItems (); i++)
		if (file->getItem (i) == revert)
			at = i + 1;
	if (file && at > 0)
	{
		file->appendCommandItem ("File", "Key Commands", documentTr (u"Key Commands..."), at);
		if (UMenuItem* item = file->appendCommandItem ("File", "Preferences", documentTr (u"Preferences..."), at))
			item->setName ("preferences item");
		file->insertItem (new UCommandMenuItem (UMenu::kSeparatorTitle, 0, nullptr, 0), at);
	}
	return bar;
}

void GApplication::forgetMenu (UMenu* menu)
{
	// recentMenus holds borrowed pointers, so a menu must leave it before it goes away, or the
	// next refill would touch a dead one.
	auto it = std::find (recentMenus.begin (), recentMenus.end (), menu);
	if (it != recentMenus.end ())
		recentMenus.erase (it);
	else
		GCommandManager::instance ().unregisterMacroMenu (menu);
	UApplication::forgetMenu (menu);
}

void GApplication::openMainWindow ()
{
	UApplication::openMainWindow ();
	updateRecentDocumentsMenus (nullptr);
}

UMenu* GApplication::createRecentDocumentsMenu (const char16* title)
{
	auto* menu = new UMenu (title, UMenuItem::kContributed);
	recentMenus.push_back (menu);
	// With a platform argument other than 0 the menu is filled at once and left to the caller to
	// place. Otherwise it goes into the File menu and is filled by a later refill, such as the one
	// in openMainWindow.
	if (getPlatformArgument () != 0)
	{
		updateRecentDocumentsMenus (menu);
		return menu;
	}
	UMenu* file = getFileMenu ();
	if (!file)
		return menu;
	UMenuItem* quit = findMenuItem (kQuitTag);
	int32 quitIndex = -1;
	for (int32 i = 0; i < file->countItems (); i++)
		if (file->getItem (i) == quit)
			quitIndex = i;
	menu->addRef (); // the File menu holds one reference, the caller the other
	auto* separator = new UCommandMenuItem (UMenu::kSeparatorTitle, 0, nullptr, 0);
	// The item just before Quit stays next to it. With Quit at 7 the menu goes in at 6, then the
	// separator at 6 moves it to 7, and the old neighbour and Quit end at 8 and 9. Without Quit,
	// or with Quit first, both go to the end.
	if (quitIndex > 0)
	{
		file->insertItem (menu, quitIndex - 1);
		file->insertItem (separator, quitIndex - 1);
	}
	else
	{
		file->appendItem (separator);
		file->appendItem (menu);
	}
	return menu;
}

bool GApplication::addRecentDocument (FNPath* path)
{
	if (GRecentDocumentPaths::instance ().addPath (path))
		updateRecentDocumentsMenus (nullptr);
	return true;
}

void GApplication::updateRecentDocumentsMenus (UMenu* menu)
{
	if (!menu)
	{
		// Null stands for all registered menus, each refilled by a call with itself, so the
		// recursion is one level deep.
		for (UMenu* each : recentMenus)
			updateRecentDocumentsMenus (each);
		return;
	}
	menu->removeAll ();
	GRecentDocumentPaths& recent = GRecentDocumentPaths::instance ();
	int32 count = std::min (recent.countPaths (), kMaxRecentItems);
	for (int32 i = 0; i < count; i++)
	{
		FNPath* path = recent.getPath (i);
		String name (path->getName ());
		name.toWideString ();
		// Two files of the same name in different folders would look alike, so each of them gets
		// its folder in brackets; a name that occurs once is shown alone. The comparison covers
		// just the paths that are listed, at most 30.
		bool shared = false;
		for (int32 j = 0; j < count && !shared; j++)
			shared = j != i && recent.getPath (j)->getName () == path->getName ();
		if (shared)
		{
			String folder (path->getFolder ());
			folder.toWideString ();
			shortenMiddle (folder, 95);
			name.append (u" (").append (folder).append (u")");
		}
		String title;
		// Titles count from 1 while the number given to the item is the index from 0, so the first
		// entry reads "1 Song" and carries 0. The index refers to the recent list, so the menu has
		// to be refilled when that list changes.
		title.format ("%d ", (int)(i + 1));
		title.toWideString ();
		title.append (name);
		menu->appendItem (title.text16 (), i, &recent);
	}
	menu->setEnabled (menu->countItems () > 0);
}

//------------------------------------------------------------------------
// Action processors and the Edit menu
//------------------------------------------------------------------------

void GApplication::setCurrentActionProcessor (GActionProcessorBase* processor)
{
	// Null falls back before the comparison, so asking for the fallback while it is already
	// current causes no menu refresh.
	if (!processor)
		processor = defaultProcessor ? defaultProcessor : global;
	if (processor == current)
		return;
	current = processor;
	GActionProcessor::postUpdateEditMenus ();
}

void GApplication::setDefaultActionProcessor (GActionProcessorBase* processor)
{
	GActionProcessorBase* old = defaultProcessor;
	defaultProcessor = processor;
	// The current processor follows the default only where it stood in for a missing choice: a new
	// default replaces the global one, and clearing the default sends a current equal to it back
	// to global. A processor chosen by a window stays.
	GActionProcessorBase* next = current;
	if (processor && current == global)
		next = processor;
	else if (!processor && old && current == old)
		next = global;
	if (next != current)
	{
		current = next;
		GActionProcessor::postUpdateEditMenus ();
	}
}

void GApplication::releaseActionProcessor (GActionProcessorBase* processor)
{
	if (!processor)
		return;
	// The default goes first, because choosing again with null prefers the default and would
	// otherwise pick the processor that is being released.
	if (defaultProcessor == processor)
		setDefaultActionProcessor (nullptr);
	if (current == processor)
		setCurrentActionProcessor (nullptr);
}

GActionProcessorBase* GApplication::getDefaultActionProcessor () const
{
	return defaultProcessor ? defaultProcessor : global;
}

void GApplication::updateEditMenus ()
{
	UDesktop* desktop = UDesktop::instance ();
	// In this mode each window can have its own bar, which shows that window's history and not the
	// current one; windows lacking a bar or a history are skipped.
	if (getPlatformArgument () == 1 && desktop)
	{
		for (int32 i = 0; i < desktop->countWindows (); i++)
		{
			UWindow* window = desktop->getWindowAt (i);
			GActionProcessorBase* processor = window ? historyOf (window->getActionProcessor ()) : nullptr;
			if (processor && window->getMenuBar ())
				updateUndoRedoItems (window->getMenuBar (), processor);
		}
		return;
	}
	if (controller && controller->getMenuBar ())
		updateUndoRedoItems (controller->getMenuBar (), current);
}

void GApplication::updateUndoRedoItems (UMenuBar* menuBar, GActionProcessorBase* processor)
{
	if (!menuBar)
		return;
	int32 seen = 0;
	for (int32 m = 0; m < menuBar->countMenus () && seen < 2; m++)
	{
		UMenu* menu = menuBar->getMenu (m);
		for (int32 tag : {(int32)kUndoTag, (int32)kRedoTag})
		{
			UMenuItem* item = menu ? menu->findItemByTag (tag) : nullptr;
			const char16* word = documentTr (tag == kUndoTag ? u"Undo" : u"Redo");
			// The tag alone is not enough: an item elsewhere may carry the same number, and the
			// title check keeps it from being renamed. The check keeps working after an update
			// because each new title begins with the same word.
			if (!item || !item->getTitle ().startsWith (ConstString (word)))
				continue;
			seen++;
			GAction* action = nullptr;
			if (processor && !processor->isBusy ())
				action = tag == kUndoTag ? processor->getUndoAction () : processor->getRedoAction ();
			String title (word);
			// With a pending action titled "Paste" the item reads "Undo Paste"; with none, or
			// while the processor is busy, it falls back to plain "Undo" and is disabled.
			if (action)
				title.append (u" ").append (action->getTitle ());
			item->setTitle (title.text16 ());
			item->setEnabled (action != nullptr);
		}
	}
}
