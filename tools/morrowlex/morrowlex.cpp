/*
 * Lets the running program be shown in one language after another so that screenshots can be taken
 * of it. A startup procedure creates the one tool object if a marker folder exists, and initialize
 * then sets up values, translators, folders and commands. Drawn texts, tooltips, feedback and
 * width queries go through translateText, whose answer depends on the current language and the
 * white and black lists. selectLanguage changes that state first and repaints afterwards.
 * Commands, value changes and messages lead to the same few methods that open the tool's windows,
 * and terminate takes the installation down again.
 */
#include "tools/morrowlex/morrowlex.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "core/singleton.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "storage/attributefiles.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"
#include "tools/morrowlex/menurenderers.h"
#include "tools/morrowlex/morrowlexwindows.h"
#include "ui/app/ualert.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ufileselector.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/utextbutton.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uimagefiles.h"
#include "ui/graphics/uphysicaldrawdevice.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/platform/iplatformmenu.h"
#include "ui/platform/iplatformwindow.h"
#include "ui/views/ubaseview.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/translationregistries.h"
#include "ui/translation/utranslator.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/utooltiphandler.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

DEFINE_ABSTRACT_FCLASS (Morrowlex, &FController::metaClass, 0);

namespace {

// Filled by instance () on request. registerSingleton receives the address of this variable, not a
// copy of the pointer, so the variable has to outlive that registration.
Morrowlex* theTool = nullptr;

// Indexed by value tag: createValues names a value with kValueNames[tag], so the position here
// must equal the tag's number. An entry put in the middle would shift the names of those behind
// it. The language and command values are not in the table and get their names where they are
// created.
const char8* const kValueNames[] = {
    "name",
    "list",
    "pointers",
    "tooltips",
    "feedback",
    "shift",
    "command",
    "alternate",
    "pause",
    "pauseamount",
    "supersize",
    "resizebuttons",
    "review",
    "magnifier",
    "dimensions",
    "blacklistAudioPlugNames",
    "blacklistSynthPlugNames",
    "blacklistMIDIPlugNames",
    "blacklistMIDIPortNames",
    "loadBlackList",
    "loadWhiteList",
    "whiteListName",
    "blackListName",
    "quickBlackStrings",
    "rename",
    "outputType",
};

const char8* const kCategory = "Morrowlex";

/** The commands of the category "Morrowlex": name, key, what it opens. */
struct ToolCommand
{
	// Also serves as the identifier: interpretCommand compares the action's name with the same
	// literal. A name changed only here would still be accepted by category but would start
	// nothing.
	const char8* name;
	uint8 virtualKey;
};
// Ctrl+Alt+Shift with F9 to F12 and F8: keys no other command of the
// program claims.
constexpr uint8 kToolModifiers = kShiftModifier | kOptionModifier | kCommandModifier;
// The keys are counted from F1, so kVKeyF1 + 8 is F9 and kVKeyF1 + 7 is F8. registerCommands walks
// this table for adding and for removing, which keeps the two in step.
const ToolCommand kCommands[] = {
    {"Define Screenshot", kVKeyF1 + 8},
    {"Previous Screenshots", kVKeyF1 + 9},
    {"Commands Window", kVKeyF1 + 10},
    {"Setup", kVKeyF1 + 11},
    {"Refine Screenshot", kVKeyF1 + 7},
};

// The tool's 8-bit texts are UTF-8: the folders and files it names (as the
// file system gives them and as u8 writes them), the language codes.
std::u16string u16 (const char8* text)
{
	// 65001 is the code page number of UTF-8. Null text and a missing wide buffer both give an
	// empty string, so callers can join the result into paths and messages without a null test.
	String s (text ? text : "");
	s.toWideString (65001);
	return std::u16string (s.text16 () ? s.text16 () : u"");
}

std::string u8 (const std::u16string& text)
{
	String s (text.c_str ());
	s.toMultiByte (65001);
	return std::string (s.text8 () ? s.text8 () : "");
}

bool folderExists (const std::string& path)
{
	// The overload with an error_code answers false for a path that cannot be examined, where the
	// other overload would throw.
	std::error_code error;
	return !path.empty () && std::filesystem::is_directory (path, error);
}

bool fileExists (const std::string& path)
{
	std::error_code error;
	return !path.empty () && std::filesystem::is_regular_file (path, error);
}

void makeFolder (const std::string& path)
{
	// The error is dropped, so a caller that depends on the folder has to test for it afterwards,
	// as getLanguageFolder does.
	std::error_code error;
	std::filesystem::create_directories (path, error);
}

/** The path lies inside the folder (both made absolute and normal; links
 * resolved where they exist). */
bool isInside (const std::string& path, const std::string& folder)
{
	std::error_code error;
	std::filesystem::path p = std::filesystem::weakly_canonical (path, error);
	// A path that cannot be resolved counts as outside, so the callers refuse it.
	if (error)
		return false;
	std::filesystem::path f = std::filesystem::weakly_canonical (folder, error);
	if (error)
		return false;
	auto pi = p.begin ();
	for (auto fi = f.begin (); fi != f.end (); ++fi, ++pi)
	{
		if (fi->empty ())
			continue; // the trailing separator
		// Whole path components are compared, not characters: with the folder "/h/M", the path
		// "/h/M/s" matches, while "/h/Mx/s" fails at "Mx" although the text starts the same.
		if (pi == p.end () || *pi != *fi)
			return false;
	}
	// Something must be left over after the folder's own components. The folder itself is
	// therefore not inside itself, and the root cannot be taken as a session folder.
	return pi != p.end () && !pi->empty ();
}

/** A language code names its folder "picts.<code>": letters, digits, "-"
 * and "_" only (a code of a translation file is outside input). */
bool isPlainCode (const std::string& code)
{
	if (code.empty () || code.size () > 16)
		return false;
	// "pt-BR" passes, while "../x" fails at its first dot. Since separators and dots are refused,
	// "picts." plus the code stays a single folder name below the session folder.
	for (char c : code)
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
			return false;
	return true;
}

std::string fileNameOf (const std::string& path)
{
	return std::filesystem::path (path).filename ().string ();
}

std::u16string withoutExtension (const std::u16string& name)
{
	// The last dot counts, so "a.b.tif" becomes "a.b". A dot in first place is part of the name:
	// ".tif" stays as it is instead of becoming empty.
	const size_t dot = name.rfind (u'.');
	return dot == std::u16string::npos || dot == 0 ? name : name.substr (0, dot);
}

bool translatorKnows (UTranslator* translator, const char16* text)
{
	// Works as a membership test for translators that were given setNullForMissing (true), as the
	// lists here are. The translation itself is not looked at.
	return translator && translator->translate (text) != nullptr;
}

/** Every view below the root (depth first). */
template <class F> void forEachView (UView* root, F&& visit)
{
	if (!root)
		return;
	for (int32 i = 0; i < root->countChildren (); i++)
		if (UView* child = root->getChildAt (i))
		{
			// A child is visited before its own children. The root is not passed to the visitor,
			// so retitleWindows handles the window's title separately.
			visit (child);
			forEachView (child, visit);
		}
}

/** The title a view had first, kept in its attribute "titl". */
String initialTitle (UView& view, const char16* current)
{
	// Once the attribute exists, the current title is ignored. This matters after the first
	// language change: the shown title is then already a translation, and looking that up in the
	// next language would find nothing.
	if (FStringIDAttribute* kept = view.findAttribute ("titl"))
		return String (kept->getText16 () ? kept->getText16 () : u"");
	view.setString ("titl", current ? current : u"");
	return String (current ? current : u"");
}

} // namespace

