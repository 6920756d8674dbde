/*
 * Passes file-system calls on to a plug-in component's file system for one archive. The forwarded
 * calls first copy their path and refuse one that would leave the archive, and they test the
 * capability bits the constructor gathered. Opened streams leave through wrap, which counts them
 * in the base class and hands out a proxy in their place. Iteration comes in two layers: one
 * adapter turns the plug-in's entries into FPath objects it owns, and a wrapper puts the archive's
 * own path in front of entries from any file system.
 */
#include "storage/ffilesystemadapter.h"

#include "components/imodulefactory.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "storage/furlstream.h"
#include "storage/uprogresshook.h"

#include <vector>

DEFINE_FCLASS (FRemovableFileSystem, &FFileSystem::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FFileIteratorUrlWrapper, &FFileIterator::metaClass, 0);

namespace {

// A copy of the path the plug-in may see (its IPath2 face); null when the
// path would leave the archive.
IPtr<FPath> pluginPath (const FPath& path)
{
	if (!FFileSystemAdapter::isContainedPath (path))
		return IPtr<FPath> ();
	// The IPtr takes over the reference that new created, so the copy is released when the
	// caller's local goes out of scope.
	return IPtr<FPath>::adopt (new FPath (path));
}

} // namespace

//------------------------------------------------------------------------
// FFileSystemAdapter
//------------------------------------------------------------------------

FFileSystemAdapter::FFileSystemAdapter (IPluginFileSystem* system, FUnknown* component, IBStream* archive,
                                        bool writable)
: system (system), component (component), archive (archive)
{
	if (system)
		system->addRef ();
	if (component)
		component->addRef ();
	if (archive)
		archive->addRef ();
	IVirtualFileSystem* face = nullptr;
	// A component without this interface leaves capabilities at 0, and reading, writing and
	// iterating are then all refused. The successful query hands over a reference, dropped again
	// below once the questions are asked.
	if (component && component->queryInterface (IVirtualFileSystem::iid.toTUID (), (void**)&face) == kResultOk && face)
	{
		if (face->hasCapability ("CanRead") == kResultOk)
			capabilities |= kCanRead;
		// A component that declares all three capabilities ends with 7 when writable is set and
		// with 5 (kCanRead and kCanIterate) when it is not.
		if (writable && face->hasCapability ("CanWrite") == kResultOk)
			capabilities |= kCanWrite;
		if (face->hasCapability ("CanIterate") == kResultOk)
			capabilities |= kCanIterate;
		face->release ();
	}
}

FFileSystemAdapter::~FFileSystemAdapter ()
{
	// The component goes last because the file system came from it and works on the archive
	// stream.
	if (system)
		system->release ();
	if (archive)
		archive->release ();
	if (component)
		component->release ();
}

// Splits the text at each "/" and looks at one component at a time. For "a/../b" the slash at
// index 1 ends "a" and sets start to 2; the slash at index 4 then ends a component of length 2
// that is "..", so the path is refused.
bool FFileSystemAdapter::isContainedPath (const FPath& path)
{
	String text = path.fullPath ();
	text.toWideString ();
	int32 start = 0, n = text.length ();
	// Runs one step past the last character so that the final component, which no slash follows,
	// is checked too: "a/.." is caught at i == 4.
	for (int32 i = 0; i <= n; i++)
	{
		// Code that stops reading at a NUL would see a shorter path than the one checked here.
		if (i < n && text.charAt16 (i) == 0)
			return false;
		if (i < n && text.charAt16 (i) != u'/')
			continue;
		int32 length = i - start;
		// Only the exact names count: "..." and ".name" pass, and so does the empty component in
		// "a//b".
		if ((length == 1 && text.charAt16 (start) == u'.') ||
		    (length == 2 && text.charAt16 (start) == u'.' && text.charAt16 (start + 1) == u'.'))
			return false;
		start = i + 1;
	}
	return true;
}

// Turns the reference a plug-in handed out into a stream for the host. Null covers a component
// that reports success but delivers no stream; it is not counted.
FStream* FFileSystemAdapter::wrap (IBStream* stream)
{
	if (!stream)
		return nullptr;
	streamOpened ();
	auto* proxy = new FPluginStreamProxy (stream, this);
	stream->release (); // the proxy holds its own reference
	return proxy;
}

