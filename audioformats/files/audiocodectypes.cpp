/*
 * Keeps one list of the file types that plug-in codecs supply and fills it from an init hook of
 * the component registry. A class of the codec category arrives either from the cached module
 * group or from the factory of a loaded module, and both ways end in registerCodecFileType. That
 * function appends a record and passes the record's type on to the audio file types and to the
 * known file types. The lookups read the same list by index or by matching type. The start-up
 * procedure adds the hook before modules are scanned, and the shutdown procedure takes it out
 * again.
 */
#include "audioformats/files/audiocodectypes.h"

#include "audioformats/files/audiofile.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "components/fmodulemanager.h"
#include "core/onetimeprocedure.h"
#include "objects/cmarray.h"
#include "storage/ffiletype.h"
#include "storage/pfiletyperecord.h"

#include <cstring>

DEFINE_FCLASS (APlugMetaHandler, &CmObject::metaClass, 0);

namespace {

// Registration order; filled on the main thread while modules are scanned
// or restored, read afterwards. Released with the process.
CmArray& codecTypes ()
{
	static CmArray* list = [] {
		auto* array = new CmArray (0, 10);
		// The list holds the records, so codecAt and the lookups hand out borrowed pointers that
		// callers must not release.
		array->ownership = CmContainer::kOwns;
		return array;
	}();
	return *list;
}

APlugMetaHandler* codecAt (int32 index)
{
	// The range check sits here so that the functions taking an index from outside can pass it on
	// as it is and get null.
	return index >= 0 && index < codecTypes ().size () ? static_cast<APlugMetaHandler*> (codecTypes ().at (index))
	                                                   : nullptr;
}

constexpr const char8* kCodecCategory = "AudioFileHandler";

bool isCodecClass (const ModuleClassInfoW& info)
{
	// Bounded by the field size: a category that fills its field without a NUL is not read past
	// the end.
	return std::strncmp (info.category, kCodecCategory, sizeof (info.category)) == 0;
}

} // namespace

APlugMetaHandler::APlugMetaHandler (const FFileType& type, const FUID& classId, int32 flags)
: fileType (new FFileType (type)), classId (classId), flags (flags)
{
}

// Clones the file type. The destructor releases fileType, so two records sharing one pointer would
// release it twice.
APlugMetaHandler::APlugMetaHandler (const APlugMetaHandler& other)
: CmObject (other), fileType (other.fileType ? new FFileType (*other.fileType) : nullptr), classId (other.classId),
  flags (other.flags)
{
}

APlugMetaHandler::~APlugMetaHandler ()
{
	if (fileType)
		fileType->release ();
}

bool registerCodecFileType (const FFileType& type, const FUID& classId, int32 flags)
{
	auto* record = new APlugMetaHandler (type, classId, flags);
	// Only the record's copy is translated; the caller's type keeps its source text.
	record->fileType->setDescription (translateSourceText (type.getDescription ().text16 ()));
	codecTypes ().add (record);
	// Translates codec flags to registry flags. Codec flags 0x36 hold both access bits and the
	// encoded bit: 6 for reading and writing plus 8 gives 14.
	int32 registryFlags = (flags & (kCodecReadable | kCodecWritable)) | ((flags & kCodecEncoded) ? 8 : 0);
	// The record's own type object is registered, not another copy, so getAudioFileType later
	// answers the same pointer as getCodecFileTypeAt.
	registerAudioFileType (record->fileType, createCodecFileHandler, nullptr, registryFlags);
	FFileType::registerFileType (record->fileType);
	return true;
}

APlugMetaHandler* findCodecFileType (const FFileType& type)
{
	// The first match in registration order wins when two codecs name the same type.
	for (int32 i = 0; i < codecTypes ().size (); i++)
		if (codecAt (i)->fileType->matches (type))
			return codecAt (i);
	return nullptr;
}

int32 getCodecFileTypeCount ()
{
	return codecTypes ().size ();
}

FFileType* getCodecFileTypeAt (int32 index)
{
	APlugMetaHandler* record = codecAt (index);
	return record ? record->fileType : nullptr;
}

// Copies the type out. For an index outside the list it answers false and leaves type and flags as
// they were.
bool getCodecFileTypeInfo (int32 index, FFileType& type, int32& flags)
{
	APlugMetaHandler* record = codecAt (index);
	if (!record)
		return false;
	type = *record->fileType;
	flags = record->flags;
	return true;
}

int32 getCodecFileTypeFlags (const FFileType& type)
{
	APlugMetaHandler* record = findCodecFileType (type);
	return record ? record->flags : 0;
}


//------------------------------------------------------------------------------------------------

APlugHandlerInitHook& APlugHandlerInitHook::instance ()
{
	static APlugHandlerInitHook hook;
	return hook;
}

String APlugHandlerInitHook::makeKey (const FUID& classId, const char8* what)
{
	char id[FUID::kStringSize] = {};
	classId.toString (id);
	String key;
	key.format ("%s_%s", id, what);
	return key;
}

void APlugHandlerInitHook::restoreFromCache (const ModuleClassInfoW& info, FDefaults* group)
{
	if (!group || !isCodecClass (info))
		return;
	FUID classId (info.cid);
	auto* type = FCast<FFileType> (group->getObject (makeKey (classId, "FileType").text8 (), "FFileType"));
	if (!type)
		return;
	int32 flags = 0;
	group->getInt (makeKey (classId, "Flags").text8 (), flags);
	registerCodecFileType (*type, classId, flags);
}

void APlugHandlerInitHook::initFromFactory (FModule* module, const ModuleClassInfoW& info, FDefaults* group)
{
	if (!module || !isCodecClass (info))
		return;
	IModuleFactory* factory = module->getFactory (true);
	IAudioFileCodec* codec = nullptr;
	PFileTypeSpec spec;
	int32 flags = 0;
	// The codec is outside code: whatever it throws skips the class.
	try
	{
		if (!factory ||
		    factory->createInstance (info.cid, IAudioFileCodec::iid.toTUID (), (void**)&codec) != kResultOk || !codec)
			return;
		codec->getFileType (&spec);
		flags = codec->getFlags ();
		codec->release ();
	}
	catch (...)
	{
		return;
	}
	// Registration stays outside the try block: what the application's own registries throw is not
	// swallowed with the codec's exceptions.
	FFileType type;
	spec.toFileType (type);
	FUID classId (info.cid);
	registerCodecFileType (type, classId, flags);
	if (group)
	{
		// The type goes into the group with its untranslated description, so the next start
		// translates it afresh when registerCodecFileType runs.
		group->setObject (makeKey (classId, "FileType").text8 (), new FFileType (type));
		group->setInt (makeKey (classId, "Flags").text8 (), flags);
	}
}

void registerCodecInitHook ()
{
	// The registry gets a pointer to the static instance, which is the same one
	// removeCodecInitHook takes out.
	FComponentRegistry::addInitHook (&APlugHandlerInitHook::instance ());
}

// Runs before the plug-in modules are scanned, so codec types stand in the
// registry before the built-in types of the priority-50 hooks.
ONE_TIME_STARTUP (installCodecInitHook, "AudioFileHandlerPlug", 0)
{
	registerCodecInitHook ();
	return true;
}

ONE_TIME_SHUTDOWN (removeCodecInitHook, "AudioFileHandlerPlug", 0)
{
	FComponentRegistry::removeInitHook (&APlugHandlerInitHook::instance ());
	return true;
}
