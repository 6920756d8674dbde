/*
 * Turns skin files, packs, streams and texts into the UIDescription a UIWizard owns, and answers
 * lookups of flags, values, colours and bitmaps against it. File loads run through openSkin,
 * loadSkin and readFile, which parses one file and merges its includes recursively; texts and
 * streams are parsed directly. A new skin goes through installLoaded and setDescription, which
 * deletes the old description, while added texts are merged into the present one. The wizard is
 * handed to the parser as its context, so its flags and variables must be set before a load. The
 * current wizard, the hooks and the skin manager are process-wide, and installServices connects
 * the application to them.
 */
#include "ui/skins/uiwizard.h"
#include "ui/skins/uiscript.h"

#include "storage/ffilesystem.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fskinmanager.h"
#include "storage/fvfilesystem.h"
#include "storage/fresourcearchive.h"
#include "storage/fstream.h"
#include "ui/app/uiservices.h"
#include "ui/controllers/icontroller.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/uskindependent.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uguivalues.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uidescription.h"
#include "ui/translation/utranslator.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

// Include files nest at most this deep: the skin file is depth 0, a file at
// depth 3 is refused and fails the load (a cycle of includes ends here).
constexpr int32 kMaxIncludeDepth = 3;

// A fixed set instead of std::isspace, so the answer depends on no locale and bytes above 127 of a
// UTF-8 name are plain non-blanks.
bool isBlank (char8 c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "a/b/skin.xml" gives "a/b" and "skin.xml" gives an empty string, which resolveSkinFile reads as
// the root of the file system.
std::string folderOf (const std::string& file)
{
	const size_t slash = file.rfind ('/');
	return slash == std::string::npos ? std::string () : file.substr (0, slash);
}

} // namespace

namespace {

// A reference to the pointer, so the constructor, the destructor and setCurrent all write the same
// slot. Being a local static, it is ready even when a wizard is constructed during static
// initialisation.
UIWizard*& currentWizard ()
{
	static UIWizard* wizard = nullptr;
	return wizard;
}

// Stays true after the first wizard is gone. A wizard made later therefore does not become current
// by being constructed; it needs setCurrent.
bool& firstWizardMade ()
{
	static bool made = false;
	return made;
}

} // namespace

UIWizard::UIWizard ()
{
	// The first wizard made becomes the current one.
	if (!firstWizardMade ())
	{
		firstWizardMade () = true;
		currentWizard () = this;
	}
}

UIWizard::~UIWizard ()
{
	// Keeps current() from answering a destroyed wizard: with the slot null it falls back to
	// instance(). A different current wizard is left in place.
	if (currentWizard () == this)
		currentWizard () = nullptr;
}

UBitmap* UIWizard::findCurrentBitmap (const char8* name)
{
	UIDescription* skin = current ().getDescription ();
	return skin && name ? skin->getBitmap (name) : nullptr;
}

UIWizard& UIWizard::current ()
{
	// If instance() constructs the application's wizard here and it is the first one made, its
	// constructor also fills the slot; the answer is the same object either way.
	return currentWizard () ? *currentWizard () : instance ();
}

UIWizard* UIWizard::setCurrent (UIWizard* wizard)
{
	// A caller that switches wizards for a while keeps the answer and passes it back afterwards.
	// Null is a valid answer and restores the fallback to instance().
	return std::exchange (currentWizard (), wizard);
}

UIWizard& UIWizard::instance ()
{
	static UIWizard wizard;
	return wizard;
}

//------------------------------------------------------------------------
// Flags and conditions
//------------------------------------------------------------------------

void UIWizard::defineFlag (const char8* name)
{
	// A flag is stored at most once, so a single undefineFlag removes it however often it was
	// defined. "MAC" is kept out of the list, so clearFlags and undefineFlag cannot take it away.
	if (name && std::strcmp (name, "MAC") != 0 && !isFlagDefined (name))
		flags.emplace_back (name);
}

void UIWizard::undefineFlag (const char8* name)
{
	auto at = std::find (flags.begin (), flags.end (), name ? name : "");
	if (at != flags.end ())
		flags.erase (at);
}

bool UIWizard::isFlagDefined (const char8* name) const
{
	if (!name)
		return false;
	return std::strcmp (name, "MAC") == 0 || std::find (flags.begin (), flags.end (), name) != flags.end ();
}

