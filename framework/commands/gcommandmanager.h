// GCommandManager: the process-wide registry of commands, grouped in
// categories; the key table that binds keys to commands; the bindings read
// from the settings for commands not registered yet; and the receivers the
// action dispatcher asks. It is the process-wide IActionDispatcher and the
// command service components reach (IActionManager2).
//
// Dispatch order of "Interpret" and "CanInterpret": a modal window alone
// (its answer, even 0, ends the search), the first popup window, the first
// panel, the first document window, the handlers (the manager first), the
// application. The first non-zero answer wins. Only shown windows take part:
// a hidden window (a panel closed by its close box, a dialog only hidden)
// stays listed with the desktop but is never a command's target.
//
// Threads: everything on the main thread without locks, except
// executeCommand (any thread: off the main thread it posts the category
// and name to the manager, which looks the command up when the message is
// delivered on the main thread, so a command removed meanwhile is never
// reached).
#pragma once

#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/icommandservice.h"

#include <thread>
#include <unordered_map>
#include <vector>

class FAttributes;
class UMenu;

/** One record of a static command table. */
struct GCommandRecord
{
	const char8* category;
	const char8* name;
	int8 character; ///< widened with its sign
	uint8 virtualKey;
	uint8 modifiers;
	const char8* titleKey; ///< translated for the title; null: the translated name
	const char8* group;
};

class GCommandManager : public CmObject, public IActionDispatcher, public IActionManager2
{
public:
	DECLARE_ABSTRACT_CMCLASS (GCommandManager, CmObject)

	enum Flags : int32
	{
		kPersistent = 0x1,    ///< key commands are loaded and saved with the settings
		kLocked = 0x2,        ///< nothing is added
		kMacrosEnabled = 0x4, ///< macros run, are listed and stored
	};

	static constexpr FUID kClassId{0x762F3F61, 0x11D14115, 0x92F97AC6, 0xF239460F};
	static constexpr FUID kClassId2{0x0BE41FFD, 0xB3594C96, 0x8F5E80F4, 0x9AD84303};

	/** Empty, flags kPersistent. The first manager made becomes the
	 * process-wide one and the action dispatcher. */
	GCommandManager ();
	~GCommandManager () override;
	GCommandManager (const GCommandManager&) = delete;

	/** The process-wide manager. */
	static GCommandManager& instance ();
	/** Makes another manager the process-wide one and the dispatcher (null:
	 * the first one again); answers the previous one. For tests.
	 * The program leaves it unset: it serves tests. */
	static GCommandManager* setInstance (GCommandManager* manager);

