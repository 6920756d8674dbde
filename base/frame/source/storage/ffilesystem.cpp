/*
 * Implements copying and counting for any file system purely through its virtual calls, so source
 * and destination of a copy may be of different kinds. A copy runs from the existence checks
 * through opening both streams and a piecewise loop to a final check of both streams, and a
 * failure after the destination was created deletes it. Counting walks a folder with an iterator
 * and calls itself for sub-folders. The iterator base only manages its reference to the folder
 * path.
 */
#include "storage/ffilesystem.h"

#include "storage/fpath.h"
#include "storage/fstream.h"
#include "storage/translatedtext.h"
#include "storage/uprogresshook.h"

#include <vector>

DEFINE_ABSTRACT_FCLASS (FFileSystem, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FFileIterator, &CmObject::metaClass, 0);

// ---- FFileSystem ----

FPath* FFileSystem::copyElement (const FPath& path, const FPath& destination, UProgressHook* progress, int32* error)
{
	return copyFileBetween (*this, path, *this, destination, progress, false, error);
}

FPath* FFileSystem::copyFileBetween (FFileSystem& sourceSystem, const FPath& source, FFileSystem& destinationSystem,
                                     const FPath& destination, UProgressHook* progress, bool overwrite, int32* error)
{
	// The two existence checks return null without touching error, which is only passed on to
	// openStream and createStream.
	if (!sourceSystem.fileExists (source))
		return nullptr;
	if (!overwrite && destinationSystem.fileExists (destination))
		return nullptr;
	int64 total = 0;
	if (progress)
	{
		// An empty or unmeasurable source is still copied, but without the hook, so such a copy
		// cannot be cancelled through it.
		total = sourceSystem.getFileSize (source);
		if (total <= 0)
			progress = nullptr;
	}
	FStream* input = sourceSystem.openStream (source, kStreamCopySource, error);
	if (!input)
		return nullptr;
	// From here on an existing destination is emptied, so with overwrite a later failure loses the
	// old file as well.
	FStream* output = destinationSystem.createStream (destination, kStreamWrite, error);
	if (!output)
	{
		sourceSystem.closeStream (input);
		return nullptr;
	}

	bool cancelFlag = false;
	int32 unit = 1;
	if (progress)
	{
		// Progress values are int32, so sizes are divided by the unit: 3 GiB with a unit of 1024
		// gives a maximum of 3145728. A unit of zero or less becomes 1, which avoids dividing by
		// zero.
		unit = progress->getUnitSize () > 0 ? progress->getUnitSize () : 1;
		// A flag set by the caller stays in place. The local one is taken out again after the
		// loop, since the hook would otherwise point into a finished call.
		if (!progress->getCancelFlag ())
			progress->setCancelFlag (&cancelFlag);
		progress->begin ();
		progress->setMinimum (0);
		progress->setMaximum ((int32)(total / unit));
		progress->setValue (0);
		String text (translatedText (u"Copying File: "));
		text.append (source.getName ());
		progress->setText (text.text16 ());
	}

	bool failed = false;
	std::vector<char> piece ((size_t)kCopyPieceSize);
	int64 written = 0;
	for (;;)
	{
		// A file of 150000 bytes arrives as 65536, 65536 and 18928 bytes, then 0 ends the loop.
		int64 n = input->readRaw (piece.data (), kCopyPieceSize);
		if (n <= 0)
		{
			// A read error (or a cancelled listener) is a failure, the end is not.
			failed = n < 0;
			break;
		}
		if (output->writeRaw (piece.data (), n) != n)
		{
			failed = true;
			break;
		}
		written += n;
		if (progress)
		{
			progress->setValue ((int32)(written / unit));
			// Checked after each written piece, the last included, so cancelling at that point
			// still discards a fully written copy.
			if (progress->isCanceled ())
			{
				failed = true;
				break;
			}
		}
	}
	if (progress)
	{
		if (progress->getCancelFlag () == &cancelFlag)
			progress->setCancelFlag (nullptr);
		progress->end ();
	}
	// A read error may look like the end of the file, and the destination's
	// data may fail only when it is written out: both leave a short copy.
	output->flush ();
	// Asked before closing, because closeStream gives up the references to both streams.
	bool complete = input->isOk () && output->isOk ();
	sourceSystem.closeStream (input);
	if (!destinationSystem.closeStream (output))
		complete = false;
	if (failed || !complete)
	{
		destinationSystem.deleteFile (destination);
		return nullptr;
	}
	return static_cast<FPath*> (destination.clone ());
}

// With two files and a sub-folder of three files, a recursive count gives 5, or 6 with
// includeFolders; a flat count without folders gives 2. totalSize is added to and never reset, so
// the caller sets its start value.
int32 FFileSystem::countFiles (const FPath& folder, bool includeFolders, bool recursive, int64* totalSize)
{
	FFileIterator* iterator = newIterator (folder, 1);
	if (!iterator)
		return 0;
	iterator->reset ();
	int32 count = 0;
	while (FPath* entry = iterator->next ())
	{
		if (entry->isFolder ())
		{
			if (recursive)
			{
				FPath* sub = static_cast<FPath*> (entry->clone ());
				count += countFiles (*sub, includeFolders, true, totalSize);
				sub->release ();
			}
			if (includeFolders)
				count++;
			continue;
		}
		// Entries that are neither folder nor file are left out only of a flat count without
		// folders.
		if (!recursive && !includeFolders && !entry->isFile ())
			continue;
		count++;
		if (totalSize)
			*totalSize += getFileSize (*entry);
	}
	iterator->release ();
	return count;
}

// ---- FFileIterator ----

FFileIterator::FFileIterator (FPath* folder) : folder (folder)
{
	if (folder)
		folder->addRef ();
}

FFileIterator::FFileIterator (const FFileIterator& other) : CmObject (other), folder (other.folder)
{
	// Both iterators share the path object, and each destructor releases one reference, so the
	// copy needs its own.
	if (folder)
		folder->addRef ();
}

FFileIterator::~FFileIterator ()
{
	if (folder)
		folder->release ();
}