namespace {

// The controller at the end of a "a/b/name" path (words trimmed, empty ones
// dropped) and the last word; null when a step has no controller.
IController* walkControllerPath (const char8* path, IController* controller, std::string& last)
{
	// " a / /b/name" becomes "a", "b", "name": the walk then asks the controller for object "a",
	// that one for "b", and hands back "name" in last.
	std::vector<std::string> words;
	for (const char8* c = path; *c;)
	{
		const char8* end = std::strchr (c, '/');
		std::string word (c, end ? (size_t)(end - c) : std::strlen (c));
		while (!word.empty () && isBlank (word.front ()))
			word.erase (0, 1);
		while (!word.empty () && isBlank (word.back ()))
			word.pop_back ();
		if (!word.empty ())
			words.push_back (word);
		c = end ? end + 1 : c + std::strlen (c);
	}
	// A path of nothing but slashes and blanks, such as "/ /", names nothing.
	if (words.empty ())
		return nullptr;
	IController* current = controller;
	// Stops before the last word, which is a condition or value name and not an object. For
	// "/name" the loop does not run and the starting controller itself is the answer.
	for (size_t i = 0; i + 1 < words.size (); i++)
	{
		FUnknown* object = current->getObject (words[i].c_str ());
		IController* next = nullptr;
		if (!object || object->queryInterface (IController::iid.toTUID (), reinterpret_cast<void**> (&next)) != kResultOk ||
		    !next)
			return nullptr;
		next->release (); // borrowed: its owner keeps it
		current = next;
	}
	// Written only on success, so a caller must check the returned controller before using last.
	last = words.back ();
	return current;
}

} // namespace

bool UIWizard::testControllerCondition (const char8* path, IController* controller)
{
	if (!path || !controller)
		return false;
	// A name without a slash goes to the controller as it stands, blanks included; trimming
	// happens only on the path route.
	if (!std::strchr (path, '/'))
		return controller->testCondition (path);
	std::string last;
	IController* owner = walkControllerPath (path, controller, last);
	return owner && owner->testCondition (last.c_str ());
}

UValue* UIWizard::findControllerValue (const char8* path, IController* controller)
{
	// A plain name is turned down here so that findValue can ask the declared values before the
	// controller's own.
	if (!path || !controller || !std::strchr (path, '/'))
		return nullptr;
	std::string last;
	IController* owner = walkControllerPath (path, controller, last);
	return owner ? owner->findValue (last.c_str ()) : nullptr;
}

std::function<UValue* (const char8*)>& UIWizard::preferenceValueLookup ()
{
	static std::function<UValue* (const char8*)> lookup;
	return lookup;
}

UValue* UIWizard::findValue (const char8* name, IController* controller)
{
	if (!name || !*name)
		return nullptr;
	// Copied because substituteVariables may answer a pointer into scratch, which the next
	// substitution overwrites, while the name is needed through all the lookups below.
	const std::string wanted = substituteVariables (name);
	UValue* found = nullptr;
	if (controller && wanted.find ('/') != std::string::npos)
		found = findControllerValue (wanted.c_str (), controller);
	if (!found)
		found = UGuiValues::instance ().findValue (wanted.c_str (), controller);
	// A path that led nowhere above is still tried here as a whole name, slash included. The first
	// source that answers wins, so a declared value hides a controller's value of the same name.
	if (!found && controller)
		found = controller->findValue (wanted.c_str ());
	// A global declared value is shared by every template, with a
	// controller or without.
	if (!found && controller)
		found = UGuiValues::instance ().findGlobalValue (wanted.c_str ());
	if (found)
	{
		// The lookups so far hand out no reference for the caller, so one is added here; the
		// caller must release it.
		found->addRef ();
		return found;
	}
	// The preference values answer only "pref:" names; their reference is
	// already added.
	if (wanted.compare (0, 5, "pref:") == 0)
		if (auto& lookup = preferenceValueLookup ())
			return lookup (wanted.c_str ());
	return nullptr;
}

bool UIWizard::evaluateCondition (const char8* condition, IController* controller)
{
	if (!condition)
		return false;
	// There is no precedence: with A true, B true and C false, "A OR B AND C" is ((A or B) and C),
	// which is false. Two names without an operator between them leave just the second one's
	// value, and an operator at the end has no effect.
	bool result = false;
	bool negate = false;
	bool seenName = false;
	char8 pending = 0; // 0 none, '&', '|', '^'
	for (const char8* c = condition; *c;)
	{
		while (*c && isBlank (*c))
			c++;
		const char8* start = c;
		while (*c && !isBlank (*c))
			c++;
		const std::string word (start, (size_t)(c - start));
		// Trailing blanks leave an empty word at the end of the text, which ends the loop.
		if (word.empty ())
			break;
		// Operators must be written in capitals; "not" or "and" is looked up as a name. Toggling
		// makes "NOT NOT X" equal to X.
		if (word == "NOT")
			negate = !negate;
		else if (word == "AND")
			pending = '&';
		else if (word == "OR")
			pending = '|';
		else if (word == "XOR")
			pending = '^';
		else
		{
			// Substitution comes after the splitting and the operator test. A variable's value
			// thus stays one name even if it holds blanks, and it cannot introduce an operator.
			const std::string name = substituteVariables (word.c_str ());
			// The controller is asked first and the flags are the fallback, so a defined flag
			// makes the name true even when the controller says no. A name is evaluated even if
			// the result so far already decides the expression.
			bool value = (controller && testControllerCondition (name.c_str (), controller)) ||
			             isFlagDefined (name.c_str ());
			if (negate)
				value = !value;
			// An operator before the first name has nothing to join: ignored.
			switch (seenName ? pending : 0)
			{
			case '&': result = result && value; break;
			case '|': result = result || value; break;
			case '^': result = result != value; break;
			default: result = value; break;
			}
			pending = 0;
			// A negation covers just the one name after it: "NOT A AND B" is (not A) and B.
			negate = false;
			seenName = true;
		}
	}
	return result;
}

