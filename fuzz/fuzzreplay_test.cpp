// Replays every fuzz target's seeds and its kept regression inputs through
// the target's entry in the ordinary sanitizer build: a reader that crashes,
// leaks or trips a sanitizer on any of them fails its test here.
#include "fuzztarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path regressionRoot = fs::path (VD_FUZZ_DIR) / "regressions";

std::vector<std::string> targetNames ()
{
	std::vector<std::string> names;
	for (const vdfuzz::Target& target : vdfuzz::targets ())
		names.push_back (target.name);
	return names;
}

const vdfuzz::Target* findTarget (const std::string& name)
{
	for (const vdfuzz::Target& target : vdfuzz::targets ())
		if (name == target.name)
			return &target;
	return nullptr;
}

class FuzzReplay : public testing::TestWithParam<std::string>
{
};

TEST_P (FuzzReplay, SeedsAndRegressions)
{
	const vdfuzz::Target* target = findTarget (GetParam ());
	ASSERT_NE (target, nullptr);
	// Whatever set-up the target kept goes when its inputs are done.
	struct Release
	{
		~Release () { vdfuzz::releaseKeptScenes (); }
	} release;

	std::vector<vdfuzz::Bytes> seeds;
	target->seeds (seeds);
	EXPECT_FALSE (seeds.empty ()) << "a target needs seeds written by our writers";
	for (const vdfuzz::Bytes& seed : seeds)
		EXPECT_EQ (target->entry (seed.data (), seed.size ()), 0);

	const fs::path folder = regressionRoot / GetParam ();
	if (!fs::is_directory (folder))
		return;
	std::vector<fs::path> files;
	for (const fs::directory_entry& entry : fs::directory_iterator (folder))
		if (entry.is_regular_file ())
			files.push_back (entry.path ());
	std::sort (files.begin (), files.end ());
	for (const fs::path& file : files)
	{
		SCOPED_TRACE (file.string ());
		std::ifstream in (file, std::ios::binary);
		vdfuzz::Bytes bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
		EXPECT_EQ (target->entry (bytes.data (), bytes.size ()), 0);
	}
}

INSTANTIATE_TEST_SUITE_P (Targets, FuzzReplay, testing::ValuesIn (targetNames ()),
                          [] (const testing::TestParamInfo<std::string>& info) { return info.param; });

// A folder of regression inputs whose name matches no target would never be
// replayed.
TEST (FuzzRegressions, EveryFolderBelongsToATarget)
{
	for (const fs::directory_entry& entry : fs::directory_iterator (regressionRoot))
	{
		if (entry.is_directory ())
		{
			EXPECT_NE (findTarget (entry.path ().filename ().string ()), nullptr) << entry.path ();
		}
	}
}

} // namespace
