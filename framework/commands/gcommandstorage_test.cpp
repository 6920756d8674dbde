#include "framework/commands/gcommandmanager.h"

#include "core/iptr.h"
#include "core/textcodec.h"
#include "framework/commands/commandtestsupport.h"
#include "framework/commands/gmacrocommand.h"
#include "storage/attributefiles.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnpath.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using commandtest::ManagerScope;
namespace fs = std::filesystem;

/** The process's 8-bit code page restored at the end of a test. */
struct EncodingScope
{
	TextEncoding before = defaultMultiByteEncoding ();
	~EncodingScope () { setDefaultMultiByteEncoding (before); }
};

/** The commands of these tests with their registration keys. */
void registerCommands (GCommandManager& manager)
{
	manager.addCommand ("File", "Save", nullptr, UKeyCode (u's', 0, kCommandModifier));
	manager.addCommand ("Edit", "Delete", nullptr, UKeyCode (0, kVKeyDelete));
	manager.addCommand ("Edit", "Delete", nullptr, UKeyCode (0, kVKeyBackspace));
	manager.addCommand ("Edit", "Cut", nullptr, UKeyCode (u'x', 0, kCommandModifier));
	manager.addCommand ("Transport", "Locate", nullptr, UKeyCode (0, kVKeyF1 + 4), "Navigate");
}

FAttributes* categorySet (FAttributes& form, const char8* name)
{
	form.resetList ("Categories");
	while (FAttributes* set = form.nextSubAttributes ("Categories"))
	{
		set->release (); // the form keeps it
		String text;
		set->getString ("Name", text);
		if (text == ConstString (name))
			return set;
	}
	return nullptr;
}

FAttributes* commandSet (FAttributes& category, const char8* name)
{
	category.resetList ("Commands");
	while (FAttributes* set = category.nextSubAttributes ("Commands"))
	{
		set->release ();
		String text;
		set->getString ("Name", text);
		if (text == ConstString (name))
			return set;
	}
	return nullptr;
}

TEST (KeyCommandStorage, AttributeFormWritesEveryCommandAndReadsBackExactly)
{
	ManagerScope scope;
	GCommandManager& manager = scope.manager;
	registerCommands (manager);
	manager.removeCommandKeys ("Edit", "Cut");

	FAttributes form;
	ASSERT_TRUE (manager.storeAttributes (form));
	String key;
	FAttributes* file = categorySet (form, "File");
	ASSERT_TRUE (file);
	ASSERT_TRUE (commandSet (*file, "Save")->getString ("Key", key)) << "one binding: a single text";
	EXPECT_EQ (key, String (u"Command+S"));
	FAttributes* edit = categorySet (form, "Edit");
	FAttributes* del = commandSet (*edit, "Delete");
	EXPECT_FALSE (del->getString ("Key", key)) << "two bindings: a list";
	ASSERT_TRUE (del->nextString ("Key", key));
	EXPECT_EQ (key, String (u"Del"));
	ASSERT_TRUE (del->nextString ("Key", key));
	EXPECT_EQ (key, String (u"Backspace"));
	EXPECT_FALSE (commandSet (*edit, "Cut")->hasAttribute ("Key")) << "listed without keys";
	EXPECT_TRUE (categorySet (form, "Navigate")) << "saved under its group";
	EXPECT_FALSE (categorySet (form, "Transport"));

	// A fresh set of commands with their defaults reads the form: the key
	// the file gives Save leaves Cut, which is listed without keys.
	ManagerScope other;
	registerCommands (other.manager);
	FAttributes* save = commandSet (*file, "Save");
	save->removeAttribute ("Key");
	save->addString ("Key", u"Command+S");
	save->addString ("Key", u"Command+X");
	ASSERT_TRUE (other.manager.loadAttributes (form));
	std::vector<GKeyCommand*> keys;
	EXPECT_FALSE (other.manager.collectKeys ("Edit", "Cut", keys));
	EXPECT_TRUE (other.manager.findKeyCommand (UKeyCode (u'x', 0, kCommandModifier))->is ("File", "Save"));
	ASSERT_TRUE (other.manager.collectKeys ("Edit", "Delete", keys));
	EXPECT_EQ (keys.size (), 2u);
	EXPECT_TRUE (other.manager.findKeyCommand (UKeyCode (0, kVKeyF1 + 4))->is ("Transport", "Locate"))
	    << "found again through its group";
}

