// Narrow seams to framework parts that later work builds: the drawing
// factory's font service, the translator, the skin manager and skin builder,
// the command manager's key table, popup messages, the tooltip handler and
// the services that the application's tear-down releases. Each slot has a
// headless default (the empty slot: nothing happens, answers false or null);
// the work that builds a service installs its slot at start-up. Main thread.
//
// Tests that install a slot restore the saved table afterwards.
#pragma once

#include "core/fstring.h"

#include <functional>

class CmContainer;
class CmObject;
class FFileType;
class FMessage;
class FUnknown;
class FNPath;
struct UKeyCode;
class UBitmap;
class UBitmapCollection;
class UBitmapFont;
class UPoint;
class UValue;
class UView;
class UWindow;
struct UTemplateDialogOptions;

struct UIServices
{
	//--- Drawing factory "default": registers the fonts of a folder with its
	// font service, creating the factory; false without one.
	std::function<bool (const FNPath& folder)> registerFontFolder;
	/** Releases the drawing factory (last step of the tear-down). */
	std::function<void ()> releaseDrawingFactory;

	//--- Translator: starts it; with a language code the code is forced
	// ("us" when the screenshot marker folder exists), null: normal mode.
	std::function<void (const char8* languageCode)> startTranslator;

	//--- Skin manager and skin builder.
	/** Whether the skin manager exists. */
	std::function<bool ()> hasSkinManager;
	/** The skin manager's check of a path as a skin package (it reports
	 * problems when asked); what failed, in words, goes to failure. */
	std::function<bool (const FNPath& path, bool report, String& failure)> checkSkinPackage;
	/** Whether the skin manager lists the path. */
	std::function<bool (const FNPath& path)> isSkinRegistered;
	/** Registers the path with its loaded description as the current skin. */
	std::function<void (const FNPath& path)> registerCurrentSkin;
	/** The default skin path and the path of the first registered pack; the
	 * caller releases them; null when none. */
	std::function<FNPath* ()> defaultSkinPath;
	std::function<FNPath* ()> firstSkinPack;
	/** The skin builder loads a description; on failure an error and a
	 * context text. False without a builder. */
	std::function<bool (const FNPath& path, String& error, String& context)> loadSkinDescription;
	/** Prepares the loaded description's resources and tells its dependents. */
	std::function<void ()> prepareSkin;
	/** Builds the view of the named template with the controller (the given
	 * wizard, else the process-wide one) and fills in what the template says
	 * of its dialog; the caller's reference, null when the template is
	 * missing or its view cannot be built. */
	std::function<UView* (const char8* templateName, FUnknown* controller, FUnknown* wizard,
	                      UTemplateDialogOptions& options)>
	    buildTemplateView;

	//--- Command manager: whether its key table holds keys, and the key
	// interpreted through it (handled or not).
	std::function<bool ()> hasKeyCommands;
	std::function<bool (const UKeyCode& key)> interpretKeyCommand;
	/** Whether the key is bound to a key command (controls leave it to the
	 * command then). */
	std::function<bool (const UKeyCode& key)> isKeyCommand;

	//--- Command manager: the command of a category and name (borrowed; a
	// "GCommand" object), null when there is none; and the text of its key
	// bindings ("Ctrl+S, F2"), false when it has none.
	std::function<CmObject* (const char8* category, const char8* name)> findCommand;
	std::function<bool (CmObject* command, String& keys)> getCommandKeyText;
	/** Menus: the command of a category and name, made with the title when
	 * missing (borrowed), null without a command manager; whether a
	 * command is validated by targets and enabled now; the command's first
	 * key binding; a menu that goes leaves the command manager's lists. */
	std::function<CmObject* (const char8* category, const char8* name, const char16* title)> addCommand;
	std::function<bool (CmObject* command, bool& validatedByTargets, bool& enabled)> getCommandEnabling;
	std::function<bool (const char8* category, const char8* name, UKeyCode& key)> firstKeyBinding;
	std::function<void (CmObject* menu)> forgetMenu;
	/** The category and name of a command or action object. */
	std::function<bool (CmObject* command, String& category, String& name)> getCommandNames;
	/** The title of a command (false when it has none). */
	std::function<bool (CmObject* command, String& title)> getCommandTitle;
	/** The modifier mask of an entry of an edit-modifier set (as "Reset to
	 * Default Value" of "Controls"); false while the set or entry is
	 * unknown, and the caller's default holds. */
	std::function<bool (const char8* set, const char8* entry, int32& modifiers)> getEditModifier;
	/** An "Interpret" message offered to the command manager's handlers:
	 * their answer (1 done, -1 refused, 0 not handled). */
	std::function<int32 (FMessage* message)> interpretCommandMessage;
	/** The command manager takes the object as one of its command handlers
	 * (no duplicates), which hear "Interpret" messages. */
	std::function<void (CmObject* handler)> addCommandHandler;
	std::function<void (CmObject* handler)> removeCommandHandler;
	/** Registers the command of the category and name with its default key
	 * (no title, no group; ignored while the command manager is locked). */
	std::function<void (const char8* category, const char8* name, const UKeyCode& key)> addKeyedCommand;
	/** The document application binds a menu item (a UCommandMenuItem) to
	 * the command of the category and name: the command becomes its target,
	 * its enabling and key follow the command. Empty without one. */
	std::function<void (CmObject* item, const char8* category, const char8* name)> bindMenuItemToCommand;
	/** The application's current action processor (null: its default),
	 * set when a window whose controller has one is activated. */
	std::function<void (FUnknown* processor)> setCurrentActionProcessor;

