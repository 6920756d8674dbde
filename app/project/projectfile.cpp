/*
 * Writes a project document and its companion objects to a stream and reads them back, as a binary
 * container or an XML archive. Both writers first collect named roots and then emit them in one
 * closing write call. Reading looks at the first bytes to choose the form, loads the version
 * record, lets the caller's test judge it and only then loads the document, to which device
 * settings and project layouts are attached. The file type functions hand out shared static
 * objects, and two of their extensions also serve to derive a record for binary files that hold
 * none.
 */
#include "app/project/projectfile.h"

#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "audioformats/media/mediaattributes.h"
#include "devices/studio/pstudio.h"
#include "model/root/mroot.h"
#include "storage/fattributereader.h"
#include "storage/fattributes.h"
#include "storage/fcontainerfile.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fstream.h"
#include "storage/fxmlarchive.h"

#include <cstring>
#include <vector>

namespace ProjectFile {

namespace {

// These names are keys inside stored files, used by writers and readers alike: after a change,
// that root is no longer found in files already saved. The document itself goes by "Arrangement1"
// in the binary form and by "Project" in the XML form.
constexpr const char* kVersionRoot = "Version";
constexpr const char* kArrangementRoot = "Arrangement1";
constexpr const char* kProjectRoot = "Project";
constexpr const char* kDevicesRoot = "Devices";
constexpr const char* kWindowLayoutsRoot = "WindowLayouts";
constexpr const char* kProjectLayoutsRoot = "ProjectLayouts";
constexpr const char* kMetadataRoot = "Metadata";

// The reference the caller owns of an object handed out with one.
template <class T> IPtr<T> adoptAs (CmObject* object)
{
	// On a match the reference passes to the returned pointer without being counted again. On a
	// mismatch it is given up below, so a root of an unexpected class does not leak; null simply
	// gives an empty pointer.
	if (T* typed = FCast<T> (object))
		return IPtr<T>::adopt (typed);
	if (object)
		object->release ();
	return {};
}

// A record made for binary files of older programs that stored none.
IPtr<PAppVersion> derivedVersion (const char16* extension)
{
	ConstString ext (extension ? extension : u"");
	// Comparing with the types' own extensions keeps this in step with familyType and siblingType.
	// For "vxpr" neither matches, so the version test is handed null.
	if (ext.compare (familyType ().getShortExtension ()) == 0)
		return adoptPtr (new PAppVersion (u"Velora", u"1.x", 150, u""));
	if (ext.compare (siblingType ().getShortExtension ()) == 0)
		return adoptPtr (new PAppVersion (u"Pellix", u"1.x", 150, u""));
	return {};
}

// The older window layout a project root held before the layouts had a
// root of their own: taken out of the root.
IPtr<CmObject> takeOlderLayout (PArrangement& document)
{
	MRoot* root = document.getRoot ();
	CmObject* held = root ? root->getObject (PArrangement::kWindowLayoutId) : nullptr;
	if (!held)
		return {};
	// A reference is taken before the attribute goes, because removing it may drop the root's own
	// and leave a dangling pointer.
	IPtr<CmObject> layout = IPtr<CmObject>::share (held);
	root->removeAttribute (PArrangement::kWindowLayoutId);
	return layout;
}

} // namespace

//------------------------------------------------------------------------
const FFileType& documentType ()
{
	// Built on the first call and kept until the program ends, so callers may hold on to the
	// reference. This type has no type code, unlike the others here.
	static const FFileType type (u"Velora Dozu Project", nullptr, u"vxpr", u"vxpr", u"audio/x-vnd.Korvathen-Project",
	                             u"org.veloradozu.project");
	return type;
}

const FFileType& familyType ()
{
	static const FFileType type (u"Velora Project File", u"ZPRJ", u"zpr", u"zpr",
	                             u"audio/x-vnd.Korvathen-Pellix-Project", u"org.veloradozu.family-project");
	return type;
}

const FFileType& siblingType ()
{
	// Type code and MIME type equal those of familyType; the name, extensions and identifier tell
	// the two apart.
	static const FFileType type (u"Pellix Project File", u"ZPRJ", u"qpr", u"qpr",
	                             u"audio/x-vnd.Korvathen-Pellix-Project", u"org.veloradozu.sibling-project");
	return type;
}

const FFileType& xmlType ()
{
	static const FFileType type (u"Korvathen Project", u"KXPR", u"korvathen-project", u"korvathen-project",
	                             u"audio/x-vnd.Korvathen-Project", u"org.veloradozu.xml-project");
	return type;
}

bool isXmlType (const FFileType& type)
{
	const FFileType& xml = xmlType ();
	// An empty string never counts as a match, so a field that a type leaves out says nothing
	// about it; backupType, for one, gives no identifier.
	const auto same = [] (const FString& a, const FString& b) { return !a.isEmpty () && !b.isEmpty () && a.compare (b) == 0; };
	return same (type.getShortExtension (), xml.getShortExtension ()) ||
	       same (type.getLongExtension (), xml.getLongExtension ()) ||
	       same (type.getTypeIdentifier (), xml.getTypeIdentifier ()) || type.getTypeCode () == xml.getTypeCode ();
}

const FFileType& packType ()
{
	static const FFileType type (u"Korvathen Project Pack", u"KCPR", u"korvathen-project-pack",
	                             u"korvathen-project-pack", u"audio/x-vnd.Korvathen-Packed-Project",
	                             u"org.veloradozu.project-pack");
	return type;
}

const FFileType& backupType ()
{
	static const FFileType type (u"Backup File", u"BAK ", u"bak", u"BAK", u"audio/x-vnd.Korvathen-Backup-File");
	return type;
}

const FFileType& cacheType ()
{
	static const FFileType type (u"Cache File", u"ZCSH", u"csh", u"csh",
	                             u"application/x-vnd.Korvathen-Pellix-Cachefile");
	return type;
}

void registerFileTypes ()
{
	static bool registered = false;
	if (registered)
		return;
	// Set before the registrations, so a repeated call returns at once and nothing is registered
	// twice.
	registered = true;
	// The registry takes non-const pointers, hence the casts. The types are function statics, so
	// the pointers stay valid while the program runs. The document, backup and cache types are not
	// registered here.
	FFileType::registerFileType (const_cast<FFileType*> (&familyType ()));
	FFileType::registerFileType (const_cast<FFileType*> (&siblingType ()));
	FFileType::registerFileType (const_cast<FFileType*> (&xmlType ()));
	// A pack is known by its extension before any content detector looks
	// at it (its bytes are a resource pack's, its entries a project's).
	FFileType::registerFileType (const_cast<FFileType*> (&packType ()));
	FFileType::registerContentDetector (findXmlProjectType);
}

FFileType* findXmlProjectType (const uint8* bytes, int32 count)
{
	if (!bytes || count < 2)
		return nullptr;
	const size_t markerLength = std::strlen (kXmlRootElement);
	// The last start tried still leaves room for "<" and the 16 characters of the name: in 1024
	// bytes that is offset 1007, and in 16 bytes there is none. The marker need not come first, so
	// an XML declaration may precede it.
	for (int32 i = 0; i + 1 + int32 (markerLength) <= count; i++)
		if (bytes[i] == '<' && std::memcmp (bytes + i + 1, kXmlRootElement, markerLength) == 0)
			return const_cast<FFileType*> (&xmlType ());
	return nullptr;
}

Form detectForm (FStream& stream)
{
	uint8 bytes[1024];
	const int64 start = stream.tell ();
	const int64 count = stream.readRaw (bytes, sizeof (bytes));
	// Put back because the reader chosen afterwards parses from this same position.
	stream.seek (start, FStream::kSeekSet);
	// An empty stream or a failed read counts as binary, and the container reader then has the
	// last word.
	return count > 0 && findXmlProjectType (bytes, int32 (count)) ? kXmlForm : kBinaryForm;
}

//------------------------------------------------------------------------
bool writeBinary (FStream& stream, PArrangement& document, const WriteParts& parts)
{
	MRoot* root = document.getRoot ();
	if (!root || !parts.version)
		return false;
	// Adopted, so this function releases the set. It is declared before the container and
	// therefore outlives it, which matters because addRoot is given a bare pointer. Up to here the
	// stream is untouched, so an early false leaves it as it was.
	IPtr<FAttributes> devices = IPtr<FAttributes>::adopt (root->getDeviceSetupAttributes ());
	if (!devices)
		return false;
	stream.byteOrder = kBigEndian;
	FContainerFile container (&stream);
	container.addRoot (kVersionRoot, parts.version);
	container.addRoot (kArrangementRoot, &document);
	container.addRoot (kDevicesRoot, devices.get ());
	if (parts.windowLayout)
		container.addRoot (kWindowLayoutsRoot, parts.windowLayout);
	if (parts.projectLayoutsEnabled && document.getProjectLayouts ())
		container.addRoot (kProjectLayoutsRoot, document.getProjectLayouts ());
	// The argument is false while a template is being saved. The XML form has no metadata root.
	container.addRoot (kMetadataRoot, document.getMetadata (!PSaveContext::current ().templateSaving));
	return container.write (FContainerFile::kProjectForm);
}

bool writeXml (FStream& stream, PArrangement& document, const WriteParts& parts)
{
	MRoot* root = document.getRoot ();
	if (!root || !parts.version)
		return false;
	IPtr<FAttributes> devices = IPtr<FAttributes>::adopt (root->getDeviceSetupAttributes ());
	// Without a studio there is no device state to write; a device whose
	// state failed to store fails the save (the old file stays).
	if (PStudio* studio = PStudio::current (); !devices && studio && !studio->getStoreFailure ().isEmpty ())
		return false;
	FXmlArchive archive (&stream, FXmlArchive::kWrite);
	archive.addRootObject (kVersionRoot, parts.version);
	archive.addRootObject (kProjectRoot, &document);
	// Devices can be null here only when there is no studio or the studio reports no store
	// failure. The root is then left out, and readXml does without it.
	if (devices)
		archive.addRootObject (kDevicesRoot, devices.get ());
	if (parts.windowLayout)
		archive.addRootObject (kWindowLayoutsRoot, parts.windowLayout);
	if (parts.projectLayoutsEnabled && document.getProjectLayouts ())
		archive.addRootObject (kProjectLayoutsRoot, document.getProjectLayouts ());
	// The stream is asked as well as the archive, so a stream that went bad also makes the save
	// fail.
	return archive.writeRoots (kXmlRootElement) && stream.isOk ();
}

//------------------------------------------------------------------------
namespace {

// The roots read after the document: device settings, layouts, metadata.
void takeDeviceSettings (PArrangement& document, CmObject* devices)
{
	// Used unchecked: both readers return before this call when the document has no root.
	MRoot* root = document.getRoot ();
	if (auto* set = FCast<FAttributes> (devices))
		root->setSetupAttributes (set);
	else if (auto* older = FCast<FMemoryStream> (devices))
	{
		// Older settings come as raw bytes, and the byte order has to be right before the root
		// receives the stream. An object of any other class is passed over.
		older->byteOrder = kBigEndian;
		root->setSetupStream (older);
	}
}

ReadResult readBinary (FStream& stream, const char16* extension, const VersionTest& test, IArchiveErrorHook* hook,
                       bool projectLayoutsEnabled)
{
	ReadResult result;
	stream.byteOrder = kBigEndian;
	FContainerFile container (&stream);
	if (!container.read (FContainerFile::kProjectForm))
		return result;
	// The record is settled before the document is loaded, so a refused file never has its project
	// built.
	if (container.findRoot (kVersionRoot) >= 0)
		result.version = adoptAs<PAppVersion> (container.loadRoot (kVersionRoot, hook));
	else
		result.version = derivedVersion (extension);
	// An empty test accepts every file, even one without a record. On a refusal result.version
	// stays filled, so the caller can still see which program wrote the file.
	if (test && !test (result.version.get ()))
	{
		result.refused = true;
		return result;
	}
	IPtr<PArrangement> document = adoptAs<PArrangement> (container.loadRoot (kArrangementRoot, hook));
	// A null document with refused still false tells an unusable file from a refused one.
	if (!document || !document->getRoot ())
		return result;
	if (container.findRoot (kDevicesRoot) >= 0)
	{
		// The state of a device that reads it straight from these bytes (the
		// mixer's channels) is kept as its bytes for it.
		std::vector<const char8*> straight;
		if (PStudio* studio = PStudio::current ())
			studio->collectStreamedStateNames (straight);
		// Has to be open while the devices root loads, and ends with this block, so the later
		// roots are read without it. The name list is declared first and so outlives the scope.
		FBinarySetScope keep (straight);
		if (IPtr<CmObject> devices = adoptAs<CmObject> (container.loadRoot (kDevicesRoot, hook)))
			takeDeviceSettings (*document, devices.get ());
	}
	if (container.findRoot (kWindowLayoutsRoot) >= 0)
		result.windowLayout = adoptAs<CmObject> (container.loadRoot (kWindowLayoutsRoot, hook));
	else
		result.windowLayout = takeOlderLayout (*document);
	// detach gives up the local reference without releasing it, so the document has to take it
	// over. The metadata below is only lent by get, and the local reference is released after the
	// call.
	if (projectLayoutsEnabled && container.findRoot (kProjectLayoutsRoot) >= 0)
		if (IPtr<FAttributes> layouts = adoptAs<FAttributes> (container.loadRoot (kProjectLayoutsRoot, hook)))
			document->setProjectLayouts (layouts.detach ());
	if (container.findRoot (kMetadataRoot) >= 0)
		if (IPtr<Dovrel::PAttributes> metadata = adoptAs<Dovrel::PAttributes> (container.loadRoot (kMetadataRoot, hook)))
			document->setMetadata (metadata.get ());
	result.document = document;
	return result;
}

ReadResult readXml (FStream& stream, const VersionTest& test, IArchiveErrorHook* hook, bool projectLayoutsEnabled)
{
	ReadResult result;
	// Stated before anything can fail, so the caller learns the form even when the archive cannot
	// be read.
	result.form = kXmlForm;
	// The attribute codecs tell the hook of unknown classes while it reads.
	AttributeErrorHookScope hookScope (hook);
	FXmlArchive archive (&stream, FXmlArchive::kRead);
	if (!archive.readRoots (kXmlRootElement))
		return result;
	result.version = adoptAs<PAppVersion> (archive.getRootObject (kVersionRoot, "PAppVersion"));
	if (test && !test (result.version.get ()))
	{
		result.refused = true;
		return result;
	}
	IPtr<PArrangement> document = adoptAs<PArrangement> (archive.getRootObject (kProjectRoot, "PArrangement"));
	if (!document || !document->getRoot ())
		return result;
	if (IPtr<CmObject> devices = adoptAs<CmObject> (archive.getRootObject (kDevicesRoot, "FAttributes")))
		takeDeviceSettings (*document, devices.get ());
	result.windowLayout = adoptAs<CmObject> (archive.getRootObject (kWindowLayoutsRoot));
	if (!result.windowLayout)
		result.windowLayout = takeOlderLayout (*document);
	if (projectLayoutsEnabled)
		if (IPtr<FAttributes> layouts = adoptAs<FAttributes> (archive.getRootObject (kProjectLayoutsRoot, "FAttributes")))
			document->setProjectLayouts (layouts.detach ());
	result.document = document;
	return result;
}

} // namespace

ReadResult read (FStream& stream, const char16* extension, const VersionTest& test, IArchiveErrorHook* hook,
                 bool projectLayoutsEnabled)
{
	// The extension goes to the binary reader alone: an XML file without a record gets none
	// derived.
	if (detectForm (stream) == kXmlForm)
		return readXml (stream, test, hook, projectLayoutsEnabled);
	return readBinary (stream, extension, test, hook, projectLayoutsEnabled);
}

IPtr<PAppVersion> readVersion (FStream& stream)
{
	// Unlike read, this derives nothing: a binary "zpr" file without a record gives null here. The
	// position is not restored afterwards, so a caller must seek back before reading the project
	// from the same stream.
	if (detectForm (stream) == kXmlForm)
	{
		FXmlArchive archive (&stream, FXmlArchive::kRead);
		if (!archive.readRoots (kXmlRootElement))
			return {};
		return adoptAs<PAppVersion> (archive.getRootObject (kVersionRoot, "PAppVersion"));
	}
	stream.byteOrder = kBigEndian;
	FContainerFile container (&stream);
	if (!container.read (FContainerFile::kProjectForm) || container.findRoot (kVersionRoot) < 0)
		return {};
	return adoptAs<PAppVersion> (container.loadRoot (kVersionRoot));
}

} // namespace ProjectFile