TEST (KeyCommandStorage, UnregisteredCommandsWaitOnlyWhenNothingWaited)
{
	ManagerScope scope;
	GCommandManager& manager = scope.manager;
	auto makeForm = [] (const char8* category, const char8* name, const char16* key) {
		auto* form = new FAttributes;
		auto* categoryEntry = new FAttributes;
		categoryEntry->setString ("Name", ConstString (category));
		auto* commandEntry = new FAttributes;
		commandEntry->setString ("Name", ConstString (name));
		commandEntry->setText16 ("Key", key);
		categoryEntry->addSubAttributes ("Commands", commandEntry);
		form->addSubAttributes ("Categories", categoryEntry);
		return IPtr<FAttributes>::adopt (form);
	};
	manager.loadAttributes (*makeForm ("Plug", "Later", u"F7"));
	EXPECT_EQ (manager.countPendingKeys (), 1);
	manager.loadAttributes (*makeForm ("Plug", "Other", u"F8"));
	EXPECT_EQ (manager.countPendingKeys (), 1) << "something waited already: dropped";

	manager.addCommand ("Plug", "Later", nullptr, UKeyCode (0, kVKeyF1 + 1));
	EXPECT_EQ (manager.countPendingKeys (), 0);
	EXPECT_TRUE (manager.findKeyCommand (UKeyCode (0, kVKeyF1 + 6))->is ("Plug", "Later"));

	// Macros off: the "Macro" category set is skipped.
	manager.loadAttributes (*makeForm ("Macro", "Mine", u"F9"));
	EXPECT_EQ (manager.countPendingKeys (), 0);
}

TEST (KeyCommandStorage, BinaryFormRoundTripsWideCharactersAndMissingKeys)
{
	ManagerScope scope;
	GCommandManager& manager = scope.manager;
	registerCommands (manager);
	manager.addKey ("Edit", "Cut", UKeyCode (0x0416, 0, kOptionModifier)); // a wide character
	manager.removeCommandKeys ("File", "Save");

	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		FNewArchive archive (stream.get (), true);
		ASSERT_TRUE (manager.store (archive));
	}
	ManagerScope other;
	registerCommands (other.manager);
	stream->seek (0, FStream::kSeekSet);
	{
		FNewArchive archive (stream.get (), false);
		ASSERT_TRUE (other.manager.load (archive));
	}
	GKeyCommand* wide = other.manager.findKeyCommand (UKeyCode (0x0416, 0, kOptionModifier));
	ASSERT_TRUE (wide);
	EXPECT_TRUE (wide->is ("Edit", "Cut"));
	EXPECT_EQ (wide->getKey ().virtualKey, 0);
	std::vector<GKeyCommand*> keys;
	EXPECT_FALSE (other.manager.collectKeys ("File", "Save", keys)) << "an empty entry removes the defaults";
	EXPECT_EQ (other.manager.countKeyCommands (), manager.countKeyCommands ());

	// A count of 0 changes nothing; a cut entry stops reading with failure.
	auto empty = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	empty->writeInt32 (0);
	empty->seek (0, FStream::kSeekSet);
	FNewArchive emptyArchive (empty.get (), false);
	EXPECT_TRUE (other.manager.load (emptyArchive));
	EXPECT_EQ (other.manager.countKeyCommands (), manager.countKeyCommands ());
	auto cut = IPtr<FMemoryStream>::adopt (new FMemoryStream (stream->getData (), stream->getSize () - 2));
	FNewArchive cutArchive (cut.get (), false);
	EXPECT_FALSE (other.manager.load (cutArchive));
}