bool UIWizard::collectViewNodes (const FTagNode* node, IController* controller, std::vector<FTagNode*>* out)
{
	// The list is shared by the whole recursion and is not cleared, so nodes the caller had in it
	// count towards the final answer. A null node adds nothing.
	if (!out)
		return false;
	if (node)
		for (FTagNode* child : node->getChildren ())
		{
			// Tested before the append, so neither the variant nor anything below it is listed.
			// For a frame holding a, then a variant holding b, then c, a failing condition gives
			// frame, a, c; one that holds gives frame, a, variant, b, c.
			if (child->getType () == kTagVariant && !evaluateCondition (child->name.c_str (), controller))
				continue;
			out->push_back (child);
			collectViewNodes (child, controller, out);
		}
	return !out->empty ();
}

//------------------------------------------------------------------------
// Variables
//------------------------------------------------------------------------

void UIWizard::pushVariable (const char8* name, const char8* value)
{
	// The pointer of the name is stored but the value is copied. A null name still takes an entry,
	// which substituteVariables passes over, so each push keeps its matching pop.
	variables.push_back ({name ? name : "", value ? value : ""});
}

UIWizardVariableScope::UIWizardVariableScope (UIWizard* owner, const char8* variableName, const char8* value)
    : wizard (owner), name (variableName ? variableName : "")
{
	// Pushes the pointer of the scope's own copy of the name, which lives until the pop. Copying
	// the scope is forbidden because a second destructor would pop an entry that is not its own.
	if (wizard)
		wizard->pushVariable (name.c_str (), value);
}

UIWizardVariableScope::~UIWizardVariableScope ()
{
	// The pop removes the newest variable, not one by name, so scopes on the same wizard must end
	// in reverse order of their making.
	if (wizard)
		wizard->popVariable ();
}

void UIWizard::popVariable ()
{
	if (!variables.empty ())
		variables.pop_back ();
}

const char8* UIWizard::substituteVariables (const char8* text)
{
	// With no variables the caller's own pointer comes back, so the result then lives as long as
	// the input and scratch is untouched.
	if (!text || variables.empty ())
		return text;
	scratch = text;
	// Starting from the newest entry lets an inner variable hide an outer one of the same name.
	// Each later entry searches the whole text again, inserted values included: with outer x=1 and
	// inner y=x, the text "y" becomes "x" and then "1". Matching ignores word boundaries, so i=3
	// turns "item-i" into "3tem-3".
	for (auto variable = variables.rbegin (); variable != variables.rend (); ++variable)
	{
		const size_t nameLength = std::strlen (variable->name);
		// An empty name would match at every position and the replacing loop below would not end.
		if (nameLength == 0)
			continue;
		// The search goes on after each inserted value: a value holding the
		// variable's own name is not replaced again.
		for (size_t at = scratch.find (variable->name); at != std::string::npos;
		     at = scratch.find (variable->name, at + variable->value.size ()))
			scratch.replace (at, nameLength, variable->value);
	}
	return scratch.c_str ();
}

//------------------------------------------------------------------------
// Loading
//------------------------------------------------------------------------

std::function<void (UIDescription&)>& UIWizard::schemeSectionReader ()
{
	static std::function<void (UIDescription&)> reader;
	return reader;
}

// Folder "skins/blue" with file "../common/a.xml" collects skins, blue, drops blue, then adds
// common and a.xml, giving "skins/common/a.xml". With "../../../a.xml" the third ".." finds no
// parts left and the path is refused.
bool UIWizard::resolveSkinFile (const std::string& folder, const std::string& file, std::string& out)
{
	if (file.empty () || file[0] == '/' || file.find (':') != std::string::npos)
		return false;
	std::vector<std::string> parts;
	// Both calls work on the same parts list, so a ".." in the file name can take back pieces of
	// the folder but nothing above the root.
	auto add = [&parts] (const std::string& path) {
		size_t start = 0;
		// The comparison includes the size so that the last piece is handled when start equals it;
		// an empty path yields one empty piece, which is dropped, and succeeds.
		while (start <= path.size ())
		{
			size_t end = path.find ('/', start);
			if (end == std::string::npos)
				end = path.size ();
			const std::string part = path.substr (start, end - start);
			start = end + 1;
			if (part.empty () || part == ".")
				continue;
			if (part == "..")
			{
				if (parts.empty ())
					return false; // climbs out of the skin
				parts.pop_back ();
			}
			else
				parts.push_back (part);
		}
		return true;
	};
	// No parts left means the path names the root itself, as "a/.." does, and not a file. The
	// output is written only after this check, so a refused path leaves it unchanged.
	if (!add (folder) || !add (file) || parts.empty ())
		return false;
	out.clear ();
	for (const std::string& part : parts)
		out += (out.empty () ? "" : "/") + part;
	return true;
}