// These two objects register the hooks when they are constructed, and the lambdas put off the real
// work until the procedures are run.
OneTimeProcedure morrowlexStartup (true, [] () { return Morrowlex::startupHook (); }, "Morrowlex", 50);
OneTimeProcedure morrowlexShutdown (false, [] () { return Morrowlex::shutdownHook (); }, "Morrowlex", 50);

//------------------------------------------------------------------------
// The marker, the hooks and the singleton
//------------------------------------------------------------------------
bool Morrowlex::isEnabled ()
{
	// The switch is the folder "MORROWLEX" in the program's contents folder. If the contents
	// folder cannot be found, the tool counts as disabled.
	String folder;
	if (!wellKnownFolderPath (FNPath::kContentsFolder, folder))
		return false;
	return folderExists (std::string (folder.text8 ()) + "/MORROWLEX");
}

bool Morrowlex::startupHook ()
{
	if (!isEnabled ())
		return true;
	// instance () can return null once the singletons have been released, hence the test. A
	// disabled tool or a missing object is still reported as true.
	if (Morrowlex* tool = instance ())
		tool->initialize ();
	return true;
}

bool Morrowlex::shutdownHook ()
{
	// Reads theTool directly instead of calling instance (), so that shutting down cannot create
	// the object. The second test leaves things alone if the tool is not the live translator at
	// this moment.
	if (theTool && IRealtimeTranslator::instance == static_cast<IRealtimeTranslator*> (theTool))
		theTool->terminate ();
	return true;
}

Morrowlex* Morrowlex::instance (bool create)
{
	// After the singletons have been released no new object is made, even with create set; callers
	// then get null.
	if (!theTool && create && !singletonsReleased ())
	{
		theTool = new Morrowlex;
		registerSingleton (reinterpret_cast<FObject**> (&theTool));
	}
	return theTool;
}

Morrowlex::Morrowlex () : outputType (u"tiff", nullptr, u"tif", nullptr)
{
	captureRect = URect (0, 0, 0, 0);
}

Morrowlex::~Morrowlex ()
{
	// Messages still waiting for this object are removed first, so that none is delivered to it
	// while the rest is being torn down.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<IController*> (this));
	if (installed)
		terminate ();
	if (values)
		values->release ();
}

tresult Morrowlex::queryInterface (const TUID _iid, void** obj)
{
	return FController::queryInterface (_iid, obj);
}

//------------------------------------------------------------------------
// Installing and removing
//------------------------------------------------------------------------
void Morrowlex::createValues ()
{
	// A second initialize builds a fresh container. The cached pointer supersize belongs to the
	// old one, so it is cleared together with the release and set again below.
	if (values)
		values->release ();
	supersize = nullptr;
	values = new UValueContainer;
	auto addBool = [&] (int32 tag, bool on) {
		UValue* value = values->addBoolValue (this, tag, kValueNames[tag]);
		value->setValue (on ? 1 : 0);
	};
	// The order of creation: 0 to 11, 13, 14, 12, 15 to 20, 22, 21, 23, 24, 25.
	UValue* name = values->addStringValue (this, kName, kValueNames[kName]);
	name->setText (u"Untitled", false);
	values->addStringListValue (this, kList, kValueNames[kList]);
	addBool (kPointers, true);
	addBool (kTooltips, true);
	addBool (kFeedback, true);
	addBool (kShift, false);
	addBool (kCommand, false);
	addBool (kAlternate, false);
	addBool (kPause, false);
	values->addIntDefValue (50, 2000, 400, this, kPauseAmount, kValueNames[kPauseAmount])->setValue (400);
	addBool (kSupersize, false);
	// Kept as a pointer because getStringWidth and getStringExtent test it on each call and would
	// otherwise have to search the container by tag.
	supersize = values->findValueByTag (kSupersize);
	addBool (kResizeButtons, false);
	addBool (kMagnifier, false);
	addBool (kDimensions, false);
	addBool (kReview, true);
	// Relies on these tags being consecutive: 15 to 20 are the four filter switches followed by
	// the two list buttons.
	for (int32 tag = kBlacklistAudioPlugNames; tag <= kLoadWhiteList; tag++)
		addBool (tag, false);
	values->addStringValue (nullptr, kBlackListName, kValueNames[kBlackListName]);
	values->addStringValue (nullptr, kWhiteListName, kValueNames[kWhiteListName]);
	values->addStringValue (this, kQuickBlackStrings, kValueNames[kQuickBlackStrings]);
	values->addStringValue (nullptr, kRename, kValueNames[kRename]);
	values->addStringListValue (this, kLanguage, "language");
	values->addBoolValue (this, kCommandDefine, "cmdDefine");
	values->addBoolValue (this, kCommandRefine, "cmdRefine");
	values->addBoolValue (this, kCommandPrevious, "cmdPrevious");
	values->addBoolValue (this, kCommandSetup, "cmdSetup");
}

