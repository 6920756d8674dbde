/*
 * Carries the program from start-up through the main loop to tear-down. run prepares fonts,
 * schemes and translation, then goes through the start-up hooks of levels 0, 99 and 100 with the
 * splash window up, and hands control to the controller's loop. Names, features and warned keys
 * live in one process-wide state, and lower layers reach the current application through a table
 * of hooks. Warnings are collected until showWarnings presents and clears them. A skin can be
 * loaded on a worker thread, which reports back through an atomic state that openMainWindow waits
 * on.
 */
#include "ui/app/uapplication.h"

#include "components/applicationservices.h"
#include "ui/app/uaboutdialog.h"
#include "ui/app/ualert.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/queryface.h"
#include "core/fvariant.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/singleton.h"
#include "core/updatehandler.h"
#include "objects/cmcontainer.h"
#include "objects/cmdate.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmstring.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/controls/ufileselector.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"

#include <ctime>
#include <map>
#include <set>
#include <string>

DEFINE_ABSTRACT_FCLASS (UApplication, &CmObject::metaClass, 1);

namespace
{

// Set by the constructor and cleared by the destructor of the same object. The hooks below test it
// on each call, so without an application they answer null, false or 0, or do nothing.
UApplication* currentApplication = nullptr;

// What the storage and component layers tell the application while it lives
// (the registry's start-up status lines and the components it adds).
const ApplicationHooks applicationHooks = {
    [] (const char16* text) {
	    if (currentApplication)
		    currentApplication->showStartupStatus (text ? text : u"");
    },
    [] (CmObject* description) {
	    if (currentApplication)
		    currentApplication->componentAdded (description);
    },
    [] () -> const char16* { return currentApplication ? currentApplication->getApplicationName () : nullptr; },
    [] (const char8* name, FVariant& value) {
	    return currentApplication && currentApplication->getFeature (name, value) == kResultOk;
    },
    [] (const char8* name) { return currentApplication && currentApplication->isFeatureDisabled (name); },
    [] (const char8* key, const char16* text) {
	    if (currentApplication)
		    currentApplication->addWarningOnce (key, text);
    },
    [] (const char16* text) {
	    if (currentApplication)
		    currentApplication->addWarning (text);
    },
    [] () -> int32 { return currentApplication ? currentApplication->countWarnings () : 0; },
    [] () -> CmObject* { return currentApplication; },
    [] (bool detail) -> const char16* {
	    if (!currentApplication)
		    return nullptr;
	    return detail ? currentApplication->getVersionDetail () : currentApplication->getVersionText ();
    }};

// Process-wide state of the module; main thread.
struct ApplicationState
{
	String applicationName{u"Uninitialized"};
	String versionText{u"Uninitialized"};
	String versionDetail;
	String settingsFolderName;
	int32 startupValue = -1;
	int32 splashMinimumTime = 8000;
	std::map<std::string, FVariant> features;
	std::set<std::string> warnedKeys;
	// The last id handed out; makeUniqueId goes on from here when the clock gives no higher
	// number.
	uint32 lastUniqueId = 0;
	bool fontsRegistered = false;
};

// Built at the first call and kept until the process ends. Features, warned keys and the fonts
// flag therefore carry over to a later application in the same process.
ApplicationState& state ()
{
	static ApplicationState s;
	return s;
}

const char16* tr (const char8* literal)
{
	return getTranslatedLiteral (literal);
}

// The version of the settings group "UApplication".
int32 settingsVersion ()
{
	return currentApplication ? currentApplication->getSettingsVersion () : 1;
}

// A path counts whether it leads to a file or to a folder. The folder test gets a copy, so the
// caller's const path cannot be changed by it.
bool pathExists (const FNPath& path)
{
	FNFileSystem& fileSystem = FNFileSystem::instance ();
	FNPath probe (path);
	return fileSystem.fileExists (path) || fileSystem.folderExists (probe);
}

struct MenuEntry
{
	const char8* title; // null: separator
	int32 tag;
	char16 key;         // 0: none
	uint8 virtualKey;
	uint8 modifiers;
	const char8* itemName;
};

// An entry with a null title is a separator and its other fields are not read. findMenuItem
// searches this menu for tags from kNewTag to kQuitTag, so a new entry needs a tag in that range
// to be found.
constexpr MenuEntry kFileMenu[] = {
    {"New", UApplication::kNewTag, u'N', 0, kCommandModifier, "kNewMenuItem"},
    {"Open...", UApplication::kOpenTag, u'O', 0, kCommandModifier, "kOpenMenuItem"},
    {"Close", UApplication::kCloseTag, u'W', 0, kCommandModifier, "kCloseMenuItem"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"Save", UApplication::kSaveTag, u'S', 0, kCommandModifier, "kSaveMenuItem"},
    {"Save As...", UApplication::kSaveAsTag, 0, 0, 0, "kSaveAsMenuItem"},
    {"Revert", UApplication::kRevertTag, 0, 0, 0, "kRevertMenuItem"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"Quit", UApplication::kQuitTag, u'Q', 0, kCommandModifier, "quit item"},
};

// Found by findMenuItem for tags from kUndoTag to kSelectNoneTag. Delete has no character and is
// reached by its virtual key alone.
constexpr MenuEntry kEditMenu[] = {
    {"Undo", UApplication::kUndoTag, u'Z', 0, kCommandModifier, "kUndoMenuItem"},
    {"Redo", UApplication::kRedoTag, u'Y', 0, kCommandModifier, "kRedoMenuItem"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"Cut", UApplication::kCutTag, u'X', 0, kCommandModifier, "kCutMenuItem"},
    {"Copy", UApplication::kCopyTag, u'C', 0, kCommandModifier, "kCopyMenuItem"},
    {"Paste", UApplication::kPasteTag, u'V', 0, kCommandModifier, "kPasteMenuItem"},
    {"Delete", UApplication::kDeleteTag, 0, kVKeyDelete, 0, "kDeleteMenuItem"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"Select All", UApplication::kSelectAllTag, u'A', 0, kCommandModifier, "kSelectAllMenuItem"},
    {"Select None", UApplication::kSelectNoneTag, 0, 0, 0, "kSelectNoneMenuItem"},
};

// Takes the table by reference to an array, so its length N comes from the type and cannot
// disagree with the entries.
template <size_t N> UMenu* buildMenu (const char8* title, const MenuEntry (&entries)[N], uint32 menuFlags, CmObject* target)
{
	auto* menu = new UMenu (tr (title), menuFlags);
	for (const MenuEntry& entry : entries)
	{
		if (!entry.title)
		{
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
			continue;
		}
		// Undo and Redo are flagged for manual enabling and start greyed; the other items get no
		// flag and are left as appendItem made them.
		bool undoRedo = entry.tag == UApplication::kUndoTag || entry.tag == UApplication::kRedoTag;
		UCommandMenuItem* item = menu->appendItem (tr (entry.title), entry.tag, target, undoRedo ? (uint32)UMenuItem::kManualEnabling : 0u);
		item->setName (entry.itemName);
		// "Save As..." has neither a character nor a virtual key, so it gets no key code.
		if (entry.key || entry.virtualKey)
			item->setKeyCode (UKeyCode (entry.key, entry.virtualKey, entry.modifiers));
		if (undoRedo)
			item->setEnabled (false);
	}
	return menu;
}

} // namespace

