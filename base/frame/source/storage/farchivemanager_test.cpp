/*
 * Runs the archive manager against a small component registered for files ending in "arc". The
 * manager picks it by file type and hands it the opened archive; it parses the "name=content"
 * lines into a map, and the file system made from that map serves streams and listings from
 * memory. The global counters opened and terminated show how often an archive was mounted and shut
 * down. Further tests drive the adapter and the stream proxy directly, without the manager. Since
 * the manager is shared by the whole process, the fixture ejects archives before it removes the
 * component.
 */
#include "storage/farchivemanager.h"

#include "components/fcomponentregistry.h"
#include "components/imodulefactory.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "storage/ffilesystemadapter.h"
#include "storage/fmemorystream.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/furlstream.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>
#include <utility>

namespace {

std::atomic<int> terminated {0};
std::atomic<int> opened {0};

// The archives of the test component: text files of "name=content" lines.
using Entries = std::map<std::string, std::string>;

std::string entryName (IPath2* path)
{
	char16 buffer[IPath2::kPathBufferSize];
	path->getFullPathText (buffer);
	std::string text = vdtest::utf8 (ConstString (buffer));
	// Drops leading slashes: "//b.txt" gives "b.txt", and a text of slashes alone gives an empty
	// name, which stands for the root.
	return text.substr (std::min (text.find_first_not_of ('/'), text.size ()));
}

class TestIterator : public FObject, public IPluginFileIterator
{
public:
	// The parameter hides the member and has been moved from, so begin () is taken through this->.
	// It relies on entries being declared before at and therefore initialised first.
	explicit TestIterator (Entries entries) : entries (std::move (entries)), at (this->entries.begin ()) {}
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (FUID (_iid) == IPluginFileIterator::iid)
		{
			addRef ();
			*obj = static_cast<IPluginFileIterator*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	// Both bases declare addRef and release; forwarding to FObject gives the object one count,
	// whichever base it is used through.
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult next (IPath2* entry) override
	{
		if (at == entries.end ())
			return kResultFalse;
		// The map hands names out in sorted order. The temporary wide text lives until this
		// statement ends, so its pointer is valid for the call.
		entry->setPathText (vdtest::wide (("/" + (at++)->first).c_str ()).text16 (), FPath::kFile);
		return kResultOk;
	}
	tresult reset () override
	{
		at = entries.begin ();
		return kResultOk;
	}

private:
	Entries entries;
	Entries::iterator at;
};

class TestFileSystem : public FObject, public IPluginFileSystem
{
public:
	explicit TestFileSystem (Entries entries) : entries (std::move (entries)) {}
	tresult queryInterface (const TUID _iid, void** obj) override { return FObject::queryInterface (_iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult openRead (IPath2* path, int32, IBStream** out) override
	{
		auto found = entries.find (entryName (path));
		if (found == entries.end ())
			return kResultFalse;
		auto* stream = new FMemoryStream;
		stream->writeRaw (found->second.data (), (int64)found->second.size ());
		// Writing left the position at the end; without the rewind a reader would get nothing.
		stream->rewind ();
		*out = stream;
		return kResultOk;
	}
	tresult exists (IPath2* path, int32) override
	{
		// Logged before the answer is worked out, so a test can tell whether a path got this far
		// at all.
		seen.push_back (entryName (path));
		return entries.count (entryName (path)) || entryName (path).empty () ? kResultOk : kResultFalse;
	}
	tresult getSize (IPath2* path, int64* size) override
	{
		auto found = entries.find (entryName (path));
		if (found == entries.end ())
			return kResultFalse;
		*size = (int64)found->second.size ();
		return kResultOk;
	}
	// Ignores the folder and lists a copy of all entries. The cast picks the FObject base as the
	// FUnknown to return, and the first reference goes to the caller.
	FUnknown* newIterator (uint8, IPath2*) override { return static_cast<FObject*> (new TestIterator (entries)); }
	tresult openWrite (IPath2*, int32, IBStream**) override { return kResultFalse; }
	tresult deleteFile (IPath2*) override { return kResultFalse; }
	tresult rename (IPath2*, const char16*) override { return kResultFalse; }
	tresult move (IPath2*, IPath2*, uint8) override { return kResultFalse; }
	tresult createFolder (IPath2*) override { return kResultFalse; }

	Entries entries;
	std::vector<std::string> seen;
};

class TestComponent : public FObject, public IVirtualFileSystem, public IPluginBase
{
public:
	explicit TestComponent (const char* capabilities = "CanRead CanWrite CanIterate") : capabilities (capabilities) {}
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (FUID (_iid) == IVirtualFileSystem::iid)
		{
			addRef ();
			*obj = static_cast<IVirtualFileSystem*> (this);
			return kResultOk;
		}
		if (FUID (_iid) == IPluginBase::iid)
		{
			addRef ();
			*obj = static_cast<IPluginBase*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult initialize (FUnknown*) override { return kResultOk; }
	tresult terminate () override
	{
		terminated++;
		return kResultOk;
	}
	tresult getFileType (FileTypeInfo* info) override
	{
		FFileType (u"Test Archive", u"TARC", u"arc", u"arc").toFileTypeInfo (*info);
		return kResultOk;
	}
	tresult hasCapability (const char8* name) override
	{
		// A plain substring search: "CanWrite" is found in the default list, while "CanIterate" is
		// missing from "CanRead CanWrite".
		return std::string (capabilities).find (name) != std::string::npos ? kResultOk : kResultFalse;
	}
	IPluginFileSystem* openFileSystem (IBStream* archive) override
	{
		opened++;
		Entries entries;
		std::string text;
		char c;
		int32 got = 0;
		while (archive->read (&c, 1, &got) == kResultOk && got == 1)
			text += c;
		// In "a.txt=first\nb.txt=second one\n" the first line ends at 11 and the next starts at
		// 12. The last line may lack its newline: end is then npos, substr stops at the end of the
		// text, and start is set to the size to finish the loop.
		for (size_t start = 0; start < text.size ();)
		{
			size_t end = text.find ('\n', start);
			std::string line = text.substr (start, end - start);
			// The first equals sign splits the line, so the content may hold more of them; a line
			// without one is skipped.
			size_t eq = line.find ('=');
			if (eq != std::string::npos)
				entries[line.substr (0, eq)] = line.substr (eq + 1);
			start = end == std::string::npos ? text.size () : end + 1;
		}
		return new TestFileSystem (entries);
	}

private:
	const char* capabilities;
};

const FUID kTestComponentId (0x7E57A5C1, 0x11112222, 0x33334444, 0x55556666);

class ArchiveManagerTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		// The counters are global, so they are set back before the component can be used by the
		// next test.
		terminated = 0;
		opened = 0;
		FComponentRegistry::instance ()->registerClass (
		    "VirtualFileSystem", "Test Archives", 1,
		    [] (FUnknown*, FComponentDescription*, int64) -> FUnknown* {
			    return static_cast<FObject*> (new TestComponent);
		    },
		    kTestComponentId);
		// The temporary stream closes at the end of the statement, so the file is complete on disk
		// before a test opens it.
		std::ofstream (temp.path () / "Pack.arc") << "a.txt=first\nb.txt=second one\n";
		archive = (temp.path () / "Pack.arc").string ();
	}
	void TearDown () override
	{
		// The manager lives as long as the process; archives left mounted would be counted in the
		// next test.
		FArchiveManager::instance ().ejectUnused ();
		FComponentRegistry::instance ()->removeById (kTestComponentId);
	}
	FPath path (const std::string& text, int16 kind = FPath::kFile)
	{
		return FPath (vdtest::wide (text.c_str ()), kind);
	}

	vdtest::TempFolder temp;
	std::string archive;
};

TEST_F (ArchiveManagerTest, PathsAreSplitIntoArchiveAndInnerPath)
{
	// Two slashes end the scheme and the third starts the absolute native path.
	FPath lead = path ("rururuza:///Library/Sounds/Pack.rururuza//Presets/Lead.preset");
	String text;
	ASSERT_TRUE (FArchiveManager::getScheme (lead, text));
	EXPECT_EQ (vdtest::utf8 (text), "rururuza");
	ASSERT_TRUE (FArchiveManager::getArchiveName (lead, text));
	EXPECT_EQ (vdtest::utf8 (text), "/Library/Sounds/Pack.rururuza");
	ASSERT_TRUE (FArchiveManager::getArchiveRoot (lead, text));
	EXPECT_EQ (vdtest::utf8 (text), "rururuza:///Library/Sounds/Pack.rururuza");
	IPtr<FPath> inner = IPtr<FPath>::adopt (FArchiveManager::getInnerPath (lead));
	ASSERT_TRUE (inner);
	// The root ends before the separator, so the inner path keeps both slashes.
	EXPECT_EQ (vdtest::utf8 (inner->fullPath ()), "//Presets/Lead.preset");

	FPath named = path ("vfs://Library/Presets/a.preset");
	ASSERT_TRUE (FArchiveManager::getArchiveName (named, text));
	EXPECT_EQ (vdtest::utf8 (text), "LIBRARY");
	EXPECT_EQ (FArchiveManager::instance ().findFileSystem (named), nullptr); // never mounted on demand

	EXPECT_FALSE (FArchiveManager::isArchivePath (path ("/Users/me/a.txt")));
	// Every scheme, in narrow and wide text; a part of one or another case is none.
	const std::pair<const char*, bool> schemes[] = {{"rururuza:a", true}, {"quenmark:a", true}, {"zrf:a", true},
	                                                {"vfs:a", true},      {"archive:a", true},  {"vfs", false},
	                                                {"VFS:a", false},     {"", false},          {"xvfs:a", false}};
	for (const auto& [text, archive] : schemes)
	{
		String narrow (text);
		String wide (text);
		wide.toWideString ();
		EXPECT_EQ (FArchiveManager::isArchivePath (narrow), archive) << text;
		EXPECT_EQ (FArchiveManager::isArchivePath (wide), archive) << text << " (wide)";
	}
	// Here 19 characters stand before "://", more than the 12 accepted.
	EXPECT_FALSE (FArchiveManager::getScheme (path ("averyverylongscheme://x//y"), text));
	EXPECT_FALSE (FArchiveManager::isPathAllowed (path ("vfs:clip.aaf")));
	EXPECT_FALSE (FArchiveManager::isPathAllowed (path ("vfs:clip.mxf")));
	EXPECT_TRUE (FArchiveManager::isPathAllowed (path ("/Users/me/clip.aaf")));
}

TEST_F (ArchiveManagerTest, ArchivesMountOnDemandAndUnusedOnesAreEjected)
{
	FArchiveManager& manager = FArchiveManager::instance ();
	FNFileSystem& native = FNFileSystem::instance ();
	const std::string root = "archive://" + archive;
	FPath first = path (root + "//a.txt");
	EXPECT_TRUE (native.fileExists (first));
	EXPECT_TRUE (native.isInsideArchive (first));
	EXPECT_EQ (native.getFileSize (path (root + "//b.txt")), 10);
	EXPECT_FALSE (native.fileExists (path (root + "//none.txt")));
	EXPECT_EQ (native.getVolumeKind (first), FNFileSystem::kVolumeArchive);
	EXPECT_EQ (manager.countArchives (), 1);
	EXPECT_EQ (opened.load (), 1); // mounted once

	// Two threads touching another new archive mount it once.
	std::ofstream (temp.path () / "Other.arc") << "x=1\n";
	FPath other = path ("archive://" + (temp.path () / "Other.arc").string () + "//x");
	// Both threads use other and manager by reference, so they are joined before anything is
	// counted or goes out of scope.
	std::thread a ([&] { manager.findFileSystem (other); });
	std::thread b ([&] { manager.findFileSystem (other); });
	a.join ();
	b.join ();
	EXPECT_EQ (manager.countArchives (), 2);

	// Listing gives whole archive paths.
	FFileIterator* iterator = native.newIterator (FPath (String (u""), vdtest::wide ((root + "//").c_str ()), FPath::kFolder), 0);
	ASSERT_TRUE (iterator);
	std::vector<std::string> names;
	while (FPath* entry = iterator->next ())
		names.push_back (vdtest::utf8 (entry->fullPath ()));
	iterator->release ();
	EXPECT_EQ (names, (std::vector<std::string> {root + "//a.txt", root + "//b.txt"}));

	// A stream still open keeps its archive mounted.
	FStream* stream = native.openStream (first, kStreamRead, nullptr);
	ASSERT_TRUE (stream);
	char buffer[16] = {};
	// Sixteen bytes are asked for and five come back; the zero-filled buffer ends the text for the
	// comparison below.
	EXPECT_EQ (stream->readRaw (buffer, sizeof (buffer)), 5);
	EXPECT_STREQ (buffer, "first");
	EXPECT_EQ (native.openStream (first, kStreamRead | kStreamDirect, nullptr), nullptr);
	// Other.arc has no open stream and goes, which makes one terminate call; Pack.arc stays
	// because of the stream.
	manager.ejectUnused ();
	EXPECT_EQ (manager.countArchives (), 1);
	EXPECT_EQ (terminated.load (), 1);
	native.closeStream (stream);
	manager.ejectUnused ();
	EXPECT_EQ (manager.countArchives (), 0);
	EXPECT_EQ (terminated.load (), 2);

	// Host operations refuse archive paths; paths leaving the archive are refused.
	EXPECT_FALSE (native.deleteFile (first));
	EXPECT_FALSE (native.fileExists (path (root + "//../Pack.arc")));
	// With no file on disk no stream can be opened, so nothing is mounted and the lookup fails.
	EXPECT_FALSE (native.fileExists (path ("archive://" + (temp.path () / "missing.arc").string () + "//a.txt")));
	manager.ejectUnused ();
}

TEST_F (ArchiveManagerTest, AdaptersKeepToTheirCapabilities)
{
	auto memory = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	auto readOnly = IPtr<TestComponent>::adopt (new TestComponent ("CanRead CanWrite"));
	auto system = IPtr<TestFileSystem>::adopt (new TestFileSystem (Entries {{"a", "1"}}));
	// The last argument says the archive is not writable, which outweighs the CanWrite that the
	// component reports.
	auto adapter = IPtr<FFileSystemAdapter>::adopt (
	    new FFileSystemAdapter (system.get (), static_cast<FObject*> (readOnly.get ()), memory.get (), false));
	EXPECT_EQ (adapter->getCapabilities (), FFileSystemAdapter::kCanRead);
	EXPECT_EQ (adapter->createStream (FPath (u"/a", FPath::kFile), kStreamWrite, nullptr), nullptr);
	// No iterator, because CanIterate is missing from this component's list.
	EXPECT_EQ (adapter->newIterator (FPath (u"/", FPath::kFolder), 1), nullptr);
	EXPECT_EQ (adapter->getFileSize (FPath (u"/a", FPath::kFile)), 1);

	// Every stream counts until it is destroyed.
	FStream* streams[3];
	for (FStream*& s : streams)
		s = adapter->openStream (FPath (u"/a", FPath::kFile), kStreamRead, nullptr);
	EXPECT_TRUE (FCast<FPluginStreamProxy> (streams[0]));
	EXPECT_EQ (adapter->countOpenStreams (), 3);
	// Releasing a stream and closing it through the adapter both lower the count: it goes from 3
	// to 1 after the first two and to 0 after the last.
	streams[0]->release ();
	adapter->closeStream (streams[1]);
	EXPECT_EQ (adapter->countOpenStreams (), 1);
	streams[2]->release ();
	EXPECT_EQ (adapter->countOpenStreams (), 0);
	// The plug-in never sees a path that leaves the archive.
	EXPECT_FALSE (adapter->fileExists (FPath (u"/x/../../etc/passwd", FPath::kFile)));
	EXPECT_TRUE (system->seen.empty ());
}

// A plug-in's stream seen through the proxy: counts it does not report are
// -1, and a negative count never reaches it.
struct SilentPluginStream : FMemoryStream
{
	int32 asked = 0;
	// The comma counts the call and then returns success, leaving the reported count untouched.
	tresult read (void*, int32 count, int32*) override { return asked++, kResultOk; }
	tresult write (const void*, int32 count, int32*) override { return asked++, kResultOk; }
};

TEST (PluginStreams, CountsTheStreamDoesNotReportAreErrors)
{
	auto silent = IPtr<SilentPluginStream>::adopt (new SilentPluginStream);
	IStreamProxy proxy (silent.get ());
	char c[4] = {};
	// Success without a reported count has to come back as -1, since the number of bytes moved is
	// unknown.
	EXPECT_EQ (proxy.readRaw (c, 4), -1);
	EXPECT_EQ (proxy.writeRaw (c, 4), -1);
	EXPECT_EQ (silent->asked, 2);
	EXPECT_EQ (proxy.readRaw (c, -1), -1);
	EXPECT_EQ (proxy.writeRaw (c, -1), -1);
	EXPECT_EQ (silent->asked, 2) << "a negative count is not passed on";
	auto memory = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	IStreamProxy plain (memory.get ());
	EXPECT_EQ (plain.writeRaw ("abc", 3), 3);
	EXPECT_EQ (plain.seek (1, IBStream::kSeekSet), 1);
	// From position 1 of "abc" two bytes are left, so a request for four gives 2 and the position
	// ends at 3.
	EXPECT_EQ (plain.readRaw (c, 4), 2);
	EXPECT_EQ (plain.tell (), 3);
}

} // namespace
