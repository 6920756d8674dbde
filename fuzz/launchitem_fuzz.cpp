// Launch items from crafted bytes: a file of the folder "Launch Items", read
// as the start-up reads it (an attribute XML document with the root
// "launcher"), its "name" and "path" loaded into a launcher device and the
// path resolved (absolute, against the items folder, or a bare name on the
// program path: only looked up, never started). A device that resolves
// names a program that is there.
//
// Input: the document's bytes.
#include "fuzzobjects.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "plugins/hosting/launchitems.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fxmlarchive.h"

#include <vector>

namespace launchitem_fuzz {

constexpr const char8* kRoot = "launcher";

int fuzzOne (const uint8_t* data, size_t size)
{
	std::vector<uint8_t> bytes (data, data + size);
	bytes.push_back (0); // a memory stream is never handed an empty buffer
	FMemoryStream stream (bytes.data (), (int64)size);
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	bool read = false;
	{
		FXmlArchive archive (&stream, FXmlArchive::kRead);
		read = archive.readSet (kRoot, *set);
	}
	if (!read)
		return 0;
	auto device = IPtr<PLaunchDevice>::adopt (new PLaunchDevice);
	if (!device->loadAttributes (*set))
		return 0;
	FNPath items (u"/nonexistent-launch-items", FPath::kFolder);
	if (device->resolvePath (&items))
	{
		FNPath program (device->getProgramPath ().text16 (), FPath::kFile);
		FNFileSystem& files = FNFileSystem::instance ();
		if (!files.fileExists (program) && !files.folderExists (program))
			__builtin_trap (); // resolved to nothing
	}
	FAttributes again;
	device->storeAttributes (again);
	vdfuzz::exerciseSet (again);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const char16* const items[][2] = {
	    {u"Tool", u"tool.sh"}, {u"Shell", u"/bin/sh"}, {u"True", u"true"}, {u"Player", u"../Tools/Player"}};
	for (const auto& item : items)
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		set->setString ("name", ConstString (item[0]));
		set->setString ("path", ConstString (item[1]));
		FMemoryStream stream;
		{
			FXmlArchive archive (&stream, FXmlArchive::kWrite);
			archive.writeSet (kRoot, *set);
		}
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace launchitem_fuzz

VD_FUZZ_TARGET (launchitem, launchitem_fuzz::fuzzOne, launchitem_fuzz::writeSeeds)