//------------------------------------------------------------------------
FGUIThread::FGUIThread () : FThread ("GUI")
{
	setPriority (2);
}

SkinLoadThread::SkinLoadThread (UApplication* application, std::atomic<int32>* skinState)
: FThread ("SkinLoadThread"), application (application), skinState (skinState)
{
}

// Runs on the worker thread. It passes false so that loadSkin opens no alert from here; the reason
// of a failure is left in the application's skinFailure.
int32 SkinLoadThread::run ()
{
	*skinState = UApplication::kSkinLoading;
	bool loaded = application->loadSkin (false);
	*skinState = loaded ? UApplication::kSkinLoaded : UApplication::kSkinFailed;
	// The thread object owns itself once started. The state has to be written before this line,
	// since the pointer to it is a member, and nothing after it may touch a member.
	delete this;
	return 0;
}

//------------------------------------------------------------------------
UApplication::UApplication (int32 platformArgument, const char8* name) : platformArgument (platformArgument)
{
	// Made before the hooks are installed, because addWarning and countWarnings can be called
	// through them and use the list without testing it.
	warnings = new CmLinkedList;
	// A new update handler is made when none exists, but not after the singletons were released,
	// when it would be created again during tear-down.
	if (!UpdateHandler::current () && !singletonsReleased ())
		UpdateHandler::instance ();
	guiThread = new FGUIThread;
	state ().applicationName.assign (name ? ConstString (name) : ConstString (tr ("Application")));
	state ().applicationName.toWideString ();
	currentApplication = this;
	setApplicationHooks (&applicationHooks);
	// The alerts of a kind the domain asks for show our alert window.
	previousKindAlerts = setKindAlertHandler (&showKindAlert);
	// Comes after currentApplication and the hooks are set, so a hook called while the controller
	// is being built already finds this application.
	controller = new UController (platformArgument);
	if (controller->isQuitting ())
		quitFlag = true;
	if (uiServices ().createTooltipHandler)
		uiServices ().createTooltipHandler ();
	// The list takes over the strings that the warning methods append with new, so removing them
	// also frees them.
	warnings->ownership = CmContainer::kOwns;
}

