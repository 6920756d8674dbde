// File work of the pool on its media: deleting media with their files. Every
// file the pool deletes goes to the Trash while the process-wide switch is on;
// a file that a medium of any open pool still uses is never deleted.
#include "pool/ppool.h"

#include "core/iptr.h"
#include "framework/tree/gtree.h"
#include "storage/fnfilesystem.h"
#include "storage/fpath.h"

namespace {

bool moveDeletedFilesToTrash = false;

} // namespace

void PPool::setMoveDeletedFilesToTrash (bool on)
{
	moveDeletedFilesToTrash = on;
}

bool PPool::getMoveDeletedFilesToTrash ()
{
	return moveDeletedFilesToTrash;
}

bool PPool::isFileUsedElsewhere (const FPath& path, const PMediaDescriptor* except)
{
	std::vector<PPool*> pools;
	collectOpenPools (pools);
	for (PPool* pool : pools)
	{
		std::vector<PMediaDescriptor*> media;
		pool->collectMedia (media);
		for (PMediaDescriptor* medium : media)
		{
			if (medium == except)
				continue;
			for (int32 i = 0; i < medium->countFiles (); i++)
				if (FPath* used = medium->getContentPath (i); used && used->isEqual (&path))
					return true;
		}
	}
	return false;
}

bool PPool::deleteMedia (const std::vector<PMediaDescriptor*>& media, int32 flags)
{
	bool ok = true;
	suspendAudioFileAccess (true);
	for (PMediaDescriptor* medium : media)
	{
		auto keep = IPtr<PMediaDescriptor>::share (medium);
		removeMediumNode (medium);
		if (!(flags & kDeleteFiles))
			continue;
		FPath* path = medium->getContentPath (0);
		if (!path || isFileUsedElsewhere (*path, medium))
			continue;
		if (!medium->removeFile (moveDeletedFilesToTrash))
			ok = false;
	}
	suspendAudioFileAccess (false);
	if (tree)
		tree->setModified (true);
	return ok;
}