TEST (KeyCommandStorage, SettingsFileFirstThenTheShippedBinaryWhichIsKeptOnFailure)
{
	uitest::HeadlessScope headless;
	ManagerScope scope;
	GCommandManager& manager = scope.manager;
	registerCommands (manager);
	String contents;
	ASSERT_TRUE (wellKnownFolderPath (FNPath::kContentsFolder, contents));
	fs::path binary = fs::path (contents.text8 ()) / "Key Commands.bin";

	// An unreadable shipped file: nothing changes and it stays.
	std::ofstream (binary, std::ios::binary) << std::string ("\x00\x00\x00\x05garbage", 11);
	int32 before = manager.countKeyCommands ();
	GCommandManager::loadKeyCommandsHook ();
	EXPECT_TRUE (fs::exists (binary)) << "the installation's file is never deleted";
	EXPECT_EQ (manager.countKeyCommands (), before);

	// The user's file wins over the binary one.
	manager.removeCommandKeys ("Edit", "Cut");
	ASSERT_TRUE (manager.saveSettings ());
	manager.resetToDefaults ();
	GCommandManager::loadKeyCommandsHook ();
	std::vector<GKeyCommand*> keys;
	EXPECT_FALSE (manager.collectKeys ("Edit", "Cut", keys));

	manager.setFlags (GCommandManager::kPersistent, false);
	manager.resetToDefaults ();
	GCommandManager::loadKeyCommandsHook ();
	EXPECT_TRUE (manager.collectKeys ("Edit", "Cut", keys)) << "not persistent: the settings are not read";
}

// Macros and key commands named beyond the 8-bit code page come back from
// the settings file as typed, in the western and in the Japanese code page;
// a name of an older file, in the code page's own bytes, reads as before.
TEST (KeyCommandStorage, NamesBeyondTheCodePageComeBackFromTheSettingsFile)
{
	struct Case
	{
		const char8* name;
		const char16* title;
	};
	const Case cases[] = {
	    {"Zo\xc3\xab Mix", u"Zo\u00eb Mix"},
	    {"\xe5\xbd\x95\xe9\x9f\xb3 \xe6\xb7\xb7\xe9\x9f\xb3", u"\u5f55\u97f3 \u6df7\u97f3"},
	    {"\xf0\x9f\x8e\xa4 Vox", u"\U0001F3A4 Vox"},
	    {"\xed\x95\x9c\xea\xb5\xad \xed\x9e\xa3", u"\ud55c\uad6d \ud7a3"},
	    {"\xc2\x81\xc2\xa0 \xef\xbf\xbd", u"\u0081\u00a0 \ufffd"},
	    {"Caf\x8e", u"Caf\u00e9"}, // an older name in the code page's bytes
	};
	EncodingScope restore;
	for (TextEncoding encoding : {kTextEncodingMacRoman, kTextEncodingShiftJISX0213})
	{
		setDefaultMultiByteEncoding (encoding);
		uitest::HeadlessScope headless;
		int32 fkey = 0;
		for (const Case& c : cases)
		{
			SCOPED_TRACE (::testing::Message () << c.name << " in code page " << (int)encoding);
			// The western code page reads every byte; in the Japanese one an
			// older name is written in its bytes, never in the western ones.
			if (encoding == kTextEncodingShiftJISX0213 && c.name[3] == '\x8e')
				continue;
			UKeyCode key ((char16)(u'a' + fkey++), 0, kOptionModifier);
			UKeyCode plugKey ((char16)(u'a' + fkey++), 0, kOptionModifier);
			{
				ManagerScope scope;
				GCommandManager& manager = scope.manager;
				registerCommands (manager);
				manager.setMacrosEnabled (true);
				GMacroCommand* macro = manager.createMacro (c.name, c.title);
				ASSERT_TRUE (macro);
				ASSERT_TRUE (macro->appendCommand (manager.findCommand ("Edit", "Cut")));
				manager.addKey ("Macro", c.name, key);
				manager.addCommand ("Plug", c.name, c.title, plugKey);
				ASSERT_TRUE (manager.saveSettings ());
				// Where the code page carries the bytes back, the name is
				// stored as its bytes, as older files have it.
				if (encoding == kTextEncodingMacRoman)
				{
					FAttributes form;
					manager.storeAttributes (form);
					form.resetList ("Macros");
					auto stored = IPtr<FAttributes>::adopt (form.nextSubAttributes ("Macros"));
					ASSERT_TRUE (stored);
					String bytes;
					ASSERT_TRUE (stored->getString ("Name", bytes));
					EXPECT_FALSE (bytes.isWide ());
					EXPECT_EQ (bytes, String (c.name));
				}
			}
			ManagerScope scope;
			GCommandManager& manager = scope.manager;
			registerCommands (manager);
			manager.setMacrosEnabled (true);
			manager.addCommand ("Plug", c.name, c.title);
			GCommandManager::loadKeyCommandsHook ();
			auto* macro = dynamic_cast<GMacroCommand*> (manager.findCommand ("Macro", c.name));
			ASSERT_TRUE (macro) << "the macro keeps its name";
			EXPECT_EQ (macro->getTitle (), String (c.title));
			EXPECT_EQ (macro->countSteps (), 1);
			GKeyCommand* macroKey = manager.findKeyCommand (key);
			ASSERT_TRUE (macroKey);
			EXPECT_TRUE (macroKey->is ("Macro", c.name));
			GKeyCommand* plug = manager.findKeyCommand (plugKey);
			ASSERT_TRUE (plug) << "the command's key is bound again";
			EXPECT_TRUE (plug->is ("Plug", c.name));
			EXPECT_EQ (manager.countPendingKeys (), 0);
		}
	}
}