UApplication::~UApplication ()
{
	// The splash reference goes first; then the framework shuts down while currentApplication and
	// the hooks still stand, so the shut-down steps can use them.
	setSplashWindow (nullptr);
	shutdownFramework ();
	delete guiThread;
	// A second application may have taken this place since; its pointer and hooks are then left
	// alone.
	if (currentApplication == this)
	{
		currentApplication = nullptr;
		setApplicationHooks (nullptr);
	}
	if (KindAlertHandler current = setKindAlertHandler (previousKindAlerts); current != &showKindAlert)
		setKindAlertHandler (current); // another's, installed since: it stays

	// Released at the end, because steps of the shut-down above may still add warnings through the
	// hooks.
	warnings->release ();
}

UApplication* UApplication::getCurrent ()
{
	return currentApplication;
}

//------------------------------------------------------------------------
// Start-up and the main loop
//------------------------------------------------------------------------
void UApplication::run ()
{
	// The phases below follow a fixed order: preparation, hooks of level 0 in initialize, level
	// 99, menus, the wait for the splash, level 100 in openMainWindow, then the loop. A quit found
	// between them ends the start-up early.
	if (!controller || controller->isQuitting ())
	{
		quitFlag = true;
		return;
	}

	// The fonts of the "fonts" folder, once per process.
	if (!state ().fontsRegistered && uiServices ().registerFontFolder)
	{
		// The flag is set only when the registration succeeds, so a later run tries again after a
		// failure.
		FNPath fonts (controller->getApplicationPath ());
		fonts.descend (ConstString (u"fonts"), FPath::kFolder);
		if (uiServices ().registerFontFolder (fonts))
			state ().fontsRegistered = true;
	}

	if (createDefaultScheme ())
	{
		UScheme* defaultScheme = UScheme::getDefault ();
		UScheme* current = UScheme::getCurrent ();
		UScheme* system = UScheme::getSystem ();
		// Each scheme is reset once even where two roles share an object. After
		// createDefaultScheme as written here, default and current are the same, so the list holds
		// the default, null and the system scheme.
		for (UScheme* scheme : {defaultScheme, current != defaultScheme ? current : nullptr,
		                        system != defaultScheme && system != current ? system : nullptr})
			if (scheme)
			{
				scheme->resetColors ();
				scheme->resetFonts ();
			}
	}

	// The marker folder of the screenshot tool forces English.
	FNPath marker (controller->getApplicationPath ());
	marker.descend (ConstString (u"MORROWLEX"), FPath::kFolder);
	if (uiServices ().startTranslator)
		uiServices ().startTranslator (FNFileSystem::instance ().folderExists (marker) ? "us" : nullptr);

	// Taken before the splash shows, so time spent in initialize counts towards its minimum. With
	// a minimum of 8000 ms and 3000 ms already used, waitForSplash holds on for about 5000 more.
	uint32 startTime = UController::getTickCount ();
	prepareStartup ();
	if (quitFlag)
		return;

	showAbout (true);
	initialize ();
	if (quitFlag)
	{
		// If initialize ended in failStartup the splash is closed already and this call finds
		// none; a quit for another reason still needs it.
		closeSplash ();
		OneTimeProcedure::freeLists ();
		return;
	}

	if (!OneTimeProcedure::runStartup (99))
	{
		OneTimeProcedure::freeLists ();
		failStartup ();
		return;
	}

	if (UMenuBar* bar = buildMenus ())
		controller->setMenuBar (bar);

	waitForSplash (startTime);

	// The quit may have been asked for during the wait, before there was a main loop to act on it.
	if (controller->isQuitting ())
		return;
	openMainWindow ();
	// Only a failed hook stops here. A failed skin load asks the controller to quit instead, and
	// its loop is still entered.
	if (startupHookFailed)
		return;
	controller->run (this);
}

void UApplication::failStartup ()
{
	// The flag is set before the alert opens, so a second failure reported meanwhile shows no
	// second alert.
	if (startupHookFailed)
		return;
	startupHookFailed = true;
	quitFlag = true;
	// The splash goes away before the failure is told, leaving the alert without it.
	closeSplash ();
	// Before, the start-up ended here without a word (and the program
	// ended as if all went well).
	const char* name = OneTimeProcedure::getFailedName ();
	// A hook without a name is shown as "?".
	String part (name && name[0] ? name : "?");
	part.toWideString ();
	String text;
	text.formatWide (String (tr ("%s could not start: its part \"%s\" did not start.")).text16 (),
	                 state ().applicationName.text16 (), part.text16 ());
	tellStartupFailure (text.text16 ());
}

