/*
 * Runs the native file system's module face and dialog calls against temporary folders, a scripted
 * dialog and the messenger. The file system object is one shared instance, so whatever a test
 * changes in it lasts until something puts it back. The dialog fixture therefore saves the runner
 * and the default path before a test and restores them afterwards. FakeDialog keeps its script and
 * its record in static members: a test queues answers, calls a select function, then reads what
 * was requested. Volume messages are only queued by the post call and reach the listener when the
 * messenger dispatches them.
 */
#include "storage/filesystemservices.h"

#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/hostservices.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "objects/cmtime.h"
#include "storage/archiveobjects.h"
#include "storage/filedialog.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"

#include "vdtest/tempfolder.h"
#include "vdtest/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The conversion to the base type is implicit, so a null object stays a null pointer.
FUnknown* asUnknown (FObject* object)
{
	return object;
}

IFileSystem3& fileSystemFace ()
{
	return *FNFileSystem::instance ().getInterface ();
}

// A dialog of our own: records each request and answers the paths queued.
struct FakeDialog
{
	// These are static because the runner is installed as a bare function address, with no object
	// to carry state. SetUp has to empty them, or one test would see the requests of another.
	static inline std::vector<int32> modes;
	static inline std::vector<std::string> startFolders;
	static inline std::vector<std::string> answers;
	static inline int32 typeIndex = 0;

	// Returns the number of answers as the number of chosen paths: two queued answers return 2,
	// none returns 0, which the callers treat as a cancelled dialog.
	static int32 run (const FileDialogRequest& request, CmContainer& chosen, int32& chosenTypeIndex)
	{
		modes.push_back (request.mode);
		startFolders.push_back (vdtest::pathText (request.startFolder));
		// The mode decides the kind of each path, so one list of texts serves both file and folder
		// dialogs. detach gives up the local reference, leaving it to the container.
		for (const std::string& answer : answers)
			chosen.add (vdtest::newUtf8Path (answer, request.mode == FileDialogRequest::kChooseFolder ? FPath::kFolder : FPath::kFile)
			                .detach ());
		chosenTypeIndex = typeIndex;
		return (int32)answers.size ();
	}
};

class FileDialogTest : public testing::Test
{
protected:
	FileDialogRunner previous = nullptr;
	FNPath previousDefault{FPath::kFolder};
	void SetUp () override
	{
		// Both values are read before anything is replaced, so TearDown puts back what was there
		// before the test.
		previous = getFileDialogRunner ();
		previousDefault = FNFileSystem::instance ().getDefaultPath ();
		setFileDialogRunner (&FakeDialog::run);
		FakeDialog::modes.clear ();
		FakeDialog::startFolders.clear ();
		FakeDialog::answers.clear ();
		FakeDialog::typeIndex = 0;
	}
	void TearDown () override
	{
		setFileDialogRunner (previous);
		// getDefaultPath gives a reference to the stored path, so this assignment restores it in
		// place.
		FNFileSystem::instance ().getDefaultPath () = previousDefault;
		// The test file type uses the name "vdtst". Its value is removed so that a remembered
		// folder does not become the start folder of a later test.
		if (FDefaults* group = FDefaultPool::instance ().findGroup ("Default Paths", 0, false))
			group->removeValue ("vdtst");
	}
};

// Records the messages it is sent.
struct VolumeListener : CmObject
{
	// One text for each message, made of id, space and root path, such as "VolMount /media/disk".
	// Comparing the whole list checks order and count together.
	std::vector<std::string> heard;
	int32 handleMessage (FMessage* message) override
	{
		heard.push_back (std::string (message->getId ()) + " " + vdtest::pathText (FCast<FPath> (message->getCmObject ("kRootPath"))));
		return 1;
	}
};

} // namespace