/** The settings file "Key Commands" as written, its bytes. */
std::string settingsFileBytes ()
{
	String path;
	if (!wellKnownFolderPath (FNPath::kApplicationPreferences, path))
		return {};
	std::ifstream in (fs::path (path.text8 ()) / "Key Commands.xml", std::ios::binary);
	return std::string (std::istreambuf_iterator<char> (in), {});
}

/** The part of the file from its first "Macro" category set or macro on
 * (its macros and their keys). */
std::string macroPartOf (const std::string& file)
{
	size_t at = file.find ("Macro");
	return at == std::string::npos ? std::string () : file.substr (file.rfind ('<', at));
}

// A program that runs without macros reads a settings file that holds the
// user's macros (written where macros are on) and saves its own keys: the
// macros and their keys are written again as they were read, so a program
// with macros on finds them whole afterwards, and the other run's key
// change is there too.
TEST (KeyCommandStorage, MacrosSurviveASaveWhileMacrosAreOff)
{
	struct Case
	{
		const char8* name;
		bool macrosInBetween;
	};
	const Case cases[] = {
	    {"Mix Down", false},
	    {"Mix Down", true},
	    {"Zo\xc3\xab Mix", false},                          // UTF-8 beyond ASCII
	    {"\xe5\xbd\x95\xe9\x9f\xb3 \xf0\x9f\x8e\xa4", false}, // CJK and an emoji
	    {"Caf\x8e", false},                                 // an older name in the code page's bytes
	};
	EncodingScope restore;
	uitest::HeadlessScope headless;
	const UKeyCode macroKey (u'm', 0, kOptionModifier);
	for (TextEncoding encoding : {kTextEncodingMacRoman, kTextEncodingShiftJISX0213})
	for (const Case& c : cases)
	{
		SCOPED_TRACE (::testing::Message () << c.name << (c.macrosInBetween ? ", macros on" : ", macros off")
		                                    << " in code page " << (int)encoding);
		// An older name in the western page's bytes is no name of the
		// Japanese one.
		if (encoding == kTextEncodingShiftJISX0213 && c.name[3] == '\x8e')
			continue;
		setDefaultMultiByteEncoding (encoding);
		{
			ManagerScope scope;
			registerCommands (scope.manager);
			scope.manager.setMacrosEnabled (true);
			GMacroCommand* macro = scope.manager.createMacro (c.name, nullptr);
			ASSERT_TRUE (macro);
			ASSERT_TRUE (macro->appendCommand (scope.manager.findCommand ("Edit", "Cut")));
			ASSERT_TRUE (macro->appendCommand (scope.manager.findCommand ("File", "Save")));
			scope.manager.addKey ("Macro", c.name, macroKey);
			ASSERT_TRUE (scope.manager.saveSettings ());
		}
		const std::string written = macroPartOf (settingsFileBytes ());
		ASSERT_FALSE (written.empty ());
		{
			ManagerScope scope;
			registerCommands (scope.manager);
			scope.manager.setMacrosEnabled (c.macrosInBetween);
			GCommandManager::loadKeyCommandsHook ();
			EXPECT_EQ (scope.manager.findCommand ("Macro", c.name) != nullptr, c.macrosInBetween);
			scope.manager.removeCommandKeys ("File", "Save");
			ASSERT_TRUE (scope.manager.saveSettings ());
			ASSERT_TRUE (scope.manager.saveSettings ()) << "saved twice, still whole";
		}
		EXPECT_EQ (macroPartOf (settingsFileBytes ()), written) << "the macros are written as they were read";

		ManagerScope scope;
		registerCommands (scope.manager);
		scope.manager.setMacrosEnabled (true);
		GCommandManager::loadKeyCommandsHook ();
		auto* macro = dynamic_cast<GMacroCommand*> (scope.manager.findCommand ("Macro", c.name));
		ASSERT_TRUE (macro) << "the macro is still there";
		ASSERT_EQ (macro->countSteps (), 2);
		EXPECT_EQ (macro->getStep (0), scope.manager.findCommand ("Edit", "Cut"));
		EXPECT_EQ (macro->getStep (1), scope.manager.findCommand ("File", "Save"));
		GKeyCommand* key = scope.manager.findKeyCommand (macroKey);
		ASSERT_TRUE (key);
		EXPECT_TRUE (key->is ("Macro", c.name));
		std::vector<GKeyCommand*> keys;
		EXPECT_FALSE (scope.manager.collectKeys ("File", "Save", keys)) << "the run in between saved its own change";
	}

	// A tree without macros, read while macros are off, keeps the ones read
	// before; one with macros replaces them.
	setDefaultMultiByteEncoding (restore.before);
	ManagerScope scope;
	registerCommands (scope.manager);
	GCommandManager::loadKeyCommandsHook ();
	FAttributes plain;
	scope.manager.storeCategories (plain);
	scope.manager.loadAttributes (plain);
	FAttributes form;
	ASSERT_TRUE (scope.manager.storeAttributes (form));
	EXPECT_EQ (form.countList ("Macros"), 1);
	ASSERT_TRUE (categorySet (form, "Macro"));
	auto* other = new FAttributes;
	other->setString ("Name", ConstString ("Other"));
	FAttributes withMacro;
	withMacro.addSubAttributes ("Macros", other);
	scope.manager.loadAttributes (withMacro);
	FAttributes again;
	scope.manager.storeAttributes (again);
	again.resetList ("Macros");
	auto only = IPtr<FAttributes>::adopt (again.nextSubAttributes ("Macros"));
	ASSERT_TRUE (only);
	String name;
	only->getString ("Name", name);
	EXPECT_EQ (name, String ("Other"));
	EXPECT_EQ (again.countList ("Macros"), 1);
}

