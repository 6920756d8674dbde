/*
 * Feeds key-command files built in memory to the importer and reads the resulting bindings back as
 * text. The fixture gives a manager three commands with default keys, import passes a string
 * through the non-macro path, and keysOf shows what a command is bound to afterwards. Since an
 * accepted import can remove the defaults, the tests call resetToDefaults before a check that
 * relies on them. An expected "-" thus means that the import took the key away.
 */
#include "framework/commands/gkeycommandimport.h"

#include "core/iptr.h"
#include "framework/commands/commandtestsupport.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace GKeyCommandImport;

namespace {

struct ImportTest : ::testing::Test
{
	// Must stay declared before manager, which binds to a member of it during construction.
	commandtest::ManagerScope scope;
	GCommandManager& manager = scope.manager;

	void SetUp () override
	{
		manager.addCommand ("Edit", "Copy", nullptr, UKeyCode (u'c', 0, kCommandModifier));
		manager.addCommand ("Edit", "Paste", nullptr, UKeyCode (u'v', 0, kCommandModifier));
		manager.addCommand ("File", "Save", nullptr, UKeyCode (u's', 0, kCommandModifier));
	}
	Result import (const std::string& text)
	{
		return importBytes (manager, (const uint8*)text.data (), (int64)text.size (), false);
	}
	std::string keysOf (const char8* category, const char8* name)
	{
		String text;
		// "-" stands for no key, so an expected value can tell a removed binding from a default
		// that stayed.
		if (!manager.getKeyText (category, name, text))
			return "-";
		std::string keys;
		std::vector<GKeyCommand*> bindings;
		manager.collectKeys (category, name, bindings);
		for (GKeyCommand* binding : bindings)
		{
			String one;
			binding->getKey ().toString (one, false);
			keys += (keys.empty () ? "" : ", ") + std::string (one.text8 ());
		}
		return keys;
	}
};

const std::string kHead = "Velora\n# Key Commands File\n";

} // namespace

// The header rules: the marker on line 2, a version in (0, 1.1] on line 3.
// A refused file changes nothing.
TEST_F (ImportTest, HeaderAndVersionDecideWhetherTheFileIsRead)
{
	struct Case
	{
		std::string file;
		Result result;
	};
	const std::string line = "\"Edit\" \"Copy\" \"F2\"\n";
	const Case cases[] = {
	    {"", kNotKeyFile},
	    {"\n# Key Commands File\n# Version: 1.0\n" + line, kNotKeyFile},
	    {"# Key Commands File\n# Version: 1.0\n" + line, kNotKeyFile},
	    {"Velora\n# Key commands file\n# Version: 1.0\n" + line, kNotKeyFile},
	    {"Velora\n", kNotKeyFile},
	    {kHead + "# Version: 1.2\n" + line, kBadVersion},
	    {kHead + "# Version: 0\n" + line, kBadVersion},
	    {kHead + "# Version: nan\n" + line, kBadVersion},
	    {kHead + "Version: 1.0\n" + line, kBadVersion},
	    {kHead, kBadVersion},
	    {kHead + "# Version: 1.1\n" + line, kImported},
	    {kHead + "# Version: 0.5\n" + line, kImported},
	};
	for (const Case& test : cases)
	{
		// An accepted case leaves Copy on F2; without the reset the next refused case would not
		// find Command+C.
		manager.resetToDefaults ();
		EXPECT_EQ (import (test.file), test.result) << test.file;
		if (test.result != kImported)
			EXPECT_EQ (keysOf ("Edit", "Copy"), "Command+C") << test.file;
		else
			EXPECT_EQ (keysOf ("Edit", "Copy"), "F2") << test.file;
	}
	String message;
	resultMessage (kNotKeyFile, message);
	EXPECT_STREQ (message.text8 (), "This is not a key commands file!");
	resultMessage (kBadVersion, message);
	EXPECT_STREQ (message.text8 (), "Cannot import this version of key commands file!");
}

