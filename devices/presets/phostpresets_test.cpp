/*
 * Exercises host preset banks against real files in a temporary preferences folder. One test
 * follows a single preset through storing, replacing, recalling, lookup by content and removal,
 * checking after refused calls that the names are unchanged. The other builds a root with two
 * sub-banks, checks the flat numbering across them, and reads the bank back from both stored
 * forms. The fixture redirects the folder before each test and restores it afterwards.
 */
#include "devices/presets/phostpresets.h"

#include "ports/devicerecordstestsupport.h"
#include "ports/devicetestsupport.h"

#include "components/fpresetpool.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "storage/sysfolders.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using devicetest::TestNode;

/** The user's presets folder points into a temporary folder. */
class HostPresetsTest : public ::testing::Test
{
protected:
	vdtest::TempFolder temp;
	// Initialised from temp, so it must stay declared after it.
	fs::path prefs = temp.path () / "prefs";

	HostPresetsTest ()
	{
		fs::create_directories (prefs);
		SysFolders::setOverride (SysFolders::kPreferences, prefs.string ().c_str ());
	}
	~HostPresetsTest () override { SysFolders::setOverride (SysFolders::kPreferences, nullptr); }

	// Lists the bank's own presets in list order, without those of sub-banks.
	std::vector<std::u16string> names (PPresetBank& bank)
	{
		std::vector<std::u16string> out;
		for (int32 i = 0; i < bank.countPresets (); i++)
		{
			String name;
			bank.getPresetName (i, name);
			out.emplace_back (name.text16 ());
		}
		return out;
	}
};

TEST_F (HostPresetsTest, storeAndReplaceNeverLoseAPreset)
{
	auto bank = adoptPtr (new PHostPresets (u"Strip", "Strip", 0));
	auto node = adoptPtr (new TestNode ("Strip"));
	node->volume.setValue (30);
	EXPECT_TRUE (bank->storePreset (node.get (), u"Warm"));
	struct Case
	{
		CmObject* object;
		const char16* name;
	} refused[] = {
	    {node.get (), u"Warm"},   // taken: never overwritten, and said so
	    {node.get (), nullptr},   // no name to store under
	    {nullptr, u"Other"},
	};
	for (const Case& c : refused)
		EXPECT_FALSE (bank->storePreset (c.object, c.name));
	EXPECT_EQ (names (*bank), (std::vector<std::u16string>{u"Warm"}));

	// A replace that cannot write the new preset keeps the old one.
	auto notAPreset = adoptPtr (new CmString (u"x"));
	// A string object is neither a node nor an attribute set, so createPreset gives null before
	// anything is written. Index 5 fails earlier, having no old name.
	EXPECT_FALSE (bank->replacePreset (0, notAPreset.get (), nullptr));
	EXPECT_FALSE (bank->replacePreset (5, node.get (), nullptr));
	EXPECT_EQ (names (*bank), (std::vector<std::u16string>{u"Warm"}));

	node->volume.setValue (50);
	// The new state is written as "Warm (new)", the old "Warm" is removed, and the new one takes
	// its name, so the list looks unchanged.
	EXPECT_TRUE (bank->replacePreset (0, node.get (), nullptr));
	EXPECT_EQ (names (*bank), (std::vector<std::u16string>{u"Warm"}));
	// Moves the value away from 50, so the 50 read below can come from nothing but the replaced
	// preset.
	node->volume.setValue (0);
	EXPECT_TRUE (bank->recall (0, node.get ()));
	EXPECT_EQ (node->volume.getValue (), 50);
	EXPECT_FALSE (bank->recall (3, node.get ()));

	// Equal by archived content, class included.
	IPtr<CmObject> stored = adoptPtr (bank->loadPreset (0));
	EXPECT_EQ (bank->indexOfPreset (stored.get ()), 0);
	// Receives the same entries but has the class FAttributes instead of FAttribPreset, so the
	// archived bytes differ and no match is found.
	auto plain = adoptPtr (new FAttributes);
	FCast<FAttributes> (stored.get ())->storeAttributes (*plain);
	EXPECT_EQ (bank->indexOfPreset (plain.get ()), -1);
	EXPECT_TRUE (bank->removePreset (0));
	EXPECT_EQ (bank->countPresets (), 0);
}

TEST_F (HostPresetsTest, subBanksNumberFlatly)
{
	auto bank = adoptPtr (new PHostPresets (u"Synth", "Synth", 3));
	auto node = adoptPtr (new TestNode ("Synth"));
	// Names are the prefix and one digit, such as "R0" to "R2", so count must not pass 10.
	auto fill = [&node] (PHostPresets* target, int count, const char16* prefix) {
		for (int i = 0; i < count; i++)
			target->storePreset (node.get (), (std::u16string (prefix) + char16 ('0' + i)).c_str ());
	};
	fill (bank.get (), 3, u"R");
	PHostPresets* a = bank->createSubBank (u"A");
	PHostPresets* b = bank->createSubBank (u"B");
	ASSERT_TRUE (a && b);
	fill (a, 2, u"A");
	fill (b, 4, u"B");
	// The root's presets come first, then each sub-bank's: R has 0 to 2, A has 3 and 4, B has 5 to
	// 8. Global index 4 is therefore local 1 in A, and B's local 4 is past its end.
	EXPECT_EQ (bank->countAllPresets (), 9);
	int32 local = -1;
	EXPECT_EQ (bank->findBankOfPreset (4, local), a);
	EXPECT_EQ (local, 1);
	EXPECT_EQ (b->getGlobalIndex (0), 5);
	EXPECT_EQ (b->getGlobalIndex (4), -1);
	EXPECT_EQ (b->getStorageType (), 3);

	// A bank read back from either stored form finds the same tree.
	auto attributes = adoptPtr (new FAttributes);
	bank->storeAttributes (*attributes);
	// Starts without an ID and so without a list; loading supplies the ID, and the nine presets
	// come from the files, not from the attributes.
	auto fromAttributes = adoptPtr (new PHostPresets);
	EXPECT_TRUE (fromAttributes->loadAttributes (*attributes));
	EXPECT_EQ (fromAttributes->countAllPresets (), 9);
	EXPECT_EQ (std::u16string (fromAttributes->getBankName ().text16 ()), u"Synth");

	FMemoryStream bytes;
	{
		FSimpleArchive writer (&bytes, true);
		EXPECT_TRUE (bank->store (writer));
	}
	struct Case
	{
		int32 version;
		bool ok;
		int32 presets;
	} cases[] = {{0, true, 9}, {100, true, 9}, {101, false, 0}, {-1, false, 0}};
	// Each round overwrites just the leading version number and leaves the other fields intact, so
	// the version alone decides. A refused bank stays empty, hence 0 presets.
	for (const Case& c : cases)
	{
		bytes.rewind ();
		bytes.writeInt32 (c.version);
		bytes.rewind ();
		auto loaded = adoptPtr (new PHostPresets);
		FSimpleArchive reader (&bytes, false);
		EXPECT_EQ (loaded->load (reader), c.ok) << c.version;
		EXPECT_EQ (loaded->countAllPresets (), c.presets) << c.version;
	}
	// A bank ID that names no folder gives no presets and no sub-banks.
	auto nowhere = adoptPtr (new PHostPresets (u"X", "..", 0));
	EXPECT_EQ (nowhere->countAllPresets (), 0);
	EXPECT_FALSE (nowhere->storePreset (node.get (), u"Y"));
}

} // namespace
