/*
 * Keeps a registry of commands by category, binds keys to them and routes command messages to
 * whoever answers first. A key press goes through the key index to a binding, from its category
 * and name to the registered command, and then to that command's perform. Bindings live in two
 * structures that must change together: keyTable, sorted by command, owns them, and keyIndex finds
 * the same objects by key number. Keys for commands not registered yet wait in pending until
 * addCommandObject sees their command. The first manager constructed installs itself as the
 * process-wide one, and setInstance can put another in its place.
 */
#include "framework/commands/gcommandmanager.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "objects/cmcontainer.h"
#include "ui/translation/utranslator.h"
#include "ui/app/uapplication.h"
#include "ui/app/uiservices.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/menus/umenu.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (GCommandManager, &CmObject::metaClass, 0);

namespace {

// gFirst is the manager that setInstance (nullptr) and a dying substitute return to, gCurrent the
// one instance () answers. Both are plain pointers with constant initial values, so they are valid
// before gManager's constructor runs during static initialization.
GCommandManager* gFirst = nullptr;
GCommandManager* gCurrent = nullptr;

/** A shown window running modally (a blocking loop or a modal session). A
 * hidden window is no one's target: a dialog its owner only hid would
 * otherwise swallow every command after it. */
class UModalWindowFilter : public CmObjectFilter
{
public:
	bool matches (CmObject* object) const override
	{
		// The type test must come before the static_cast, because the desktop's search hands the
		// filter plain CmObject pointers.
		if (!object || !object->isTypeOf ("UWindow"))
			return false;
		auto* window = static_cast<UWindow*> (object);
		return window->isShown () && (window->isInModalLoop () || window->isInModalSession ());
	}
};

/** The front-most shown window of the type, or null. Panels and the about
 * box are only hidden by their close and stay listed: they must not stand
 * in front of the main window for commands. */
UWindow* frontShownWindow (const UDesktop& desktop, int32 type)
{
	// Index 0 is the front-most window, so the first match wins.
	for (int32 i = 0; i < desktop.countWindows (); i++)
		if (UWindow* window = desktop.getWindowAt (i); window->getWindowType () == type && window->isShown ())
			return window;
	return nullptr;
}

/** An outside command handler in the handler list (one reference). */
class GPlugCommandHandler : public CmObject
{
public:
	explicit GPlugCommandHandler (IPlugCommandHandler* handler) : handler (sharePtr (handler)) {}

	IPlugCommandHandler* getHandler () const { return handler.get (); }

