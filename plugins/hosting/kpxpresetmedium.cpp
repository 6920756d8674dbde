// Preset files as media: reading a preset file's header, list and "Info"
// chunk into an attribute set, writing the chunk back, and the converter
// from a preset file's path.
#include "plugins/hosting/kpxpresetmedium.h"

#include "plugins/hosting/kpxpluginfolders.h"
#include "plugins/hosting/presetfile.h"

#include "components/fcomponentregistry.h"
#include "core/fstring.h"
#include "core/fvariant.h"
#include "core/textcodec.h"
#include "core/onetimeprocedure.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/ffilesystem.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/syssafefile.h"

#include <cstring>
#include <vector>

// Both have two FUnknown bases: the records hand out the object base.
MetaClass KpxPresetMedium::metaClass (
    "KpxPresetMedium", [] () -> FUnknown* { return static_cast<CmObject*> (new KpxPresetMedium); }, nullptr,
    &CmObject::metaClass, 0);
// A factory made through this record takes the constructor's default, so it accepts presets whose
// class is not installed too.
MetaClass KpxPresetMediumFactory::metaClass (
    "KpxPresetMediumFactory", [] () -> FUnknown* { return static_cast<CmObject*> (new KpxPresetMediumFactory); },
    nullptr, &CmObject::metaClass, 0);
MetaClass PathToKpxPresetMedium::metaClass (
    "PathToKpxPresetMedium", [] () -> FUnknown* { return static_cast<CmObject*> (new PathToKpxPresetMedium); },
    nullptr, &ObjectConverter::metaClass, 0);

namespace {

/** Preset files are the user's documents, readable by others. */
constexpr uint32 kPresetMediumFileMode = 0644;

// An empty string stands for a path that has no native form; writeMetadataChunks tests for it
// before it replaces anything.
std::string presetMediumNativePath (const FNPath& file)
{
	char8 buffer[FNPath::kNativePathSize] {};
	return file.getNativePath (buffer) ? std::string (buffer) : std::string ();
}

} // namespace

//------------------------------------------------------------------------
// KpxPresetMedium
//------------------------------------------------------------------------
KpxPresetMedium::KpxPresetMedium (const FNPath* file) : attributes (adoptPtr (new Dovrel::PAttributes))
{
	attributes->set ("MediaType", FVariant ("KpxPreset"), kWriteProtected);
	if (file)
	{
		setPath (file);
		readFile ();
	}
}

// The attribute set is one object behind both media afterwards, so an attribute set through one
// shows in the other. Path, class ID and the two flags are separate from then on.
KpxPresetMedium::KpxPresetMedium (const KpxPresetMedium& other)
: CmObject (other),
  path (other.path),
  attributes (other.attributes),
  classId (other.classId),
  pluginKnown (other.pluginKnown),
  fileRead (other.fileRead)
{
}

KpxPresetMedium::~KpxPresetMedium () = default;