TEST (MacroCommands, RunAsOneStepAndNeverReachThemselves)
{
	ManagerScope scope;
	GCommandManager& manager = scope.manager;
	std::vector<std::string> log;
	commandtest::Receiver handler (&log, "h");
	manager.addHandler (&handler);
	registerCommands (manager);
	EXPECT_EQ (manager.createMacro ("Mine", u"Mine"), nullptr) << "macros are off";
	manager.setMacrosEnabled (true);

	GMacroCommand* outer = manager.createMacro ("Outer", nullptr);
	GMacroCommand* inner = manager.createMacro ("Inner", u"Inner");
	ASSERT_TRUE (outer && inner);
	EXPECT_EQ (manager.createMacro ("Inner", nullptr), nullptr);
	EXPECT_EQ (outer->perform (0), 0) << "no steps";
	EXPECT_FALSE (outer->canPerform (nullptr));

	EXPECT_TRUE (inner->appendCommand (manager.findCommand ("Edit", "Cut")));
	EXPECT_TRUE (outer->appendCommand (inner));
	EXPECT_TRUE (outer->appendCommand (manager.findCommand ("Edit", "Delete")));
	EXPECT_FALSE (inner->appendCommand (outer)) << "a macro that leads back to itself is refused";
	EXPECT_FALSE (outer->appendCommand (outer));

	EXPECT_EQ (outer->perform (0), 1);
	EXPECT_EQ (log, (std::vector<std::string>{"h:I:Edit/Cut", "h:I:Edit/Delete"}));
	EXPECT_EQ (outer->getTitle (), String (u"Outer")) << "the name becomes the title";

	// A refusing step stops the run.
	log.clear ();
	handler.interpretAnswer = -1;
	EXPECT_EQ (outer->perform (0), -1);
	EXPECT_EQ (log, (std::vector<std::string>{"h:I:Edit/Cut"}));

	// Stored and read back: steps by group or category; Undo never a step.
	FAttributes form;
	manager.storeAttributes (form);
	manager.removeCommand ("Edit", "Delete");
	EXPECT_EQ (outer->countSteps (), 1) << "a removed command leaves every macro";
	ManagerScope other;
	other.manager.setMacrosEnabled (true);
	registerCommands (other.manager);
	other.manager.loadAttributes (form);
	auto* read = dynamic_cast<GMacroCommand*> (other.manager.findCommand ("Macro", "Outer"));
	ASSERT_TRUE (read);
	ASSERT_EQ (read->countSteps (), 2);
	EXPECT_EQ (read->getStep (1), other.manager.findCommand ("Edit", "Delete"));
	manager.removeHandler (&handler);
}

