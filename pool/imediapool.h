// The media pool's face for modules (import and export filters and other
// components). Media and paths come in as FUnknown pointers. Results: 0
// success or true, 1 failure or false, 2 invalid argument, 4 a needed object
// missing. Kind texts: "audio" audio clips, "video" video clips, anything
// else every medium. Operations keep this order. Main thread.
#pragma once

#include "core/funknown.h"

namespace Korvathen {

class IMediaPool : public FUnknown
{
public:
	virtual int32 countMedia (const char8* kind) = 0;
	/** The medium's IMedium face (no reference added), or null. */
	virtual FUnknown* getMedium (int32 index, const char8* kind) = 0;
	virtual FUnknown* findMediumByPath (FUnknown* path) = 0;
	virtual tresult moveMediumToTrash (FUnknown* medium) = 0;
	virtual tresult insertMedium (FUnknown* medium, int32 folderId) = 0;
	virtual tresult isMediumSelected (FUnknown* medium) = 0;
	virtual tresult selectMedium (FUnknown* medium) = 0;
	virtual tresult getFolderId (const char8* name, int32& id) = 0;
	virtual tresult findFolder (int32 parentId, const char16* name, int32& id) = 0;
	virtual tresult getSubfolder (int32 parentId, int32 index, int32& id) = 0;
	virtual tresult hasFolder (int32 id) = 0;
	virtual const char16* getFolderName (int32 id) = 0;
	virtual tresult setFolderName (int32 id, const char16* name) = 0;
	virtual tresult createFolder (int32 parentId, const char16* name, int32* id) = 0;
	virtual tresult setRecordFolder (int32 id) = 0;
	virtual tresult expandFolder (int32 id, bool expand) = 0;
	virtual tresult reservedQuery () = 0;
	virtual tresult getAudioFolderPath (FUnknown* path) = 0;
	virtual int32 countUserAttributes () = 0;
	virtual const char16* getUserAttribute (int32 index) = 0;
	/** Writes "UserAttr<ID>" (at most size bytes with the end). */
	virtual tresult getUserAttributeKey (int32 index, char8* text, int32 size) = 0;
	virtual tresult suspendAudioFileAccess (bool suspend) = 0;

	static constexpr FUID iid{0x3F61A0C4, 0x5B8E4D27, 0xA1C9E3F0, 0x2D7B6E15};

protected:
	~IMediaPool () = default;
};

class IMediaPool2 : public IMediaPool
{
public:
	virtual tresult isInTrash (FUnknown* medium) = 0;
	virtual tresult deleteMedium (FUnknown* medium) = 0;
	virtual tresult getMediumFolder (FUnknown* medium, int32* id) = 0;
	virtual tresult moveMediumToFolder (FUnknown* medium, int32 folderId) = 0;

	static constexpr FUID iid{0x8C2D57E1, 0x46A04B93, 0xB0F2C6D8, 0x71E94A3B};

protected:
	~IMediaPool2 () = default;
};

} // namespace Korvathen