void UIWizard::headerRead (UIDescription& read)
{
	// loadSkin empties this list once, before the root file, so it spans the root and all its
	// includes. Loads from text or stream do not empty it.
	read.loadTranslations (loadedTranslations);
}

void UIWizard::schemeRead (UIDescription& read)
{
	if (auto& reader = schemeSectionReader ())
		reader (read);
}

// Reads one file and, by calling itself, everything it includes. The caller owns the result. On
// failure the partial description is deleted at each level on the way out, and error and context
// keep what the innermost failing file set.
UIDescription* UIWizard::readFile (FFileSystem* system, const std::string& file, int32 depth, String& error,
                                   String& context)
{
	String text;
	// Resolved names carry no leading slash; it is added here to make the path start at the root
	// of the file system.
	text.assignUtf8 (("/" + file).c_str ());
	FStream* stream = system->openStream (FPath (text, FPath::kFile), kStreamRead, nullptr);
	if (!stream)
	{
		error.assign (u"Skin file not found.");
		context.assignUtf8 (file.c_str ());
		return nullptr;
	}
	UIDescription* read = nullptr;
	{
		// The inner block ends the parser before closeStream, so the parser does not outlive the
		// stream it reads from.
		UIParser parser (stream, system, folderOf (file).c_str ());
		// Passing the wizard makes this a real load: it decides the variants and receives the
		// header and scheme callbacks.
		if (parser.parseSkin (this))
			read = parser.takeDescription (false);
		else
		{
			error.assign (parser.getErrorText ());
			// The context becomes the line text followed by the file in brackets, such as "...
			// (common/a.xml)", so that an error inside an include can be traced to its file.
			parser.getLineText (context);
			context.append (u" (");
			String name;
			name.assignUtf8 (file.c_str ());
			context.append (name);
			context.append (u")");
		}
	}
	system->closeStream (stream);
	if (!read || !(skinOptions () & kSkinFollowIncludes))
		return read;

	std::vector<std::string> includes;
	// Include conditions are judged without a controller, so flags alone decide them. The names
	// are gathered before the first merge, which changes the description they come from.
	read->collectIncludeFiles (includes, false, [this] (const char8* condition) { return evaluateCondition (condition); });
	for (const std::string& include : includes)
	{
		std::string resolved;
		// Relative to the including file and not to the root: "c.xml" named in "a/b.xml" means
		// "a/c.xml".
		if (!resolveSkinFile (folderOf (file), include, resolved))
		{
			error.assign (u"Include file outside the skin refused.");
			context.assignUtf8 (include.c_str ());
			delete read;
			return nullptr;
		}
		// A file at depth 2 is still read, but naming an include there gives 2 + 1 >= 3 and fails
		// the whole load, before the deeper file is opened.
		if (depth + 1 >= kMaxIncludeDepth)
		{
			error.assign (u"Include files nested too deeply.");
			context.assignUtf8 (include.c_str ());
			delete read;
			return nullptr;
		}
		UIDescription* included = readFile (system, resolved, depth + 1, error, context);
		if (!included)
		{
			delete read;
			return nullptr;
		}
		// The include arrives with its own includes already merged, so merging goes from the
		// innermost file outwards and, within a file, in the order collected.
		read->merge (included);
	}
	return read;
}

UIDescription* UIWizard::loadDescription (FFileSystem* system, const char8* file, int32 depth, String& error,
                                          String& context)
{
	std::string resolved;
	// A null file name becomes an empty one, which resolveSkinFile refuses, so both end in the
	// same error.
	if (!system || !resolveSkinFile ("", file ? file : "", resolved))
	{
		error.assign (u"Not a skin location.");
		return nullptr;
	}
	return readFile (system, resolved, depth, error, context);
}

bool UIWizard::loadSkin (FFileSystem* system, const char8* rootFile, String& error, String& context)
{
	std::string root;
	if (!system || !resolveSkinFile ("", rootFile ? rootFile : "", root))
	{
		error.assign (u"Not a skin location.");
		return false;
	}
	loadedTranslations.clear ();
	// A fresh load starts from the scheme's defaults (merged texts do not).
	if ((skinOptions () & kSkinResetScheme) && UScheme::getDefault ())
		UScheme::getDefault ()->reset ();
	// On failure this returns before installLoaded, so the installed description and its root file
	// stay.
	UIDescription* read = readFile (system, root, 0, error, context);
	if (!read)
		return false;
	// Runs once, when all includes are merged, so that it sees the templates of every file;
	// readFile itself leaves this undone.
	read->resolveTemplates ();
	installLoaded (read);
	// Must follow installLoaded, because setDescription clears loadedRoot; set earlier, it would
	// be lost and reloadDescription would refuse the skin.
	loadedRoot = root;
	return true;
}