void UApplication::tellStartupFailure (const char16* text)
{
	runAlert (text);
}

void UApplication::waitForSplash (uint32 startTime)
{
	// The wait ends when the splash is closed, when a mouse button or modifier key is down, or
	// when more than the minimum has passed. Without a splash window it returns at once.
	int32 minimum = state ().splashMinimumTime;
	while (splashWindow && splashWindow->getPlatformWindow ())
	{
		if (controller->getMouseButtons () != 0 || controller->getModifiers () != 0)
			break;
		if (UController::ticksBetween (startTime, UController::getTickCount ()) > minimum)
			break;
		controller->sleep (20);
	}
}

void UApplication::initialize ()
{
	// A failure is not returned to run but seen there through quitFlag, which failStartup sets.
	if (!OneTimeProcedure::runStartup (0))
		failStartup ();
}

void UApplication::openMainWindow ()
{
	if (!OneTimeProcedure::runStartup (100))
	{
		failStartup ();
		return;
	}
	FNFileSystem::instance ().setCurrentFolder (controller->getApplicationPath ());
	// kSkinNotStarted means that startSkinLoading was not called and there is nothing to wait for.
	if (skinState != kSkinNotStarted)
	{
		// The worker writes its final state after loadSkin has returned, so leaving this loop
		// means the skin work is over.
		while (skinState == kSkinLoading)
			controller->sleep (100);
		if (skinState == kSkinFailed)
			controller->requestQuit (false);
	}
	closeSplash ();
}

//------------------------------------------------------------------------
// Menus
//------------------------------------------------------------------------
UMenuBar* UApplication::buildMenus ()
{
	auto* bar = new UMenuBar;
	// The two menus are also kept as plain pointers for findMenuItem; forgetMenu has to clear them
	// when a menu goes away.
	fileMenu = buildMenu ("File", kFileMenu, 0, this);
	editMenu = buildMenu ("Edit", kEditMenu, 0x80, this);
	bar->addMenu (fileMenu);
	bar->addMenu (editMenu);
	return bar;
}

UMenuItem* UApplication::findMenuItem (int32 tag)
{
	if (tag >= kNewTag && tag <= kQuitTag)
		return fileMenu ? fileMenu->findItemByTag (tag) : nullptr;
	if (tag >= kUndoTag && tag <= kSelectNoneTag)
		return editMenu ? editMenu->findItemByTag (tag) : nullptr;
	// Neither menu table holds the About item, so the whole menu bar is searched for it.
	if (tag == kAboutTag)
	{
		UMenuBar* bar = controller ? controller->getMenuBar () : nullptr;
		return bar ? bar->findItemByTag (tag) : nullptr;
	}
	return nullptr;
}

int32 UApplication::handleMessage (FMessage* message)
{
	// 1 means handled. Only About and Quit are served at this level; any other tag answers 0,
	// although the items of both menus name the application as their target.
	if (message->hasId ("MenuSelect"))
	{
		int64 tag = message->getInt ("Tag");
		if (tag == kAboutTag)
		{
			showAbout (false);
			return 1;
		}
		if (tag == kQuitTag)
		{
			if (controller)
				controller->requestQuit (false);
			return 1;
		}
		return 0;
	}
	if (message->hasId ("MenuCanSelect"))
	{
		int64 tag = message->getInt ("Tag");
		// Must agree with the tags handled under "MenuSelect" above, or an item could be enabled
		// without effect.
		return tag == kQuitTag || tag == kAboutTag ? 1 : 0;
	}
	// A popup message posted to the application (its command handlers post
	// to it) shows as one posted to the controller does.
	if (message->hasId ("PopupMessage") && controller)
		return controller->handleMessage (message);
	return 0;
}

bool UApplication::handleKeyCommand (const UKeyCode& key)
{
	// When the services have key commands, their answer is final: the menu bar is not asked even
	// if they did not use the key.
	UIServices& services = uiServices ();
	if (services.hasKeyCommands && services.interpretKeyCommand && services.hasKeyCommands ())
		return services.interpretKeyCommand (key);
	UMenuBar* bar = controller ? controller->getMenuBar () : nullptr;
	return bar && bar->performKeyCode (key);
}

void UApplication::forgetMenu (UMenu* menu)
{
	// Without this, findMenuItem would go on searching a menu that is gone.
	if (menu == fileMenu)
		fileMenu = nullptr;
	if (menu == editMenu)
		editMenu = nullptr;
	if (uiServices ().forgetMenu)
		uiServices ().forgetMenu (menu);
	removeWindowManagerEntry (menu);
}

