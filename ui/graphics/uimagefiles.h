// Image files of the user interface: the process-wide list of the back end's
// image codecs, the file types they read and write, and the file selectors
// for images. Bitmaps save themselves (UBitmap::saveToFile). Main thread.
#pragma once

#include "core/ftypes.h"

class CmContainer;
class FFileType;
class FNPath;
class FPath;
class IList;
namespace Graphics
{
class IBitmapCodec;
}

namespace UImageFiles
{

/** The codec list (borrowed), made on first use by the bitmap factory; null
 * when the back end lists none. The shut-down hook "UBitmap" (50) releases
 * it. */
IList* getImageCodecs ();
/** Forgets the codec list (the shut-down hook; tests). */
void releaseImageCodecs ();

/** The first codec one of whose file types (one per extension, each with the
 * codec's MIME type or type identifier) matches the type (borrowed); null
 * when none. A codec whose first type disagrees with a type that names a MIME
 * type or type identifier of its own is not asked further. */
Graphics::IBitmapCodec* findImageCodec (const FFileType& type);

/** Appends owned FFileTypes named with the codecs' descriptions, of every
 * codec that writes (writable) or reads images: one per extension for a
 * codec without a MIME type or identifier, else one with its first
 * extension. The container is made to own its elements. */
void collectImageFileTypes (CmContainer& types, bool writable);

/** A codec exists that writes the path's file type. */
bool canSaveImageFile (const FPath& path);

/** The file selector offered the readable (open) or writable (save) image
 * types; the chosen path (caller's reference) or null. The save variant
 * starts in the start path's folder when it is a native path. */
FNPath* chooseImageFileToOpen ();
FNPath* chooseImageFileToSave (FPath* start);

} // namespace UImageFiles