	//--- Dialogs of the framework's editors (the key-command editor): an
	// alert or question (kinds of runAlert: 0 warning, 1 question; the answer
	// 0 for closed, else the button 1 or 2) and the open file selector over
	// file types (FFileType elements; the chosen path with a reference for
	// the caller, null when cancelled). Empty: the standard alert and the
	// platform's file dialog. Tests answer through them.
	std::function<int32 (const char16* message, int32 kind, const char16* button1, const char16* button2)> runAlert;
	std::function<FNPath* (const char16* title, const CmContainer* fileTypes)> selectFile;

	//--- Help system: opens the topic of a help identifier (a window's F1);
	// empty while there is no help system. helpExists answers whether the
	// help system has its help map: dialogs add their Help buttons only
	// then (hasHelpButtons), so a program without help shows none.
	std::function<void (const char8* identifier)> openHelpTopic;
	std::function<bool ()> helpExists;

	//--- Preferences: registers the language choice (a string-list value
	// with its tag, titled and filed under the category path, ending with
	// null); the callback hears the value when the preference is shown
	// (applied false) and when the user applies a choice (applied true).
	// Without a preference manager the slot is empty and nothing happens.
	std::function<void (CmObject* value, const char16* title, const char16* const* categoryPath,
	                    const char8* category, std::function<void (CmObject* value, bool applied)> callback)>
	    addChoicePreference;

	//--- The skin's event collection, while it is active, hears the mouse of
	// windows: kind 0 moved, 2 pressed, 3 released, point in window
	// coordinates.
	std::function<void (UView* window, int32 kind, int32 x, int32 y)> skinEventsHearMouse;
	/** Option menus with "popuptree": the value's menu as a searchable
	 * tree popup at the screen point; true when an item was chosen (and set
	 * into the value). Empty: the plain menu pops up. */
	std::function<bool (const UPoint& where, UValue* value, UWindow* owner)> popupMenuTree;
	//--- Context menus: builds the menu of the view and its ancestors and
	// shows it at the mouse (true) or at the view; whether it was shown or a
	// view handled the request (empty: the menus' own).
	std::function<bool (UView* view, bool atMouse)> runViewContextMenu;

	//--- Skin description of the loaded skin: the bitmap of a "bitmap",
	// "filmstrip", "dbitmap" or "section" resource by name (made on first use,
	// kept with the resource, borrowed) and the collection of a
	// "bitmapcollection" resource; null without a skin or such a resource.
	std::function<UBitmap* (const char8* name)> skinBitmap;
	std::function<UBitmapCollection* (const char8* name)> skinBitmapCollection;
	/** The bitmap font of a "bitmapfont" resource (built on first use, kept
	 * by the description, borrowed); null without one. */
	std::function<UBitmapFont* (const char8* name)> skinBitmapFont;

	//--- Command manager for skin scripts: with execute the command of the
	// category and name runs now, else only whether it is enabled is asked;
	// the command manager's answer (empty: no command manager).
	std::function<bool (const char8* category, const char8* name, bool execute)> runCommand;

	//--- Skin builder: defines a skin symbol ("Language:Asia").
	std::function<void (const char8* symbol)> addSkinDefine;

	//--- Controls: a transient popup message (empty: the controls' own).
	std::function<void (const char16* text, int32 durationMs)> showPopupMessage;


	//--- Window manager: removes an object from its lists.
	std::function<void (CmObject* object)> removeWindowManagerEntry;

	//--- The tooltip handler: made by the application's constructor when
	// missing, released by its shut-down (empty: no tooltips).
	std::function<void ()> createTooltipHandler;
	std::function<void ()> releaseTooltipHandler;
	//--- The tooltip handler and the skin's event handlers drop a view that
	// is hidden, detached or destroyed (views call them; empty: nothing).
	std::function<void (UView* view)> tooltipForgetView;
	std::function<void (UView* view)> skinEventsForgetView;

	//--- The tear-down steps of the application, in their order around the
	// shut-down hooks, the messenger and the controller.
	std::function<void ()> clearClipboard;
	std::function<void ()> stopNetworkMessaging;
	std::function<void ()> terminateComponents;
	std::function<void ()> releaseWindowManager;
	std::function<void ()> releaseSkinManager;
	std::function<void ()> releaseSkinBuilder;
	std::function<void ()> deleteScriptObjects;
};

/** The process-wide table. */
UIServices& uiServices ();

/** Whether a dialog adds a Help button for the help identifier: one is
 * given and the help system has its help map (UIServices::helpExists). */
bool hasHelpButtons (const char8* helpIdentifier);