// Asks for each interface id twice, through the class factory and through queryInterface, and
// expects the same address from both. The comparison is between raw addresses, so the expected
// side is first cast to the exact interface type.
TEST (FileSystemFaceTest, EveryFileSystemIdGivesTheOneFace)
{
	for (const FUID& id : {IFileSystem::iid, IFileSystem2::iid, IFileSystem3::iid})
	{
		IPtr<FUnknown> created = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstance (id));
		EXPECT_EQ (created.get (), static_cast<IFileSystem3*> (&fileSystemFace ()));
		void* asked = nullptr;
		ASSERT_EQ (FNFileSystem::instance ().queryInterface (id, &asked), kResultOk);
		EXPECT_EQ (asked, static_cast<IFileSystem3*> (&fileSystemFace ()));
	}
	// The FObject id leads back to the file system object itself, not to its module face.
	void* object = nullptr;
	ASSERT_EQ (fileSystemFace ().queryInterface (FObject::iid, &object), kResultOk);
	EXPECT_EQ (object, static_cast<FObject*> (&FNFileSystem::instance ()));
}

// Separates two kinds of failure: a well-formed path with nothing behind it gives kResultFalse,
// while an object of the wrong class or a null gives kInvalidArgument.
TEST (FileSystemFaceTest, OperationsCheckTheirArguments)
{
	vdtest::TempFolder temp;
	IPtr<FNPath> folder = vdtest::newUtf8Path (temp.path ().string (), FPath::kFolder);
	IPtr<FNPath> missing = vdtest::newUtf8Path (temp.file ("missing"), FPath::kFile);
	IPtr<CmString> notAPath = IPtr<CmString>::adopt (new CmString (u"x"));
	bool found = false;
	EXPECT_EQ (fileSystemFace ().exists (asUnknown (folder.get ()), &found), kResultOk);
	EXPECT_TRUE (found);
	// found is still true from the call before, so the check below shows that a negative answer is
	// written out too.
	EXPECT_EQ (fileSystemFace ().exists (asUnknown (missing.get ()), &found), kResultFalse);
	EXPECT_FALSE (found);
	EXPECT_EQ (fileSystemFace ().exists (asUnknown (notAPath.get ()), nullptr), kInvalidArgument);
	EXPECT_EQ (fileSystemFace ().exists (nullptr, nullptr), kInvalidArgument);
	// Starts at -1 so that the 0 expected further down must have been written by the successful
	// call.
	int32 flags = -1;
	EXPECT_EQ (fileSystemFace ().getAttributes (asUnknown (missing.get ()), &flags), kResultFalse);
	EXPECT_EQ (fileSystemFace ().getAttributes (asUnknown (folder.get ()), &flags), kResultOk);
	EXPECT_EQ (flags, 0);

	IPtr<CmTime> date = IPtr<CmTime>::adopt (new CmTime);
	// The selector 2 is refused although path and date object are both good; 0 and 1 are accepted
	// below. With a good selector, a string in place of the date object is refused as well.
	EXPECT_EQ (fileSystemFace ().getDate (asUnknown (folder.get ()), 2, asUnknown (date.get ())), kInvalidArgument);
	EXPECT_EQ (fileSystemFace ().getDate (asUnknown (folder.get ()), 1, asUnknown (notAPath.get ())), kInvalidArgument);
	EXPECT_EQ (fileSystemFace ().getDate (asUnknown (folder.get ()), 1, asUnknown (date.get ())), kResultOk);
	EXPECT_EQ (fileSystemFace ().getDate (asUnknown (missing.get ()), 0, asUnknown (date.get ())), kResultFalse);
	int32 format = 0;
	EXPECT_EQ (fileSystemFace ().getVolumeFormat (asUnknown (folder.get ()), &format), kResultOk);
	EXPECT_NE (format, 0);
}

