/*
 * Exercises the error bookkeeping of an archive and the global list of preparation hooks. Errors
 * come in through a full stream or through recordError and are read back as the result code, the
 * error list and the calls an error hook received. The first code met stays the result, while
 * later, different codes join the list behind it.
 */
#include "storage/farchive.h"

#include "storage/fmemorystream.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ErrorHookRecorder : IArchiveErrorHook
{
	void onArchiveError (int32 code, const char* className) override
	{
		// A null class name is stored as an empty string, so codes and names keep the same length
		// and share their indexes.
		codes.push_back (code);
		names.push_back (className ? className : "");
	}
	std::vector<int32> codes;
	std::vector<std::string> names;
};

std::vector<int32> errorList (const FArchive& archive)
{
	std::vector<int32> list;
	for (int32 i = 0; i < archive.getErrors ().count (); i++)
		list.push_back (const_cast<TArray<int32>&> (archive.getErrors ()).at (i));
	return list;
}

} // namespace

TEST (FArchive, StreamFailureIsReportedOnceAndStays)
{
	uint8 block[8] = {};
	FMemoryStream stream (block, sizeof (block)); // borrowed: cannot grow
	ErrorHookRecorder hook;
	vdtest::BodyArchive archive (&stream, true, &hook);
	EXPECT_EQ (archive.getVersion (), 0);
	EXPECT_EQ (archive.getErrors ().count (), 0);
	EXPECT_EQ (archive.checkStatus (), 0);

	// Position 8 is the end of the 8-byte block, so the four bytes of an int32 find no room and
	// the write fails.
	stream.seek (8, 0);
	EXPECT_FALSE (stream.writeInt32 (1));
	for (int i = 0; i < 3; i++)
		EXPECT_EQ (archive.checkStatus (), FArchive::kStreamFailure);
	// Three status checks after the failure reach the hook just once.
	EXPECT_EQ (hook.codes, (std::vector<int32> {FArchive::kStreamFailure}));

	archive.recordError (FArchive::kWrongClass, "CmString");
	EXPECT_EQ (archive.getResult (), FArchive::kStreamFailure); // permanent
	EXPECT_EQ (hook.names.back (), "CmString");
	EXPECT_EQ (errorList (archive), (std::vector<int32> {FArchive::kStreamFailure, FArchive::kWrongClass}));
}

TEST (FArchive, ErrorListHoldsEachCodeOnceInFirstMetOrder)
{
	vdtest::BodyArchive archive (nullptr, false); // no stream, no hook
	EXPECT_EQ (archive.checkStatus (), 0);
	archive.recordError (FArchive::kUnknownClass, "X");
	archive.recordError (FArchive::kNegativeLength, nullptr);
	// The second kUnknownClass adds no entry, so three calls leave two codes.
	archive.recordError (FArchive::kUnknownClass, "Y");
	EXPECT_EQ (archive.checkStatus (), FArchive::kUnknownClass);
	EXPECT_EQ (errorList (archive), (std::vector<int32> {FArchive::kUnknownClass, FArchive::kNegativeLength}));
}

namespace {
std::vector<int> hookCalls;
void firstHook () { hookCalls.push_back (1); }
void secondHook () { hookCalls.push_back (2); }
} // namespace

TEST (FArchive, PreparationHooksRunInRegistrationOrder)
{
	// The list has no removal: registered once a process (a repeated run
	// would find them twice).
	static const bool registered = [] {
		registerArchiveHook (firstHook);
		registerArchiveHook (secondHook);
		return true;
	}();
	EXPECT_TRUE (registered);
	hookCalls.clear ();
	runArchiveHooks ();
	EXPECT_EQ (hookCalls, (std::vector<int> {1, 2}));
}