// A macro made without a title takes its name's own text the first time it
// runs: a name beyond the 8-bit code page keeps every character, and an older
// name in the code page still reads.
TEST (MacroCommands, EmptyTitleTakesTheNameWithEveryCharacter)
{
	struct Case
	{
		const char8* name;
		const char16* title;
	};
	const Case cases[] = {
	    {"Zo\xc3\xab Mix", u"Zo\u00eb Mix"},
	    {"\xe5\xbd\x95\xe9\x9f\xb3 2", u"\u5f55\u97f3 2"},
	    {"Drums", u"Drums"},
	};
	for (const Case& c : cases)
	{
		ManagerScope scope;
		GCommandManager& manager = scope.manager;
		commandtest::Receiver handler (nullptr, "h");
		manager.addHandler (&handler);
		registerCommands (manager);
		manager.setMacrosEnabled (true);
		GMacroCommand* macro = manager.createMacro (c.name, nullptr);
		ASSERT_TRUE (macro) << c.name;
		EXPECT_TRUE (macro->appendCommand (manager.findCommand ("Edit", "Cut")));
		EXPECT_EQ (macro->perform (0), 1) << c.name;
		EXPECT_EQ (macro->getTitle (), String (c.title)) << c.name;
		manager.removeHandler (&handler);
	}
	// Bytes that are no UTF-8 are read in the code page, never dropped.
	String codePage ("Caf\xe9");
	ASSERT_TRUE (codePage.toWideString ());
	EXPECT_EQ (GCommand::wideName ("Caf\xe9"), codePage);
	EXPECT_EQ (GCommand::wideName ("Caf\xe9").length (), 4);
}

TEST (AlternativeKeySets, StoreListCycleAndRefuseUnsafeNames)
{
	uitest::HeadlessScope headless;
	ManagerScope scope;
	GCommandManager& manager = scope.manager;
	registerCommands (manager);
	EXPECT_FALSE (manager.loadNextAlternativeSet ()) << "no sets";

	std::vector<std::u16string> popups;
	static std::vector<std::u16string>* gPopups;
	gPopups = &popups;
	uiServices ().showPopupMessage = [] (const char16* text, int32) { gPopups->push_back (text); };

	FAttributes form;
	manager.storeAttributes (form);
	for (const char16* name : {u"A", u"B"})
		EXPECT_TRUE (GCommandManager::storeAlternativeSet (String (name), form, false));
	EXPECT_FALSE (GCommandManager::storeAlternativeSet (String (u"A"), form, false)) << "never overwritten unasked";
	EXPECT_TRUE (GCommandManager::storeAlternativeSet (String (u"A"), form, true));
	for (const char16* bad : {u"", u"..", u".", u"../escape", u"sub/set", u"back\\slash"})
		EXPECT_FALSE (GCommandManager::storeAlternativeSet (String (bad), form, true)) << String (bad).text8 ();
	String folder;
	ASSERT_TRUE (GCommandManager::alternativeSetsFolder (folder));
	std::ofstream (fs::path (folder.text8 ()) / "notes.txt") << "not a set";

	std::vector<String> names;
	GCommandManager::listAlternativeSets (names);
	ASSERT_EQ (names.size (), 2u) << "only attribute files are sets";
	for (int32 i = 0; i < 3; i++)
		EXPECT_TRUE (manager.loadNextAlternativeSet ());
	ASSERT_EQ (popups.size (), 3u);
	std::u16string first = u"'" + std::u16string (names[0].text16 ()) + u"' Key Commands Loaded";
	EXPECT_EQ (popups[0], first);
	EXPECT_EQ (popups[2], first) << "wraps after the last set";

	EXPECT_TRUE (GCommandManager::deleteAlternativeSet (names[0]));
	EXPECT_TRUE (manager.loadNextAlternativeSet ()) << "an index past the end wraps";
	gPopups = nullptr;
}

} // namespace