bool UIWizard::loadSkinText (const char8* text, int32 length, bool merge, String& error, String& context)
{
	UIParser parser (text, length);
	if (!parser.parseSkin (this))
	{
		error.assign (parser.getErrorText ());
		parser.getLineText (context);
		return false;
	}
	UIDescription* read = parser.takeDescription (true);
	// A merge keeps the description object and loadedRoot, and skips the preset, script and cursor
	// passes of installLoaded. The merged text is in no file, so a later reloadDescription drops
	// it. Without a skin the request to merge becomes a plain install.
	if (merge && description)
	{
		description->merge (read);
		ISkinDependent::skinLoaded ();
	}
	else
		installLoaded (read);
	return true;
}

void UIWizard::installLoaded (UIDescription* read)
{
	// Presets come first because setDescription tells the hook and the dependents, which should
	// find them loaded. From setDescription on, the wizard owns the description and the pointer is
	// merely borrowed.
	read->loadPresets ();
	setDescription (read);
	// The script sees the new skin installed (its dependents already told).
	read->runOnLoad ();
	read->registerCursors ();
}

namespace {

// The file system and root file of a skin location: a folder holding
// "skin.xml", or what the skin manager opens (a skin XML file, a pack).
FFileSystem* openSkin (const FNPath& path, std::string& rootFile, String& error)
{
	char8 native[FNPath::kNativePathSize];
	if (path.getNativePath (native))
	{
		// The overload with an error code reports a missing or unreadable path as "not a
		// directory" instead of throwing, and the path then goes on to openSkinLocation.
		std::error_code failed;
		if (std::filesystem::is_directory (native, failed))
		{
			FNPath folder (path);
			// The kind is set on a copy, since the caller's path may be marked as a file although
			// a folder is there.
			folder.setKind (FPath::kFolder);
			auto* system = new FVFileSystem (folder, true);
			if (!system->isMounted ())
			{
				system->release ();
				error.assign (u"Not a skin location.");
				return nullptr;
			}
			rootFile = "skin.xml";
			return system;
		}
	}
	FPath root;
	FFileSystem* system = openSkinLocation (path, root, error);
	if (system)
	{
		String text (root.fullPath ());
		rootFile = text.text8 ();
		// resolveSkinFile refuses a name that starts with a slash, so "/skin.xml" has to become
		// "skin.xml" before loadSkin gets it.
		while (!rootFile.empty () && rootFile[0] == '/')
			rootFile.erase (0, 1);
	}
	return system;
}

} // namespace

bool UIWizard::loadSkinFromPath (const FNPath& path, String& error, String& context)
{
	std::string rootFile;
	FFileSystem* system = openSkin (path, rootFile, error);
	if (!system)
		return false;
	const bool loaded = loadSkin (system, rootFile.c_str (), error, context);
	// Gives back the reference openSkin handed over, whether or not the load succeeded.
	system->release ();
	return loaded;
}

bool UIWizard::readSkinHeader (const FNPath& path, std::unique_ptr<UIDescription>& header, String& error,
                               String& context)
{
	// Works without a wizard, follows no includes and installs nothing. The header argument is
	// replaced only when the parse succeeds.
	std::string rootFile;
	FFileSystem* system = openSkin (path, rootFile, error);
	if (!system)
		return false;
	String text;
	text.assignUtf8 (("/" + rootFile).c_str ());
	FStream* stream = system->openStream (FPath (text, FPath::kFile), kStreamRead, nullptr);
	bool ok = false;
	if (stream)
	{
		// No context: variants count as true and nothing is applied.
		UIParser parser (stream, system, "");
		ok = parser.parseSkin (nullptr);
		if (ok)
			header.reset (parser.takeDescription (false));
		else
		{
			error.assign (parser.getErrorText ());
			parser.getLineText (context);
		}
		system->closeStream (stream);
	}
	else
		error.assign (u"Skin file not found.");
	system->release ();
	return ok;
}

std::function<void (UIWizard& wizard)>& UIWizard::descriptionInstalledHook ()
{
	static std::function<void (UIWizard& wizard)> hook;
	return hook;
}