FStream* FFileSystemAdapter::createStream (const FPath& path, int32 flags, int32* error)
{
	IPtr<FPath> inner = pluginPath (path);
	IBStream* stream = nullptr;
	// The tests run from left to right, so the component is not asked without the write bit or
	// with a refused path. Only the low four bits of flags reach it.
	if (!(capabilities & kCanWrite) || !inner || system->openWrite (inner.get (), flags & 0x0F, &stream) != kResultOk)
		return nullptr;
	return wrap (stream);
}

FStream* FFileSystemAdapter::openStream (const FPath& path, int32 flags, int32* error)
{
	IPtr<FPath> inner = pluginPath (path);
	IBStream* stream = nullptr;
	if (!(capabilities & kCanRead) || !inner || system->openRead (inner.get (), flags & 0x0F, &stream) != kResultOk)
		return nullptr;
	return wrap (stream);
}

bool FFileSystemAdapter::closeStream (FStream* stream)
{
	// Drops the caller's reference to the proxy that wrap returned; null is accepted and also
	// gives true.
	if (stream)
		stream->release ();
	return true;
}

bool FFileSystemAdapter::deleteFile (const FPath& path)
{
	IPtr<FPath> inner = pluginPath (path);
	return (capabilities & kCanWrite) && inner && system->deleteFile (inner.get ()) == kResultOk;
}

bool FFileSystemAdapter::fileExists (const FPath& path)
{
	IPtr<FPath> inner = pluginPath (path);
	return (capabilities & kCanRead) && inner && system->exists (inner.get (), 0) == kResultOk;
}

bool FFileSystemAdapter::renameElement (FPath& path, const char16* newName)
{
	IPtr<FPath> inner = pluginPath (path);
	if (!(capabilities & kCanWrite) || !inner || !newName)
		return false;
	// The new name must be a bare name. Read as a file path, "sub/x" has a folder part and is
	// refused, while ".." already fails the containment test.
	FPath renamed (ConstString (newName), FPath::kFile);
	if (!isContainedPath (renamed) || renamed.getFolder ().length () > 0)
		return false;
	return system->rename (inner.get (), newName) == kResultOk;
}

bool FFileSystemAdapter::moveElement (FPath& path, const FPath& destination, bool updatePath)
{
	IPtr<FPath> inner = pluginPath (path);
	IPtr<FPath> target = pluginPath (destination);
	return (capabilities & kCanWrite) && inner && target &&
	       system->move (inner.get (), target.get (), updatePath ? 1 : 0) == kResultOk;
}

bool FFileSystemAdapter::createFolder (FPath& path)
{
	IPtr<FPath> inner = pluginPath (path);
	return (capabilities & kCanWrite) && inner && system->createFolder (inner.get ()) == kResultOk;
}

int64 FFileSystemAdapter::getFileSize (const FPath& path)
{
	if (!(capabilities & kCanRead))
		return -1;
	IPtr<FPath> inner = pluginPath (path);
	int64 size = 0;
	// A result of 0 stands for an empty file as well as for a refused path or a failed call; only
	// a missing read capability gives -1.
	if (!inner || system->getSize (inner.get (), &size) != kResultOk)
		return 0;
	return size;
}

FFileIterator* FFileSystemAdapter::newIterator (const FPath& folder, int32 mode)
{
	IPtr<FPath> inner = pluginPath (folder);
	if (!(capabilities & kCanIterate) || !inner)
		return nullptr;
	// The component returns a general reference. It is exchanged for the iterator interface and
	// released whether or not the query succeeds; the reference gained goes to the adapter, which
	// releases it. Only the low 8 bits of mode are passed on.
	FUnknown* made = system->newIterator ((uint8)mode, inner.get ());
	if (!made)
		return nullptr;
	IPluginFileIterator* iterator = nullptr;
	made->queryInterface (IPluginFileIterator::iid.toTUID (), (void**)&iterator);
	made->release ();
	if (!iterator)
		return nullptr;
	return new FFileSysIteratorAdapter (iterator, inner.get ());
}

void FFileSystemAdapter::eject ()
{
	IPluginBase* base = nullptr;
	// Terminating does not drop the references held here; the destructor still releases them
	// afterwards.
	if (component && component->queryInterface (IPluginBase::iid.toTUID (), (void**)&base) == kResultOk && base)
	{
		base->terminate ();
		base->release ();
	}
}

