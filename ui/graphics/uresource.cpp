#include "core/iptr.h"
#include "storage/attributefiles.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/ubitmap.h"

#include <climits>
#include <filesystem>

UResource::UResource (int32 kind, int32 number, void* module)
: kind ((int16)kind), number ((int16)number), module (module)
{
}

UResource::UResource (int32 kind, const char16* name, void* module)
: kind ((int16)kind), number (-1), name (name), module (module)
{
}

uint32 UResource::typeCodeOf (int32 kind)
{
	switch (kind)
	{
	case kPicture: return 0x50494354; // PICT
	case kCursor: return 0x43555253;  // CURS
	case kData: return 0x44415441;    // DATA
	case kText: return 0x54455854;    // TEXT
	default: return 0;
	}
}

bool UResource::hasApplicationDefault ()
{
	return UController::instance () != nullptr;
}

namespace
{

/** The folder a bundle's resources lie in: the module's path, else the
 * application's "Resources". False without either. */
bool resourceFolderOf (void* module, String& folder)
{
	if (module)
	{
		const auto* path = static_cast<const FPath*> (module);
		return path->getFullPath (folder) && !folder.isEmpty ();
	}
	if (!wellKnownFolderPath (FNPath::kContentsFolder, folder))
		return false;
	folder.append ("/Resources");
	return true;
}

/** Whether a relative name stays inside its folder: not absolute, no ".."
 * part, no empty name. */
bool staysInside (const ConstString& name)
{
	const int32 length = name.length ();
	if (length == 0 || name.charAt16 (0) == u'/' || name.charAt16 (length - 1) == u'/')
		return false;
	int32 partStart = 0;
	for (int32 i = 0; i <= length; i++)
		if (i == length || name.charAt16 (i) == u'/')
		{
			if (i - partStart == 2 && name.charAt16 (partStart) == u'.' && name.charAt16 (partStart + 1) == u'.')
				return false;
			partStart = i + 1;
		}
	return true;
}

} // namespace

FNPath* UResource::resolveBundleURL () const
{
	if (!name)
		return nullptr;
	ConstString relative (name);
	String folder;
	if (!staysInside (relative) || !resourceFolderOf (module, folder))
		return nullptr;
	// The folder part of the name is the subfolder searched, its last
	// component the file name (with its extension).
	String full (folder);
	full.append ("/").append (relative);
	auto path = IPtr<FNPath>::adopt (new FNPath (full.text16 (), FPath::kFile));
	char8 native[FNPath::kNativePathSize] = {};
	std::error_code error;
	if (!path->getNativePath (native) || !std::filesystem::is_regular_file (native, error))
		return nullptr;
	return path.detach ();
}

void* UResource::loadHandle () const
{
	// No classic resource file exists on this platform: every numbered
	// resource is missing.
	return nullptr;
}

void UResource::releaseHandle (void* handle) {}

FStream* UResource::openStream ()
{
	if (!module && !hasApplicationDefault ())
		return nullptr;
	if (!name)
		return nullptr; // a numbered resource: loadHandle finds none
	auto path = IPtr<FNPath>::adopt (resolveBundleURL ());
	if (!path)
		return nullptr;
	return FNFileSystem::instance ().openStream (*path, kStreamRead, nullptr);
}

int32 UResource::getSize ()
{
	if (size > 0)
		return size;
	if (!module && !hasApplicationDefault ())
		return 0;
	if (!name)
		return 0; // numbered: no handle to measure
	auto path = IPtr<FNPath>::adopt (resolveBundleURL ());
	if (!path)
		return 0;
	const int64 bytes = FNFileSystem::instance ().getFileSize (*path);
	size = bytes > INT_MAX ? INT_MAX : (int32)bytes;
	return size;
}
