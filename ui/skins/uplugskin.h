// Plug-ins that bring their own skin: a plug-in object offering
// IPlugSkinProvider hands over a template name, the XML text of a skin and
// its controller, and its skin's files through IPlugFileAccess;
// createPlugInSkinView builds the template with a wizard of its own, the
// plug-in's controller wrapped in a UPluginController (the host controller
// its delegate) and a UPlugFileSys over the plug-in's files as the skin's
// file system while it builds. Names, skin texts and file data a plug-in
// hands over are read within the sizes it gives, never as terminated
// strings; every call into it is guarded. A plug-in that only offers the
// old-style view interface gets that view hosted in a base view instead.
// Main thread.
#pragma once

#include "components/iplugview.h"
#include "storage/ffilesystem.h"

#include <string>


class IController;
class IPlugViewObsolete;
class UBaseView;
class UPlugGuard;

class IPlugSkinProvider : public FUnknown
{
public:
	/** The controller of the view with a reference for the caller. */
	virtual tresult getController (const char8* viewName, FUnknown** controller) = 0;
	/** The template name (into a buffer of kTemplateNameSize bytes, when
	 * given) and the skin text (into a buffer of *size bytes, when given);
	 * size answers the text's length in bytes. */
	virtual tresult getSkin (const char8* viewName, char8* templateName, char8* skinText, int32* size) = 0;

	static constexpr int32 kTemplateNameSize = 128;
	static constexpr FUID iid{0x0466B783, 0xA08611D5, 0xBECC00A0, 0xC9A636BC};

protected:
	~IPlugSkinProvider () = default;
};

class IPlugFileAccess : public FUnknown
{
public:
	/** Without a buffer: the file's size in *size; with one: fills at most
	 * *size bytes and answers how many in *size. */
	virtual tresult readFile (const char8* path, void* buffer, int32* size) = 0;

	static constexpr FUID iid{0x4B99140E, 0x67E44D4C, 0xA93F8F4F, 0xCEE79F70};

protected:
	~IPlugFileAccess () = default;
};

class IPlugViewProviderObsolete : public FUnknown
{
public:
	virtual tresult getViewSize (const char8* viewName, Kpx::ViewRect* rect) = 0;
	virtual tresult createView (const char8* viewName, Kpx::ViewRect* rect, IPlugViewObsolete** view) = 0;

	static constexpr FUID iid{0xBB0E69FE, 0x9D7242C8, 0xB875F92A, 0xBE66FAAA};

protected:
	~IPlugViewProviderObsolete () = default;
};

/** A plug-in's files as a read-only file system. */
class UPlugFileSys : public FFileSystem
{
public:
	DECLARE_CMCLASS (UPlugFileSys, FFileSystem)

	/** The largest file read (bytes); larger ones are not opened. */
	static constexpr int32 kMaxFileSize = 64 << 20;

	/** A reference on the file access (null allowed). */
	explicit UPlugFileSys (IPlugFileAccess* access = nullptr, UPlugGuard* guard = nullptr);
	UPlugFileSys (const UPlugFileSys& other);
	~UPlugFileSys () override;

	/** Reading only (mode bits 1 and 4): a copy of the whole file in a stream
	 * of its own, or null. */
	FStream* openStream (const FPath& path, int32 flags, int32* error) override;
	/** Releases a memory stream; false for other streams. */
	bool closeStream (FStream* stream) override;
	/** Always true: the plug-in answers when the file is read. */
	bool fileExists (const FPath& path) override { return true; }
	int64 getFileSize (const FPath& path) override;
	int64 getStreamSize (FStream* stream) override;

private:
	IPlugFileAccess* access = nullptr;
	UPlugGuard* guard = nullptr; // borrowed

	int32 sizeOf (const FPath& path, std::string& text);
};

/** The view a plug-in object builds from its own skin, or for an older
 * plug-in that offers only IPlugViewProviderObsolete, its old-style view
 * (UPlugViewObsolete) in a base view of the size the plug-in gives; null
 * when any call fails or the size is none a view can have. The host
 * controller (null allowed) is the delegate of the plug-in's controller. */
UBaseView* createPlugInSkinView (FUnknown* plugin, const char8* viewName, IController* hostController,
                                 UPlugGuard* guard = nullptr);