void UApplication::removeWindowManagerEntry (CmObject* object)
{
	if (uiServices ().removeWindowManagerEntry)
		uiServices ().removeWindowManagerEntry (object);
}

bool UApplication::createDefaultScheme ()
{
	auto* scheme = new UScheme;
	UScheme::setDefault (scheme);
	UScheme::setCurrent (scheme);
	UScheme::setDialog (scheme);
	// Gives up the reference from new. This relies on the setters above keeping references of
	// their own, and the same holds for the system scheme below.
	scheme->release ();
	// The system scheme registers itself as "system".
	auto* system = new USystemScheme;
	UScheme::setSystem (system);
	system->release ();
	return true;
}

//------------------------------------------------------------------------
// Names, versions, features
//------------------------------------------------------------------------
const char16* UApplication::getApplicationName ()
{
	// The pointer leads into the shared state, so it should not be kept across a call that sets
	// the name.
	return state ().applicationName.text16 ();
}

void UApplication::setApplicationName (const char16* name)
{
	state ().applicationName.assign (name ? name : u"");
}

const char16* UApplication::getVersionText ()
{
	return state ().versionText.text16 ();
}

const char16* UApplication::getVersionDetail ()
{
	return state ().versionDetail.text16 ();
}

void UApplication::setVersionText (const char16* text, const char16* detail)
{
	state ().versionText.assign (text ? text : u"");
	state ().versionDetail.assign (detail ? detail : u"");
}

void UApplication::setStartupValue (int32 value)
{
	state ().startupValue = value;
}

int32 UApplication::getStartupValue ()
{
	return state ().startupValue;
}

uint32 UApplication::getCreatorCode ()
{
	// Four question marks, each 0x3F, packed into 0x3F3F3F3F.
	return ('?' << 24) | ('?' << 16) | ('?' << 8) | '?';
}

void UApplication::showAbout (bool asSplash)
{
	// As a splash nothing opens here, so splashWindow stays as it was; with none set,
	// waitForSplash does not wait.
	if (!asSplash)
		runAlert (getApplicationName ());
}

void UApplication::setSplashWindow (UWindow* window)
{
	// The new window is referenced before the old one is released, so setting the same window
	// again cannot destroy it.
	if (window)
		window->addRef ();
	if (UWindow* old = std::exchange (splashWindow, window))
		old->release ();
}

void UApplication::closeSplash ()
{
	// Closing gives up the reference the splash window was handed; a window
	// closed already (a quit while it showed) only loses ours.
	if (UWindow* window = std::exchange (splashWindow, nullptr))
	{
		if (window->getPlatformWindow ())
			window->doClose ();
		window->release ();
	}
}

void UApplication::showStartupStatus (const char16* text)
{
	// The about box shows the status in its status line while it serves as
	// splash screen; until it is up nothing is drawn. The splash's line reads
	// "Initializing: " and the text; an empty text leaves the line as it is.
	auto* about = FCast<UAboutDialog> (splashWindow);
	if (!about || !text || !text[0])
		return;
	// A splash given "Fonts" reads "Initializing: Fonts"; an about box that is not a splash would
	// read just "Fonts".
	String line;
	if (about->isSplash ())
	{
		line.assign (getTranslatedLiteral ("Initializing: "));
		line.toWideString ();
	}
	line.append (text);
	line.toWideString ();
	about->setStatusText (line.text16 ());
	if (controller)
		controller->trackStep ();
}

bool UApplication::openDocuments (CmContainer& documents)
{
	bool opened = false;
	// Each document is tried, also after one has failed or opened, and null entries are skipped.
	// The answer is true when at least one opened.
	for (int32 i = 0; i < documents.size (); i++)
		if (CmObject* document = documents.at (i))
			opened |= openDocument (document);
	return opened;
}

tresult UApplication::queryInterface (const TUID _iid, void** obj)
{
	// The condition interface is answered by a member object; requests for other interfaces go to
	// the base class.
	if (answerFace<IPlugController2> (&conditionFace, _iid, obj))
		return kResultOk;
	return CmObject::queryInterface (_iid, obj);
}

tresult UApplication::checkCondition (const char8* name)
{
	// A null name is tested first and answers false. A name missing from the feature table also
	// fails, since isFeatureDisabled counts it as disabled.
	return name && !isFeatureDisabled (name) ? kResultOk : kResultFalse;
}