// The steps build on each other: a.txt is written, renamed to c.txt, moved to sub/c.txt and
// finally removed together with sub. A failing step makes the later ones fail too.
TEST (FileSystemFaceTest, StreamsFilesAndFolders)
{
	vdtest::TempFolder temp;
	IPtr<FNPath> file = vdtest::newUtf8Path (temp.file ("a.txt"), FPath::kFile);
	IBStream* stream = nullptr;
	ASSERT_EQ (fileSystemFace ().createStream (asUnknown (file.get ()), kStreamWrite, &stream), kResultOk);
	int32 written = 0;
	stream->write ("abc", 3, &written);
	// The content is compared only after the close, when nothing can be left waiting in the
	// stream.
	EXPECT_EQ (fileSystemFace ().closeStream (stream), kResultOk);
	EXPECT_EQ (vdtest::readFile (temp.file ("a.txt")), "abc");
	ASSERT_EQ (fileSystemFace ().openStream (asUnknown (file.get ()), kStreamRead, &stream), kResultOk);
	fileSystemFace ().closeStream (stream);
	IPtr<FNPath> missing = vdtest::newUtf8Path (temp.file ("none"), FPath::kFile);
	// stream still holds the address of the closed stream here, so the null check that follows
	// proves that a failed open clears the output.
	EXPECT_EQ (fileSystemFace ().openStream (asUnknown (missing.get ()), kStreamRead, &stream), kResultFalse);
	EXPECT_EQ (stream, nullptr);

	file->setFileType (FFileType::textFileType ());
	FUnknown* mime = nullptr;
	ASSERT_EQ (fileSystemFace ().getMimeType (asUnknown (file.get ()), &mime), kResultOk);
	EXPECT_STREQ (FCast<CmString> (asCmObject (mime))->text8 (), "text/plain");
	// The caller owns the returned object and has to release it.
	mime->release ();
	IPtr<FNPath> untyped = vdtest::newUtf8Path (temp.file ("b.unknownkind"), FPath::kFile);
	EXPECT_EQ (fileSystemFace ().getTypeIdentifier (asUnknown (untyped.get ()), &mime), kResultFalse);

	// rename takes a bare name, not a path, and the file stays in its folder.
	EXPECT_EQ (fileSystemFace ().rename (asUnknown (file.get ()), u"c.txt"), kResultOk);
	EXPECT_TRUE (std::filesystem::exists (temp.file ("c.txt")));
	IPtr<FNPath> sub = vdtest::newUtf8Path (temp.file ("sub"), FPath::kFolder);
	EXPECT_EQ (fileSystemFace ().createFolder (asUnknown (sub.get ())), kResultOk);
	EXPECT_EQ (fileSystemFace ().folderExists (asUnknown (sub.get ())), kResultOk);
	IPtr<FNPath> moved = vdtest::newUtf8Path (temp.file ("sub/c.txt"), FPath::kFile);
	// A new path object names the renamed file, so the move does not depend on whether the old
	// object followed the rename.
	IPtr<FNPath> current = vdtest::newUtf8Path (temp.file ("c.txt"), FPath::kFile);
	EXPECT_EQ (fileSystemFace ().move (asUnknown (current.get ()), asUnknown (moved.get ()), false), kResultOk);
	EXPECT_EQ (fileSystemFace ().remove (asUnknown (sub.get ())), kResultOk); // a folder goes with its contents
	EXPECT_FALSE (std::filesystem::exists (temp.file ("sub")));

	// A writable array, because the name is changed in place. The outer spaces go and each of the
	// three refused characters becomes an underscore, so 8 characters shrink to 6.
	char16 name[] = u" a/b*c? ";
	EXPECT_EQ (fileSystemFace ().makeLegalName (name), kResultOk);
	EXPECT_EQ (std::u16string (name), u"a_b_c_");
}