	int32 getFlags () const { return flags; }
	void setFlags (int32 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
	bool isLocked () const { return (flags & kLocked) != 0; }
	bool areMacrosEnabled () const { return (flags & kMacrosEnabled) != 0; }
	void setMacrosEnabled (bool on) { setFlags (kMacrosEnabled, on); }

	//--- Registering commands
	/** The command (made when new; an existing one only gains the key),
	 * null for an empty category or name or when locked. group may be null. */
	GCommand* addCommand (const char8* category, const char8* name, const char16* title = nullptr,
	                      const UKeyCode& key = UKeyCode (), const char8* group = nullptr);
	/** Files a new command (taking over the caller's reference) and binds
	 * the pending keys waiting for it; null (released) when locked. */
	GCommand* addCommandObject (GCommand* command);
	void registerCommandTable (const GCommandRecord* records, int32 count);
	/** Removes the command, its bindings and its macro steps. */
	void removeCommand (const char8* category, const char8* name);

	//--- Look-ups (exact, case-sensitive)
	GCommandCategory* findCategory (const char8* name) const;
	GCommand* findCommand (const char8* category, const char8* name) const;
	/** findCommand, else through a group of that name. */
	GCommand* resolveCommand (const char8* category, const char8* name) const;
	int32 countCategoryObjects () const { return (int32)categories.size (); }
	GCommandCategory* getCategory (int32 index) const;
	GCommandCategory* findGroup (const char8* name) const;
	/** The command at the indexes, or null. */
	GCommand* commandAt (int32 categoryIndex, int32 commandIndex) const;

	//--- Key table
	/** True when bound or when the key has no character and virtual key;
	 * false when locked or the key is bound already. */
	bool addKey (const char8* category, const char8* name, const UKeyCode& key);
	/** Removes the binding of the (canonical) key. */
	bool removeKey (const UKeyCode& key);
	GKeyCommand* findKeyCommand (const UKeyCode& key) const;
	/** The bindings of the command in table order; false when none. */
	bool collectKeys (const char8* category, const char8* name, std::vector<GKeyCommand*>& keys) const;
	/** With a null name: whether any binding of the category exists. */
	bool hasKeyCommand (const char8* category, const char8* name) const;
	bool removeCommandKeys (const char8* category, const char8* name);
	/** Empties the key table and the pending bindings. */
	void removeAllKeys ();
	/** Empties both and binds every command's registration keys again, in
	 * category and registration order (the first to claim a key keeps it). */
	void resetToDefaults ();
	/** Runs the command bound to a key press; true when the key was used
	 * (also by an unregistered or refusing command, and a key with a
	 * modifier even when nobody took its command). */
	bool performKeyCommand (const UKeyCode& key);
	/** "(Command+S, F2)" in translated names; false (text untouched) when
	 * the command has no binding. */
	bool getKeyText (const char8* category, const char8* name, String& text) const;
	int32 countKeyCommands () const { return (int32)keyTable.size (); }
	GKeyCommand* getKeyCommand (int32 index) const;
	int32 countPendingKeys () const { return (int32)pending.size (); }
	// The names menus and the application's key handling use for the same
	// three look-ups; they are these and nothing else.
	GKeyCommand* findCommandByKey (const UKeyCode& key) const { return findKeyCommand (key); }
	bool collectKeyBindings (const char8* category, const char8* name, std::vector<GKeyCommand*>& keys) const
	{
		return collectKeys (category, name, keys);
	}
	bool performKey (const UKeyCode& key) { return performKeyCommand (key); }
	GKeyCommand* getPendingKey (int32 index) const;

	//--- Menus
	/** The key as menus show it: a lower-case character upper-cased. */
	static UKeyCode menuKeyOf (const UKeyCode& key);
	/** Shows the key (upper-cased) on every menu item bound to the command. */
	void updateMenuShortcuts (GCommand* command, const UKeyCode& key);
	/** Sets the shortcut of every command item of every menu bar. */
	void updateMenus ();
	/** The menus of the application's bar and of every window's bar. */
	void collectMenus (std::vector<UMenu*>& menus) const;

	/** Runs the key-command editor modally when the current skin has the
	 * template "KeyCommands" (gcommandeditcontroller.cpp); false without. */
	bool openEditor ();

	//--- Macros (only while macros are on; gmacrocommand.cpp)
	/** Null when locked, macros are off or the name is taken. */
	class GMacroCommand* createMacro (const char8* name, const char16* title);
	/** Gives the macro a new name and title, its key bindings moving to the
	 * new name; false for an empty name or one another macro has. */
	bool renameMacro (class GMacroCommand* macro, const char8* name, const char16* title);
	/** A new menu listing the macros (the caller's reference; the manager
	 * borrows it until unregisterMacroMenu); null while macros are off. */
	UMenu* createMacroMenu ();
	bool unregisterMacroMenu (UMenu* menu);
	void fillMacroMenu (UMenu* menu);
	void updateMacroMenus ();

	//--- Alternative key-command sets (gcommandsets.cpp)
	// Files "<name>.xml" in the folder "Alt_Keycommands" of the settings
	// folder, listed in the folder's order; the shipped sets are copied
	// there at start-up while the user has no such folder.
	/** The sets folder's native path; false when there is none to be had. */
	static bool alternativeSetsFolder (String& folder);
	/** The names of the sets in folder order. */
	static void listAlternativeSets (std::vector<String>& names);
	/** Loads the set of the name; false when it does not read. */
	bool loadAlternativeSet (const String& name);
	/** Writes the set (the given attribute form) under a name the user
	 * typed: false for a name that is no plain file name ("", ".", "..",
	 * separators) and, unless replace, when a set of the name exists. */
	static bool storeAlternativeSet (const String& name, FAttributes& form, bool replace);
	static bool deleteAlternativeSet (const String& name);
	/** Loads the set at the cycling index and moves the index on (a popup
	 * names the set); false when there is no set. */
	bool loadNextAlternativeSet ();
	/** Copies the shipped sets when the user has no sets folder; true. */
	static bool installAlternativeSets ();

	//--- Dispatch
	/** Borrowed; appended unless listed. */
	void addHandler (CmObject* handler);
	void removeHandler (CmObject* handler);
	int32 dispatchToHandlers (FMessage* message);
	/** Whether an editor-level handler claims the message's action and then
	 * answers the message positively. */
	bool canInterpretForEditor (FMessage* message);
	// IActionDispatcher
	int32 dispatchMessage (FMessage* message) override;
	// CmObject
	int32 handleMessage (FMessage* message) override;

	//--- Key commands, stored (gcommandstorage.cpp)
	// The attribute form (root "KeyCommands"): "Categories", one set per
	// category of the saved grouping (a command's group, else its category)
	// with "Name" and "Commands" (each "Name" and, with bindings, "Key": one
	// untranslated key text, or a list of them); "Macros" while macros are
	// on. A listed command without "Key" has no key; commands not listed keep
	// theirs. While macros are off the macros a tree held (its "Macros" and
	// its "Macro" category set) are kept as read and written again, so a
	// save never drops a user's macros. The binary form: a count, then per entry category, name and
	// three key bytes (an empty key: no key).
	/** "Categories" and, with macros on, "Macros"; true when anything was
	 * written. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Macros, then categories; refreshes the macro menus and menu
	 * shortcuts; true. */
	bool loadAttributes (FAttributes& attributes) override;
	void storeCategories (FAttributes& attributes) const;
	/** One command set; false for a command without name. */
	bool storeCommandKeys (GCommand* command, FAttributes& set) const;
	/** "Macros" for the given macros (nothing while macros are off); true. */
	bool storeSelection (FAttributes& attributes, const std::vector<GCommand*>& macros) const;
	bool loadCategories (FAttributes& attributes);
	bool loadMacros (FAttributes& attributes);
	/** The binary form; true when the archive reports no error. */
	bool store (FArchive& archive) override;
	/** False after an unreadable entry (entries read before it stay
	 * applied; the user is told when a user interface runs) or an archive
	 * error. */
	bool load (FArchive& archive) override;
	/** Writes the settings file "Key Commands" now (safe save); false when
	 * it could not be written (the previous file stays). */
	bool saveSettings ();
	/** The load hook of the defaults store: the user's "Key Commands", else
	 * the shipped one, else the shipped binary "Key Commands.bin" (which is
	 * never changed or deleted); only with kPersistent. */
	static void loadKeyCommandsHook ();
	static void saveKeyCommandsHook ();

	static constexpr const char16* kSettingsName = u"Key Commands";
	static constexpr const char16* kBinaryName = u"Key Commands.bin";
	static constexpr const char8* kRootName = "KeyCommands";

	// IActionManager2
	int32 countCategories () override { return countCategoryObjects (); }
	tresult registerCommand (const char8* category, const char8* name) override;
	tresult unregisterCommand (const char8* category, const char8* name) override;
	tresult executeCommand (const char8* category, const char8* name) override;
	tresult isCommandEnabled (const char8* category, const char8* name) override;
	tresult addCommandHandler (IPlugCommandHandler* handler) override;
	tresult removeCommandHandler (IPlugCommandHandler* handler) override;
	tresult getCategoryName (int32 index, const char8** name) override;
	int32 findCategoryIndex (const char8* name) override;
	tresult getCategoryTitle (int32 index, const char8** title) override;
	int32 countCommands (int32 categoryIndex) override;
	tresult getCommandName (int32 categoryIndex, int32 commandIndex, const char8** name) override;
	tresult getCommandTitle (int32 categoryIndex, int32 commandIndex, const char8** title) override;
	int32 findCommandIndex (int32 categoryIndex, const char8* name) override;
	tresult getLastCommand (const char8** category, const char8** name) override;
	tresult getCategoryTitle16 (int32 index, const char16** title) override;
	tresult getCommandTitle16 (int32 categoryIndex, int32 commandIndex, const char16** title) override;

	// FUnknown: the class IDs answer the service; no counting.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

private:
	std::vector<CmObject*> handlers;               // borrowed; the process-wide manager first
	std::vector<GCommandCategory*> categories;     // owned
	std::vector<GCommandCategory*> groups;         // owned
	std::vector<GKeyCommand*> keyTable;            // owned, sorted by category and name
	std::unordered_map<uint32, GKeyCommand*> keyIndex; // the table's entries by key number
	std::vector<GKeyCommand*> pending;             // owned
	std::vector<UMenu*> macroMenus;                // borrowed
	// owned: while macros are off, the stored "Macros" sets and the "Macro"
	// category set as last read (gcommandstorage.cpp)
	std::vector<FAttributes*> keptMacros;
	FAttributes* keptMacroKeys = nullptr;
	int32 nextAlternativeSet = 0;
	int32 flags = kPersistent;
	std::thread::id mainThread;
	String categoryTitleBuffer;
	String commandTitleBuffer;

	bool isOnMainThread () const;
	void insertKeyCommand (GKeyCommand* binding);
	/** The table's entries of one command (a range of the sorted table). */
	std::pair<size_t, size_t> rangeOf (const char8* category, const char8* name) const;
	/** Takes the entry at the index out of the table and the index, releasing it. */
	void eraseKeyCommand (size_t at);
	void removeKeyNumber (uint32 keyNumber);
	int32 runCommand (const char8* category, const char8* name);
	/** Binds a loaded key to a registered command (the key leaves any other
	 * command first). Takes over the binding. */
	void bindLoaded (GKeyCommand* binding);
	/** Takes the command out of every macro's steps. */
	void forgetMacroStep (GCommand* command);
	/** Releases the macros kept while macros are off. */
	void releaseKeptMacros ();
};