bool UApplication::isFeatureDisabled (const char8* name)
{
	FVariant value;
	if (getFeature (name, value) != kResultOk)
		return true;
	// A value that is neither float nor integer counts as enabled here, whereas isFeatureOff reads
	// it as 0 and calls it off.
	return value.kind () == FVariant::kFloat ? value.floatValue == 0.0 : value.kind () == FVariant::kInteger && value.intValue == 0;
}

bool UApplication::isFeatureOff (const char8* name, double* number)
{
	FVariant value;
	double found = 0.0;
	if (getFeature (name, value) == kResultOk)
	{
		if (value.kind () == FVariant::kFloat)
			found = value.floatValue;
		else if (value.kind () == FVariant::kInteger)
			found = double (value.intValue);
	}
	// The number is written in either case; an unknown feature gives 0 and the answer true.
	if (number)
		*number = found;
	return found == 0.0;
}

tresult UApplication::getFeature (const char8* name, FVariant& value)
{
	// A null name is looked up as the empty string. When nothing is found, value is left
	// untouched.
	auto found = state ().features.find (name ? name : "");
	if (found == state ().features.end ())
		return kResultFalse;
	value = found->second;
	return kResultOk;
}

void UApplication::setFeatures (const UFeature* table, int32 count)
{
	// Adds to the features already set: a repeated name takes the newer value, and names not in
	// this table stay.
	for (int32 i = 0; table && i < count; i++)
		if (table[i].name)
			state ().features[table[i].name] = FVariant ((double)table[i].value);
}

void UApplication::setSplashMinimumTime (int32 ms)
{
	state ().splashMinimumTime = ms;
}

int32 UApplication::getSplashMinimumTime ()
{
	return state ().splashMinimumTime;
}

void UApplication::getSettingsFolderName (String& name)
{
	// Until a folder name is set, the application's name serves as one.
	name.assign (state ().settingsFolderName.isEmpty () ? state ().applicationName : state ().settingsFolderName);
}

void UApplication::setSettingsFolderName (const char16* name)
{
	state ().settingsFolderName.assign (name ? name : u"");
}

int32 UApplication::makeUniqueId ()
{
	// Seconds times 1000 plus the tick's last three digits: second 5 with tick 7250 gives 5250.
	// The product exceeds 32 bits for today's clock and wraps, which is well defined for uint32.
	uint32 candidate = (uint32)std::time (nullptr) * 1000u + UController::getTickCount () % 1000u;
	uint32& last = state ().lastUniqueId;
	// A candidate that is not above the last id, within one millisecond or after a wrap, is
	// replaced by last + 1. After 5250 a second call at the same tick gives 5251. The returned
	// int32 may be negative.
	last = candidate > last ? candidate : last + 1;
	return (int32)last;
}

//------------------------------------------------------------------------
// Warnings
//------------------------------------------------------------------------
void UApplication::addWarning (const char16* text)
{
	if (collectWarnings && text && text[0])
		warnings->append (new CmString (text));
}

void UApplication::addWarningOnce (const char8* key, const char16* text)
{
	// The order matters: while collecting is off the key is not recorded, so the warning can still
	// come later. insert reports false for a key already there.
	if (!collectWarnings || !key || !state ().warnedKeys.insert (key).second)
		return;
	// The key is used up even when the text is empty; a later call with it adds nothing until
	// clearWarnings.
	if (text && text[0])
		warnings->append (new CmString (text));
}

void UApplication::addUnsupportedDataWarning (const char8* key, const char16* dataName, bool ignored)
{
	// Shares its keys with addWarningOnce, so a key used in either method silences it in both.
	if (!collectWarnings || !key || !state ().warnedKeys.insert (key).second)
		return;
	String text (tr (ignored ? "The project file contains '%s' data which is not supported by this program version. "
	                           "The data is ignored."
	                         : "The project file contains '%s' data which is not supported by this program version. "
	                           "The data is being discarded."));
	text.replaceText (u"%s", dataName ? dataName : u"");
	warnings->append (new CmString (text));
}

bool UApplication::wasWarned (const char8* key) const
{
	// Knows of keyed warnings only; text added by addWarning leaves no trace here.
	return key && state ().warnedKeys.count (key) > 0;
}

void UApplication::clearWarnings ()
{
	warnings->removeAll ();
	// Forgetting the keys as well lets the same warning appear again afterwards.
	state ().warnedKeys.clear ();
}

int32 UApplication::countWarnings () const
{
	return warnings->size ();
}

const char16* UApplication::getWarning (int32 index) const
{
	// The cast holds because this class appends nothing but CmString objects to the list.
	auto* text = static_cast<CmString*> (warnings->at (index));
	return text ? text->text16 () : nullptr;
}

