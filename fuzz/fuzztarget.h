// The fuzz targets of the readers of outside bytes.
//
// Each target is one source file in fuzz/, <name>_fuzz.cpp, whose code lies
// in the namespace <name>_fuzz (so that the test build can compile several
// targets in one unity batch) and which ends with
//   VD_FUZZ_TARGET (name, name_fuzz::entry, name_fuzz::seeds)
// where entry (data, size) feeds one input to the reader and answers 0, and
// seeds (list) appends inputs written by our own writers. The same file is
// built twice:
//  - in the fuzz build (scripts/fuzz, clang, libFuzzer, ASan + UBSan) as the
//    executable build/fuzz/fuzz/<name>_fuzz, whose entry is the fuzzer's;
//  - in the ordinary sanitizer test build, into fuzz_tests, where the test
//    FuzzReplay/<name> feeds every seed and every file of
//    fuzz/regressions/<name>/ to the entry.
// An entry must hold no state between inputs and restore anything
// process-wide it changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vdfuzz {

using Bytes = std::vector<uint8_t>;
using Entry = int (*) (const uint8_t* data, size_t size);
using SeedWriter = void (*) (std::vector<Bytes>& seeds);

struct Target
{
	const char* name;
	Entry entry;
	SeedWriter seeds;
};

/** Every target linked into this program, in registration order. */
std::vector<Target>& targets ();

/** Adds a target to the list (from a static initialiser). */
struct Registration
{
	Registration (const char* name, Entry entry, SeedWriter seeds) { targets ().push_back ({name, entry, seeds}); }
};

/** Called once before the first input of a fuzz run: when VD_FUZZ_SEED_DIR
 * is set, writes the target's seeds there (seed-000, ...) and ends the
 * process. */
void initialize (const char* name, SeedWriter seeds);

/** Feeds one input of a fuzz run to the entry. Then drops what the pairs of
 * object and dependent the input removed left allocated: libFuzzer runs an
 * input that leaves more allocated than it freed a second time and scans
 * the whole heap for leaks (nine tenths of the time of an open of a
 * project went to that). */
int runOne (Entry entry, const uint8_t* data, size_t size);

/** Lets go of every scene kept by KeptScene (each made afresh when next
 * asked for). The replay test calls it after each target's inputs, so the
 * targets after it find the process as it was; a fuzz run keeps its scene
 * to the end. */
void releaseKeptScenes ();

/** Adds a release to those releaseKeptScenes calls. */
void atKeptSceneRelease (void (*release) ());

/** A set-up too costly to make for every input (a mixer with its channels,
 * an application), made at the first input and kept for the next. The
 * entry leaves it as it found it after each input or, where it cannot,
 * drops it (made afresh at the next get): no input sees what another left. */
template <typename Scene>
class KeptScene
{
public:
	static Scene& get ()
	{
		static bool registered = false;
		if (!registered)
		{
			registered = true;
			atKeptSceneRelease (&KeptScene::drop);
		}
		if (!slot ())
			slot () = new Scene;
		return *slot ();
	}
	static void drop ()
	{
		delete slot ();
		slot () = nullptr;
	}

private:
	static Scene*& slot ()
	{
		static Scene* scene = nullptr;
		return scene;
	}
};

/** Reads the input front to back: small choices and lengths for the entries. */
class Input
{
public:
	Input (const uint8_t* data, size_t size) : data (data), size (size) {}

	bool empty () const { return position >= size; }
	size_t left () const { return size - position; }
	uint8_t byte () { return position < size ? data[position++] : 0; }
	uint32_t u32 ()
	{
		uint32_t value = 0;
		for (int i = 0; i < 4; i++)
			value = (value << 8) | byte ();
		return value;
	}
	/** The next n bytes (fewer at the end). */
	Bytes take (size_t n)
	{
		n = n < left () ? n : left ();
		Bytes out (data + position, data + position + n);
		position += n;
		return out;
	}
	Bytes rest () { return take (left ()); }

private:
	const uint8_t* data;
	size_t size;
	size_t position = 0;
};

} // namespace vdfuzz

#define VD_FUZZ_JOIN2(a, b) a##b
#define VD_FUZZ_JOIN(a, b) VD_FUZZ_JOIN2 (a, b)

#ifdef VD_FUZZ_ENTRY
#define VD_FUZZ_ENTRY_POINTS(name, entry, seeds)                                                                       \
	extern "C" int LLVMFuzzerInitialize (int*, char***)                                                                \
	{                                                                                                                  \
		vdfuzz::initialize (#name, seeds);                                                                             \
		return 0;                                                                                                      \
	}                                                                                                                  \
	extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size) { return vdfuzz::runOne (entry, data, size); }
#else
#define VD_FUZZ_ENTRY_POINTS(name, entry, seeds)
#endif

#define VD_FUZZ_TARGET(name, entry, seeds)                                                                             \
	static vdfuzz::Registration VD_FUZZ_JOIN (fuzzRegistration_, name) (#name, entry, seeds);                         \
	VD_FUZZ_ENTRY_POINTS (name, entry, seeds)
