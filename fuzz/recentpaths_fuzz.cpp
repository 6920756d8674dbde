// The recent documents list from crafted bytes, as the settings file gives
// it back at start: the attribute form ("Paths", one set per path; the XML or
// the binary form of the settings) or the binary archive form (a count and
// the path records; a path whose file is gone is dropped). Then the list is
// used as its menus use it: every entry asked for its native path, each added
// to a second list (which keeps one entry per path, at most its limit), and
// stored again; the attribute form read back gives the same paths.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// binary archive form instead of the attribute set), then the bytes. A
// crafted file may name one path more than once: the list read holds it once.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "storage/fnewarchive.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "storage/fattributes.h"

#include <cstdlib>
#include <string>

namespace recentpaths_fuzz {

constexpr const char8* kRecentRoot = "GRecentDocumentPaths";

void checkList (const GRecentDocumentPaths& list)
{
	if (list.countPaths () < 0 || list.countPaths () > list.getLimit ())
		std::abort ();
	for (int32 i = 0; i < list.countPaths (); i++)
		if (!list.getPath (i))
			std::abort ();
	if (list.getPath (-1) || list.getPath (list.countPaths ()))
		std::abort ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto list = IPtr<GRecentDocumentPaths>::adopt (new GRecentDocumentPaths);
	if (in.mode & 4)
	{
		FNewArchive archive (&in.stream, false);
		list->load (archive);
	}
	else
	{
		auto stored = IPtr<FAttributes>::adopt (new FAttributes);
		vdfuzz::readModeSet (in, kRecentRoot, *stored);
		list->loadAttributes (*stored);
	}
	checkList (*list);
	// The readers keep one entry per path.
	for (int32 i = 0; i < list->countPaths (); i++)
		for (int32 j = i + 1; j < list->countPaths (); j++)
			if (list->getPath (i)->isEqual (list->getPath (j)))
				std::abort ();

	// The menus name every entry; adding them again keeps one of each.
	auto again = IPtr<GRecentDocumentPaths>::adopt (new GRecentDocumentPaths);
	for (int32 i = list->countPaths () - 1; i >= 0; i--)
	{
		char8 native[FNPath::kNativePathSize];
		list->getPath (i)->getNativePath (native);
		again->addPath (list->getPath (i));
	}
	checkList (*again);
	for (int32 i = 0; i < again->countPaths (); i++)
		for (int32 j = i + 1; j < again->countPaths (); j++)
			if (again->getPath (i)->isEqual (again->getPath (j)))
				std::abort ();
	if (list->countPaths () > 0 && !again->getPath (0)->isEqual (list->getPath (0)))
		std::abort ();
	// Opened later in another spelling of the same path ("//" for "/"), an
	// entry moves up instead of gaining a second one.
	const int32 before = again->countPaths ();
	for (int32 i = 0; i < list->countPaths (); i++)
	{
		char8 native[FNPath::kNativePathSize];
		if (!list->getPath (i)->getNativePath (native) || native[0] != '/')
			continue;
		const std::string spelling = "/" + std::string (native);
		auto respelled = IPtr<FNPath>::adopt (new FNPath);
		respelled->setNativePath (spelling.c_str ());
		char8 back[FNPath::kNativePathSize];
		if (!respelled->getNativePath (back) || spelling != back)
			continue; // no room for the longer spelling
		again->addPath (respelled.get ());
		if (again->countPaths () != before)
			std::abort ();
	}

	// Written with the settings and read back: the same paths.
	FAttributes written;
	list->storeAttributes (written);
	auto reread = IPtr<GRecentDocumentPaths>::adopt (new GRecentDocumentPaths);
	reread->loadAttributes (written);
	if (reread->countPaths () != list->countPaths ())
		std::abort ();
	for (int32 i = 0; i < list->countPaths (); i++)
		if (!reread->getPath (i)->isEqual (list->getPath (i)))
			std::abort ();
	vdfuzz::exercise (list.get ());
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// One path that is there on every machine (a folder), takes that are not.
	const char16* texts[] = {u"/", u"/Sessions/Live at the Hall/Live at the Hall.vdpj",
	                         u"/Sessions/R\u00e9p\u00e9tition/R\u00e9p\u00e9tition.vdpj"};
	for (int32 count : {0, 1, 3})
	{
		auto list = IPtr<GRecentDocumentPaths>::adopt (new GRecentDocumentPaths);
		for (int32 i = count - 1; i >= 0; i--)
		{
			auto path = IPtr<FNPath>::adopt (new FNPath (texts[i], i == 0 ? FPath::kFolder : FPath::kFile));
			list->addPath (path.get ());
		}
		FAttributes attributes;
		list->storeAttributes (attributes);
		for (uint8_t mode : {0, 1, 2})
			seeds.push_back (vdfuzz::modeSetSeed (mode, kRecentRoot, attributes));
		for (uint8_t mode : {4, 5})
			seeds.push_back (vdfuzz::newArchiveSeed (mode, [&] (FArchive& archive) { list->store (archive); }));
	}

	// A crafted file that names one path several times, in several
	// spellings ("//", "/./", letter case); the reader keeps the first.
	const char16* repeats[] = {u"/", u"/Sessions/Take.vdpj", u"//", u"/Sessions//Take.vdpj", u"/sessions/./TAKE.vdpj",
	                           u"/Sessions/Take.vdpj"};
	FAttributes crafted;
	for (const char16* text : repeats)
	{
		auto path = IPtr<FNPath>::adopt (new FNPath (text, text[1] ? FPath::kFile : FPath::kFolder));
		crafted.storeObjectInSubList ("Paths", path.get (), false);
	}
	for (uint8_t mode : {0, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRecentRoot, crafted));

	// A list kept in spellings that are not normal ("//", "/./"): the
	// paths opened later in their normal spelling find their entries.
	FAttributes unnormal;
	for (const char16* text : {u"/Sessions//Take.vdpj", u"/Sessions/./Mix.vdpj", u"/Sessions/Hall.vdpj"})
	{
		auto path = IPtr<FNPath>::adopt (new FNPath (text, FPath::kFile));
		unnormal.storeObjectInSubList ("Paths", path.get (), false);
	}
	seeds.push_back (vdfuzz::modeSetSeed (0, kRecentRoot, unnormal));
	seeds.push_back (vdfuzz::newArchiveSeed (4, [&] (FArchive& archive) {
		archive.getStream ()->writeInt32 ((int32)std::size (repeats));
		for (const char16* text : repeats)
		{
			auto path = IPtr<FNPath>::adopt (new FNPath (text, FPath::kFolder));
			archive.writeObject (path.get ());
		}
	}));
}

} // namespace recentpaths_fuzz

VD_FUZZ_TARGET (recentpaths, recentpaths_fuzz::fuzzOne, recentpaths_fuzz::writeSeeds)