bool Morrowlex::initialize (const Setup& setup)
{
	// Installing twice would save the tool's own translator as the previous one, and terminate
	// could then not restore the program's.
	if (installed)
		return false;
	translationFile = setup.translationFile;

	// 1. The scheme of the tool's dialogs: the platform's own buttons.
	if (!schemeMade)
	{
		// schemeMade is not reset by terminate, so the scheme is installed once per object, even
		// if the tool is initialized again.
		MorrowlexScheme::install ();
		schemeMade = true;
	}
	// 2. First of the key hooks.
	if (UController* controller = UController::instance ())
		controller->addKeyboardHook (this);

	// 3. The values and the output types.
	createValues ();
	// The value kOutputType exists only if the program offers image types. Code that uses it has
	// to look it up and allow for null, as applyOutputType and runSetupDialog do.
	if (collectOutputTypes ())
	{
		UValue* list = values->addStringListValue (this, kOutputType, kValueNames[kOutputType]);
		if (auto* strings = FCast<UStringListValue> (list))
			for (const FFileType& type : outputTypes)
				strings->appendString (type.getDescription ().text16 ());
		outputType = FFileType (u"tiff", nullptr, u"tif", nullptr);
		FAttributes stored;
		if (loadAttributeSetFile (u"Last Output Type", "Type", stored))
		{
			// The stored type only serves to find an entry of outputTypes. If nothing was stored,
			// it cannot be read or its extension is not offered, the tiff default set above stays.
			FFileType read;
			if (read.loadAttributes (stored))
				if (const FFileType* listed = listedOutputType (read, outputTypes))
					outputType = *listed;
		}
		if (auto* strings = FCast<UStringListValue> (list))
		{
			// The list value selects by position, so the chosen type is found again through its
			// description, the same text that was appended above.
			const int32 index = strings->indexOf (outputType.getDescription ().text16 ());
			if (index >= 0)
				strings->setValue (index);
		}
	}

	// 4 to 6. The languages, one translator each; "us" becomes the
	// process-wide translator.
	UApplication* application = UApplication::getCurrent ();
	auto status = [&] (const char16* text) {
		if (!application)
			return;
		std::u16string line (u"MorrowLex");
		if (text)
			line += std::u16string (u": ") + text;
		application->showStartupStatus (line.c_str ());
	};
	status (nullptr);
	previousTranslator = UTranslator::instance ();
	// A separate flag is needed because the previous translator may itself be null, and terminate
	// has to restore that null too.
	previousTranslatorSaved = true;
	languages.clear ();
	if (UTranslator* global = previousTranslator)
	{
		const int32 count = std::min (global->getLanguageCount (), kMaxLanguages);
		// Codes and names are copied before the loop, so the steps below work on the tool's own
		// strings and not on pointers from the global translator.
		std::vector<std::pair<std::string, std::u16string>> listed;
		for (int32 n = 0; n < count; n++)
			listed.emplace_back (global->getLanguageCodeAt (n) ? global->getLanguageCodeAt (n) : "",
			                     global->getLanguageNameAt (n) ? global->getLanguageNameAt (n) : u"");
		std::u16string refused;
		for (auto& [code, name] : listed)
		{
			if (!isPlainCode (code))
			{
				refused += (refused.empty () ? u"" : u", ") + u16 (code.c_str ());
				continue; // it would name a folder elsewhere
			}
			status (name.c_str ());
			// The name is appended in the same pass that adds the language, and a refused code
			// skips both. The position in the kLanguage value therefore equals the index in
			// languages, which updateFrom relies on when it passes the value to selectLanguage.
			if (auto* shown = FCast<UStringListValue> (values->findValueByTag (kLanguage)))
				shown->appendString (name.c_str ());
			Language language;
			language.code = code;
			// One translator per language keeps the languages loaded side by side, so a switch
			// only changes an index and getMaxStringWidth can run through them while measuring.
			language.translator = std::make_unique<UTranslator> ();
			if (translationFile.empty ())
				language.translator->loadLanguage (code.c_str ());
			else
				language.translator->setLanguage (code.c_str (), translationFile.c_str ());
			languages.push_back (std::move (language));
		}
		if (!refused.empty ())
			runAlert ((u"Morrowlex: language codes left out (only letters, digits, \"-\" and \"_\" name a "
			           u"folder): " + refused).c_str (), 0);
	}
	// -1 means no language: currentTranslator () then returns null and translateText gives texts
	// back unchanged. It stays so here if there is no "us" among the languages.
	currentLanguage = -1;
	UTranslator* english = nullptr;
	for (size_t i = 0; i < languages.size (); i++)
		if (languages[i].code == "us")
		{
			english = languages[i].translator.get ();
			currentLanguage = int32 (i);
			break;
		}
	UTranslator::setInstance (english);
	UTranslator::setLiveTranslationActive (true);

	// 7. The live translator.
	IRealtimeTranslator::instance = this;
	// Until this flag is set terminate returns at once; from here on it undoes the installation.
	installed = true;

	// 8 to 11. The root, the session and the language folders.
	rootFolder = setup.rootFolder;
	// Without a root from the setup and without a home folder, rootFolder stays empty. The tool
	// still runs, but openSession then leaves no session folder and getLanguageFolder returns
	// false.
	if (rootFolder.empty ())
	{
		char8 home[FNPath::kNativePathSize] = {};
		if (SysFolders::get (SysFolders::kHome, home, sizeof (home)))
			rootFolder = std::string (home) + "/Morrowlex";
	}
	if (!rootFolder.empty ())
		makeFolder (rootFolder);
	// Has to come before the language folders, which are made inside the session folder chosen
	// here.
	openSession (setup.askForSession);
	for (int32 n = 0; n < countLanguages (); n++)
	{
		std::string folder;
		getLanguageFolder (n, folder, true);
	}

	// 12, 13. The filters folder and the lists.
	filtersFolder = rootFolder.empty () ? std::string () : rootFolder + "/Filters";
	if (!filtersFolder.empty ())
	{
		makeFolder (filtersFolder);
		if (fileExists (filtersFolder + "/Default White List.xml"))
			loadWhiteList ((filtersFolder + "/Default White List.xml").c_str ());
		if (fileExists (filtersFolder + "/Default Black List.xml"))
			loadBlackList ((filtersFolder + "/Default Black List.xml").c_str ());
	}
	// Needs the values made by createValues, because it reads the filter switches and the quick
	// strings from them.
	applyBlackListOptions ();
	status (u"Done");

	// 14. The tool's skin, and the way in: its commands.
	int32 defined = 0;
	UIDescription* description = UIWizard::instance ().getDescription ();
	if (!description || !description->getDefine ("morrowlex.xml", defined))
		runAlert (u"Morrowlex's XML not detected", 0);
	registerCommands (true);
	return true;
}

void Morrowlex::terminate ()
{
	if (!installed)
		return;
	// Nothing may reach the translators while they go.
	if (IRealtimeTranslator::instance == static_cast<IRealtimeTranslator*> (this))
		IRealtimeTranslator::instance = nullptr;
	if (UController* controller = UController::instance ())
		controller->removeKeyboardHook (this);
	registerCommands (false);
	// The window, the renderers and the menus are dropped along with the translators, so that a
	// later startDefine does not start from state of the earlier installation.
	activeToolWindow = nullptr;
	popupRenderer = nullptr;
	menuBarRenderer = nullptr;
	activeMenu = nullptr;
	menuStack.clear ();
	if (previousTranslatorSaved)
	{
		// The process-wide translator may point into languages (the "us" entry), so the previous
		// one must be back in place before languages.clear () destroys it.
		UTranslator::setInstance (previousTranslator);
		previousTranslatorSaved = false;
	}
	UTranslator::setLiveTranslationActive (false);
	languages.clear ();
	currentLanguage = -1;
	whiteLists.clear ();
	currentWhiteList = -1;
	blackList.reset ();
	quickBlackList.reset ();
	forgetComposed ();
	candidates.clear ();
	// The values are not released here. They live until the destructor or the next createValues,
	// so findValue still answers after terminate.
	installed = false;
}

void Morrowlex::registerCommands (bool on)
{
	GCommandManager& manager = GCommandManager::instance ();
	// An edition that keeps its own table locks the manager against other
	// modules' commands; the tool's are its only way in (present only with
	// the marker folder), so the lock is lifted for them alone.
	const bool locked = manager.isLocked ();
	manager.setFlags (GCommandManager::kLocked, false);
	if (on)
	{
		for (const ToolCommand& command : kCommands)
			manager.addCommand (kCategory, command.name, nullptr, UKeyCode (0, command.virtualKey, kToolModifiers));
		manager.addHandler (this);
	}
	else
	{
		manager.removeHandler (this);
		for (const ToolCommand& command : kCommands)
			manager.removeCommand (kCategory, command.name);
	}
	// Puts back the state read at the start instead of simply locking, so a manager that was open
	// before stays open.
	manager.setFlags (GCommandManager::kLocked, locked);
}

bool Morrowlex::interpretCommand (FMessage* message, bool perform)
{
	auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
	// An action of another category is answered with false, which leaves it to other handlers.
	// Within the category the answer is true whatever the name is.
	if (!action || !(action->getCategory () == ConstString (kCategory)))
		return false;
	const ConstString& name = action->getName ();
	// For "CanInterpret" the answer alone is wanted. Going on would open windows while the program
	// is merely asking whether the command is available.
	if (!perform)
		return true;
	if (name == ConstString ("Define Screenshot"))
		startDefine ();
	else if (name == ConstString ("Previous Screenshots"))
		showPreviousScreenshots ();
	else if (name == ConstString ("Commands Window"))
		openCommandsWindow ();
	else if (name == ConstString ("Setup"))
		runSetupDialog ();
	else if (name == ConstString ("Refine Screenshot"))
	{
		FMessage refine ("RefineScreenshot");
		handleControllerMessage (&refine);
	}
	return true;
}

