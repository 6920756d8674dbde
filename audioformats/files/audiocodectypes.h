// Audio file types that plug-in modules supply: every module class of the
// category "AudioFileHandler" is a codec that names one file type. A hook of
// the component registry registers those types with the registry of audio
// file types, from the module cache on later starts without loading the
// module.
#pragma once

#include "components/fcomponentregistry.h"
#include "audioformats/files/iaudiocodec.h"
#include "core/funknown.h"

class AudioFile;
class AudioFileHandler;
class FFileType;
struct PFileTypeSpec;

/** One registered codec class: its file type (owned copy), class ID and
 * codec flags. */
class APlugMetaHandler : public CmObject
{
public:
	DECLARE_CMCLASS (APlugMetaHandler, CmObject)

	APlugMetaHandler () = default;
	APlugMetaHandler (const FFileType& type, const FUID& classId, int32 flags);
	APlugMetaHandler (const APlugMetaHandler& other);
	~APlugMetaHandler () override;

	FFileType* fileType = nullptr;
	FUID classId;
	int32 flags = 0;
};

/** Hears of the module classes the component registry registers. Classes
 * of other categories are ignored. One static instance. */
class APlugHandlerInitHook : public IPluginInitHook
{
public:
	/** Registers the type stored under the class's FileType and Flags keys
	 * of the module's group; the module is not loaded. */
	void restoreFromCache (const ModuleClassInfoW& info, FDefaults* group);
	/** Asks the loaded module's factory for the codec, registers its type
	 * and stores type and flags in the group for the next start. */
	void initFromFactory (FModule* module, const ModuleClassInfoW& info, FDefaults* group);

	void classRestored (FModule*, const ModuleClassInfoW& info, int32, FDefaults* group) override
	{
		restoreFromCache (info, group);
	}
	void classRegistered (FModule* module, const ModuleClassInfoW& info, int32, FDefaults* group) override
	{
		initFromFactory (module, info, group);
	}

	static APlugHandlerInitHook& instance ();
	/** The group keys of a class: "<class ID>_FileType" and "<class ID>_Flags". */
	static String makeKey (const FUID& classId, const char8* what);
};

/** Adds the hook to the component registry (start-up hook
 * "AudioFileHandlerPlug", priority 0, before the modules are scanned). */
void registerCodecInitHook ();

/** Appends a codec type (a copy, its description translated), registers it
 * with the audio file types (flags: codec flags & 6, plus 8 for encoded
 * data; never preferred) and with the known file types. Main thread. */
bool registerCodecFileType (const FFileType& type, const FUID& classId, int32 flags);
APlugMetaHandler* findCodecFileType (const FFileType& type);
int32 getCodecFileTypeCount ();
FFileType* getCodecFileTypeAt (int32 index);
bool getCodecFileTypeInfo (int32 index, FFileType& type, int32& flags);
/** The codec flags of a type; 0 when it is no codec type. */
int32 getCodecFileTypeFlags (const FFileType& type);
/** The handler factory of every codec type: the class of the path's type
 * made through the component registry and initialized; null when any of
 * that fails (audioformats/files/audiofilehandlerplug.cpp). */
AudioFileHandler* createCodecFileHandler (AudioFile* file);