	int32 handleMessage (FMessage* message) override
	{
		// The typed look-up gives null for a message without a GAction, and such a message is
		// answered 0 so that the next handler is asked.
		auto* action = message->getCmObject ("Action", "GAction") ? static_cast<GAction*> (message->getCmObject ("Action")) : nullptr;
		if (!handler || !action)
			return 0;
		const char8* category = action->getCategory ().text8 ();
		const char8* name = action->getName ().text8 ();
		bool check = message->hasId ("CanInterpret");
		if (check || message->hasId ("Interpret"))
		{
			// Translates the outside result into the answers used by the dispatch: 0 (done)
			// becomes 1, 4 (refused) becomes -1 and everything else becomes 0. Both 1 and -1 end
			// the walk over the handlers; only 0 lets it go on.
			tresult result = handler->interpretCommand (category, name, check);
			return result == 0 ? 1 : (result == 4 ? -1 : 0);
		}
		if (message->hasId ("EditorCanInterpret"))
		{
			IPlugEditorCommandHandler* editor = nullptr;
			if (handler->queryInterface (IPlugEditorCommandHandler::iid, (void**)&editor) == kResultOk && editor)
			{
				// The reference that queryInterface handed out is given back right after the one
				// call. Here a result of 4 is no refusal: everything but 0 counts as "not in an
				// editor".
				tresult result = editor->canHandleInEditor (category, name);
				editor->release ();
				return result == 0 ? 1 : 0;
			}
		}
		return 0;
	}

private:
	IPtr<IPlugCommandHandler> handler;
};

/** Calls fn (item) for every command item of the menus, submenus included. */
template <class Fn> void forEachItem (std::vector<UMenu*> work, Fn fn)
{
	// The vector is a private copy that serves as the work list: submenus are appended while it is
	// walked, so deeper levels come after all menus given. The loop must use an index, since
	// push_back may move the storage and would invalidate iterators. An item that opens a submenu
	// is not passed to fn itself.
	for (size_t i = 0; i < work.size (); i++)
	{
		UMenu* menu = work[i];
		for (int32 j = 0; j < menu->countItems (); j++)
		{
			UMenuItem* item = menu->getItem (j);
			if (!item)
				continue;
			if (UMenu* sub = item->getSubMenu ())
				work.push_back (sub);
			else
				fn (item);
		}
	}
}

GCommand* commandOfItem (UMenuItem* item)
{
	// Null for an item without a target or with a target of another type; callers use this to
	// leave such items untouched.
	CmObject* target = item->getTarget ();
	return target && target->isTypeOf ("GCommand") ? static_cast<GCommand*> (target) : nullptr;
}

/** The command slots of the user interface's service table, answered by
 * the process-wide manager. */
void installCommandServices ()
{
	// The lambdas capture nothing and ask instance () on every call, so a manager put in place by
	// setInstance is used at once without installing the table again.
	UIServices& services = uiServices ();
	services.hasKeyCommands = [] { return GCommandManager::instance ().countKeyCommands () > 0; };
	services.interpretKeyCommand = [] (const UKeyCode& key) {
		return GCommandManager::instance ().performKeyCommand (key);
	};
	services.findCommand = [] (const char8* category, const char8* name) -> CmObject* {
		return GCommandManager::instance ().findCommand (category, name);
	};
	services.addCommand = [] (const char8* category, const char8* name, const char16* title) -> CmObject* {
		return GCommandManager::instance ().addCommand (category, name, title);
	};
	// Items of commands that may hide follow the command's activity; the
	// standard File and Edit items always show.
	services.getCommandEnabling = [] (CmObject* object, bool& validatedByTargets, bool& enabled) {
		if (!object || !object->isTypeOf ("GCommand"))
			return false;
		auto* command = static_cast<GCommand*> (object);
		// Two separate facts are reported: whether the item may disappear at all, and whether the
		// command is active now. The return value only tells that the object was a command.
		validatedByTargets = command->canHideMenuItem ();
		enabled = command->isActive ();
		return true;
	};
	services.firstKeyBinding = [] (const char8* category, const char8* name, UKeyCode& key) {
		std::vector<GKeyCommand*> keys;
		if (!GCommandManager::instance ().collectKeys (category, name, keys))
			return false;
		key = keys.front ()->getKey ();
		return true;
	};
	services.forgetMenu = [] (CmObject* menu) {
		GCommandManager::instance ().unregisterMacroMenu (static_cast<UMenu*> (menu));
	};
	services.getCommandKeyText = [] (CmObject* object, String& keys) {
		if (!object || !object->isTypeOf ("GCommand"))
			return false;
		auto* command = static_cast<GCommand*> (object);
		// getKeyText gives the keys in parentheses. For "(F2)", four characters long, two
		// characters are taken from index 1, which leaves "F2".
		String text;
		if (!GCommandManager::instance ().getKeyText (command->getCategory ().text8 (), command->getName ().text8 (),
		                                              text))
			return false;
		// Without the parentheses: callers add their own.
		text.extract (1, text.length () - 2, keys);
		return true;
	};
	services.getCommandNames = [] (CmObject* object, String& category, String& name) {
		if (object && object->isTypeOf ("GCommand"))
		{
			category.assign (static_cast<GCommand*> (object)->getCategory ());
			name.assign (static_cast<GCommand*> (object)->getName ());
			return true;
		}
		if (object && object->isTypeOf ("GAction"))
		{
			category.assign (static_cast<GAction*> (object)->getCategory ());
			name.assign (static_cast<GAction*> (object)->getName ());
			return true;
		}
		return false;
	};
	services.getCommandTitle = [] (CmObject* object, String& title) {
		// A command without a title answers false and leaves the caller's text as it was.
		if (!object || !object->isTypeOf ("GCommand") || static_cast<GCommand*> (object)->getTitle ().isEmpty ())
			return false;
		title.assign (static_cast<GCommand*> (object)->getTitle ());
		return true;
	};
	services.interpretCommandMessage = [] (FMessage* message) {
		return GCommandManager::instance ().dispatchToHandlers (message);
	};
	// The menu model's command items and controls' keys (ui/menus, ui/controls).
	services.addCommand = [] (const char8* category, const char8* name, const char16* title) -> CmObject* {
		return GCommandManager::instance ().addCommand (category, name, title);
	};
	// Of several keys the one added first is reported: a command bound to Command+C and then to F2
	// answers Command+C. Without a key the caller's key stays unchanged.
	services.firstKeyBinding = [] (const char8* category, const char8* name, UKeyCode& key) {
		std::vector<GKeyCommand*> keys;
		if (!GCommandManager::instance ().collectKeys (category, name, keys) || keys.empty ())
			return false;
		key = keys.front ()->getKey ();
		return true;
	};
	services.addCommandHandler = [] (CmObject* handler) { GCommandManager::instance ().addHandler (handler); };
	services.removeCommandHandler = [] (CmObject* handler) { GCommandManager::instance ().removeHandler (handler); };
	services.addKeyedCommand = [] (const char8* category, const char8* name, const UKeyCode& key) {
		GCommandManager::instance ().addCommand (category, name, nullptr, key, nullptr);
	};
	services.isKeyCommand = [] (const UKeyCode& key) {
		return GCommandManager::instance ().findKeyCommand (key) != nullptr;
	};
	// FCast yields null for an object that is no UMenu, and the call is then ignored.
	services.forgetMenu = [] (CmObject* menu) {
		if (auto* goes = FCast<UMenu> (menu))
			GCommandManager::instance ().unregisterMacroMenu (goes);
	};
}

// The process-wide manager lives from static construction to exit.
GCommandManager gManager;

} // namespace