//------------------------------------------------------------------------
// Sessions and folders
//------------------------------------------------------------------------
void Morrowlex::openSession (bool ask)
{
	// Cleared first, so a session without a root folder ends with an empty path and not with that
	// of an earlier session.
	sessionFolder.clear ();
	if (rootFolder.empty ())
		return;
	FNPath last (FPath::kFolder);
	bool reuse = false;
	if (loadAttributesFile (u"Last Session Path", "Path", &last))
	{
		char8 native[FNPath::kNativePathSize] = {};
		// A stored path is outside input: only a folder inside the root is
		// taken.
		if (last.getNativePath (native) && acceptsSessionFolder (native, rootFolder))
		{
			std::string candidate (native);
			// The trailing separators have to go because the file name of "/r/s/" is empty, and
			// the question below would then show no session name. The size test keeps a lone "/".
			while (candidate.size () > 1 && candidate.back () == '/')
				candidate.pop_back ();
			// Without ask the last session is taken silently. With ask, result 1 is the first
			// button, "Use Last Session", and other results lead to a new session.
			reuse = true;
			if (ask)
			{
				std::u16string message =
				    u"Morrowlex - Last Session Name:\n" + u16 (fileNameOf (candidate).c_str ());
				reuse = runAlert (message.c_str (), 1, u"Use Last Session", u"Create New Session") == 1;
			}
			if (reuse)
				sessionFolder = candidate;
		}
	}
	if (!reuse)
	{
		// Date and time are formatted with the locale's own patterns, so their look differs
		// between systems. sessionFolderName makes one name out of them and the application name.
		const std::time_t now = std::time (nullptr);
		std::tm local {};
		localtime_r (&now, &local);
		char date[64] = {};
		char time[64] = {};
		std::strftime (date, sizeof (date), "%x", &local);
		std::strftime (time, sizeof (time), "%X", &local);
		UApplication* application = UApplication::getCurrent ();
		const char16* appName = application ? application->getApplicationName () : u"";
		const std::u16string name =
		    Morrowlex16::sessionFolderName (appName ? appName : u"", u16 (date), u16 (time));
		sessionFolder = rootFolder + "/" + u8 (name);
	}
	// Runs for both cases; for a reused folder it changes nothing, since create_directories
	// accepts a folder that is already there.
	makeFolder (sessionFolder);
	FNPath path (u16 ((sessionFolder + "/").c_str ()).c_str (), FPath::kFolder);
	// The path is stored for a new and for a reused session alike, so the next start offers the
	// one used last.
	saveAttributesFile (u"Last Session Path", "Path", &path, false);
}

const FFileType* Morrowlex::listedOutputType (const FFileType& stored, const std::vector<FFileType>& listed)
{
	// An empty extension would match a listed type that has none either, so it is refused before
	// the search. The result points into listed and is valid only as long as that vector is
	// unchanged; initialize copies it at once.
	if (stored.getShortExtension ().isEmpty ())
		return nullptr;
	for (const FFileType& type : listed)
		if (type.getShortExtension () == stored.getShortExtension ())
			return &type;
	return nullptr;
}

bool Morrowlex::acceptsSessionFolder (const std::string& native, const std::string& root)
{
	// All three conditions matter: a root must be known, the folder must still exist, and it must
	// lie below the root. Otherwise openSession starts a new session.
	return !root.empty () && folderExists (native) && isInside (native, root);
}

const char8* Morrowlex::getLanguageCode (int32 index) const
{
	// The pointer belongs to the language entry and ends with it, so it must not be kept across
	// terminate.
	return index >= 0 && index < countLanguages () ? languages[size_t (index)].code.c_str () : nullptr;
}

bool Morrowlex::getLanguageFolder (int32 index, std::string& folder, bool create) const
{
	const char8* code = getLanguageCode (index);
	if (!code || sessionFolder.empty () || !isPlainCode (code))
		return false;
	folder = sessionFolder + "/picts." + code;
	if (create && !folderExists (folder))
		makeFolder (folder);
	// The folder is tested again because makeFolder reports no error. True therefore means that
	// the folder exists, whether it was found or just created.
	return folderExists (folder);
}

std::string Morrowlex::setFilePath (const std::string& folder, const std::u16string& name, bool replaceExtension) const
{
	String extension (outputType.getShortExtension ());
	std::u16string ext = extension.text16 () ? extension.text16 () : u"";
	// Only a caller who passes a name with an extension should ask for the replacement; otherwise
	// "Version 1.2" would be cut to "Version 1".
	std::u16string base = replaceExtension ? withoutExtension (name) : name;
	// The whole path within 1023 bytes, the name within a file name's 255.
	const size_t taken = folder.size () + 1 + Morrowlex16::utf8Size (ext) + 1;
	// With a folder of 100 bytes and "tif", taken is 100 + 1 + 3 + 1 = 105 and room is min (918,
	// 251) = 251; name, dot and extension then make 255. With a folder of 900 bytes, the path is
	// the tighter limit: 1023 - 905 = 118. The min with 200 keeps the subtraction from going below
	// zero for a very long extension.
	const size_t room = std::min<size_t> (taken < 1023 ? 1023 - taken : 1, 254 - std::min<size_t> (ext.size (), 200));
	std::u16string safe = Morrowlex16::safeFileName (base, std::max<size_t> (room, 1));
	if (!ext.empty ())
		safe += u"." + ext;
	return folder + "/" + u8 (safe);
}

//------------------------------------------------------------------------
// Values
//------------------------------------------------------------------------
UValue* Morrowlex::findValue (const char8* name)
{
	return values ? values->findValue (name) : nullptr;
}

int32 Morrowlex::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("RefineScreenshot"))
	{
		// Refining starts in the first language, and the language is switched even if a tool
		// window is already open; only the opening is skipped then. Unlike startDefine, this
		// leaves captureRect and the marked areas as they are.
		selectLanguage (0);
		if (!activeToolWindow)
			MorrowlexDefineWindow::open (this);
		return 1;
	}
	if (message->hasId ("MorrowlexCreateSet"))
	{
		createScreenshotSet ();
		return 1;
	}
	const bool perform = message->hasId ("Interpret");
	// The command manager's two questions share one path: "CanInterpret" asks, "Interpret" also
	// acts. An unknown message gives 0.
	if (perform || message->hasId ("CanInterpret"))
		return interpretCommand (message, perform) ? 1 : 0;
	return 0;
}

void Morrowlex::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	// Only message 1 from a value is handled. Other senders and other messages are ignored, as is
	// a call without a value container.
	if (!value || message != 1 || !values)
		return;
	const int32 tag = value->getTag ();
	switch (tag)
	{
		case kName:
			if (auto* list = FCast<UStringListValue> (values->findValueByTag (kList)))
			{
				String text;
				values->getText (kName, text);
				// The name field and the list follow each other: typing a name that is in the list
				// selects it, and choosing from the list fills in the name. A name that is not
				// listed leaves the selection alone.
				const int32 index = list->indexOf (text.text16 ());
				if (index >= 0)
					list->setValue (index);
			}
			break;
		case kList:
			if (auto* list = FCast<UStringListValue> (values->findValueByTag (kList)))
				if (const char16* chosen = list->getStringAt (list->getIntValue ()))
					values->setTextWithTarget (kName, chosen, false);
			break;
		case kShift:
		case kCommand:
		case kAlternate: {
			// Each key has its own bit: shift 1, alternate 2, command 4. Shift and command
			// together give 5, and switching shift off again leaves 4.
			const int32 bit = tag == kShift ? 1 : tag == kCommand ? 4 : 2;
			if (value->getIntValue () != 0)
				modifiers |= bit;
			else
				modifiers &= ~bit;
			break;
		}
		case kLoadBlackList: selectBlackList (); break;
		case kLoadWhiteList: selectWhiteList (); break;
		case kLanguage: selectLanguage (value->getIntValue ()); break;
		case kCommandDefine: startDefine (); break;
		case kCommandRefine: {
			FMessage refine ("RefineScreenshot");
			handleControllerMessage (&refine);
			break;
		}
		case kCommandPrevious: showPreviousScreenshots (); break;
		case kCommandSetup: runSetupDialog (); break;
		default: break;
	}
}