void UIWizard::setDescription (UIDescription* newDescription)
{
	// Takes ownership and deletes the previous description at once, so nodes and bitmaps borrowed
	// from it are invalid before anyone is told. The argument must not be the description already
	// installed, as it would be deleted here.
	description.reset (newDescription);
	// Marks the skin as not reloadable; loadSkin sets the root again afterwards for skins read
	// from files.
	loadedRoot.clear ();
	// Removing the skin with null skips the hook, but the dependents are still told.
	if (description && descriptionInstalledHook ())
		descriptionInstalledHook () (*this);
	ISkinDependent::skinLoaded ();
}

void UIWizard::notifyDependents ()
{
	ISkinDependent::skinLoaded ();
}

bool UIWizard::reloadDescription (String& error, String& context)
{
	FFileSystem* system = description ? description->getFileSystem () : nullptr;
	if (!system || loadedRoot.empty ())
	{
		error.assign (u"The skin was not read from files.");
		return false;
	}
	system->addRef (); // the old description goes while the new one loads
	const std::string root = loadedRoot;
	const bool loaded = loadSkin (system, root.c_str (), error, context);
	system->release ();
	return loaded;
}

bool UIWizard::loadResourcePack (FStream* stream, String& error, String& context)
{
	if (!stream)
	{
		error.assign (u"Invalid Skin File!");
		return false;
	}
	// The archive serves as the file system of this load, so includes are looked up inside the
	// pack. The reference from its creation is released below on both outcomes.
	auto* pack = new FResourceArchive (stream);
	bool loaded = false;
	if (pack->open ())
		loaded = loadSkin (pack, "skin.xml", error, context);
	else
		error.assign (u"Invalid Skin File!");
	pack->release ();
	return loaded;
}

bool UIWizard::loadFromStream (FStream* stream, String& error, String& context)
{
	if (!stream)
	{
		error.assign (u"Invalid Skin File!");
		return false;
	}
	// With no file system and no root file recorded, the skin can later not be reloaded, and
	// include files are not followed.
	UIParser parser (stream, nullptr);
	if (!parser.parseSkin (this))
	{
		error.assign (parser.getErrorText ());
		parser.getLineText (context);
		return false;
	}
	installLoaded (parser.takeDescription (true));
	return true;
}

bool UIWizard::addSkinText (const char8* text, int32 length)
{
	if (!text)
		return false;
	String error, context;
	// A negative length means the text ends with a zero byte and is measured here.
	return loadSkinText (text, length < 0 ? (int32)std::strlen (text) : length, true, error, context);
}

FTemplateNode* UIWizard::addTemplateText (const char8* text, int32 length)
{
	if (!text)
		return nullptr;
	UIParser parser (text, length < 0 ? (int32)std::strlen (text) : length);
	if (!parser.parseSkin (this))
		return nullptr;
	UIDescription* read = parser.takeDescription (true);
	// Fetched before the merge and answered after it. This holds because merging moves the nodes
	// into the installed description instead of copying them.
	FTagNode* first = read->getTemplates ()->getChild (0);
	// Just the first child is looked at: if it is not a template, nothing of the text is merged,
	// even if templates follow.
	if (!first || first->getType () != kTagTemplate)
	{
		delete read;
		return nullptr;
	}
	if (description)
	{
		description->merge (read);
		ISkinDependent::skinLoaded ();
	}
	else
		installLoaded (read);
	return static_cast<FTemplateNode*> (first);
}

bool UIWizard::removeTemplate (FTagNode* node)
{
	// Only detaches the node: it is not deleted, and the dependents are not told as they are when
	// a template is added.
	return node && description && description->getTemplates ()->removeChild (node);
}

UISkinPart::UISkinPart (UIWizard& wizard, const char8* text, int32 length) : wizard (wizard)
{
	if (!text)
		return;
	// The wizard decides the variants; the part's header and scheme change
	// nothing outside the skin (no translations read, the application's
	// scheme left alone), as nothing of it may outlive it.
	struct PartContext : ISkinParseContext
	{
		UIWizard& wizard;
		explicit PartContext (UIWizard& wizard) : wizard (wizard) {}
		bool evaluateCondition (const char8* condition) override { return wizard.evaluateCondition (condition); }
	} context (wizard);
	UIParser parser (text, length < 0 ? (int32)std::strlen (text) : length);
	if (!parser.parseSkin (&context))
		return;
	UIDescription* read = parser.takeDescription (true);
	if (!read)
		return;
	// The nodes the merge moves, by section, so that exactly these leave.
	for (UIDescription::Section section : {UIDescription::kHeader, UIDescription::kTemplates, UIDescription::kResources,
	                                       UIDescription::kScheme, UIDescription::kDefinitions})
		for (FTagNode* node : read->getSection (section)->getChildren ())
			nodes.emplace_back (int32 (section), node);
	// A wizard without a skin gets an empty description for the part's
	// time only: afterwards it has no skin again.
	madeDescription = wizard.getDescription () == nullptr;
	// Remembered so that the destructor can tell by the pointer whether the wizard still has the
	// same description. The early returns above leave the node list empty, and the destructor then
	// does nothing.
	into = &wizard.ensureDescription ();
	into->merge (read);
	ISkinDependent::skinLoaded ();
}