tresult KpxPresetMedium::queryInterface (const TUID iid, void** obj)
{
	// The cast picks the IMedium base, whose address differs from that of the object base; the
	// base class answers for the other interfaces.
	if (Dovrel::IMedium::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<Dovrel::IMedium*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

// The set is lent: no reference is added for the caller, unlike the medium that createMedium hands
// over.
Dovrel::IAttributes* KpxPresetMedium::getMediaAttributes ()
{
	return attributes.get ();
}

bool KpxPresetMedium::setPath (const FNPath* newPath)
{
	path = newPath ? adoptPtr (new FNPath (*newPath)) : nullptr;
	if (path)
		attributes->set ("FilePath", FVariant (static_cast<FUnknown*> (static_cast<CmObject*> (new FNPath (*path))), true),
		                 kWriteProtected | kTransient);
	return true;
}

// Works in stages, and each early return keeps what is set so far: the entry list decides
// fileRead, the registry decides pluginKnown, and the "Info" chunk comes last. A preset without
// that chunk, or with a broken one, still counts as read.
void KpxPresetMedium::readFile ()
{
	fileRead = pluginKnown = false;
	IPtr<FMemoryStream> whole = path ? KpxFolders::readWholeFile (*path) : nullptr;
	if (!whole)
		return;
	PresetFile file (whole.get ());
	if (!file.readEntryList ())
		return;
	fileRead = true;
	classId = file.getClassId ();
	FComponentDescription* description = FComponentRegistry::instance ()->findById (classId.toTUID ());
	pluginKnown = description != nullptr;
	if (file.findEntry (PresetFile::kProgramData))
		attributes->set ("KPX3UnitTypePath", FVariant ("program"), kHidden | kWriteProtected);
	char digits[FUID::kStringSize];
	classId.toString (digits);
	attributes->set ("KPX3UniqueID", FVariant (digits), kHidden | kWriteProtected);
	if (description)
	{
		String category (description->subCategories);
		attributes->set ("PlugInCategory", FVariant (category.text16 ()), kWriteProtected);
		attributes->set ("PlugInName", FVariant (description->getName ()), kWriteProtected);
		attributes->set ("PlugInVendor", FVariant (description->getVendor ()), kWriteProtected);
		// Ten characters are compared, the length of "Instrument", so this is a test of the
		// beginning: "Instrument|Synth" passes, "Fx|Instrument" does not.
		if (std::strncmp (String (description->subCategories).text8 (), "Instrument", 10) == 0)
			attributes->set ("MusicalMidiInstrument", FVariant (description->getName ()), kWriteProtected);
	}
	attributes->set ("FileName", FVariant (path->getName ().text16 ()), kTransient);

	// Asked twice: without a buffer the call only gives the size, then the buffer of that size is
	// filled.
	int32 size = 0;
	if (!file.readMetaInfoChunk (nullptr, size) || size <= 0)
		return;
	std::vector<char> text ((size_t)size);
	if (!file.readMetaInfoChunk (text.data (), size))
		return;
	// A malformed document keeps what was read before the error.
	std::vector<PresetMetaAttribute> meta;
	readPresetMetaInfo (text.data (), text.size (), meta);
	// A document written by writeMetadataChunks also holds "MediaType", "KPX3UniqueID" and the
	// plug-in's texts, so those ids are set a second time here, after the values from the header
	// and the registry.
	for (const PresetMetaAttribute& entry : meta)
	{
		if (entry.id.empty ())
			continue;
		// Only the two lowest bits pass: 10 (transient and write protected) becomes 2. A transient
		// bit taken from a document would drop the attribute at the next write.
		const int32 flags = entry.flags & (kHidden | kWriteProtected);
		switch (entry.type)
		{
			case PresetMetaAttribute::kInt: attributes->set (entry.id.c_str (), FVariant (entry.intValue), flags); break;
			case PresetMetaAttribute::kFloat: attributes->set (entry.id.c_str (), FVariant (entry.floatValue), flags); break;
			default:
				if (!entry.text.empty ())
				{
					// The document's texts are UTF-8 whatever the system's code page.
					String text;
					text.assignUtf8 (entry.text.c_str ());
					attributes->set (entry.id.c_str (), FVariant (text.text16 ()), flags);
				}
				break;
		}
	}
}

bool KpxPresetMedium::exportAttributes (Dovrel::IAttributes* target)
{
	return target && Dovrel::copyAttributes (attributes.get (), target, true);
}

// Changes the set in memory only; the file follows when writeMetadataChunks is called.
bool KpxPresetMedium::importAttributes (Dovrel::IAttributes* source)
{
	return source && Dovrel::copyAttributes (source, attributes.get (), true);
}

// Opening for reading and writing is itself the test; nothing is written, and the stream goes back
// to the file system that opened it.
bool KpxPresetMedium::isWritable ()
{
	if (!path)
		return false;
	FNFileSystem& files = FNFileSystem::instance ();
	FStream* stream = files.openStream (*path, kStreamReadWrite, nullptr);
	if (!stream)
		return false;
	files.closeStream (stream);
	return true;
}

// Reads the file afresh and edits that copy in memory, so the other chunks are carried over from
// the disk while the "Info" document is built anew from the attribute set. Until replaceContents
// at the end the file is not touched, so each earlier return of false leaves it alone.
bool KpxPresetMedium::writeMetadataChunks ()
{
	IPtr<FMemoryStream> whole = path ? KpxFolders::readWholeFile (*path) : nullptr;
	if (!whole)
		return false;
	PresetFile file (whole.get ());
	if (!file.readEntryList ())
		return false;

	std::vector<PresetMetaAttribute> meta;
	for (int32 i = 0; i < attributes->count (); i++)
	{
		int32 flags = 0;
		FVariant value;
		const char8* name = attributes->getAt (i, &flags, &value);
		PresetMetaAttribute entry;
		entry.id = name ? name : "";
		entry.flags = flags & (kHidden | kWriteProtected);
		// "FilePath" has the flags 2 + 8 = 10 and "FileName" has 8, so both stop here.
		bool kept = name && !(flags & kTransient);
		switch (value.kind ())
		{
			case FVariant::kInteger:
				entry.type = PresetMetaAttribute::kInt;
				entry.intValue = value.intValue;
				break;
			case FVariant::kFloat:
				entry.type = PresetMetaAttribute::kFloat;
				entry.floatValue = value.floatValue;
				break;
			// Neither string case sets entry.type: the filter below counts on a new entry being of
			// type kString.
			case FVariant::kString8: entry.text = value.string8 ? value.string8 : ""; break;
			case FVariant::kString16:
				if (value.string16)
				{
					String text (value.string16);
					// Has to come before text8, because readFile takes the document's texts as
					// UTF-8.
					text.toMultiByte (kCodePageUTF8);
					entry.text = text.text8 ();
				}
				break;
			default: kept = false; break;
		}
		// Done after the entry has its own copy of the text, and on every pass, dropped attributes
		// included, so the loop must not skip ahead before this line.
		value.clear (); // the variant holds what it was given (a path's reference)
		// An empty text is left out, as readFile would ignore it anyway; a number is written even
		// when it is 0.
		if (kept && (entry.type != PresetMetaAttribute::kString || !entry.text.empty ()))
			meta.push_back (entry);
	}
	const std::string info = writePresetMetaInfo (meta);
	// An "Info" chunk before other chunks cannot be rewritten in place.
	if (!file.writeMetaInfoChunk (info.data (), (int32)info.size (), true) || !file.writeEntryList ())
		return false;
	// The entry list is written last, so the position is the new length. It counts instead of the
	// buffer's size because the document can shrink: if the list now ends at 900 in a file that
	// had 1000 bytes, 900 are written.
	const int64 end = whole->tell ();

	// The new file whole beside the old one, synced, then in its place: a
	// failed or interrupted write leaves the old preset as it was.
	const std::string target = presetMediumNativePath (*path);
	return !target.empty () &&
	       SysSafeFile::replaceContents (target.c_str (), whole->getData (), end, kPresetMediumFileMode) == 0;
}

namespace {

// Gives back a borrowed pointer, good only while the caller holds the object. The file type is
// taken from the path and the file is not opened, so a missing or cut preset passes here.
FNPath* presetMediumPathOf (FUnknown* object, const char* className)
{
	if (!object || !className ||
	    (std::strcmp (className, "KpxPresetMedium") != 0 && std::strcmp (className, CmObject::kFClassName) != 0))
		return nullptr;
	CmObject* cm = nullptr;
	if (object->queryInterface (CmObject::iid, (void**)&cm) != kResultOk || !cm)
		return nullptr;
	auto* file = FCast<FNPath> (cm);
	cm->release (); // the caller holds the object
	if (!file || !file->getFileType ().matches (KpxFolders::presetFileType ()))
		return nullptr;
	return file;
}

} // namespace

//------------------------------------------------------------------------
// KpxPresetMediumFactory
//------------------------------------------------------------------------
tresult KpxPresetMediumFactory::queryInterface (const TUID iid, void** obj)
{
	if (Dovrel::IMediumFactory::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<Dovrel::IMediumFactory*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

Dovrel::IMedium* KpxPresetMediumFactory::createMedium (FUnknown* object)
{
	FNPath* file = presetMediumPathOf (object, "KpxPresetMedium");
	if (!file)
		return nullptr;
	auto medium = adoptPtr (new KpxPresetMedium (file));
	// pluginKnown is set only after fileRead, so the stricter test includes the other one. A
	// refused medium is freed by its smart pointer on return.
	if (!(installedOnly ? medium->isPluginKnown () : medium->isFileRead ()))
		return nullptr;
	// detach passes the one reference on to the caller, who has to release it.
	return static_cast<Dovrel::IMedium*> (medium.detach ());
}

//------------------------------------------------------------------------
// PathToKpxPresetMedium
//------------------------------------------------------------------------

int32 PathToKpxPresetMedium::canConvert (FUnknown* object, const char* className)
{
	return presetMediumPathOf (object, className) ? 0 : 1;
}

// Unlike the factory it does not ask whether the file could be read: a cut preset still gives a
// medium, with just "MediaType" and "FilePath".
FUnknown* PathToKpxPresetMedium::convert (FUnknown* object, const char* className)
{
	FNPath* file = presetMediumPathOf (object, className);
	return file ? static_cast<CmObject*> (new KpxPresetMedium (file)) : nullptr;
}

// Reports success even when there is no converter registry; the conversion is then simply not on
// offer.
ONE_TIME_STARTUP (registerPresetConverterHook, "KpxPresetConverterHelper", 50)
{
	if (Converter* registry = Converter::instance ())
		registry->addConverter (new PathToKpxPresetMedium);
	return true;
}
