// The project file: the project document with the record of the program
// that wrote it, the studio's device settings, the window layout, optional
// project layouts and the media metadata, in one of two forms.
//
// Binary form: a container (storage/fcontainerfile.h) with form type "VLRA"
// on a big-endian stream whose roots are, in this order, "Version"
// (PAppVersion), "Arrangement1" (PArrangement), "Devices" (FAttributes),
// "WindowLayouts" (UWindowLayout, when there is one), "ProjectLayouts"
// (FAttributes, while project layouts are on and the document has them) and
// "Metadata" (Dovrel::PAttributes). XML form: an attribute archive with the
// root element "KorvathenProject" and the roots "Version", "Project",
// "Devices", "WindowLayouts" and "ProjectLayouts". A file is read as XML
// when "<KorvathenProject" lies in its first 1024 bytes, else as binary,
// whatever its name.
//
// The version rules: a binary file without "Version" gets a record from its
// extension ("zpr": "Velora" 1.x internal 150, "qpr": "Pellix" 1.x 150,
// else none); the application's version test decides whether the record (or
// its absence) may be opened. A refused file gives no document.
//
// Main thread. Not for the audio thread.
#pragma once

#include "core/iptr.h"
#include "core/fstring.h"

#include <functional>

class CmObject;
class FAttributes;
class FFileType;
class FNPath;
class FStream;
class IArchiveErrorHook;
class PAppVersion;
class PArrangement;

namespace ProjectFile {

enum Form : int32
{
	kBinaryForm = 0,
	kXmlForm = 1,
};

constexpr const char8* kXmlRootElement = "KorvathenProject";

// ---- file types ----
/** "Velora Dozu Project" ("vxpr"): the edition's document type, binary. */
const FFileType& documentType ();
/** "Velora Project File" ("zpr") of the product family. */
const FFileType& familyType ();
/** "Pellix Project File" ("qpr") of the sibling product. */
const FFileType& siblingType ();
/** "Korvathen Project": the XML form. */
const FFileType& xmlType ();
/** Whether a file type is the XML project type itself: by its extension,
 * type code or identifier. The edition's document type shares its MIME
 * type, so FFileType::matches takes a "vxpr" path of the document type
 * (as the Save As dialog gives it) for the XML type. */
bool isXmlType (const FFileType& type);
/** "Korvathen Project Pack": a resource pack with an XML project and its media. */
const FFileType& packType ();
/** "Backup File" ("bak"). */
const FFileType& backupType ();
/** "Cache File" ("csh"). */
const FFileType& cacheType ();
/** Registers the family, sibling, XML and pack types with the registry and
 * the detector of the XML form (once). Main thread, at start-up. */
void registerFileTypes ();
/** The detector of the XML form: the XML type when the bytes hold "<"
 * directly followed by "KorvathenProject", else null (also for fewer than
 * 2 bytes). */
FFileType* findXmlProjectType (const uint8* bytes, int32 count);
/** Reads up to 1024 bytes from the stream's position (put back) and answers
 * the form they show. */
Form detectForm (FStream& stream);

// ---- writing ----
/** What a write puts beside the document. */
struct WriteParts
{
	PAppVersion* version = nullptr;   ///< this program's record (required)
	CmObject* windowLayout = nullptr; ///< or null
	bool projectLayoutsEnabled = false;
};
/** The binary form from position 0. False when the document has no device
 * settings (a project cannot be written without them), or when the
 * container or the stream failed. */
bool writeBinary (FStream& stream, PArrangement& document, const WriteParts& parts);
/** The XML form. False when the writer or the stream failed. */
bool writeXml (FStream& stream, PArrangement& document, const WriteParts& parts);

// ---- reading ----
/** The outcome of a read. */
struct ReadResult
{
	IPtr<PArrangement> document;   ///< null when nothing could be used
	IPtr<PAppVersion> version;     ///< the file's record (derived for old files), or null
	IPtr<CmObject> windowLayout;   ///< the "WindowLayouts" root, or the older one the root held
	Form form = kBinaryForm;
	bool refused = false;          ///< the version test refused the file
};
/** The version test: may a file with this record (null: none) be opened? */
using VersionTest = std::function<bool (PAppVersion* version)>;
/** Reads either form from the stream's position. extension is the file's
 * short extension (for files without a record). Objects read before a
 * refusal are released; the hook hears the archives' errors. */
ReadResult read (FStream& stream, const char16* extension, const VersionTest& test, IArchiveErrorHook* hook,
                 bool projectLayoutsEnabled = false);
/** The version record alone, without reading the project (null: none). */
IPtr<PAppVersion> readVersion (FStream& stream);

} // namespace ProjectFile