bool FFileSystemAdapter::copyFolderContents (FFileSystem& source, const FPath& folder, FFileSystem& target,
                                             UProgressHook* progress)
{
	if (progress)
		progress->begin ();
	bool ok = true;
	if (FFileIterator* iterator = source.newIterator (folder, 1))
	{
		while (FPath* entry = iterator->next ())
		{
			// Folder entries are passed over; only files are copied.
			if (entry->isFolder ())
				continue;
			// The entry belongs to the iterator and may be gone after its next step, so the copy
			// works on a clone. The same path serves as source and target.
			IPtr<FPath> copy = IPtr<FPath>::adopt (static_cast<FPath*> (entry->clone ()));
			FPath* copied = FFileSystem::copyFileBetween (source, *copy, target, *copy, progress, true, nullptr);
			if (!copied)
			{
				ok = false;
				break;
			}
			// A successful copy returns a path with a reference for this caller.
			copied->release ();
		}
		iterator->release ();
	}
	// Reached after a failed copy too, since break leaves only the loop, so begin and end stay
	// paired.
	if (progress)
		progress->end ();
	return ok;
}

//------------------------------------------------------------------------
// FFileSysIteratorAdapter
//------------------------------------------------------------------------

FFileSysIteratorAdapter::FFileSysIteratorAdapter (IPluginFileIterator* iterator, FPath* folder)
: FFileIterator (folder), iterator (iterator)
{
}

FFileSysIteratorAdapter::~FFileSysIteratorAdapter ()
{
	if (entry)
		entry->release ();
	if (iterator)
		iterator->release ();
}

// Gives the plug-in a fresh path to fill on each step and releases the previous one. A pointer
// from next or current is therefore good only until the following step or reset; a caller that
// needs it longer must clone it. At the end the entry becomes null, and so does current.
FPath* FFileSysIteratorAdapter::next ()
{
	auto* found = new FPath;
	if (iterator && iterator->next (found) == kResultOk)
	{
		if (entry)
			entry->release ();
		entry = found;
		return entry;
	}
	found->release ();
	if (entry)
	{
		entry->release ();
		entry = nullptr;
	}
	return nullptr;
}

void FFileSysIteratorAdapter::reset ()
{
	if (entry)
	{
		entry->release ();
		entry = nullptr;
	}
	if (iterator)
		iterator->reset ();
	// Steps onto the first entry after rewinding, so current returns it at once and a following
	// next moves on to the second.
	next ();
}

//------------------------------------------------------------------------
// FFileIteratorUrlWrapper
//------------------------------------------------------------------------

FFileIteratorUrlWrapper::FFileIteratorUrlWrapper (FPath* innerFolder, const std::string& prefix, FFileSystem* system)
: FFileIterator (innerFolder), entry (new FPath), prefix (prefix)
{
	// Without a file system or folder, inner stays null and both current and next return null.
	if (system && innerFolder)
		inner = system->newIterator (*innerFolder, 1);
}

FFileIteratorUrlWrapper::~FFileIteratorUrlWrapper ()
{
	if (inner)
		inner->release ();
	entry->release ();
}

// Rewrites the one entry object on each call, so a path returned earlier changes with it and
// callers must copy what they keep. The entry stays owned by the wrapper.
FPath* FFileIteratorUrlWrapper::wrapEntry (FPath* found)
{
	if (!found)
		return nullptr;
	String text;
	text.assignUtf8 (prefix.c_str ());
	text.toWideString ();
	String full;
	found->getFullPath (full);
	full.toWideString ();
	// The archive's name and the inner path stay apart by "//", so the entry
	// leads back into the archive.
	int32 slashes = 0;
	while (slashes < 2 && slashes < full.length () && full.charAt16 (slashes) == u'/')
		slashes++;
	text.appendRepeated (u'/', 2 - slashes);
	text.append (full);
	// The kind comes from the inner entry, so a folder stays a folder. The file type is worked out
	// afterwards because it depends on the new name.
	entry->setPath (text, found->getKind ());
	entry->updateFileTypeFromName (false);
	return entry;
}

FPath* FFileIteratorUrlWrapper::current ()
{
	return inner ? wrapEntry (inner->current ()) : nullptr;
}

FPath* FFileIteratorUrlWrapper::next ()
{
	return inner ? wrapEntry (inner->next ()) : nullptr;
}