//------------------------------------------------------------------------
// Translation
//------------------------------------------------------------------------
UTranslator* Morrowlex::currentTranslator () const
{
	return currentLanguage >= 0 && currentLanguage < countLanguages () ?
	           languages[size_t (currentLanguage)].translator.get () :
	           nullptr;
}

UTranslator* Morrowlex::currentWhiteTranslator () const
{
	return currentWhiteList >= 0 && currentWhiteList < int32 (whiteLists.size ()) ?
	           whiteLists[size_t (currentWhiteList)].translator.get () :
	           nullptr;
}

const char16* Morrowlex::translateText (const char16* text)
{
	if (!text)
		return nullptr;
	// Empty and one-character texts are returned before any lookup. Digits, signs and key letters
	// drawn singly thus keep their form and cost nothing.
	if (text[0] == 0 || text[1] == 0)
		return text;
	if (!Morrowlex16::hasLetter (text))
		return text;
	// The black lists come first and win over the white list: a text found in one of them is shown
	// untouched in each language.
	if (translatorKnows (quickBlackList.get (), text) || translatorKnows (blackList.get (), text))
		return text;
	// A white list entry overrides the language's own translation. Its translator answers null for
	// a missing text, which is what lets the search go on below.
	if (UTranslator* white = currentWhiteTranslator ())
		if (const char16* found = white->translate (text))
			return found;
	UTranslator* language = currentTranslator ();
	if (!language)
		return text;
	// A composed text met before: what the fallback made of it.
	if (Composed* known = composedTexts (); known && !known->made.empty ())
		if (auto hit = known->made.find (std::u16string_view (text)); hit != known->made.end ())
			return hit->second;
	const char16* found = language->translate (text);
	// A translator may hand back the text itself or an equal one when it knows nothing better.
	// Only a different text counts as found; otherwise the composed forms are tried.
	if (found && found != text && std::u16string_view (found) != std::u16string_view (text))
		return found;
	const char8* code = getLanguageCode (currentLanguage);
	// For "us" the untranslated text is already the right one, so the search for templates is
	// spared.
	if (code && std::strcmp (code, "us") == 0)
		return text;
	const char16* composed = translateComposite (text);
	return composed ? composed : text;
}

const char16* Morrowlex::translateComposite (const char16* text)
{
	UTranslator* language = currentTranslator ();
	const char8* code = getLanguageCode (currentLanguage);
	if (!language || !code)
		return nullptr;
	Composed* known = composedTexts ();
	// A text that matched no template before is not tried again, since the matching below walks
	// through the whole candidate list. The record of misses is kept per language.
	if (!known || known->misses.find (std::u16string_view (text)) != known->misses.end ())
		return nullptr;
	const std::u16string whole (text);
	// Candidates: the pairs whose source starts like the text (its first
	// word, or its first character when that is no letter), the longest
	// first so that the most specific template wins.
	size_t lead = 0;
	// "Track 12" gives the prefix "Track". A text that starts with a quotation mark stops at once
	// with lead 0, and its first character then becomes the prefix. translateText has already sent
	// back empty texts, so there is a first character.
	while (lead < whole.size () && whole[lead] != u' ' && whole[lead] != u'"' && whole[lead] != u'[' &&
	       whole[lead] != u'%' && !(whole[lead] >= u'0' && whole[lead] <= u'9'))
		lead++;
	if (lead == 0)
		lead = 1;
	const std::u16string prefix = whole.substr (0, lead);
	// candidates runs parallel to languages: the same index means the same language. The candidate
	// list for a prefix is built once per language and reused for later texts that start alike.
	if (candidates.size () < languages.size ())
		candidates.resize (languages.size ());
	auto& listedFor = candidates[size_t (currentLanguage)];
	auto listed = listedFor.find (prefix);
	if (listed == listedFor.end ())
	{
		std::vector<std::pair<std::u16string, std::u16string>> found;
		// The unique_ptr takes over the vector the translator returns. The strings are copied out
		// of it, so the kept list does not depend on the translator's storage when translations
		// are added later.
		std::unique_ptr<std::vector<std::pair<const char16*, const char16*>>> pairs (
		    language->findEntriesByPrefix (prefix.c_str ()));
		if (pairs)
			for (const auto& [source, translation] : *pairs)
				if (source && translation)
					found.emplace_back (source, translation);
		// With the sources "Insert" and "Insert Slot", a text starting with "Insert Slot" meets
		// the longer one first. The sort is stable, so sources of equal length keep the
		// translator's order.
		std::stable_sort (found.begin (), found.end (),
		                  [] (const auto& a, const auto& b) { return a.first.size () > b.first.size (); });
		listed = listedFor.emplace (prefix, std::move (found)).first;
	}
	if (!listed->second.empty ())
	{
		// Turns "no translation" into null. The matchers could not otherwise tell a piece that was
		// translated from one that came back unchanged.
		Morrowlex16::Lookup lookup = [language] (const char16* piece) -> const char16* {
			const char16* found = language->translate (piece);
			return found && std::u16string_view (found) != std::u16string_view (piece) ? found : nullptr;
		};
		auto keys = [this] (const std::u16string& core, std::u16string& out) { return lookupKeyText (core, out); };
		for (const auto& [s, t] : listed->second)
		{
			std::u16string result;
			int32 matcher = -1;
			// The order of the tests decides: the first matcher that accepts the pair wins, and
			// the candidates behind it are not looked at. The number it leaves in matcher also
			// selects the buffer.
			if (Morrowlex16::matchPrefix (whole, s, t, lookup, keys, result))
				matcher = 0;
			else if (Morrowlex16::matchNumbers (whole, s, t, result))
				matcher = 1;
			else if (Morrowlex16::matchQuoted (whole, s, t, result))
				matcher = 2;
			else if (Morrowlex16::matchPlaceholder (whole, s, t, lookup, result))
				matcher = 3;
			if (matcher < 0)
				continue;
			// There is one buffer per matcher, and the next hit of the same matcher overwrites it.
			// A pointer to it is therefore good only for a short time.
			char16* buffer = matchBuffers[matcher];
			Morrowlex16::copyToBuffer (result, buffer);
			// Found directly from now on.
			language->addTranslation (text, code, buffer);
			const char16* kept = language->translate (text);
			// Returns the translator's lasting copy if it really holds the new text. If not, the
			// caller gets the buffer and nothing is remembered, because a pointer to the buffer
			// would soon show another text.
			if (!kept || std::u16string_view (kept) != std::u16string_view (buffer))
				return buffer;
			// The limits here and for the misses keep endlessly changing texts, such as counters,
			// from filling the memory. Clearing loses nothing but time, as the texts are simply
			// worked out again.
			if (known->made.size () > 200000)
				known->made.clear ();
			known->made.emplace (whole, kept);
			return kept;
		}
	}
	if (known->misses.size () > 100000)
		known->misses.clear ();
	known->misses.insert (whole);
	return nullptr;
}

void Morrowlex::forgetComposed ()
{
	composed.clear ();
}

Morrowlex::Composed* Morrowlex::composedTexts ()
{
	if (currentLanguage < 0 || currentLanguage >= countLanguages ())
		return nullptr;
	// Grown on demand so that it has an entry for each language. The returned pointer must not be
	// kept across terminate or forgetComposed, which empty the vector.
	if (composed.size () < languages.size ())
		composed.resize (languages.size ());
	return &composed[size_t (currentLanguage)];
}