int32 UApplication::getWarningListHeight (int32 count)
{
	// 20 for each warning, kept between 10 and 20 of them: 3 warnings give 200, 15 give 300 and 50
	// give 400.
	if (count >= 20)
		return 400;
	return 20 * (count < 10 ? 10 : count);
}

void UApplication::showWarnings (CmObject* document, const char16* documentName)
{
	if (warnings->isEmpty ())
		return;
	// The reference keeps the earlier override alive while another one is set, so it can be put
	// back after the alert.
	IPtr<UScheme> previousOverride = sharePtr (UScheme::getOverride ());
	UScheme::setOverride (UScheme::getCurrent ());

	String list;
	for (int32 i = 0; i < countWarnings (); i++)
	{
		if (i > 0)
			list.append (u"\n");
		list.append (getWarning (i));
	}
	int32 button = runAlert (list.text16 (), tr ("OK"), tr ("Export Warnings"));
	UScheme::setOverride (previousOverride.get ());

	// Button 2 is "Export Warnings"; OK gives 1, and closing the alert without a button gives 0.
	if (button == 2)
	{
		String proposed (getApplicationName ());
		proposed.append (u" Warnings");
		// The document serves only as a test here: the name is added when both are given, as in
		// "App Warnings - Song".
		if (document && documentName)
		{
			proposed.append (u" - ");
			proposed.append (documentName);
		}
		FFileType textType (u"Text File", u"TEXT", u"txt", u"txt", u"text/plain");
		IPtr<FNPath> path = adoptPtr (UFileSelector::saveFile (tr ("Export Warnings"), proposed.text16 (), textType));
		// Without a path nothing is written.
		if (path)
		{
			FNFileSystem& fileSystem = FNFileSystem::instance ();
			if (FStream* stream = fileSystem.createStream (*path, kStreamWrite, nullptr))
			{
				writeWarnings (*stream, documentName);
				fileSystem.closeStream (stream);
			}
		}
	}
	// The list is emptied whether or not it was exported.
	clearWarnings ();
}

bool UApplication::writeWarnings (FStream& stream, const char16* documentName)
{
	// The whole text is built first and written in one piece. Its lines end in a carriage return
	// alone.
	String text;
	text.assign (getApplicationName ());
	text.append (u" Warnings (");
	CmDate today;
	today.setToday ();
	char16 date[128] = {};
	today.format (1, date);
	text.append (date);
	text.append (u")\r");
	if (documentName && documentName[0])
	{
		text.append (u"On loading: ");
		text.append (documentName);
		text.append (u"\r");
	}
	String dashes;
	dashes.assignRepeated (u'-', 54);
	text.append (dashes);
	text.append (u"\r\r");
	for (int32 i = 0; i < countWarnings (); i++)
	{
		text.append (getWarning (i));
		text.append (u"\r");
	}
	text.append (u"\r");
	text.append (dashes);

	// The byte-order mark in the stream's byte order, then the characters in
	// the machine's order.
	bool ok = stream.writeInt16u (0xFEFF);
	// Two bytes for each UTF-16 unit, so 100 units are 200 bytes. A short write makes the result
	// false.
	int32 bytes = text.length () * 2;
	ok = ok && stream.writeRaw (text.text16 (), bytes) == bytes;
	return ok;
}

//------------------------------------------------------------------------
// Skins
//------------------------------------------------------------------------
bool UApplication::loadSkin (bool report)
{
	UIServices& services = uiServices ();
	// Candidates are tried in order: the skin used last, the default skin, then the first skin
	// pack. A path that has failed is kept in tried and not loaded a second time.
	skinFailure = String ();
	CmLinkedList tried;
	tried.ownership = CmContainer::kOwns;
	auto alreadyTried = [&] (const FNPath& path) { return tried.find (const_cast<FNPath*> (&path)) != nullptr; };

	auto* last = FCast<FNPath> (FDefaultPool::instance ().getObject ("UApplication", "LastSkinfile", "FNPath", settingsVersion ()));
	// The remembered skin is considered only while it is registered; if that service is not set it
	// is passed over.
	if (last && services.isSkinRegistered && services.isSkinRegistered (*last))
	{
		// A copy is needed because a successful loadSkinFile stores a new object under the same
		// settings key, which may replace the one last points to.
		IPtr<FNPath> stored = adoptPtr (new FNPath (*last));
		if (pathExists (*stored) && loadSkinFile (*stored, report))
			return true;
		// detach hands the reference to tried, which owns its entries.
		tried.append (stored.detach ());
	}
	if (services.defaultSkinPath)
		if (IPtr<FNPath> path = adoptPtr (services.defaultSkinPath ()); path && !alreadyTried (*path))
		{
			if (loadSkinFile (*path, report))
				return true;
			tried.append (new FNPath (*path));
		}
	if (services.firstSkinPack)
		if (IPtr<FNPath> path = adoptPtr (services.firstSkinPack ()); path && !alreadyTried (*path))
			return loadSkinFile (*path, report);
	return false;
}