//------------------------------------------------------------------------
// Life
//------------------------------------------------------------------------

GCommandManager::GCommandManager () : mainThread (std::this_thread::get_id ())
{
	// Only the first manager takes over the process-wide roles. A further one stays passive, with
	// an empty handler list, until setInstance makes it current.
	if (!gFirst)
	{
		gFirst = this;
		gCurrent = this;
		handlers.push_back (this);
		IActionDispatcher::install (this);
		installCommandServices ();
	}
}

GCommandManager::~GCommandManager ()
{
	// The kept macros go first, while the categories, bindings and handlers are still whole.
	releaseKeptMacros ();
	if (gCurrent == this)
	{
		// A substitute hands the role back to the first manager; when the first one itself dies
		// there is none left, and the dispatcher is set to null.
		gCurrent = gFirst == this ? nullptr : gFirst;
		IActionDispatcher::install (gCurrent);
	}
	if (gFirst == this)
		gFirst = nullptr;
	// Commands posted by other threads may still wait for this manager, and delivering them after
	// this point would reach a destroyed object.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	// The list owns only the wrappers of outside handlers; all other entries are borrowed. The
	// cast looks into every entry, so a borrowed handler has to leave the list with removeHandler
	// before it is destroyed.
	for (CmObject* handler : handlers)
		if (dynamic_cast<GPlugCommandHandler*> (handler))
			handler->release ();
	for (GKeyCommand* binding : keyTable)
		binding->release ();
	for (GKeyCommand* binding : pending)
		binding->release ();
	for (GCommandCategory* category : categories)
		category->release ();
	for (GCommandCategory* group : groups)
		group->release ();
}

GCommandManager& GCommandManager::instance ()
{
	return gCurrent ? *gCurrent : gManager;
}

GCommandManager* GCommandManager::setInstance (GCommandManager* manager)
{
	// The previous manager is returned so that a caller can restore it later; it is null if none
	// was current. Null as the argument selects the first manager.
	GCommandManager* previous = gCurrent;
	gCurrent = manager ? manager : gFirst;
	// A manager that was not the first has not listed itself yet. Without this entry its own
	// handleMessage would not be reached by dispatchToHandlers.
	if (gCurrent && gCurrent->handlers.empty ())
		gCurrent->handlers.push_back (gCurrent);
	IActionDispatcher::install (gCurrent);
	return previous;
}

bool GCommandManager::isOnMainThread () const
{
	// The controller knows the main thread when there is one. Before that, the thread that
	// constructed the manager counts as the main thread.
	if (UController* controller = UController::instance ())
		return controller->isMainThread ();
	return std::this_thread::get_id () == mainThread;
}