// What the lines bind: the keypad reading of old files, the dropped shifted
// arrows, empty keys, unknown commands, comments and both line endings.
TEST_F (ImportTest, LinesBindTheirKeysOnceTheFileIsRead)
{
	struct Case
	{
		const char* title;
		std::string file;
		std::string copy, paste, save;
	};
	// One usable line is enough to clear all three commands, hence the "-" for those a file does
	// not mention. In the last case Copy takes Command+S first and Save then takes it over, the
	// commented F9 is ignored, and Paste gets F3 from a final line that has no line feed.
	const Case cases[] = {
	    {"1.1 keeps a bare slash", kHead + "# Version: 1.1\n\"Edit\" \"Copy\" \"/\"\n", "/", "-", "-"},
	    {"1.0 reads it as the keypad key", kHead + "# Version: 1.0\n\"Edit\" \"Copy\" \"/\"\n", "Pad /", "-", "-"},
	    {"a shifted arrow binds nothing but counts",
	     kHead + "# Version: 1.1\n\"Edit\" \"Copy\" \"Shift+Down Arrow\"\n", "-", "-", "-"},
	    {"only unknown commands: everything stays",
	     kHead + "# Version: 1.1\n\"Edit\" \"Cut\" \"F5\"\n\"Nope\" \"Copy\" \"F6\"\n", "Command+C", "Command+V",
	     "Command+S"},
	    {"one known command with an empty key removes every binding", kHead + "# Version: 1.1\n\"Edit\" \"Copy\" \"\"\n",
	     "-", "-", "-"},
	    {"CR LF and LF alike, comments skipped, a key moves",
	     "Velora\r\n# Key Commands File\r\n# Version: 1.1\r\n# \"Edit\" \"Paste\" \"F9\"\r\n\"Edit\" \"Copy\" "
	     "\"Command+S\"\r\n\"File\" \"Save\" \"Command+S\"\n\"Edit\" \"Paste\" \"F3\"",
	     "-", "F3", "Command+S"},
	};
	for (const Case& test : cases)
	{
		manager.resetToDefaults ();
		EXPECT_EQ (import (test.file), kImported) << test.title;
		EXPECT_EQ (keysOf ("Edit", "Copy"), test.copy) << test.title;
		EXPECT_EQ (keysOf ("Edit", "Paste"), test.paste) << test.title;
		EXPECT_EQ (keysOf ("File", "Save"), test.save) << test.title;
	}
}

// The file is outside input: an over-long line is skipped whole (its tail
// is no line of its own), a key that does not parse rejects its line, and a
// file whose every usable line was rejected leaves the bindings alone.
TEST_F (ImportTest, OverlongLinesAndUnreadableKeysAreRejectedWhole)
{
	std::string tail = "\"Edit\" \"Paste\" \"F7\"";
	// The binding text is 18 characters and 1005 spaces follow, so the tail starts right after the
	// first 1023 bytes. A reader that split long lines at the bound would see the tail as a
	// complete line of its own and bind Paste to F7.
	std::string longLine = "\"Edit\" \"Copy\" \"F8\"" + std::string (kMaxLineLength - 19 + 1, ' ') + tail + "\n";
	ASSERT_GT (longLine.size (), (size_t)kMaxLineLength + 1);
	EXPECT_EQ (import (kHead + "# Version: 1.1\n" + longLine + "\"File\" \"Save\" \"F4\"\n"), kImported);
	EXPECT_EQ (keysOf ("Edit", "Paste"), "-") << "the tail of a long line is not read as a line";
	// The front part is dropped as well, although its 1023 bytes alone would bind Copy to F8.
	EXPECT_EQ (keysOf ("Edit", "Copy"), "-");
	EXPECT_EQ (keysOf ("File", "Save"), "F4");

	manager.resetToDefaults ();
	EXPECT_EQ (import (kHead + "# Version: 1.1\n\"Edit\" \"Copy\" \"Command+Bogus\"\n\"Edit\" \"Paste\" \"Shoft+X\"\n"),
	          kImported);
	EXPECT_EQ (keysOf ("Edit", "Copy"), "Command+C") << "no usable line: nothing was removed";
	EXPECT_EQ (keysOf ("Edit", "Paste"), "Command+V");
	// The rejected line does not protect its command: the Save line is usable, so all keys are
	// removed and Copy is left with none.
	EXPECT_EQ (import (kHead + "# Version: 1.1\n\"Edit\" \"Copy\" \"Wat\"\n\"File\" \"Save\" \"F4\"\n"), kImported);
	EXPECT_EQ (keysOf ("Edit", "Copy"), "-");
	EXPECT_EQ (keysOf ("File", "Save"), "F4");
}

// The XML forms are tried first: a key file that is an attribute file is
// read as one whatever its text would say; a macro file only as macros.
TEST_F (ImportTest, AttributeFilesAreReadBeforeTheTextForm)
{
	manager.removeCommandKeys ("Edit", "Copy");
	manager.addKey ("Edit", "Copy", UKeyCode (0, kVKeyF1 + 1));
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	FAttributes form;
	manager.storeAttributes (form);
	FXmlArchive (stream.get (), FXmlArchive::kWrite).writeSet (GCommandManager::kRootName, form);
	// Copy is back on Command+C here, so the F2 found after the import can only come from the
	// stored bytes.
	manager.resetToDefaults ();
	EXPECT_EQ (importBytes (manager, (const uint8*)stream->getData (), stream->getSize (), false), kImported);
	EXPECT_EQ (keysOf ("Edit", "Copy"), "F2");
	EXPECT_EQ (importBytes (manager, (const uint8*)stream->getData (), stream->getSize (), true), kNotRead)
	    << "a macro file needs the root MacroCommands";
	std::string text = kHead + "# Version: 1.1\n\"Edit\" \"Copy\" \"F5\"\n";
	// Valid key-command text is still refused as a macro file, because that path has no text
	// fallback; Copy stays on F2 and does not become F5.
	EXPECT_EQ (importBytes (manager, (const uint8*)text.data (), (int64)text.size (), true), kNotRead);
	EXPECT_EQ (keysOf ("Edit", "Copy"), "F2");
}