bool UApplication::loadSkinFile (const FNPath& path, bool report)
{
	UIServices& services = uiServices ();
	// Each failure is kept in words; with report it is also an alert.
	auto fail = [&] (const String& message) {
		// Returns false so that callers can end with "return fail (...)". The text is kept even
		// without an alert, which is how a load on the worker thread leaves its reason.
		skinFailure = message;
		if (report)
			runAlert (message.text16 ());
		return false;
	};
	auto notValid = [&] () {
		String message (u"'%s' is not a valid skin file for this application!");
		String name (path.getName ());
		message.replaceText (u"%s", name.text16 ());
		return message;
	};
	if (!pathExists (path))
	{
		String message (u"Skin file '%s' not found!");
		message.replaceText (u"%s", path.fullPath ().text16 ());
		return fail (message);
	}
	if (services.hasSkinManager && services.hasSkinManager ())
	{
		// The skin manager tells of its own failures when reporting.
		if (String why; services.checkSkinPackage && !services.checkSkinPackage (path, report, why))
		{
			// fail is passed over here, because with report it would open an alert after the check
			// had been told to report itself.
			skinFailure = why.isEmpty () ? notValid () : why;
			return false;
		}
		// With a skin manager, a file that passed the check must also be registered with it.
		if (!services.isSkinRegistered || !services.isSkinRegistered (path))
			return fail (notValid ());
	}
	String error, context;
	if (services.loadSkinDescription && services.loadSkinDescription (path, error, context))
	{
		if (services.prepareSkin)
			services.prepareSkin ();
		// Only a skin accepted here is registered as current and remembered for the next start; a
		// refused one leaves the stored path alone.
		if (onSkinLoaded ())
		{
			if (services.registerCurrentSkin)
				services.registerCurrentSkin (path);
			FDefaultPool::instance ().setObject ("UApplication", "LastSkinfile", new FNPath (path), settingsVersion ());
			return true;
		}
		return false;
	}
	// With the error "bad tag" and the context "Views" the text becomes "Skin parsing failed: bad
	// tag", then "Context: Views" on the next line.
	String message (u"Skin parsing failed");
	if (!error.isEmpty ())
	{
		message.append (u": ");
		message.append (error);
	}
	message.append (u"\n");
	message.append (u"Context:");
	if (!context.isEmpty ())
	{
		message.append (u" ");
		message.append (context);
	}
	return fail (message);
}

void UApplication::startSkinLoading ()
{
	auto* thread = new SkinLoadThread (this, &skinState);
	// Set before the start, so openMainWindow waits even if the thread has not begun to run.
	skinState = kSkinLoading;
	if (!thread->start ())
	{
		skinState = kSkinFailed;
		// run did not take place, so the object has to be deleted here. After a successful start
		// it deletes itself and this pointer must not be used.
		delete thread;
	}
}

//------------------------------------------------------------------------
// Tear-down
//------------------------------------------------------------------------
void UApplication::shutdownFramework ()
{
	UIServices& services = uiServices ();
	// Services are optional; calling an empty std::function would throw.
	auto step = [] (const std::function<void ()>& function) {
		if (function)
			function ();
	};
	step (services.clearClipboard);
	step (services.stopNetworkMessaging);
	OneTimeProcedure::runShutdown ();
	// Also when the shut-down hooks were used up by an earlier application
	// of the process.
	step (services.releaseTooltipHandler);
	step (services.terminateComponents);
	// Nothing may reach the controller or the application any more.
	if (FMessenger* messenger = FMessenger::instance ())
	{
		// Messages still queued for the controller and the application go before either is
		// destroyed, so none can be delivered to a dead object.
		if (controller)
			messenger->removeMessages (static_cast<CmObject*> (controller));
		messenger->removeMessages (this);
	}
	step (services.releaseWindowManager);
	step (services.releaseSkinManager);
	step (services.releaseSkinBuilder);
	step (services.deleteScriptObjects);
	// The member is cleared before the delete, so methods called back during the controller's
	// destruction see null, which findMenuItem and handleKeyCommand test for.
	if (UController* c = std::exchange (controller, nullptr))
		delete c;
	OneTimeProcedure::freeLists ();
	// The drawing factory goes last, after the controller and the skin services that may still
	// hold drawing objects.
	step (services.releaseDrawingFactory);
}