tresult GCommandManager::queryInterface (const TUID _iid, void** obj)
{
	if (kClassId.equals (_iid) || kClassId2.equals (_iid) || IActionManager2::iid.equals (_iid))
	{
		*obj = static_cast<IActionManager2*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

//------------------------------------------------------------------------
// Registering
//------------------------------------------------------------------------

GCommand* GCommandManager::addCommand (const char8* category, const char8* name, const char16* title,
                                       const UKeyCode& key, const char8* group)
{
	if (!category || !*category || !name || !*name)
		return nullptr;
	// Registering a name again creates no second command. The existing one is returned with its
	// old title, and a key that is given is added to it.
	if (GCommand* existing = findCommand (category, name))
	{
		if (!key.isNull ())
		{
			existing->appendKey (key);
			addKey (category, name, key);
		}
		return existing;
	}
	GCommand* command = addCommandObject (new GCommand (category, name, title, key, group));
	if (command && group && *group)
	{
		GCommandCategory* record = findGroup (group);
		if (!record)
		{
			record = new GCommandCategory (group);
			groups.push_back (record);
		}
		// The group lists an object of its own, separate from the one in the category.
		// resolveCommand therefore uses the group's member only to learn the real category and
		// then looks the command up there.
		record->addCommand (new GCommand (category, name, title, key, group));
	}
	// The command does not claim a key the table gives another command.
	if (command && !key.isEmpty () && !addKey (category, name, key))
	{
		// addKey also fails when the key is already bound to this very command, which happens when
		// addCommandObject has just moved the same key over from pending. Only in the other cases
		// does the command give the key up, so that its own keys and the table agree.
		GKeyCommand* holder = findKeyCommand (key);
		if (!holder || !holder->is (category, name))
			command->removeKey (key);
	}
	return command;
}

GCommand* GCommandManager::addCommandObject (GCommand* command)
{
	if (!command)
		return nullptr;
	// The caller's reference passes to this method even on failure: a locked manager releases the
	// command, and the caller must go on with the returned pointer, not with its own.
	if (isLocked ())
	{
		command->release ();
		return nullptr;
	}
	const char8* categoryName = command->getCategory ().text8 ();
	GCommandCategory* category = findCategory (categoryName);
	if (!category)
	{
		category = new GCommandCategory (categoryName);
		categories.push_back (category);
	}
	category->addCommand (command);

	// A waiting key takes precedence over a binding already in the table. If F2 waits for
	// Edit/Copy while Edit/Paste holds it, Paste loses F2 and Copy gets it. The index does not
	// advance after an erase, because the next entry has moved into its place.
	for (size_t i = 0; i < pending.size ();)
	{
		GKeyCommand* waiting = pending[i];
		if (!waiting->is (categoryName, command->getName ().text8 ()))
		{
			i++;
			continue;
		}
		pending.erase (pending.begin () + (ptrdiff_t)i);
		// The number has to be freed before addKey, which refuses a key that is bound. The waiting
		// entry is released last, since its key is still read here.
		removeKeyNumber (waiting->getKeyNumber ());
		addKey (categoryName, command->getName ().text8 (), waiting->getKey ());
		waiting->release ();
	}
	postChange ();
	return command;
}

void GCommandManager::registerCommandTable (const GCommandRecord* records, int32 count)
{
	if (isLocked () || !records)
		return;
	for (int32 i = 0; i < count; i++)
	{
		const GCommandRecord& record = records[i];
		String title;
		if (record.titleKey)
		{
			// The title key itself serves as the title when the translator knows no text for it. A
			// record without a title key passes null instead.
			String source (record.titleKey);
			source.toWideString ();
			const char16* translated = translateText16 (source.text16 ());
			title.assign (translated ? translated : source.text16 ());
		}
		UKeyCode key ((char16)(int16)record.character, record.virtualKey, record.modifiers);
		addCommand (record.category, record.name, record.titleKey ? title.text16 () : nullptr, key, record.group);
	}
}

void GCommandManager::removeCommand (const char8* category, const char8* name)
{
	GCommandCategory* record = findCategory (category);
	if (!record)
		return;
	if (GCommand* command = record->findCommand (name))
	{
		// Keys and macro steps that refer to the command are cleared while it still exists;
		// removeCommand on the category comes after them because it may end the command's life.
		removeCommandKeys (category, name);
		forgetMacroStep (command);
		record->removeCommand (command);
		postChange ();
	}
	if (ConstString (category) == ConstString ("Macro"))
		updateMacroMenus ();
}

//------------------------------------------------------------------------
// Look-ups
//------------------------------------------------------------------------

GCommandCategory* GCommandManager::findCategory (const char8* name) const
{
	// Null is looked up as the empty name rather than being an error.
	ConstString wanted (name ? name : "");
	for (GCommandCategory* category : categories)
		if (category->getName () == wanted)
			return category;
	return nullptr;
}

GCommandCategory* GCommandManager::findGroup (const char8* name) const
{
	ConstString wanted (name ? name : "");
	for (GCommandCategory* group : groups)
		if (group->getName () == wanted)
			return group;
	return nullptr;
}

GCommandCategory* GCommandManager::getCategory (int32 index) const
{
	return index >= 0 && index < countCategoryObjects () ? categories[(size_t)index] : nullptr;
}

GCommand* GCommandManager::findCommand (const char8* category, const char8* name) const
{
	GCommandCategory* record = findCategory (category);
	return record ? record->findCommand (name) : nullptr;
}

GCommand* GCommandManager::resolveCommand (const char8* category, const char8* name) const
{
	// A real category wins over a group of the same name. If Edit/Copy was added with the group
	// "Clip", then "Clip"/"Copy" leads to the object in Edit, and to null once it has been removed
	// there, although the group still lists its copy.
	if (GCommand* command = findCommand (category, name))
		return command;
	GCommandCategory* group = findGroup (category);
	GCommand* member = group ? group->findCommand (name) : nullptr;
	return member ? findCommand (member->getCategory ().text8 (), name) : nullptr;
}

//------------------------------------------------------------------------
// Key table
//------------------------------------------------------------------------

void GCommandManager::insertKeyCommand (GKeyCommand* binding)
{
	// After the entries that sort equal: one command's keys stay in the
	// order they were added.
	auto at = std::upper_bound (keyTable.begin (), keyTable.end (), binding,
	                            [] (GKeyCommand* a, GKeyCommand* b) { return a->compare (b) < 0; });
	// The table takes over the binding's reference and the index only borrows the pointer. The
	// caller must have made sure that the key number is free, because the index assignment would
	// replace the entry of another binding.
	keyTable.insert (at, binding);
	keyIndex[binding->getKeyNumber ()] = binding;
}

std::pair<size_t, size_t> GCommandManager::rangeOf (const char8* category, const char8* name) const
{
	// A probe without a key is enough because all bindings of one command sort equal. The result
	// is a half-open range of positions, empty when both are the same, and it is outdated as soon
	// as the table changes.
	GKeyCommand probe (category, name, UKeyCode ());
	auto less = [] (GKeyCommand* a, GKeyCommand* b) { return a->compare (b) < 0; };
	auto range = std::equal_range (keyTable.begin (), keyTable.end (), &probe, less);
	return {(size_t)(range.first - keyTable.begin ()), (size_t)(range.second - keyTable.begin ())};
}

void GCommandManager::eraseKeyCommand (size_t at)
{
	GKeyCommand* binding = keyTable[at];
	auto indexed = keyIndex.find (binding->getKeyNumber ());
	// The index entry goes only if it points to this binding, so another binding under the same
	// number would keep its entry. The release comes last because the key number is read from the
	// binding. The position is not checked.
	if (indexed != keyIndex.end () && indexed->second == binding)
		keyIndex.erase (indexed);
	keyTable.erase (keyTable.begin () + (ptrdiff_t)at);
	binding->release ();
}

void GCommandManager::removeKeyNumber (uint32 keyNumber)
{
	auto indexed = keyIndex.find (keyNumber);
	if (indexed == keyIndex.end ())
		return;
	GKeyCommand* binding = indexed->second;
	// The index gives the binding but not its position. Since the table is sorted by command, only
	// that command's own keys have to be searched for the pointer.
	auto [first, last] = rangeOf (binding->getCategory ().text8 (), binding->getName ().text8 ());
	for (size_t i = first; i < last; i++)
		if (keyTable[i] == binding)
		{
			// The range no longer fits the table after the erase, so the walk must end here.
			eraseKeyCommand (i);
			return;
		}
}

bool GCommandManager::addKey (const char8* category, const char8* name, const UKeyCode& key)
{
	if (isLocked ())
		return false;
	// An empty key means there is nothing to bind and counts as success. A key that is already
	// bound is refused whoever holds it, so binding F2 to the same command twice gives true and
	// then false.
	if (key.isEmpty ())
		return true;
	if (findKeyCommand (key))
		return false;
	insertKeyCommand (new GKeyCommand (category, name, key));
	return true;
}

bool GCommandManager::removeKey (const UKeyCode& key)
{
	GKeyCommand* binding = findKeyCommand (key);
	if (!binding)
		return false;
	// Only the binding goes; the command's own list of keys is not touched, so resetToDefaults can
	// bring the key back.
	removeKeyNumber (binding->getKeyNumber ());
	return true;
}

GKeyCommand* GCommandManager::findKeyCommand (const UKeyCode& key) const
{
	// Keys are compared by their normalized number, the look-up needing the same form that the
	// bindings are indexed under.
	auto indexed = keyIndex.find (key.toNormalizedInt ());
	return indexed == keyIndex.end () ? nullptr : indexed->second;
}

GKeyCommand* GCommandManager::getKeyCommand (int32 index) const
{
	return index >= 0 && index < countKeyCommands () ? keyTable[(size_t)index] : nullptr;
}

GKeyCommand* GCommandManager::getPendingKey (int32 index) const
{
	return index >= 0 && index < countPendingKeys () ? pending[(size_t)index] : nullptr;
}

bool GCommandManager::collectKeys (const char8* category, const char8* name, std::vector<GKeyCommand*>& keys) const
{
	// Bindings are appended to the caller's vector, which is not cleared first. The pointers are
	// borrowed and end with the binding. They come in the order the keys were added, so front ()
	// is the first key.
	auto [first, last] = rangeOf (category, name);
	for (size_t i = first; i < last; i++)
		keys.push_back (keyTable[i]);
	return last > first;
}

bool GCommandManager::hasKeyCommand (const char8* category, const char8* name) const
{
	if (name)
	{
		std::vector<GKeyCommand*> keys;
		return collectKeys (category, name, keys);
	}
	// A null name asks about the whole category: one key on any of its commands is enough.
	ConstString wanted (category ? category : "");
	return std::any_of (keyTable.begin (), keyTable.end (),
	                    [&] (GKeyCommand* binding) { return binding->getCategory () == wanted; });
}

bool GCommandManager::removeCommandKeys (const char8* category, const char8* name)
{
	auto [first, last] = rangeOf (category, name);
	// Erasing from the back keeps the lower positions valid: for the range 3 to 6 the entries 5, 4
	// and 3 go in turn.
	for (size_t i = last; i > first; i--)
		eraseKeyCommand (i - 1);
	return last > first;
}

void GCommandManager::removeAllKeys ()
{
	for (GKeyCommand* binding : keyTable)
		binding->release ();
	keyTable.clear ();
	keyIndex.clear ();
	for (GKeyCommand* binding : pending)
		binding->release ();
	pending.clear ();
}

void GCommandManager::resetToDefaults ()
{
	removeAllKeys ();
	for (GCommandCategory* category : categories)
		for (int32 i = 0; i < category->countCommands (); i++)
		{
			GCommand* command = category->getCommand (i);
			for (int32 k = 0; k < command->countKeys (); k++)
				addKey (category->getName ().text8 (), command->getName ().text8 (), command->getKey (k));
		}
}

bool GCommandManager::performKeyCommand (const UKeyCode& key)
{
	// A modifier pressed alone is no command. A true result means that the key is used up and must
	// not be handled any further.
	if (key.virtualKey == kVKeyShift || key.virtualKey == kVKeyCommand || key.virtualKey == kVKeyOption)
		return false;
	GKeyCommand* binding = findKeyCommand (key);
	if (!binding)
		return false;
	GCommand* command = findCommand (binding->getCategory ().text8 (), binding->getName ().text8 ());
	// The key belongs to a command that is not registered. It is still used up, so that it does
	// not act as ordinary input.
	if (!command)
		return true;
	// Nobody took the command (a Save with nothing to save): a plain key
	// goes on to the platform, a key with a modifier is still its
	// command's and never reaches anything as another key.
	if (command->perform ((int32)key.toInt ()) == 0)
		return (key.modifiers & (kShiftModifier | kOptionModifier | kCommandModifier | kControlModifier)) != 0;
	// Updates deferred by the command are delivered before the key counts as done. This is reached
	// for a refusal of -1 as well, since only 0 means that nobody took the command.
	if (UpdateHandler* updates = UpdateHandler::instance ())
		updates->flushDeferred (nullptr);
	return true;
}

bool GCommandManager::getKeyText (const char8* category, const char8* name, String& text) const
{
	// Two keys give a text such as "(Command+C, F2)". Without a key the answer is false and the
	// caller's text stays as it was.
	std::vector<GKeyCommand*> keys;
	if (!collectKeys (category, name, keys))
		return false;
	text.assign (u"(");
	for (size_t i = 0; i < keys.size (); i++)
	{
		if (i > 0)
			text.append (u", ");
		String one;
		keys[i]->getKey ().toString (one, true);
		// The live translator names the keys in its language.
		if (IRealtimeTranslator* live = IRealtimeTranslator::instance)
			if (const char16* shown = live->translateText (one.text16 ()))
				one = String (shown);
		text.append (one);
	}
	text.append (u")");
	return true;
}

//------------------------------------------------------------------------
// Menus
//------------------------------------------------------------------------

void GCommandManager::collectMenus (std::vector<UMenu*>& menus) const
{
	auto addBar = [&] (UMenuBar* bar) {
		if (!bar)
			return;
		for (int32 i = 0; i < bar->countMenus (); i++)
			if (UMenu* menu = bar->getMenu (i))
				menus.push_back (menu);
	};
	// The application's own menu bar comes first, then the bars of the windows, hidden windows
	// included, so that their items are up to date when they are shown again.
	if (UController* controller = UController::instance ())
		addBar (controller->getMenuBar ());
	if (UDesktop* desktop = UDesktop::instance ())
		for (int32 i = 0; i < desktop->countWindows (); i++)
			if (UWindow* window = desktop->getWindowAt (i))
				addBar (window->getMenuBar ());
}

UKeyCode GCommandManager::menuKeyOf (const UKeyCode& key)
{
	UKeyCode shown (key);
	// Only the letter changes, 'c' to 'C'; the modifiers stay, so no Shift is added to what the
	// menu shows.
	if (isLowerChar16 (shown.character))
		shown.character = toUpperChar16 (shown.character);
	return shown;
}

void GCommandManager::updateMenus ()
{
	std::vector<UMenu*> menus;
	collectMenus (menus);
	forEachItem (menus, [this] (UMenuItem* item) {
		GCommand* command = commandOfItem (item);
		if (!command)
			return;
		// A menu item has room for one key and gets the first one added. A command without keys
		// has its item cleared, which removes a key shown earlier. Items that are not tied to a
		// command keep theirs.
		std::vector<GKeyCommand*> keys;
		if (collectKeys (command->getCategory ().text8 (), command->getName ().text8 (), keys))
			item->setKeyCode (menuKeyOf (keys.front ()->getKey ()));
		else
			item->setKeyCode (UKeyCode ());
	});
}

void GCommandManager::updateMenuShortcuts (GCommand* command, const UKeyCode& key)
{
	std::vector<UMenu*> menus;
	collectMenus (menus);
	// The given key is shown as it is, without asking the key table; an empty key clears the items
	// of this command.
	UKeyCode shown = menuKeyOf (key);
	forEachItem (menus, [&] (UMenuItem* item) {
		if (commandOfItem (item) == command)
			item->setKeyCode (shown);
	});
}

//------------------------------------------------------------------------
// Dispatch
//------------------------------------------------------------------------

void GCommandManager::addHandler (CmObject* handler)
{
	// The list takes no reference here, and a handler is listed once however often it is added.
	// Handlers are asked in the order they were added.
	if (handler && std::find (handlers.begin (), handlers.end (), handler) == handlers.end ())
		handlers.push_back (handler);
}

void GCommandManager::removeHandler (CmObject* handler)
{
	auto it = std::find (handlers.begin (), handlers.end (), handler);
	if (it != handlers.end ())
		handlers.erase (it);
}

int32 GCommandManager::dispatchToHandlers (FMessage* message)
{
	// A handler may leave the list during its own call: the walk then stays
	// on the index.
	for (size_t i = 0; i < handlers.size ();)
	{
		CmObject* handler = handlers[i];
		// The qualified call runs this class's own handleMessage directly, without virtual
		// dispatch, for the manager's own entry.
		int32 answer = handler == this ? GCommandManager::handleMessage (message) : handler->handleMessage (message);
		if (answer != 0)
			return answer;
		// The index moves on only if the handler is still in its place. If the handler at 2
		// removed itself, the next one now stands at 2 and is asked in the following round.
		if (i < handlers.size () && handlers[i] == handler)
			i++;
	}
	return 0;
}

int32 GCommandManager::dispatchMessage (FMessage* message)
{
	if (!message)
		return 0;
	UWindow* popup = nullptr;
	UWindow* panel = nullptr;
	if (UDesktop* desktop = UDesktop::instance ())
	{
		// While a modal window is up nothing else hears the message.
		if (UWindow* modal = desktop->findWindow (UModalWindowFilter ()))
			return modal->handleMessage (message);
		// The order is popup, floating panel, main or child window, then the handlers and at last
		// the application. The first answer other than 0 ends the search, so a refusal of -1 keeps
		// the later ones from being asked.
		if ((popup = frontShownWindow (*desktop, UWindow::kPopupWindow)))
			if (int32 answer = popup->handleMessage (message))
				return answer;
		if ((panel = frontShownWindow (*desktop, UWindow::kFloatingWindow)))
			if (int32 answer = panel->handleMessage (message))
				return answer;
		UApplication* application = UApplication::getCurrent ();
		bool childFrames = application && application->getPlatformArgument () == 3;
		UWindow* front = frontShownWindow (*desktop, childFrames ? UWindow::kChildWindow : UWindow::kDocumentWindow);
		if (front && front != popup && front != panel)
			if (int32 answer = front->handleMessage (message))
				return answer;
	}
	if (int32 answer = dispatchToHandlers (message))
		return answer;
	if (UApplication* application = UApplication::getCurrent ())
		return application->handleMessage (message);
	return 0;
}

bool GCommandManager::canInterpretForEditor (FMessage* message)
{
	CmObject* action = message ? message->getCmObject ("Action") : nullptr;
	if (!action)
		return false;
	// The probe carries the same action and finds the handler that would treat it in an editor.
	// That handler alone then gets the real message, and its answer is final: the handlers after
	// it are not asked.
	auto probe = adoptPtr (new FMessage ("EditorCanInterpret"));
	probe->setObject ("Action", action, false);
	for (size_t i = 0; i < handlers.size (); i++)
	{
		CmObject* handler = handlers[i];
		if (handler->handleMessage (probe.get ()) > 0)
			return handler->handleMessage (message) > 0;
	}
	return false;
}

int32 GCommandManager::handleMessage (FMessage* message)
{
	bool check = message->hasId ("CanInterpret");
	if (check || message->hasId ("Interpret"))
	{
		auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
		// The command is recognized by its name alone, whatever its category. A check always
		// answers 1, while running it answers -1 if no next set could be loaded, which still ends
		// the dispatch.
		if (action && action->getName () == ConstString ("Toggle Alternate Key Commands"))
			return check ? 1 : (loadNextAlternativeSet () ? 1 : -1);
		// Other commands are left to the handlers that follow in the list.
		return 0;
	}
	if (message->hasId ("PerformAction"))
	{
		if (auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction")))
			action->interpret (true);
		return 1;
	}
	if (message->hasId ("ExecuteCommand"))
	{
		// Posted by executeCommand from another thread: the command is
		// looked up now, on the main thread.
		String category (message->getString8 ("Category"));
		String name (message->getString8 ("Name"));
		runCommand (category.text8 (), name.text8 ());
		return 1;
	}
	return 0;
}

//------------------------------------------------------------------------
// Command service
//------------------------------------------------------------------------

int32 GCommandManager::runCommand (const char8* category, const char8* name)
{
	int32 result;
	if (GCommand* command = resolveCommand (category, name))
		result = command->perform (0);
	else
	{
		// A name nobody registered still runs through a temporary command, so a receiver that
		// knows the name can answer it. The temporary is released on return.
		auto temporary = adoptPtr (new GCommand (category, name));
		result = temporary->perform (0);
	}
	return result;
}

tresult GCommandManager::registerCommand (const char8* category, const char8* name)
{
	// Registering an existing name succeeds too and changes the flag of the command already there.
	// The failure result 1 stands for a missing name or category, or for a locked manager.
	GCommand* command = addCommand (category, name);
	if (!command)
		return 1;
	command->setFlags (GCommand::kCanHide, false);
	return 0;
}

tresult GCommandManager::unregisterCommand (const char8* category, const char8* name)
{
	// The result is 0 even for a name that is not registered.
	removeCommand (category, name);
	return 0;
}

tresult GCommandManager::executeCommand (const char8* category, const char8* name)
{
	// From another thread the result 0 tells nothing about the command's outcome, as the command
	// runs later, when handleMessage receives the message.
	if (!isOnMainThread ())
	{
		// Only texts cross the thread: the registry is read on the main
		// thread when the message arrives.
		auto* message = new FMessage ("ExecuteCommand");
		message->setString8 ("Category", category ? category : "");
		message->setString8 ("Name", name ? name : "");
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (this), message);
		else
			message->release ();
		return 0;
	}
	int32 result = runCommand (category, name);
	// The reverse of the mapping in GPlugCommandHandler: 1 (done) becomes 0, -1 (refused) becomes
	// 4, and 0 (nobody took it) becomes 1.
	return result == 1 ? 0 : (result == -1 ? 4 : 1);
}

tresult GCommandManager::isCommandEnabled (const char8* category, const char8* name)
{
	// Results follow the interface's convention, so 0 means enabled and 1 disabled. A name that is
	// not registered is asked through a temporary command, as in runCommand.
	if (GCommand* command = findCommand (category, name))
		return command->canPerform (nullptr) ? 0 : 1;
	auto temporary = adoptPtr (new GCommand (category, name));
	return temporary->canPerform (nullptr) ? 0 : 1;
}

tresult GCommandManager::addCommandHandler (IPlugCommandHandler* handler)
{
	if (!handler)
		return 2;
	// The list owns the new wrapper, and the wrapper shares the outside handler. Duplicates are
	// not filtered: a handler added twice is asked twice and has to be removed twice.
	handlers.push_back (new GPlugCommandHandler (handler));
	return 0;
}

tresult GCommandManager::removeCommandHandler (IPlugCommandHandler* handler)
{
	for (size_t i = 0; i < handlers.size (); i++)
	{
		CmObject* entry = handlers[i];
		auto* plug = dynamic_cast<GPlugCommandHandler*> (entry);
		if (plug && plug->getHandler () == handler)
		{
			// The entry leaves the list before its release, which may drop the last reference to
			// the outside handler; nothing that runs then can meet a dying entry in the list.
			handlers.erase (handlers.begin () + (ptrdiff_t)i);
			entry->release ();
			return 0;
		}
	}
	return 1;
}

tresult GCommandManager::getCategoryName (int32 index, const char8** name)
{
	GCommandCategory* category = getCategory (index);
	if (!category || !name)
		return 2;
	*name = category->getName ().text8 ();
	return 0;
}

int32 GCommandManager::findCategoryIndex (const char8* name)
{
	ConstString wanted (name ? name : "");
	for (size_t i = 0; i < categories.size (); i++)
		if (categories[i]->getName () == wanted)
			return (int32)i;
	return -1;
}

tresult GCommandManager::getCategoryTitle (int32 index, const char8** title)
{
	GCommandCategory* category = getCategory (index);
	if (!category || !title)
		return 2;
	// The 8-bit text lives in a buffer of the manager, so the pointer holds only until the next
	// call of this method. Command titles use a buffer of their own, so one title of each kind can
	// be held at the same time.
	categoryTitleBuffer.assign (category->getTitle ());
	categoryTitleBuffer.toMultiByte ();
	*title = categoryTitleBuffer.text8 ();
	return 0;
}

int32 GCommandManager::countCommands (int32 categoryIndex)
{
	GCommandCategory* category = getCategory (categoryIndex);
	// -1 marks an index out of range, as opposed to 0 for a category without commands.
	return category ? category->countCommands () : -1;
}

GCommand* GCommandManager::commandAt (int32 categoryIndex, int32 commandIndex) const
{
	GCommandCategory* category = getCategory (categoryIndex);
	return category ? category->getCommand (commandIndex) : nullptr;
}

tresult GCommandManager::getCommandName (int32 categoryIndex, int32 commandIndex, const char8** name)
{
	GCommand* command = commandAt (categoryIndex, commandIndex);
	if (!command || !name)
		return 2;
	*name = command->getName ().text8 ();
	return 0;
}

tresult GCommandManager::getCommandTitle (int32 categoryIndex, int32 commandIndex, const char8** title)
{
	GCommand* command = commandAt (categoryIndex, commandIndex);
	if (!command || !title)
		return 2;
	commandTitleBuffer.assign (command->getTitle ());
	commandTitleBuffer.toMultiByte ();
	*title = commandTitleBuffer.text8 ();
	return 0;
}

int32 GCommandManager::findCommandIndex (int32 categoryIndex, const char8* name)
{
	GCommandCategory* category = getCategory (categoryIndex);
	if (!category || !name)
		return 2;
	return category->findCommandIndex (name);
}

tresult GCommandManager::getLastCommand (const char8** category, const char8** name)
{
	if (!category || !name)
		return 2;
	// Both pointers are set even when the result is 1, in which case at least one of the texts is
	// empty. They point into the shared record of the last command, so a caller who needs them
	// longer must copy them.
	GCommand& last = GCommand::lastCommand ();
	*category = last.getCategory ().text8 ();
	*name = last.getName ().text8 ();
	return last.getCategory ().isEmpty () || last.getName ().isEmpty () ? 1 : 0;
}

tresult GCommandManager::getCategoryTitle16 (int32 index, const char16** title)
{
	// Unlike the 8-bit variant this one uses no buffer: the pointer leads into the category's own
	// title and is valid only as long as that title is.
	GCommandCategory* category = getCategory (index);
	if (!category || !title)
		return 2;
	*title = category->getTitle ().text16 ();
	return 0;
}

tresult GCommandManager::getCommandTitle16 (int32 categoryIndex, int32 commandIndex, const char16** title)
{
	GCommand* command = commandAt (categoryIndex, commandIndex);
	if (!command || !title)
		return 2;
	*title = command->getTitle ().text16 ();
	return 0;
}