TEST (FileSystemFaceTest, PathsFromTextsAndFileUrls)
{
	// A plain path passes through unchanged. In a file URL the scheme and an empty or localhost
	// host are dropped, %20 becomes a space, and %C3%A9 becomes the bytes C3 A9, which are one
	// UTF-8 letter. An encoded zero byte would cut the text short, so that URL is kept whole.
	struct Case
	{
		const char16* text;
		const char8* path;
	} cases[] = {
	    {u"/plain/name.wav", "/plain/name.wav"},
	    {u"file:///with%20space/%C3%A9.wav", "/with space/\xC3\xA9.wav"},
	    {u"file://localhost/x/y", "/x/y"},
	    {u"file:/z", "/z"},
	    {u"file:///bad%00zero", "file:///bad%00zero"}, // not decoded: taken as it is
	};
	for (const Case& c : cases)
	{
		IPath2* made = nullptr;
		ASSERT_EQ (fileSystemFace ().createPath (c.text, &made), kResultOk);
		// createPath hands out an interface; the cast back to the class shows that a native path
		// stands behind it.
		auto* path = FCast<FNPath> (asCmObject (made));
		ASSERT_NE (path, nullptr);
		EXPECT_EQ (vdtest::pathText (path), c.path);
		made->release ();
	}
	EXPECT_EQ (fileSystemFace ().createPath (nullptr, nullptr), kInvalidArgument);
	String decoded;
	// A host other than localhost makes the conversion fail, as does any scheme but file in the
	// next check.
	EXPECT_FALSE (NativeFileSystemFace::fileUrlPath (String (u"file://server/share/x"), decoded)); // not this machine
	EXPECT_FALSE (NativeFileSystemFace::fileUrlPath (String (u"http://host/x"), decoded));
}

TEST (FileSystemFaceTest, IteratorWalksAFolder)
{
	vdtest::TempFolder temp;
	std::ofstream (temp.file ("one")) << "1";
	std::ofstream (temp.file ("two")) << "2";
	IPtr<IFileIterator> iterator =
	    IPtr<IFileIterator>::adopt (static_cast<IFileIterator*> (ClassFactory::instance ()->createInstance (IFileIterator::iid)));
	ASSERT_TRUE (iterator);
	// Without a folder the iterator reports kNoFolder and yields nothing, rather than failing on
	// the first step.
	EXPECT_EQ (iterator->reset (), kNoFolder);
	EXPECT_EQ (iterator->next (), nullptr);
	IPtr<CmString> notAPath = IPtr<CmString>::adopt (new CmString (u"x"));
	EXPECT_EQ (iterator->setFolder (asUnknown (notAPath.get ()), false), kInvalidArgument);
	IPtr<FNPath> folder = vdtest::newUtf8Path (temp.path ().string (), FPath::kFolder);
	ASSERT_EQ (iterator->setFolder (asUnknown (folder.get ()), false), kResultOk);
	int count = 0;
	while (iterator->next ())
		count++;
	EXPECT_EQ (count, 2);
	// The loop above ran to the end, so an entry after reset shows that the walk starts over.
	EXPECT_EQ (iterator->reset (), kResultOk);
	EXPECT_NE (iterator->next (), nullptr);
}