bool Morrowlex::lookupKeyText (const std::u16string& text, std::u16string& out)
{
	UKeyCode key;
	key.fromString (text.c_str (), false);
	// The text is read as a key in one form and, if that gives no key, in the other. Whether
	// either succeeded is passed on to translateKeyText, which makes the final decision.
	if (key.isNull ())
		key.fromString (text.c_str (), true);
	UTranslator* language = currentTranslator ();
	Morrowlex16::Lookup lookup = [language] (const char16* piece) -> const char16* {
		if (!language)
			return nullptr;
		const char16* found = language->translate (piece);
		return found && std::u16string_view (found) != std::u16string_view (piece) ? found : nullptr;
	};
	std::u16string result;
	if (!Morrowlex16::translateKeyText (text, !key.isNull (), lookup, result))
		return false;
	keyText = String (result.c_str ());
	out = result;
	return true;
}

const char16* Morrowlex::translateDrawnText (UDrawDevice* device, const char16* text, const URect& rect)
{
	if (!text)
		return nullptr;
	// Without marked areas, or outside of defining and capturing, position does not matter and the
	// text is translated like any other.
	if (markedRects.empty () || (mode != kDefining && mode != kCapturing))
		return translateText (text);
	auto* physical = FCast<UPhysicalDrawDevice> (device);
	UWindow* window = physical ? physical->getWindow () : nullptr;
	if (!window)
		return text;
	// The marked areas are compared in screen coordinates, while the text comes with a rectangle
	// in window coordinates, so both corners are converted first.
	UPoint topLeft (rect.left, rect.top);
	UPoint bottomRight (rect.right, rect.bottom);
	window->localToScreen (topLeft);
	window->localToScreen (bottomRight);
	const URect onScreen (topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
	for (const URect& marked : markedRects)
	{
		// A real overlap in both directions is needed; a text that merely touches the edge of a
		// marked area is still translated. Inside an area the original text stays, and while
		// defining it is also drawn in another colour.
		if (onScreen.overlapWidth (marked) > 0 && onScreen.overlapHeight (marked) > 0)
		{
			if (mode == kDefining)
			{
				UFont font (device->getFont ());
				font.setColor (UColor (13));
				device->setFont (font);
			}
			return text;
		}
	}
	return translateText (text);
}

const char16* Morrowlex::noteTooltip (const char16* text, UView* view, const UPoint& where)
{
	// Nothing is recorded while a tool window is open, so tooltips of the tool's own window cannot
	// replace the one that was showing before. startDefine later uses the text and the position.
	if (!activeToolWindow)
	{
		tooltipText = String (text ? text : u"");
		UPoint p (where);
		if (view)
			view->localToScreen (p);
		tooltipPosition = p;
	}
	return translateText (text);
}

const char16* Morrowlex::noteFeedback (const char16* text, UView* view, const UPoint& where)
{
	if (!activeToolWindow)
	{
		if (!text || !text[0])
		{
			// A short gap between feedback texts keeps the last one.
			if (++emptyFeedbackCount >= 10)
				feedbackText = String (u"");
		}
		else
		{
			emptyFeedbackCount = 0;
			feedbackText = String (text);
			UPoint p (where);
			if (view)
				view->localToScreen (p);
			feedbackPosition = p;
		}
	}
	return translateText (text);
}

void Morrowlex::beginMenu (UMenu* menu)
{
	// startDefine looks at activeMenu to decide whether a popup renderer is needed. The title is
	// copied here and stays available after endMenu.
	activeMenu = sharePtr (menu);
	menuStack.clear ();
	if (menu)
	{
		menuStack.push_back (menu);
		menuTitle = menu->getTitle ();
	}
}

void Morrowlex::endMenu ()
{
	activeMenu = nullptr;
	menuStack.clear ();
}

int32 Morrowlex::getStringWidth (const UFont& font, const char16* text)
{
	// With supersize on, the layout gets the width of the longest translation, so a control keeps
	// its size when the language changes.
	if (supersize && supersize->getIntValue () != 0)
		return getMaxStringWidth (font, text);
	return font.getStringWidth (translateText (text));
}

void Morrowlex::getStringExtent (const UFont& font, const char16* text, URect& bounds)
{
	if (supersize && supersize->getIntValue () != 0)
	{
		// Height and vertical position come from the untranslated text; only the width is
		// replaced, measured from a left edge of 0.
		font.getStringBounds (text, bounds);
		bounds.left = 0;
		bounds.right = getMaxStringWidth (font, text);
		return;
	}
	font.getStringBounds (translateText (text), bounds);
}

int32 Morrowlex::getMaxStringWidth (const UFont& font, const char16* text)
{
	if (!text)
		return 0;
	// translateText reads currentLanguage, so the loop has to set it and put it back before
	// returning. Widths of 40, 55 and 48 give 55; without languages the result is 0.
	const int32 saved = currentLanguage;
	const int32 savedWhite = currentWhiteList;
	int32 widest = 0;
	for (int32 n = 0; n < countLanguages (); n++)
	{
		currentLanguage = n;
		const int32 width = font.getStringWidth (translateText (text));
		if (width > widest)
			widest = width;
	}
	currentLanguage = saved;
	currentWhiteList = savedWhite;
	return widest;
}

bool Morrowlex::selectLanguage (int32 index)
{
	// An index out of range leaves the whole state untouched and returns false. The translator
	// must exist as well, since the later steps draw with it.
	const char8* code = index >= 0 && index < kMaxLanguages ? getLanguageCode (index) : nullptr;
	if (!code || !languages[size_t (index)].translator)
		return false;
	currentLanguage = index;
	// The white list is found by language code, not by index, because loadWhiteList leaves out
	// languages without entries and the two vectors can differ in length.
	currentWhiteList = -1;
	for (size_t i = 0; i < whiteLists.size (); i++)
		if (whiteLists[i].code == code)
			currentWhiteList = int32 (i);
	if (UValue* shown = values ? values->findValueByTag (kLanguage) : nullptr)
		shown->setValue (index);
	// Runs once language and white list are both set: the dependents, the titles and the redraw
	// all ask translateText and would otherwise still get the old language.
	LanguageDependents::notifyAll ();
	retitleWindows ();
	redrawAllWindows ();
	return true;
}

bool Morrowlex::selectLanguageKeepingTooltip (int32 index)
{
	// The view is fetched before the switch, which redraws the windows. Afterwards its tooltip is
	// asked for anew and shown in the new language.
	UView* view = UToolTipHandler::instance ().getCurrentView ();
	if (!selectLanguage (index))
		return false;
	if (view)
		if (UWindow* window = view->getWindow ())
			if (IPlatformWindow* platform = window->getPlatformWindow ())
			{
				String text;
				view->getTooltip (text);
				if (!text.isEmpty ())
					platform->showToolTip (view, translateText (text.text16 ()));
			}
	return true;
}

void Morrowlex::retitleWindows ()
{
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return;
	auto retitle = [this] (UView& view) {
		// The translation starts from the first name, not the shown one: after "File" has become
		// "Datei", only "File" leads to the French text. Views whose name does not change are not
		// redrawn.
		const String first = initialTitle (view, view.getName ().text16 ());
		const char16* shown = translateText (first.text16 ());
		if (shown && std::u16string_view (shown) != std::u16string_view (view.getName ().text16 ()))
		{
			view.setName (shown);
			view.invalidate ();
		}
	};
	const bool buttonsToo = values && values->getIntValue (kResizeButtons) != 0;
	// Windows and their text buttons first.
	for (int32 i = 0; i < desktop->countWindows (); i++)
		if (UWindow* window = desktop->getWindowAt (i))
		{
			const String first = initialTitle (*window, window->getTitle ());
			const char16* shown = translateText (first.text16 ());
			window->setTitle (shown ? shown : first.text16 ());
			forEachView (window, [&] (UView* view) {
				if (FCast<UTextButton> (view))
					retitle (*view);
			});
		}
	// Then each window's controls and labels.
	for (int32 i = 0; i < desktop->countWindows (); i++)
		if (UWindow* window = desktop->getWindowAt (i))
			forEachView (window, [&] (UView* view) {
				if (FCast<UTextButton> (view) && !buttonsToo)
					return;
				if ((FCast<UControl> (view) || FCast<ULabel> (view)) && !view->getName ().isEmpty ())
					retitle (*view);
			});
}

namespace {

/** The platform's menus show their titles in the language now current. */
void refreshMenu (UMenu* menu)
{
	if (!menu)
		return;
	// The menu itself is updated before its submenus. The test sub != menu keeps a menu that names
	// itself as submenu from recursing without end.
	if (IPlatformMenu* platform = menu->getPlatformMenu ())
		platform->updateMenu (menu);
	for (int32 i = 0; i < menu->countItems (); i++)
		if (UMenuItem* item = menu->getItem (i))
			if (UMenu* sub = item->getSubMenu (); sub && sub != menu)
				refreshMenu (sub);
}

} // namespace

void Morrowlex::redrawAllWindows ()
{
	if (UController* controller = UController::instance ())
		if (UMenuBar* bar = controller->getMenuBar ())
		{
			if (IPlatformMenu* platform = bar->getPlatformMenu ())
				platform->updateMenu (nullptr);
			for (int32 i = 0; i < bar->countMenus (); i++)
				refreshMenu (bar->getMenu (i));
		}
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return;
	for (int32 i = 0; i < desktop->countWindows (); i++)
		if (UWindow* window = desktop->getWindowAt (i))
		{
			window->invalidate ();
			// invalidate only marks the window, whereas redrawNow paints at once, so the screen
			// shows the new language when selectLanguage returns. Closed windows are left out.
			if (IPlatformWindow* platform = window->isOpen () ? window->getPlatformWindow () : nullptr)
				platform->redrawNow ();
		}
}

//------------------------------------------------------------------------
// White and black lists
//------------------------------------------------------------------------
bool Morrowlex::loadWhiteList (const char8* nativePath)
{
	// The old list goes first, so a file that yields nothing ends with no white list rather than
	// the old one. The values must exist already, because the name shown is cleared here.
	currentWhiteList = -1;
	whiteLists.clear ();
	forgetComposed ();
	values->setText (kWhiteListName, u"");
	for (int32 n = 0; n < countLanguages (); n++)
	{
		Language list;
		list.code = languages[size_t (n)].code;
		list.translator = std::make_unique<UTranslator> ();
		// Null for a missing text is what makes translateText fall through to the language's own
		// translator.
		list.translator->setNullForMissing (true);
		list.translator->setLanguage (list.code.c_str (), nativePath);
		// A language without entries in the file gets no list, so whiteLists can be shorter than
		// languages.
		if (list.translator->hasTranslations ())
			whiteLists.push_back (std::move (list));
	}
	if (!whiteLists.empty ())
		values->setText (kWhiteListName, u16 (std::filesystem::path (nativePath).stem ().string ().c_str ()).c_str ());
	// Assigns currentWhiteList for the language by its code and repaints, so the new list is
	// visible at once.
	selectLanguage (0);
	return !whiteLists.empty ();
}

bool Morrowlex::loadBlackList (const char8* nativePath, bool* toldLanguages)
{
	if (toldLanguages)
		*toldLanguages = false;
	// As with the white list, the old one is dropped before loading, so a failure leaves no black
	// list.
	blackList.reset ();
	forgetComposed ();
	values->setText (kBlackListName, u"");
	auto list = std::make_unique<UTranslator> ();
	list->setNullForMissing (true);
	// Black lists are read as "us" alone. Their translations are not used: being listed is enough
	// for a text to stay untouched.
	list->setLanguage ("us", nativePath);
	if (list->getLanguageCount () != 1)
	{
		// The wrong number of languages is reported but does not stop the loading. toldLanguages
		// lets the caller know, so that selectBlackList does not show a second alert for the same
		// file.
		runAlert (u"Blacklists should have only one defined language", 0);
		if (toldLanguages)
			*toldLanguages = true;
	}
	if (!list->hasTranslations ())
		return false;
	blackList = std::move (list);
	values->setText (kBlackListName, u16 (std::filesystem::path (nativePath).stem ().string ().c_str ()).c_str ());
	return true;
}

namespace {

/** A translation file chosen in the filters folder (empty: cancelled). */
std::string chooseListFile (const char16* title, const std::string& folder)
{
	FFileType type (u"Translation XML", nullptr, u"xml", nullptr);
	FNPath start (u16 ((folder + "/").c_str ()).c_str (), FPath::kFolder);
	auto selector = adoptPtr (new UFileSelector (UFileSelector::kOpenFile, title, type, &start));
	if (selector->run () < 1)
		return std::string ();
	char8 native[FNPath::kNativePathSize] = {};
	FNPath* chosen = selector->getResultPath (0);
	return chosen && chosen->getNativePath (native) ? std::string (native) : std::string ();
}

/** A chosen list file that holds no texts for the list, told once. */
void tellListUnused (const std::string& nativePath, const char16* kind)
{
	const std::u16string name = u16 (std::filesystem::path (nativePath).filename ().string ().c_str ());
	const std::u16string text = u"\u201C" + name + u"\u201D holds no translations the " + kind +
	                            u" list can use, so no " + kind + u" list is loaded.";
	runAlert (text.c_str (), 0);
}

} // namespace

void Morrowlex::selectWhiteList ()
{
	const std::string chosen = chooseListFile (u"Select White List", filtersFolder);
	if (!chosen.empty ())
	{
		if (!loadWhiteList (chosen.c_str ()))
			tellListUnused (chosen, u"white");
		return;
	}
	// Cancelling the file selector means "no list": the loaded white list is removed. No composed
	// texts need forgetting, as translateText asks the white list before them.
	whiteLists.clear ();
	currentWhiteList = -1;
	values->setText (kWhiteListName, u"");
}

void Morrowlex::selectBlackList ()
{
	const std::string chosen = chooseListFile (u"Select Black List", filtersFolder);
	if (!chosen.empty ())
	{
		bool told = false;
		if (!loadBlackList (chosen.c_str (), &told) && !told)
			tellListUnused (chosen, u"black");
		return;
	}
	blackList.reset ();
	values->setText (kBlackListName, u"");
}

void Morrowlex::applyBlackListOptions ()
{
	static const char8* const kFilters[] = {"Inserts", "Synths", "MidiPlugs", "MIDIPorts"};
	auto collected = adoptPtr (new CmArray);
	collected->ownership = CmContainer::kOwns;
	// The position in kFilters matches the tag: kBlacklistAudioPlugNames + 0 belongs to "Inserts",
	// and + 3 to "MIDIPorts". The order here must follow the order of the tags.
	for (int32 i = 0; i < 4; i++)
		if (values->getIntValue (kBlacklistAudioPlugNames + i) != 0)
			TranslationFilters::collect (kFilters[i], *collected);
	std::vector<std::u16string> texts;
	for (int32 i = 0; i < collected->size (); i++)
		if (auto* text = FCast<CmString> (collected->at (i)))
			if (text->text16 ())
				texts.emplace_back (text->text16 ());
	String quick;
	values->getText (kQuickBlackStrings, quick);
	if (!quick.isEmpty ())
	{
		std::u16string all (quick.text16 ());
		size_t start = 0;
		// Splits at commas and trims each piece: "Foo, Bar ,,Baz" gives "Foo", "Bar" and "Baz".
		// Blanks inside a piece stay. At the last piece end is the size of the text, so start goes
		// one past it and the loop stops.
		while (start <= all.size ())
		{
			size_t end = all.find (u',', start);
			if (end == std::u16string::npos)
				end = all.size ();
			std::u16string piece = all.substr (start, end - start);
			auto blank = [] (char16 c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
			while (!piece.empty () && blank (piece.front ()))
				piece.erase (piece.begin ());
			while (!piece.empty () && blank (piece.back ()))
				piece.pop_back ();
			if (!piece.empty ())
				texts.push_back (piece);
			start = end + 1;
		}
	}
	forgetComposed ();
	if (texts.empty ())
	{
		quickBlackList.reset ();
		return;
	}
	if (!quickBlackList)
	{
		quickBlackList = std::make_unique<UTranslator> ();
		quickBlackList->setNullForMissing (true);
		quickBlackList->setLanguage ("us", nullptr);
	}
	// The "-" only has to be something other than null, because translatorKnows asks whether there
	// is an entry at all. It is not shown.
	for (const std::u16string& text : texts)
		quickBlackList->addTranslation (text.c_str (), "us", u"-");
}

//------------------------------------------------------------------------
// Keys and windows
//------------------------------------------------------------------------
bool Morrowlex::onKeyDown (const UKeyCode& key)
{
	// While a tool window is open it gets every key, and the hook answers true, whether the window
	// had a use for the key or not. Otherwise the keys go on to the program.
	if (!activeToolWindow)
		return false;
	activeToolWindow->onKeyDown (key);
	return true;
}

void Morrowlex::forgetWindow (UWindow* window)
{
	// Only the window that is recorded clears the pointer, so a late call from another window
	// cannot detach the one now open.
	if (window && activeToolWindow == window)
		activeToolWindow = nullptr;
}

void Morrowlex::openCommandsWindow ()
{
	IPtr<UBaseView> view = adoptPtr (UIWizard::current ().createTemplateView ("MorrowlexCommandsWindow", this));
	if (!view)
		return;
	UDesktop* desktop = UDesktop::instance ();
	UWindow* owner = desktop ? desktop->getMainWindow () : nullptr;
	view->setWindowType (UBaseView::kPanel, true, true, owner);
}

bool Morrowlex::openDefineWindow ()
{
	// Opens the window with what is already there, while startDefine first sets the capture area,
	// marks and menu state anew.
	selectLanguage (0);
	return MorrowlexDefineWindow::open (this) != nullptr;
}

bool Morrowlex::startDefine ()
{
	if (activeToolWindow)
		return false;
	selectLanguage (0);
	captureRect = URect (0, 0, -1, -1);
	markedRects.clear ();
	if (UDesktop* desktop = UDesktop::instance ())
	{
		int32 x = 0, y = 0;
		if (desktop->getMousePosition (x, y) == kResultOk)
			mousePosition = UPoint (x, y);
	}
	pointerImage = nullptr;
	// The popup renderer is made only if a menu was open when the command came. If not, the
	// pointer is cleared, so that no renderer from an earlier run is left.
	popupRenderer = activeMenu ? adoptPtr (new PopupRenderer (this)) : nullptr;
	UController* controller = UController::instance ();
	UMenuBar* bar = controller ? controller->getMenuBar () : nullptr;
	menuBarRenderer = bar ? adoptPtr (new MenuBarRenderer (this)) : nullptr;
	menuBarPosition = menuBarScreenPosition (bar);
	if (menuBarRenderer)
		menuBarRenderer->layout ();
	if (!menuStack.empty ())
		popupPosition = UPoint (-3, -3);
	// The remembered tooltip is kept only if pointerPosition is still close to it. For a tooltip
	// at (100, 100) the area runs from 70 to 130 both ways, so a pointer at (140, 100) drops the
	// text.
	URect near (tooltipPosition.x - 30, tooltipPosition.y - 30, tooltipPosition.x + 30, tooltipPosition.y + 30);
	if (!near.contains (pointerPosition))
		tooltipText = String (u"");
	return MorrowlexDefineWindow::open (this) != nullptr;
}

bool Morrowlex::showPreviousScreenshots ()
{
	// Refused while the tool is in another mode, so that looking at old screenshots does not cut
	// into a definition or a capture.
	if (mode != kIdle)
		return false;
	return MorrowlexBygoneWindow::open (this) != nullptr;
}

bool Morrowlex::runSetupDialog ()
{
	UDesktop* desktop = UDesktop::instance ();
	// A second modal dialog is not opened over the first; the call then returns false, the same as
	// for Cancel.
	if (desktop && desktop->findWindowByType (UWindow::kModalDialog))
		return false;
	// The dialog's controls change the settings as they are used: Cancel
	// puts back what they were (it kept every change, only not applied).
	// The list buttons act at once and stay done.
	std::vector<std::pair<int32, int32>> kept;
	for (int32 tag = kPointers; tag <= kBlacklistMIDIPortNames; tag++)
		if (tag != kSupersize)
			kept.emplace_back (tag, values->getIntValue (tag));
	if (values->findValueByTag (kOutputType))
		kept.emplace_back (kOutputType, values->getIntValue (kOutputType));
	String quick;
	values->getText (kQuickBlackStrings, quick);
	if (!runTemplateDialog ("MorrowlexSetupDialog", static_cast<IController*> (this), 0, nullptr))
	{
		// Only values that differ are written back, and with a notification, so that state derived
		// in updateFrom, such as the modifier bits, follows the restored value.
		for (const auto& [tag, value] : kept)
			if (values->getIntValue (tag) != value)
				values->setIntValueAndNotify (tag, value);
		values->setText (kQuickBlackStrings, quick.text16 () ? quick.text16 () : u"");
		return false;
	}
	// Filter switches, quick strings and output type take effect only here, after the dialog was
	// confirmed. That is why putting back the plain values is enough on Cancel.
	applyBlackListOptions ();
	applyOutputType ();
	return true;
}

//------------------------------------------------------------------------
// Output types
//------------------------------------------------------------------------
bool Morrowlex::collectOutputTypes ()
{
	outputTypes.clear ();
	auto types = adoptPtr (new CmArray);
	UImageFiles::collectImageFileTypes (*types, true);
	// Walks the list from its end, so outputTypes has the reverse order, and of several types with
	// the same description the last one is kept. Unique descriptions matter because findOutputType
	// searches by them.
	for (int32 i = types->size () - 1; i >= 0; i--)
		if (auto* type = FCast<FFileType> (types->at (i)))
		{
			bool known = false;
			for (const FFileType& have : outputTypes)
				known = known || have.getDescription () == type->getDescription ();
			if (!known)
				outputTypes.push_back (*type);
		}
	return !outputTypes.empty ();
}

const FFileType* Morrowlex::findOutputType (const char16* description) const
{
	if (!description)
		return nullptr;
	for (const FFileType& type : outputTypes)
		if (type.getDescription () == ConstString (description))
			return &type;
	return nullptr;
}

void Morrowlex::applyOutputType ()
{
	auto* list = FCast<UStringListValue> (values ? values->findValueByTag (kOutputType) : nullptr);
	if (!list)
		return;
	// The list value holds descriptions, so the type is found by the selected text. Without a
	// valid selection the current type stays and nothing is stored.
	const FFileType* chosen = findOutputType (list->getStringAt (list->getIntValue ()));
	if (!chosen)
		return;
	outputType = *chosen;
	FAttributes stored;
	outputType.storeAttributes (stored);
	saveAttributeSetFile (u"Last Output Type", "Type", stored, false);
}

//------------------------------------------------------------------------
// Colours
//------------------------------------------------------------------------
const UColor& Morrowlex::colorByName (const char8* text)
{
	// The reference returned leads to one shared object that the next call overwrites. A caller
	// that needs two colours at a time has to copy the first.
	static UColor shared;
	UColor::parse (text, shared);
	return shared;
}