UISkinPart::~UISkinPart ()
{
	// A description replaced meanwhile took the merged nodes with it.
	if (nodes.empty () || wizard.getDescription () != into)
		return;
	for (auto& [section, node] : nodes)
		if (into->getSection (UIDescription::Section (section))->removeChild (node))
			delete node;
	// The description made for the part goes with it unless something else
	// was added to it meanwhile.
	bool empty = madeDescription;
	// Starts from madeDescription, so a skin that was there before the part is kept even if it is
	// now empty. The sections must be the same as in the constructor, or content in one left out
	// would be thrown away.
	for (UIDescription::Section section : {UIDescription::kHeader, UIDescription::kTemplates, UIDescription::kResources,
	                                       UIDescription::kScheme, UIDescription::kDefinitions})
		empty = empty && into->getSection (section)->getChildren ().empty ();
	if (empty)
		wizard.setDescription (nullptr); // tells the dependents
	else
		ISkinDependent::skinLoaded ();
}

UScheme* UIWizard::findScheme (const char8* name)
{
	if (!name || !*name)
		return nullptr;
	// Registered schemes are asked first, so one registered as "main" or "dialog" takes the place
	// of the built-in answer.
	if (UScheme* registered = findRegisteredScheme (name))
		return registered;
	if (std::strcmp (name, "main") == 0)
		return UScheme::getDefault ();
	if (std::strcmp (name, "dialog") == 0)
		return UScheme::getDialog ();
	return nullptr;
}

UScheme* UIWizard::currentScheme ()
{
	return skinApplicationScheme ();
}

bool UIWizard::resolveColor (const char8* text, UColor& color)
{
	return text && parseSkinColor (substituteVariables (text), color);
}

const char16* UIWizard::translateSkinText (const char8* text)
{
	if (!text)
		return nullptr;
	// One buffer serves all callers, so two untranslated results cannot be held side by side;
	// shownTitle copies the text into its own String for that reason. With no translator the text
	// comes back unchanged.
	static String buffer;
	buffer.assignUtf8 (text);
	if (skinOptions () & kSkinTranslateTitles)
		if (UTranslator* translator = UTranslator::instance ())
			return translator->translate (buffer.text16 ());
	return buffer.text16 ();
}

String UIWizard::shownTitle (const std::string& title, bool translate)
{
	if (title.empty ())
		return String ();
	if (translate)
		return String (translateSkinText (title.c_str ()));
	String plain;
	plain.assignUtf8 (title.c_str ());
	return plain;
}

//------------------------------------------------------------------------
// Services
//------------------------------------------------------------------------

namespace {

// The skin manager the wizard's services answer for (made by installServices).
FSkinManager*& wizardSkinManager ()
{
	static FSkinManager* manager = nullptr;
	return manager;
}

// The foundation skin manager's info reader: the header of the skin text
// read by the skin reader (nothing applied).
bool readSkinInfoWithReader (FStream* stream, SkinInfo& info, String& errorText, String& lineText)
{
	UIParser parser (stream, nullptr);
	if (!parser.parseSkin (nullptr))
	{
		errorText.assign (parser.getErrorText ());
		parser.getLineText (lineText);
		return false;
	}
	// The description lives only for this call; the texts wanted are copied into info before it is
	// deleted.
	std::unique_ptr<UIDescription> read (parser.takeDescription (false));
	for (FTagNode* node : read->getHeader ()->getChildren ())
	{
		String text;
		if (node->getType () == kTagInfo)
			text.assignUtf8 (static_cast<FInfoNode*> (node)->value.c_str ());
		else if (node->getType () == kTagBitmap && node->name == "Preview-Bitmap")
			text.assignUtf8 (static_cast<FResNode*> (node)->path.c_str ());
		else
			continue;
		// The first entry of a name wins and later ones are ignored. The preview bitmap shares
		// this map, with its path stored under the node's name.
		if (!info.texts.count (node->name))
			info.texts[node->name] = text;
	}
	return true;
}

} // namespace

FSkinManager* UIWizard::getSkinManager ()
{
	return wizardSkinManager ();
}