TEST_F (FileDialogTest, OpenDialogsRememberTheFolderOfTheirFileType)
{
	vdtest::TempFolder temp;
	FFileType type (u"Test Audio", nullptr, u"vdtst", u"vdtst");
	IPtr<FNPath> chosen = nullptr;
	// Neither the file nor the takes folder is created, so the open dialog's answer is passed on
	// without a look at the disk.
	FakeDialog::answers = {temp.file ("takes/first.vdtst")};
	FakeDialog::typeIndex = 3;
	chosen = IPtr<FNPath>::adopt (FNFileSystem::instance ().selectOpenFileOfType (u"Open", type));
	ASSERT_TRUE (chosen);
	EXPECT_EQ (vdtest::pathText (chosen.get ()), temp.file ("takes/first.vdtst"));
	EXPECT_EQ (FNFileSystem::getLastFileTypeIndex (), 3);

	FakeDialog::answers.clear (); // cancelled: nothing remembered
	EXPECT_EQ (FNFileSystem::instance ().selectOpenFileOfType (u"Open", type), nullptr);
	// Even the cancelled call was recorded. Its entry, index 1, starts in takes, the folder of the
	// file chosen in the first call.
	ASSERT_EQ (FakeDialog::startFolders.size (), 2u);
	EXPECT_EQ (FakeDialog::startFolders[1], temp.file ("takes"));

	// A start folder the caller gives is used, and becomes the chosen folder.
	IPtr<FNPath> start = vdtest::newUtf8Path (temp.path ().string (), FPath::kFolder);
	// The caller's path object is rewritten: start goes in as the temporary folder and comes out
	// as its subfolder other.
	FakeDialog::answers = {temp.file ("other/x.vdtst")};
	IPtr<FNPath> again =
	    IPtr<FNPath>::adopt (FNFileSystem::instance ().selectSaveFileOfType (u"Save", type, start.get (), u"x"));
	EXPECT_EQ (FakeDialog::startFolders[2], temp.path ().string ());
	EXPECT_EQ (vdtest::pathText (start.get ()), temp.file ("other"));
	// Two open requests, the cancelled one included, were recorded as 0, and the save request as
	// 2.
	EXPECT_EQ (FakeDialog::modes, (std::vector<int32>{0, 0, 2}));

	// Several files through the module face land in a list.
	FakeDialog::answers = {temp.file ("a.vdtst"), temp.file ("b.vdtst")};
	FileTypeInfo info{};
	type.toFileTypeInfo (info);
	IList* list = nullptr;
	ASSERT_EQ (fileSystemFace ().selectFiles (u"Pick", &info, 1, 0, nullptr, 0, &list), kResultOk);
	EXPECT_EQ (list->getCount (), 2);
	list->release ();
	FakeDialog::answers.clear ();
	// list still holds the address released above, so the null check below shows that a cancelled
	// call resets it.
	EXPECT_EQ (fileSystemFace ().selectFiles (u"Pick", &info, 1, 0, nullptr, 2, &list), kResultFalse);
	EXPECT_EQ (list, nullptr);
}

// Unlike the file dialogs, a chosen folder must exist: "gone" was never created and is turned down
// as if the dialog had been cancelled.
TEST_F (FileDialogTest, FolderDialogAcceptsExistingFoldersOnly)
{
	vdtest::TempFolder temp;
	FakeDialog::answers = {temp.file ("gone")};
	EXPECT_EQ (FNFileSystem::instance ().selectFolder (u"Folder", nullptr), nullptr);
	FakeDialog::answers = {temp.path ().string ()};
	IPtr<FNPath> chosen = IPtr<FNPath>::adopt (FNFileSystem::instance ().selectFolder (u"Folder", nullptr));
	ASSERT_TRUE (chosen);
	// A successful choice also changes the shared default path, which the fixture restores.
	EXPECT_EQ (vdtest::pathText (&FNFileSystem::instance ().getDefaultPath ()), temp.path ().string ());
	EXPECT_EQ (FakeDialog::modes.back (), FileDialogRequest::kChooseFolder);

	setFileDialogRunner (nullptr); // no dialog at all: cancelled
	EXPECT_EQ (FNFileSystem::instance ().selectFolder (u"Folder", nullptr), nullptr);
}

// Other ids and a null id are refused before anything is queued, which hasPending confirms.
TEST (VolumeMessagesTest, OnlyMountAndUnmountArePosted)
{
	IPtr<VolumeListener> listener = IPtr<VolumeListener>::adopt (new VolumeListener);
	FNFileSystem& files = FNFileSystem::instance ();
	ASSERT_TRUE (files.addVolumeListener (listener.get ()));
	IPtr<FNPath> root = vdtest::newUtf8Path ("/media/disk", FPath::kFolder);
	EXPECT_FALSE (files.postVolumeMessage ("VolEject", *root));
	EXPECT_FALSE (files.postVolumeMessage (nullptr, *root));
	EXPECT_FALSE (FMessenger::instance ()->hasPending (listener.get ()));
	EXPECT_TRUE (files.postVolumeMessage ("VolMount", *root));
	EXPECT_TRUE (files.postVolumeMessage ("VolUnmount", *root));
	// Nothing is heard until this call. The two messages then arrive in the order in which they
	// were posted.
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (listener->heard, (std::vector<std::string>{"VolMount /media/disk", "VolUnmount /media/disk"}));
	// The file system outlives this test, so the listener is signed off before its last reference
	// goes.
	files.removeVolumeListener (listener.get ());
}
