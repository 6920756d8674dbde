/*
 * Lets code that knows nothing of audio clips walk their events and turn file paths into clips or
 * clips into paths. A start-up procedure registers the converter. Its two methods test the same
 * two lists of class names, so a request takes the same branch in both: towards a clip the source
 * has to be an FNPath, towards a path it has to be a clip with a content path. Other requests end
 * in 1 or null.
 */
#include "audio/clips/paudioclipviews.h"

#include "audio/clips/paudioclip.h"
#include "audioformats/files/audiofile.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "model/data/meventfilter.h"
#include "storage/archiveobjects.h"
#include "storage/fnpath.h"

#include <cstring>

// Accessors are made for a clip: no factory.
MetaClass MAudioClipAccessor::metaClass ("MAudioClipAccessor", nullptr, nullptr, &MListAccessor::metaClass, 0);
MetaClass PathToAudioClipConverter::metaClass (
    "PathToAudioClipConverter", [] () -> FUnknown* { return static_cast<FObject*> (new PathToAudioClipConverter); },
    nullptr, &ObjectConverter::metaClass, 0);

namespace {

OneTimeProcedure converterStartup (true, PathToAudioClipConverter::registerConverter, "PathToAudioClipFilter", 50);

// A null name matches nothing, so a request without a class name is refused.
bool isOneOf (const char* name, std::initializer_list<const char*> names)
{
	for (const char* n : names)
		if (name && std::strcmp (name, n) == 0)
			return true;
	return false;
}

} // namespace

//------------------------------------------------------------------------------------------------

MAudioClipAccessor::MAudioClipAccessor (PAudioClip* clip, uint32 mode, const MEventFilter* filter)
: MListAccessor (clip, mode)
{
	if (filter)
		setFilter (filter);
}

//------------------------------------------------------------------------------------------------

int32 PathToAudioClipConverter::canConvert (FUnknown* object, const char* className)
{
	CmObject* source = object ? asCmObject (object) : nullptr;
	// The general names stand for a clip too: a path asked for as "CmObject" can be converted, but
	// a clip asked for as "CmObject" gets 1, as it is no FNPath.
	if (isOneOf (className, {"PAudioClip", "PMediaDescriptor", "MListNode", "MDataNode", "CmObject"}))
	{
		auto* native = source ? FCast<FNPath> (source) : nullptr;
		return native && isAudioFilePath (native, true) ? 0 : 1;
	}
	if (isOneOf (className, {"FNPath", "FPath"}))
	{
		auto* clip = source ? FCast<PAudioClip> (source) : nullptr;
		return clip && clip->getContentPath (0) ? 0 : 1;
	}
	return 1;
}

FUnknown* PathToAudioClipConverter::convert (FUnknown* object, const char* className)
{
	CmObject* source = object ? asCmObject (object) : nullptr;
	if (isOneOf (className, {"PAudioClip", "PMediaDescriptor", "MListNode", "MDataNode", "CmObject"}))
	{
		auto* native = source ? FCast<FNPath> (source) : nullptr;
		return native ? static_cast<FObject*> (new PAudioClip (native)) : nullptr;
	}
	if (isOneOf (className, {"FNPath", "FPath"}))
	{
		auto* clip = source ? FCast<PAudioClip> (source) : nullptr;
		// The caller releases what it gets, so it is given a copy and the clip's own path is left
		// alone.
		auto* native = clip ? FCast<FNPath> (clip->getContentPath (0)) : nullptr;
		return native ? static_cast<FObject*> (new FNPath (*native)) : nullptr;
	}
	return nullptr;
}

bool PathToAudioClipConverter::registerConverter ()
{
	addObjectConverter (new PathToAudioClipConverter);
	return true;
}