void UIWizard::installServices ()
{
	// A repeated call keeps the manager already made and just fills the slots again.
	if (!wizardSkinManager ())
		wizardSkinManager () = new FSkinManager;
	FSkinManager::setInfoReader (readSkinInfoWithReader);
	// The callbacks capture nothing and go to the application's wizard through instance(),
	// whichever wizard ran installServices. Errors of a load started by the skin manager are
	// dropped here.
	FSkinManager::setSkinLoader ([] (const FNPath& path) {
		String error, context;
		UIWizard::instance ().loadSkinFromPath (path, error, context);
	});

	UIServices& services = uiServices ();
	services.hasSkinManager = [] { return wizardSkinManager () != nullptr; };
	services.checkSkinPackage = [] (const FNPath& path, bool report, String& failure) {
		return wizardSkinManager () && wizardSkinManager ()->checkSkin (path, report, &failure);
	};
	services.isSkinRegistered = [] (const FNPath& path) {
		// More than a query: a skin not yet known is added, and the answer is true if that works.
		return wizardSkinManager () && (wizardSkinManager ()->isKnownSkin (path) || wizardSkinManager ()->addSkin (path));
	};
	services.registerCurrentSkin = [] (const FNPath& path) {
		UIWizard& wizard = UIWizard::instance ();
		if (!wizardSkinManager () || !wizard.getDescription ())
			return;
		SkinInfo info;
		// Takes the info nodes only; if a name is repeated, the later text replaces the earlier
		// one.
		for (FTagNode* node : wizard.getDescription ()->getHeader ()->getChildren ())
			if (node->getType () == kTagInfo)
				info.texts[node->name].assignUtf8 (static_cast<FInfoNode*> (node)->value.c_str ());
		wizardSkinManager ()->setCurrentSkin (path, info);
	};
	services.defaultSkinPath = []() -> FNPath* {
		FSkinManager* manager = wizardSkinManager ();
		// Only a default that is there: the bare name a search leaves when
		// no skin of that name was found is nothing to try (its "not found"
		// would name no folder).
		if (!manager || manager->getDefaultPath ().fullPath ().isEmpty ())
			return nullptr;
		FNPath path (manager->getDefaultPath ());
		FNFileSystem& files = FNFileSystem::instance ();
		// The path is a new object the caller has to delete; null means there is no default to
		// try.
		return files.fileExists (path) || files.folderExists (path) ? new FNPath (path) : nullptr;
	};
	services.firstSkinPack = []() -> FNPath* {
		FSkinManager* manager = wizardSkinManager ();
		return manager && manager->countSkins () > 0 ? new FNPath (manager->getSkin (0)->path) : nullptr;
	};
	services.loadSkinDescription = [] (const FNPath& path, String& error, String& context) {
		return UIWizard::instance ().loadSkinFromPath (path, error, context);
	};
	// The application prepares an installed skin: every resource is built
	// now, and the dependents look theirs up again.
	services.prepareSkin = [] {
		if (UIDescription* description = UIWizard::instance ().getDescription ())
			description->preloadResources ();
		ISkinDependent::skinLoaded ();
	};
	services.skinBitmap = [] (const char8* name) -> UBitmap* {
		UIDescription* description = UIWizard::instance ().getDescription ();
		return description ? description->getBitmap (name) : nullptr;
	};
	services.skinBitmapCollection = [] (const char8* name) -> UBitmapCollection* {
		UIDescription* description = UIWizard::instance ().getDescription ();
		return description ? description->getBitmapCollection (name) : nullptr;
	};
	services.skinBitmapFont = [] (const char8* name) -> UBitmapFont* {
		UIDescription* description = UIWizard::instance ().getDescription ();
		return description ? description->getBitmapFont (name) : nullptr;
	};
	services.addSkinDefine = [] (const char8* symbol) { UIWizard::instance ().defineFlag (symbol); };
	services.buildTemplateView = buildTemplateViewService;
	services.deleteScriptObjects = [] {
		UIScriptContext::deleteInstance ();
		releaseScriptEngines ();
	};
	services.releaseSkinManager = [] {
		// Binding a reference to the slot lets the reset to null reach it. The other services then
		// find no manager, and a later installServices makes a new one.
		if (FSkinManager*& manager = wizardSkinManager ())
		{
			manager->release ();
			manager = nullptr;
		}
	};
	services.releaseSkinBuilder = [] {
		// The description goes first, so the dependents are told while the shared values still
		// exist.
		UIWizard::instance ().setDescription (nullptr);
		UGuiValues::releaseAll ();
	};
	// The scheme section of a loaded skin reaches the application's scheme.
	installSkinSchemeNodeAccess ();
	// A reader set by someone else, or by an earlier call, is kept.
	if (!schemeSectionReader ())
		schemeSectionReader () = [] (UIDescription& read) {
			// A skin without a scheme section leaves the application's scheme as it is.
			if (UScheme* main = UScheme::getDefault (); main && read.hasScheme ())
			{
				main->loadFromSkin (read.getScheme ());
				UScheme::matchPlatformLook (*main);
			}
		};
	// Expressions read scheme sizes from the application's current scheme.
	skinSchemeSizeLookup () = [] (const char8* name, int32& size) {
		// An unknown name gives a negative index; the lookup then fails and leaves size unwritten.
		const int32 index = schemeSizeIndex (name);
		UScheme* scheme = UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
		if (index < 0 || !scheme)
			return false;
		size = scheme->getSize (index);
		return true;
	};
}
